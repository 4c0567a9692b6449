/*
 * Builds one comparison row per parameter key. Both records are described by the family, the
 * device's entries are indexed by key, and the family's captions, in page order, each claim their
 * key once. Keys no caption names are added after them. The reference side is read at the same
 * index as the device side, so both descriptions must list the same keys in the same order.
 */
#include "report/param_compare.h"

#include "store/app_state.h"

#include <QHash>

QString WithoutUnit(const QString& text, const QString& unit) {
    if (unit.isEmpty()) return text;
    const QString suffix = QLatin1Char(' ') + unit;
    // Only a space followed by the unit is cut; a text without that ending, or an empty unit,
    // comes back unchanged.
    return text.endsWith(suffix) ? text.left(text.size() - suffix.size()) : text;
}

QList<TParamComparison> CompareParameters(const TDeviceFamily& family, const AppState& device,
                                          const AppState* reference) {
    const QList<TParamValue> dev = family.Describe(device);
    // With no reference, the device's own list stands in, so every row's differs() is false.
    const QList<TParamValue> ref = reference ? family.Describe(*reference) : dev;
    QHash<QString, int> index;
    for (int i = 0; i < dev.size(); ++i) index.insert(dev[i].key, i);
    QList<TParamComparison> list;
    QList<bool> listed(dev.size(), false);
    const auto add = [&](int i, const TParamCaption& c) {
        TParamComparison r;
        r.key = dev[i].key;
        r.page = c.page;
        r.caption = c.caption.isEmpty() ? dev[i].key : c.caption;
        r.unit = c.unit;
        r.device = dev[i].value;
        r.reference = ref[i].value;
        r.deviceText = WithoutUnit(dev[i].text, c.unit);
        r.referenceText = WithoutUnit(ref[i].text, c.unit);
        r.deviceFull = dev[i].text;
        r.referenceFull = ref[i].text;
        list.append(r);
        listed[i] = true;
    };
    for (const TParamCaption& c : family.Captions(device.CurrentLanguage)) {
        const int i = index.value(c.key, -1);
        // Captions naming an unknown key are skipped, and a key captioned twice stays at its first
        // caption.
        if (i >= 0 && !listed[i]) add(i, c);
    }
    // A key without a caption still belongs in the set: under the last page, named by its key.
    for (int i = 0; i < dev.size(); ++i)
        if (!listed[i]) add(i, TParamCaption{dev[i].key, list.isEmpty() ? QString() : list.last().page, dev[i].key, QString()});
    return list;
}
