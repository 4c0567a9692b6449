/*
 * Shows the program's modal message boxes and file dialogs on the parent widget held by
 * TDialogPrompts. Confirm, ShowMessage and ShowError all go through RunBox, differing only in icon
 * and in whether a Cancel button is offered, and only Confirm looks at the answer. The file
 * methods return the chosen path, or an empty string when the user cancels.
 */
#include "app/prompts.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
// A box whose texts come from the program, shown as plain text, with buttons in the
// interface language rather than the toolkit's.
int RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, int language, bool withCancel) {
    // No standard buttons are requested, so the box has only the buttons added below.
    QMessageBox box(icon, QString(), text, QMessageBox::NoButton, parent);
    // Plain text keeps characters such as '<' in program messages from being read as markup.
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(PromptButtonText(language, true), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (withCancel) {
        cancel = box.addButton(PromptButtonText(language, false), QMessageBox::RejectRole);
        // Cancel is both the default and the escape button, so Enter or Esc on a warning answers
        // no.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
    } else {
        box.setDefaultButton(ok);
    }
    box.exec();
    // Anything but a click on OK yields 0.
    return box.clickedButton() == ok ? 1 : 0;
}
}  // namespace

// OK reads the same in both languages; only Cancel is translated.
QString PromptButtonText(int language, bool ok) {
    if (ok) return QStringLiteral("OK");
    return language == 1 ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel");
}

bool TDialogPrompts::Confirm(const QString& text) {
    return RunBox(fParent, QMessageBox::Warning, text, Language(), true) == 1;
}

void TDialogPrompts::ShowMessage(const QString& text) {
    RunBox(fParent, QMessageBox::Information, text, Language(), false);
}

void TDialogPrompts::ShowError(const QString& text) {
    RunBox(fParent, QMessageBox::Critical, text, Language(), false);
}

QString TDialogPrompts::OpenFileName(const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(fParent, QString(), folder, filter);
}

QString TDialogPrompts::SaveFileName(const QString& folder, const QString& filter, const QString& defaultSuffix) {
    QFileDialog dlg(fParent, QString(), folder, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(defaultSuffix);
    // An accepted dialog with no selected file is treated like a cancel.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}
