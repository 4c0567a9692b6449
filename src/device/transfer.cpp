#include "device/transfer.h"

#include "ui/window_face.h"
#include "ui/prompts.h"
#include "device/connection.h"
#include "device/register_io.h"
#include "families/family.h"
#include "link/comport.h"
#include "ui/panel.h"

#include <QAction>
#include <QCoreApplication>

#include <algorithm>

namespace {
const uint32_t kOrange = 0x00A0FF;  // red 255, green 160, blue 0
}

TTransfer::TTransfer(TWindowFace& form) : QObject(form.Widget()), fForm(form) {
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

bool TTransfer::BeginTransfer(int progressText) {
    fForm.State().ErrorOccurred = false;
    fForm.FinishMeasurement();
    TConnection& c = *fForm.Connection;
    c.HoldPort();
    fForm.ClearMeldungen();
    if (!c.RSOpen() || !c.AddressRefresh()) return false;
    c.ShowProgress(fForm.CatalogText(progressText));
    return true;
}

void TTransfer::AcReceiveParameterExecute() {
    // Families whose pages are not built have nothing to receive into.
    TFamily* family = CurrentFamily();
    if (!family) return;
    AppState& s = fForm.State();
    TConnection& c = *fForm.Connection;
    if (!BeginTransfer(24)) {
        c.RSClose();
        return;
    }
    s.ParamsLoading = true;
    TRegisterIO io(*fForm.COMPort1);
    if (family->Receive(io) && !s.ErrorOccurred) family->ShowReceived();
    // Also removes the changed message of the page fill.
    if (!s.ErrorOccurred) fForm.ClearMeldungen();
    c.RSClose();
    s.ParamsChanged = false;
    fForm.ResetTitle();
    s.ParamsLoading = false;
}

void TTransfer::AcTransmitParameterExecute() {
    TFamily* family = CurrentFamily();
    if (!family) return;
    AppState& s = fForm.State();
    TConnection& c = *fForm.Connection;
    // Every report of this transmit, so that the message names each corrected field.
    QVector<QPair<int, QString>> reports;
    const QMetaObject::Connection collect =
        fForm.ListenToReports(this,
                              [&reports](int code, const QString& detail) { reports.append({code, detail}); });
    if (!BeginTransfer(22)) {
        // Nothing was sent: the pages still differ from the device.
        disconnect(collect);
        c.RSClose();
        return;
    }
    // Out-of-range input is reported, clamped and written. A field that is no number at all
    // would put a made-up value into the device: nothing is sent, every such field is named,
    // and the pages keep the text for correction.
    family->Dialog2Parameter();
    const bool notANumber = std::any_of(reports.begin(), reports.end(), [](const QPair<int, QString>& r) {
        return r.first == 33 || r.first == 39;
    });
    if (notANumber) {
        disconnect(collect);
        fForm.ShowReports(reports);
        c.RSClose();
        return;
    }
    // The record passes the checks the command line makes too (a list code from a file that
    // no page entry shows is corrected before it goes out).
    family->CheckRecord();
    TRegisterIO io(*fForm.COMPort1);
    family->Transmit(io);
    // The pages show the record that was written, corrections included, not what was typed.
    s.ParamsLoading = true;
    family->ShowReceived();
    s.ParamsLoading = false;
    disconnect(collect);
    if (reports.isEmpty()) fForm.ClearMeldungen();
    else fForm.ShowReports(reports);
    s.ParamsChanged = false;
    fForm.ResetTitle();
    c.RSClose();
}

void TTransfer::AcGeaendertExecute() {
    fForm.State().ParamsChanged = true;
    fForm.ShowStatus(fForm.CatalogText(29), kOrange, 0);
}

void TTransfer::AcCheckGeaendertExecute() {
    if (fForm.State().ParamsChanged) AcTransmitParameterExecute();
}

void TTransfer::AcOPTResetExecute() {
    fForm.FinishMeasurement();
    TConnection& c = *fForm.Connection;
    if (c.RSOpen()) {
        // The device only looks at the write itself; the value is a defined 0 all the same.
        TRegisterIO io(*fForm.COMPort1);
        if (!io.Write16(121, 0)) fForm.ReportError(32);
    }
    c.RSClose();
}

void TTransfer::AcOPTFactoryDefaultExecute() {
    TConnection& c = *fForm.Connection;
    if (!fForm.Prompts().Confirm(fForm.CatalogText(2))) {
        c.RSClose();  // nothing was opened: closing has no effect
        return;
    }
    fForm.FinishMeasurement();
    c.HoldPort();
    fForm.ClearMeldungen();
    // The parameters read afterwards come from the address the user sees: the reset goes there.
    if (!c.RSOpen() || !c.AddressRefresh()) {
        c.RSClose();
        return;
    }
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
