// The main window's parameter-file actions: the dialogs, and the page fill after a load.

#include "app/main_window.h"
#include "app/prompts.h"
#include "store/settings.h"
#include "device/param_file.h"
#include "device/transfer.h"
#include "families/family.h"

#include <QFileInfo>

namespace {

// The folder of the last file, else the user's documents; and the last file's name.
TFileDialogRequest Proposal(const TFileDialogSetup& dialog, const QString& lastFile) {
    if (lastFile.isEmpty()) return dialog.Request(PersonalFolder(), QString());
    const QFileInfo info(lastFile);
    return dialog.Request(info.absolutePath(), info.fileName());
}

}  // namespace

void TMainForm::AcSaveParameterExecute() {
    TFamily* family = Transfer->CurrentFamily();
    if (!family || !HasParameterFileKeys(fState.ProductCode)) return;
    SaveDialog1->FilterIndex = 2;
    const QString name = fPrompts->SaveFile(Proposal(*SaveDialog1, ParameterFileName));
    if (name.isEmpty()) return;
    ParameterFileName = name;
    // Input errors are reported and corrected; the corrected values are saved.
    family->Dialog2Parameter();
    const TParamFileStatus st = WriteParameterFile(ParameterFileName, fState);
    if (!st.ok())
        fPrompts->ShowError(
            ParameterFileMessage(st, ParameterFileName, fState.ProductCode, true, fState.CurrentLanguage));
}

void TMainForm::AcLoadParameterExecute() {
    TFamily* family = Transfer->CurrentFamily();
    if (!family || !HasParameterFileKeys(fState.ProductCode)) return;
    OpenDialog1->FilterIndex = 2;
    const QString name = fPrompts->OpenFile(Proposal(*OpenDialog1, ParameterFileName));
    if (name.isEmpty()) return;
    LoadParameterFile(name);
}

void TMainForm::LoadParameterFile(const QString& name) {
    TFamily* family = Transfer->CurrentFamily();
    if (!family || !HasParameterFileKeys(fState.ProductCode)) return;
    ParameterFileName = name;
    AppState& s = fState;
    // A file that cannot serve leaves record and pages as they are: loading defaults instead
    // would put them into the device with the next transmit.
    const TParamFileStatus st = ReadParameterFile(ParameterFileName, s);
    if (!st.ok()) {
        fPrompts->ShowError(ParameterFileMessage(st, ParameterFileName, s.ProductCode, false, s.CurrentLanguage));
        return;
    }
    // Only the pages are filled; the changed message asks the user to transmit.
    s.ParamsLoading = true;
    family->ShowLoaded();
    s.ParamsLoading = false;
    family->AfterLoad();
}
