#pragma once
// Every modal question and file dialog goes through this interface, so that tests can
// answer them and no test ever blocks on a modal window.

#include <QObject>
#include <QString>
#include <QStringList>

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
    // A question with OK and Cancel; true for OK.
    virtual bool Confirm(const QString& text) = 0;
    // A message with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // File dialogs; an empty result means cancelled. filter uses Qt's "Text (*.ext)" form.
    virtual QString OpenFileName(const QString& folder, const QString& filter) = 0;
    virtual QString SaveFileName(const QString& folder, const QString& filter, const QString& defaultSuffix) = 0;
    // The file dialogs with a preselected filter and a proposed file; by default the simple
    // forms above.
    virtual QString OpenFile(const TFileDialogRequest& request);
    virtual QString SaveFile(const TFileDialogRequest& request);
    // An error box with an OK button; by default the message above.
    virtual void ShowError(const QString& text) { ShowMessage(text); }
};

// The real dialogs.
class TDialogPrompts : public IPrompts {
public:
    explicit TDialogPrompts(QWidget* parent) : fParent(parent) {}
    bool Confirm(const QString& text) override;
    void ShowMessage(const QString& text) override;
    QString OpenFileName(const QString& folder, const QString& filter) override;
    QString SaveFileName(const QString& folder, const QString& filter, const QString& defaultSuffix) override;
    QString OpenFile(const TFileDialogRequest& request) override;
    QString SaveFile(const TFileDialogRequest& request) override;
    void ShowError(const QString& text) override;

private:
    QWidget* fParent;
};
