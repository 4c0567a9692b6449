#include "app/prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

QStringList QtFileFilters(const QString& pipeFilter) {
    QStringList r;
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        const int bracket = text.indexOf(QLatin1Char('('));
        if (bracket >= 0) text.truncate(bracket);
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            if (p == QLatin1String("*.*")) p = QStringLiteral("*");
        r << text.trimmed() + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return r;
}

TFileDialogRequest TFileDialogSetup::Request(const QString& folder, const QString& fileName) const {
    TFileDialogRequest r;
    r.folder = folder;
    r.fileName = fileName;
    r.filters = QtFileFilters(Filter);
    r.selectedFilter = FilterIndex - 1;
    r.defaultSuffix = DefaultExt;
    return r;
}

QString IPrompts::OpenFile(const TFileDialogRequest& request) {
    return OpenFileName(request.folder, request.filters.join(QStringLiteral(";;")));
}

QString IPrompts::SaveFile(const TFileDialogRequest& request) {
    return SaveFileName(request.folder, request.filters.join(QStringLiteral(";;")), request.defaultSuffix);
}

namespace {
QString RunFileDialog(QWidget* parent, const TFileDialogRequest& r, bool save) {
    QFileDialog dlg(parent);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setNameFilters(r.filters);
    if (r.selectedFilter >= 0 && r.selectedFilter < r.filters.size()) dlg.selectNameFilter(r.filters[r.selectedFilter]);
    dlg.setDefaultSuffix(r.defaultSuffix);
    if (!r.folder.isEmpty()) dlg.setDirectory(r.folder);
    if (!r.fileName.isEmpty()) dlg.selectFile(QDir(r.folder).filePath(r.fileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}
}  // namespace

QString TDialogPrompts::OpenFile(const TFileDialogRequest& request) { return RunFileDialog(fParent, request, false); }

QString TDialogPrompts::SaveFile(const TFileDialogRequest& request) { return RunFileDialog(fParent, request, true); }

void TDialogPrompts::ShowError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QString(), text, QMessageBox::Ok, fParent);
    box.setTextFormat(Qt::PlainText);  // file names and system texts are not markup
    box.exec();
}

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
