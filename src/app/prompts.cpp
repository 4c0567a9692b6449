#include "app/prompts.h"

#include <QFileDialog>
#include <QMessageBox>

bool TDialogPrompts::Confirm(const QString& text) {
    return QMessageBox::question(fParent, QString(), text, QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::Cancel) == QMessageBox::Ok;
}

void TDialogPrompts::ShowMessage(const QString& text) { QMessageBox::information(fParent, QString(), text); }

QString TDialogPrompts::OpenFileName(const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(fParent, QString(), folder, filter);
}

QString TDialogPrompts::SaveFileName(const QString& folder, const QString& filter, const QString& defaultSuffix) {
    QFileDialog dlg(fParent, QString(), folder, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(defaultSuffix);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}
