#pragma once
// Every modal question and file dialog goes through this interface, so that tests can
// answer them and no test ever blocks on a modal window.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// A file dialog as the program sets it up.
struct TFileDialogRequest {
    QString folder;          // where the dialog starts
    QString fileName;        // the proposed file, a name or a whole path; may be empty
    QStringList filters;     // Qt's form, "Parameter Dateien (*.par)"
    int selectedFilter = 0;  // preselected entry of filters
    QString defaultSuffix;   // added to a name typed without one, no dot
};

// A file dialog's settings kept on its window under the dialog's name, so that the language
// table can switch its filter. Filter uses the "Text(*.a)|*.a|Text(*.b)|*.b" form.
class TFileDialogSetup : public QObject {
    Q_OBJECT
public:
    TFileDialogSetup(const QString& objectName, const QString& filter, const QString& defaultExt, QObject* parent)
        : QObject(parent), Filter(filter), DefaultExt(defaultExt) {
        setObjectName(objectName);
    }
    QString Filter;
    QString DefaultExt;
    int FilterIndex = 1;  // 1-based, as the filter's entries are counted
    // The request for this dialog, proposing fileName in folder.
    TFileDialogRequest Request(const QString& folder, const QString& fileName) const;
};

// "Text(*.a)|*.a|All(*.*)|*.*" to Qt's "Text (*.a)", "All (*)": the text before the bracket,
// then the patterns, "*.*" becoming "*" (a name without a dot matches too).
QStringList QtFileFilters(const QString& pipeFilter);

class IPrompts {
public:
    virtual ~IPrompts() = default;
    // A warning with OK and Cancel, Cancel the default; true for OK.
    virtual bool Confirm(const QString& text) = 0;
    // A message with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // An error message with an OK button (the standard error box).
    virtual void ShowError(const QString& text) { ShowMessage(text); }
    // A question whose only answer is Yes ("Ja"): the user confirms that a state may end.
    virtual void Acknowledge(const QString& text) { ShowMessage(text); }
    // File dialogs; an empty result means cancelled. filter uses Qt's "Text (*.ext)" form.
    virtual QString OpenFileName(const QString& folder, const QString& filter) = 0;
    virtual QString SaveFileName(const QString& folder, const QString& filter, const QString& defaultSuffix) = 0;
    // The file dialogs with a preselected filter and a proposed file; by default the simple
    // forms above.
    virtual QString OpenFile(const TFileDialogRequest& request);
    virtual QString SaveFile(const TFileDialogRequest& request);
    // A text of several lines from the user (the note of a service report), *text proposed;
    // false when cancelled. By default nobody is asked and the text stays as proposed.
    virtual bool AskText(const QString& title, const QString& label, QString* text);
};

// The real dialogs. Their buttons speak the interface language (1 German, 2 English).
class TDialogPrompts : public IPrompts {
public:
    TDialogPrompts(QWidget* parent, std::function<int()> language)
        : fParent(parent), fLanguage(std::move(language)) {}
    bool Confirm(const QString& text) override;
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    void Acknowledge(const QString& text) override;
    QString OpenFileName(const QString& folder, const QString& filter) override;
    QString SaveFileName(const QString& folder, const QString& filter, const QString& defaultSuffix) override;
    QString OpenFile(const TFileDialogRequest& request) override;
    QString SaveFile(const TFileDialogRequest& request) override;
    bool AskText(const QString& title, const QString& label, QString* text) override;

private:
    int Language() const { return fLanguage ? fLanguage() : 1; }
    QWidget* fParent;
    std::function<int()> fLanguage;
};

// Button texts of the message boxes in a language (1 German, anything else English).
QString PromptButtonText(int language, bool ok);
// "Ja" / "Yes".
QString PromptYesText(int language);
