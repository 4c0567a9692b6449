/*
 * IPrompts' default file dialogs join the filters for the simple forms. TDialogPrompts builds each
 * box and dialog itself, with plain-text messages and buttons in the language its callback
 * returns. TFileDialogSetup turns a pipe-form filter and 1-based index into a request whose
 * filters and 0-based preselection RunFileDialog applies.
 */
#include "ui/prompts.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
// A box whose texts come from the program, shown as plain text, with buttons in the
// interface language rather than the toolkit's.
int RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& text, int language, bool withCancel) {
    QMessageBox box(icon, QString(), text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* ok = box.addButton(PromptButtonText(language, true), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (withCancel) {
        cancel = box.addButton(PromptButtonText(language, false), QMessageBox::RejectRole);
        // With Cancel present it is both the default and the Escape button, so Enter or Escape
        // alone never confirms.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
    } else {
        box.setDefaultButton(ok);
    }
    box.exec();
    // Only the ok button yields 1; Cancel, or closing with no button clicked, yields 0.
    return box.clickedButton() == ok ? 1 : 0;
}
}  // namespace

QString PromptButtonText(int language, bool ok) {
    if (ok) return QStringLiteral("OK");
    return language == 1 ? QStringLiteral("Abbrechen") : QStringLiteral("Cancel");
}

QString PromptYesText(int language) { return language == 1 ? QStringLiteral("Ja") : QStringLiteral("Yes"); }

void TDialogPrompts::Acknowledge(const QString& text) {
    QMessageBox box(QMessageBox::Question, QString(), text, QMessageBox::NoButton, fParent);
    box.setTextFormat(Qt::PlainText);
    QPushButton* yes = box.addButton(PromptYesText(Language()), QMessageBox::YesRole);
    box.setDefaultButton(yes);
    // Closing the box or Escape answers the same: there is nothing else to answer.
    box.setEscapeButton(yes);
    box.exec();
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
    // A cancelled dialog, or one accepted with no file, gives an empty string, which callers read
    // as cancelled.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}

QStringList QtFileFilters(const QString& pipeFilter) {
    QStringList r;
    const QStringList parts = pipeFilter.split(QLatin1Char('|'));
    // Entries come as text and pattern pairs, and a trailing text without its pattern is dropped.
    // "Text(*.a)|*.a|All(*.*)|*.*" gives "Text (*.a)" and "All (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString text = parts[i];
        const int bracket = text.indexOf(QLatin1Char('('));
        if (bracket >= 0) text.truncate(bracket);
        // Semicolon-separated patterns are joined with spaces as Qt expects, and empty ones are
        // skipped.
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
    // FilterIndex counts from 1 and the request from 0; an index outside the list is ignored when
    // the dialog runs.
    r.selectedFilter = FilterIndex - 1;
    r.defaultSuffix = DefaultExt;
    return r;
}

QString IPrompts::OpenFile(const TFileDialogRequest& request) {
    // The simple forms take one filter string with ";;" between entries; the preselected filter
    // and proposed file are not passed on.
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
    // An out-of-range index, including the -1 a FilterIndex of 0 gives, leaves the filter choice
    // to the dialog.
    if (r.selectedFilter >= 0 && r.selectedFilter < r.filters.size()) dlg.selectNameFilter(r.filters[r.selectedFilter]);
    dlg.setDefaultSuffix(r.defaultSuffix);
    if (!r.folder.isEmpty()) dlg.setDirectory(r.folder);
    // A bare name is placed in the folder; QDir::filePath keeps an absolute path as it is.
    if (!r.fileName.isEmpty()) dlg.selectFile(QDir(r.folder).filePath(r.fileName));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}
}  // namespace

QString TDialogPrompts::OpenFile(const TFileDialogRequest& request) { return RunFileDialog(fParent, request, false); }

QString TDialogPrompts::SaveFile(const TFileDialogRequest& request) { return RunFileDialog(fParent, request, true); }

// By default nobody is asked: the proposed text stays and the answer counts as accepted.
bool IPrompts::AskText(const QString&, const QString&, QString*) { return true; }

bool TDialogPrompts::AskText(const QString& title, const QString& label, QString* text) {
    bool ok = false;
    const QString answer = QInputDialog::getMultiLineText(fParent, title, label, *text, &ok);
    // The text is overwritten only on OK, so a cancel keeps the proposal.
    if (ok) *text = answer;
    return ok;
}
