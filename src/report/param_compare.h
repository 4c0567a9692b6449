#pragma once
// A device's parameter set against a reference (a parameter file), key by key, in the order
// of the family's pages, with the captions and units of the pages.

#include "device/device_family.h"

#include <QList>
#include <QString>

struct AppState;

struct TParamComparison {
    QString key;
    QString page;     // caption of the page the key sits on
    QString caption;  // the key's caption there
    QString unit;     // "" for a choice
    int32_t device = 0;
    int32_t reference = 0;
    QString deviceText;     // value as a person reads it, the unit left off
    QString referenceText;
    QString deviceFull;     // the same with the unit
    QString referenceFull;
    bool differs() const { return device != reference; }
};

// Every key of the family, captions in device.CurrentLanguage. reference may be null: the
// reference columns then hold the device's values and nothing differs.
QList<TParamComparison> CompareParameters(const TDeviceFamily& family, const AppState& device,
                                          const AppState* reference);

// A value text without its trailing unit: "12.5 mm" with unit "mm" gives "12.5".
QString WithoutUnit(const QString& text, const QString& unit);
