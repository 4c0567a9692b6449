#pragma once
// Every modal question and file dialog goes through this interface, so that tests can
// answer them and no test ever blocks on a modal window.

#include <QString>

class QWidget;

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
};

// The real dialogs.
class TDialogPrompts : public IPrompts {
public:
    explicit TDialogPrompts(QWidget* parent) : fParent(parent) {}
    bool Confirm(const QString& text) override;
    void ShowMessage(const QString& text) override;
    QString OpenFileName(const QString& folder, const QString& filter) override;
    QString SaveFileName(const QString& folder, const QString& filter, const QString& defaultSuffix) override;

private:
    QWidget* fParent;
};
