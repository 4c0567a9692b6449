/*
 * Helpers kept beside the program state: a text colour from background brightness, and checks and
 * filtering of command-line arguments.
 */
#include "store/app_state.h"

uint32_t BrightnessTextColor(uint32_t background) {
    const uint32_t sum = (background & 0xFF) + ((background >> 8) & 0xFF) + ((background >> 16) & 0xFF);
    // HausGelb 61695 has bytes 255, 240 and 0, summing to 495, so its text is black.
    return sum < 384 ? 16777215u : 0u;
}

bool IsServiceSwitch(const QStringList& arguments) {
    return arguments.size() == 1 && arguments[0].toUpper() == QLatin1String("/EXPRT");
}

QStringList WithoutOwnOptions(const QStringList& arguments) {
    QStringList r;
    for (const QString& a : arguments)
        if (!a.startsWith(QLatin1String("--"))) r << a;
    return r;
}
