#include "families/family.h"

#include "device/device_family.h"
#include "store/app_state.h"

TFamily::TFamily(QObject* parent, uint16_t familyCode)
    : QObject(parent), fDevice(MakeDeviceFamily(familyCode)), fDeviceCode(familyCode) {}

TFamily::~TFamily() = default;

TDeviceFamily& TFamily::Device(uint16_t productCode) {
    if (productCode != fDeviceCode && Handles(productCode)) {
        fDevice = MakeDeviceFamily(productCode);
        fDeviceCode = productCode;
    }
    return *fDevice;
}

void TFamily::CheckRecord(IReporter& reporter, AppState& state) {
    Device(state.ProductCode).CheckRecord(reporter, state);
}
