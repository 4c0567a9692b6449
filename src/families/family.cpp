/*
 * Binds the family's five window actions by name and sends receive, transmit, the record check and
 * the live tick to a device-family object. That object follows the window's product code. The
 * constructor starts from the object for familyCode. Every call through Device() first compares
 * the state's ProductCode with the stored code, so the object is replaced only on its next use.
 */
#include "families/family.h"

#include "device/device_family.h"
#include "device/live_tick.h"
#include "device/register_io.h"
#include "ui/window_face.h"

#include <QAction>
#include <QWidget>

TFamily::TFamily(TWindowFace& form, const char* name, uint16_t familyCode)
    : QObject(form.Widget()), fForm(form), fDevice(MakeDeviceFamily(familyCode)), fDeviceCode(familyCode) {
    auto bind = [this, name](const char* action, auto handler) {
        // Action names are "Ac" + name + action: for example, name "OPT" and "Timer" give
        // AcOPTTimer.
        connect(fForm.Action(QStringLiteral("Ac%1%2").arg(QString::fromLatin1(name), QString::fromLatin1(action))),
                &QAction::triggered, this, handler);
    };
    bind("Parameter2Dialog", [this] { Parameter2Dialog(); });
    bind("Dialog2Parameter", [this] { Dialog2Parameter(); });
    bind("ReceiveParameter", [this] {
        // Each handler builds a register accessor on the window's first port only for the length
        // of its call.
        TRegisterIO io(*fForm.COMPort1);
        Receive(io);
    });
    bind("TransmitParameter", [this] {
        TRegisterIO io(*fForm.COMPort1);
        Transmit(io);
    });
    bind("Timer", [this] {
        TRegisterIO io(*fForm.COMPort1);
        Timer(io);
    });
}

TFamily::~TFamily() = default;

bool TFamily::Receive(TRegisterIO& io) { return Device().Receive(io, fForm, fForm.State()); }

bool TFamily::Transmit(TRegisterIO& io) { return Device().Transmit(io, fForm, fForm.State()); }

void TFamily::CheckRecord() { Device().CheckRecord(fForm, fForm.State()); }

TDeviceFamily& TFamily::Device() {
    const uint16_t productCode = fForm.State().ProductCode;
    // A code this family does not handle keeps the current object. For example, a foreign product
    // code leaves the last OPT knowledge in place.
    if (productCode != fDeviceCode && Handles(productCode)) {
        fDevice = MakeDeviceFamily(productCode);
        fDeviceCode = productCode;
    }
    return *fDevice;
}

TLiveTick TFamily::ReadLiveTick(TRegisterIO& io) {
    TLiveTick tick;
    Device().ReadTick(io, &tick);
    return tick;
}
