#pragma once
// Every modal question and file dialog goes through this interface, so that tests can
// answer them and no test ever blocks on a modal window.

#include <QString>
#include <functional>

class QWidget;

class IPrompts {
public:
    virtual ~IPrompts() = default;
    // A warning with OK and Cancel, Cancel the default; true for OK.
    virtual bool Confirm(const QString& text) = 0;
    // A message with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // An error message with an OK button (the standard error box).
    virtual void ShowError(const QString& text) { ShowMessage(text); }
    // File dialogs; an empty result means cancelled. filter uses Qt's "Text (*.ext)" form.
    virtual QString OpenFileName(const QString& folder, const QString& filter) = 0;
    virtual QString SaveFileName(const QString& folder, const QString& filter, const QString& defaultSuffix) = 0;
};

// The real dialogs. Their buttons speak the interface language (1 German, 2 English).
class TDialogPrompts : public IPrompts {
public:
    TDialogPrompts(QWidget* parent, std::function<int()> language)
        : fParent(parent), fLanguage(std::move(language)) {}
    bool Confirm(const QString& text) override;
    void ShowMessage(const QString& text) override;
    void ShowError(const QString& text) override;
    QString OpenFileName(const QString& folder, const QString& filter) override;
    QString SaveFileName(const QString& folder, const QString& filter, const QString& defaultSuffix) override;

private:
    int Language() const { return fLanguage ? fLanguage() : 1; }
    QWidget* fParent;
    std::function<int()> fLanguage;
};

// Button texts of the message boxes in a language (1 German, anything else English).
QString PromptButtonText(int language, bool ok);
