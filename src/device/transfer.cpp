#include "device/transfer.h"

#include "app/main_window.h"
#include "app/prompts.h"
#include "device/connection.h"
#include "device/register_io.h"
#include "families/family.h"
#include "link/comport.h"
#include "ui/panel.h"

#include <QAction>
#include <QCoreApplication>

namespace {
const uint32_t kOrange = 0x00A0FF;  // red 255, green 160, blue 0
}

TTransfer::TTransfer(TMainForm& form) : QObject(&form), fForm(form) {
    setObjectName(QStringLiteral("Transfer"));
    auto bind = [this](const char* name, void (TTransfer::*handler)()) {
        connect(fForm.Action(QString::fromLatin1(name)), &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    bind("AcReceiveParameter", &TTransfer::AcReceiveParameterExecute);
    bind("AcTransmitParameter", &TTransfer::AcTransmitParameterExecute);
    bind("AcGeaendert", &TTransfer::AcGeaendertExecute);
    bind("AcCheckGeaendert", &TTransfer::AcCheckGeaendertExecute);
    bind("AcOPTReset", &TTransfer::AcOPTResetExecute);
    bind("AcOPTFactoryDefault", &TTransfer::AcOPTFactoryDefaultExecute);
}

TFamily* TTransfer::CurrentFamily() const {
    const uint16_t code = fForm.State().ProductCode;
    if ((code >> 8) == 0) return nullptr;
    for (TFamily* f : fFamilies)
        if (f->Handles(code)) return f;
    return nullptr;
}

void TTransfer::BeginTransfer(int progressText) {
    fForm.State().ErrorOccurred = false;
    fForm.FinishMeasurement();
    fForm.ClearMeldungen();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    c.AddressRefresh();
    c.ShowProgress(fForm.CatalogText(progressText));
}

void TTransfer::AcReceiveParameterExecute() {
    // Families whose pages are not built have nothing to receive into.
    TFamily* family = CurrentFamily();
    if (!family) return;
    AppState& s = fForm.State();
    BeginTransfer(24);
    TConnection& c = *fForm.Connection;
    s.ParamsLoading = true;
    TRegisterIO io(*fForm.COMPort1);
    if (family->Receive(io) && !s.ErrorOccurred) family->ShowReceived();
    // Also removes the changed message of the page fill.
    if (!s.ErrorOccurred) fForm.ClearMeldungen();
    c.RSClose();
    s.ParamsChanged = false;
    fForm.setWindowTitle(QStringLiteral("Tessaro One"));
    s.ParamsLoading = false;
}

void TTransfer::AcTransmitParameterExecute() {
    TFamily* family = CurrentFamily();
    if (!family) return;
    AppState& s = fForm.State();
    BeginTransfer(22);
    TConnection& c = *fForm.Connection;
    // Input errors are reported and corrected; the corrected values are written.
    family->Dialog2Parameter();
    TRegisterIO io(*fForm.COMPort1);
    family->Transmit(io);
    if (!s.ErrorOccurred) fForm.ClearMeldungen();
    s.ParamsChanged = false;
    fForm.setWindowTitle(QStringLiteral("Tessaro One"));
    c.RSClose();
}

void TTransfer::AcGeaendertExecute() {
    fForm.State().ParamsChanged = true;
    fForm.Meldungen->SetColors(kOrange, 0);
    fForm.Meldungen->setText(fForm.CatalogText(29));
}

void TTransfer::AcCheckGeaendertExecute() {
    if (fForm.State().ParamsChanged) AcTransmitParameterExecute();
}

void TTransfer::AcOPTResetExecute() {
    fForm.FinishMeasurement();
    TConnection& c = *fForm.Connection;
    c.RSOpen();
    // The restart command takes whatever value the buffer holds; the device only looks at
    // the write itself.
    if (!fForm.COMPort1->SendRTU(6, 121, 1, 1000)) fForm.ReportError(32);
    c.RSClose();
}

void TTransfer::AcOPTFactoryDefaultExecute() {
    TConnection& c = *fForm.Connection;
    if (!fForm.Prompts().Confirm(fForm.CatalogText(2))) {
        c.RSClose();  // nothing was opened: closing has no effect
        return;
    }
    fForm.FinishMeasurement();
    fForm.ClearMeldungen();
    c.RSOpen();
    TRegisterIO io(*fForm.COMPort1);
    if (!io.Write16(7, 0xAA55)) {
        fForm.ReportError(32);
    } else {
        // The device restarts; wait until it answers again.
        bool back = false;
        int32_t code = 0;
        for (int i = 0; i < 16 && !back; ++i) {
            QCoreApplication::processEvents();
            back = io.Read16(8, &code);
        }
        if (!back) fForm.ReportError(32);
        AcReceiveParameterExecute();
    }
    c.RSClose();
}
