/*
 * Builds one device family per product family (OPT, COIL, PYR, SPOT) behind the TDeviceFamily
 * interface, and strictly checks parameter files before they are sent. TRecordFamily holds what
 * the four share: a member pointer to the family's record in AppState, the file keys copied from
 * the family's own table, and the caption table; it builds Keys, Describe and Captions from them
 * and asks each family's Text for the readable value. Each family passes Receive, Transmit and
 * CheckRecord to its *_params functions. The live calls run StartLive, then ReadLive or ReadTick
 * per reading, then StopLive; StartLive may fill state that later readings use.
 */
#include "device/device_family.h"

#include "store/app_state.h"
#include "store/catalogs.h"
#include "store/report.h"
#include "store/settings.h"
#include "device/param_file.h"
#include "device/register_io.h"
#include "device/conversions.h"
#include "device/live_tick.h"
#include "families/coil/coil_params.h"
#include "families/opt/opt_params.h"
#include "families/pyr/pyr_params.h"
#include "families/spot/spot_params.h"

#include <QFile>
#include <QFileInfo>

#include <vector>

namespace {

// Tenths as a decimal text with one decimal: -5 gives "-0.5".
QString Tenths(int32_t v) {
    // The magnitude is taken in 64 bits so that INT32_MIN has a positive counterpart. For -5, a is
    // 5 and the text is "-" + "0" + "." + "5"; for 123 it is "12.3".
    const int64_t a = v < 0 ? -int64_t(v) : int64_t(v);
    return QStringLiteral("%1%2.%3").arg(v < 0 ? QStringLiteral("-") : QString()).arg(a / 10).arg(a % 10);
}

// A text in English and German.
struct TWords {
    const char* en;
    const char* de;
};

// Only language 2 is English; every other value, including unset ones, gives the German texts.
bool German(const AppState& state) { return state.CurrentLanguage != 2; }

QString Words(const AppState& state, const TWords& w) { return QString::fromUtf8(German(state) ? w.de : w.en); }

// An entry of a choice list, "value (text)"; values outside the list show the number only.
QString Choice(const AppState& state, int32_t v, int32_t first, std::initializer_list<TWords> texts) {
    // The index is computed in 64 bits so that v - first cannot overflow for extreme register
    // values. With first 4, v 5 gives index 1, the second text; v 3 gives -1 and only "3".
    const int64_t i = int64_t(v) - first;
    if (i < 0 || i >= int64_t(texts.size())) return QString::number(v);
    return QStringLiteral("%1 (%2)").arg(v).arg(Words(state, texts.begin()[i]));
}

// Shared by every key that OffOn shows, where 0 is off and 1 is on.
const TWords kOffOn[] = {{"off", "aus"}, {"on", "ein"}};
QString OffOn(const AppState& state, int32_t v) { return Choice(state, v, 0, {kOffOn[0], kOffOn[1]}); }
QString Contact(const AppState& state, int32_t v) {
    return Choice(state, v, 0, {{"N.C.", "Öffner"}, {"N.O.", "Schliesser"}});
}


// A key of a family's file table, whatever form the family keeps it in.
template <class P>
struct TKey {
    // The name is kept as the table's pointer, so the family's table strings must live as long as
    // the family.
    const char* name;
    // Exactly one of field and flag is expected to be set; Keys and Describe use flag != nullptr
    // to tell a Boolean key from an integer one.
    int32_t P::*field;  // integer key, or
    bool P::*flag;      // Boolean key
};

// Works for any table whose entries have name, field and flag members; the keys keep the table's
// order, which is the written order of the file section.
template <class P, class Table>
std::vector<TKey<P>> KeysOf(const Table& table) {
    std::vector<TKey<P>> keys;
    for (const auto& k : table) keys.push_back(TKey<P>{k.name, k.field, k.flag});
    return keys;
}

// The parts every family shares: the record in AppState and its file keys.
template <class P>
class TRecordFamily : public TDeviceFamily {
public:
    // fCaptions is bound by reference, so the caption vector passed in must outlive the family
    // object.
    TRecordFamily(uint16_t code, P AppState::*record, std::vector<TKey<P>> keys,
                  const std::vector<TKeyCaption>& captions)
        : fCode(code), fRecord(record), fKeys(std::move(keys)), fCaptions(captions) {}

    QList<TParamCaption> Captions(int language) const override {
        TDlgTranslation catalog;
        // The catalog knows only 1 and 2 here, so any language other than 2 reads the German
        // catalog, matching the caption column chosen below.
        catalog.SetLanguage(language == 2 ? 2 : 1);
        QList<TParamCaption> list;
        for (const TKeyCaption& c : fCaptions)
            list.append({QString::fromLatin1(c.key), catalog.CatalogText(c.page).trimmed(),
                         QString::fromUtf8(language == 2 ? c.english : c.german), QString::fromUtf8(c.unit)});
        return list;
    }

    QList<TParamKeyInfo> Keys() const override {
        QList<TParamKeyInfo> list;
        // A key is Boolean exactly when the table gave it a flag member; the file then holds "0"
        // or "1".
        for (const TKey<P>& k : fKeys) list.append({QString::fromLatin1(k.name), k.flag != nullptr});
        return list;
    }

    QList<TParamValue> Describe(const AppState& state) const override {
        const P& p = state.*fRecord;
        QList<TParamValue> list;
        for (const TKey<P>& k : fKeys) {
            TParamValue v;
            v.key = QString::fromLatin1(k.name);
            // Boolean fields are reported as 0 or 1 so that every value fits the integer of
            // TParamValue; Text then sees the same number.
            v.value = k.flag ? int32_t(p.*k.flag ? 1 : 0) : p.*k.field;
            v.text = Text(state, v.key, v.value);
            list.append(v);
        }
        return list;
    }

protected:
    P& Record(AppState& s) const { return s.*fRecord; }
    const P& Record(const AppState& s) const { return s.*fRecord; }
    // The value of a key in the family's unit.
    virtual QString Text(const AppState& state, const QString& key, int32_t value) const = 0;

    // The product code given to the constructor; the families use it for variant-dependent units,
    // ranges and checks.
    const uint16_t fCode;

private:
    P AppState::*fRecord;
    std::vector<TKey<P>> fKeys;
    const std::vector<TKeyCaption>& fCaptions;
};

// --- OPT: laser distance ---------------------------------------------------------------------

class TOPTDeviceFamily : public TRecordFamily<TOPTParameters> {
public:
    // The OPT file keys and captions come from the OPT tables; the record is
    // AppState::OPTParameters.
    explicit TOPTDeviceFamily(uint16_t code)
        : TRecordFamily(code, &AppState::OPTParameters, KeysOf<TOPTParameters>(OPTFileKeys()), OPTKeyCaptions()) {}

    QString Name() const override { return QStringLiteral("OPT"); }
    bool Handles(uint16_t code) const override { return IsOPT(code); }

    bool Receive(TRegisterIO& io, IReporter& reporter, AppState& state) override {
        return OPTReceive(io, reporter, Record(state));
    }
    bool Transmit(TRegisterIO& io, IReporter& reporter, const AppState& state) override {
        return OPTTransmit(io, reporter, Record(state));
    }
    void CheckRecord(IReporter& reporter, AppState& state) override {
        // The information texts are the captions of the pages' group boxes.
        const bool en = state.CurrentLanguage == 2;
        OPTCheckRecord(reporter, Record(state), en ? QStringLiteral("Average") : QStringLiteral("Mittelwertbildung"),
                       en ? QStringLiteral("Measurement frequency") : QStringLiteral("Messfrequenz"));
    }

    QString LiveUnit() const override { return QStringLiteral("mm"); }

    bool StartLive(TRegisterIO& io, IReporter& reporter, const AppState&) override {
        // The quality level is read first and kept for ReadLive; without a successful StartLive it
        // stays 0 and no reading counts as low quality.
        if (!OPTReadQualityLevel(io, reporter, &fQualityLevel)) return false;
        // The function the window's operating display has selected.
        return SendStart(io, reporter, SettingsReadInteger(QStringLiteral("OPTFunction"), 1));
    }
    bool SendStart(TRegisterIO& io, IReporter& reporter, int item) override {
        return OPTSendStart(io, reporter, item);
    }
    void ReadTick(TRegisterIO& io, TLiveTick* tick) override { tick->values = OPTReadLive(io); }

    bool ReadLive(TRegisterIO& io, IReporter& reporter, const AppState& state, TLiveReading* r) override {
        *r = TLiveReading();
        int32_t status = 0, distance = 0, quality = 0;
        // The status register is read before anything else because a non-zero status means the
        // other registers hold no distance.
        if (!io.Read16(kOPTStatusRegister, &status)) {
            reporter.ReportError(32);
            return false;
        }
        if (status != 0) {
            // A fault: the device gives no distance for this reading.
            const TOPTStatus st = OPTStatusOf(uint16_t(status));
            // A status with a known error number gets the device's error text; any other non-zero
            // status shows as "status N". The reading still counts as answered, so true is
            // returned with hasValue false.
            r->status = st.Error ? DeviceMessage(state, st.Error, status) : QStringLiteral("status %1").arg(status);
            if (st.Error) reporter.ReportError(st.Error);
            return true;
        }
        int32_t outputs = 0;
        if (!io.Read32(kOPTDistanceRegister, &distance) || !io.Read16(kOPTQualityRegister, &quality) ||
            !io.Read16(kOPTOutputsRegister, &outputs)) {
            reporter.ReportError(32);
            return false;
        }
        // The low three bits of the outputs register are Q1 to Q3: outputs 5 gives Q1 on, Q2 off,
        // Q3 on.
        for (int q = 0; q < 3; ++q) r->outputs.append({QStringLiteral("Q%1").arg(q + 1), (outputs >> q) & 1});
        // A negative distance is no measurement; the window keeps the last one.
        if (distance >= 0) {
            r->hasValue = true;
            r->value = QString::number(OPTDistanceMM(distance));
            // The quality is compared as a 16-bit unsigned number with the level read in
            // StartLive; with level 300 and quality 250 the status is "low quality (250 < 300)".
            r->status = uint16_t(quality) < fQualityLevel ? QStringLiteral("low quality (%1 < %2)").arg(quality).arg(fQualityLevel)
                                                          : QStringLiteral("OK");
        } else {
            // hasValue stays false so the window keeps the previous distance while still showing
            // the outputs.
            r->status = QStringLiteral("no distance");
        }
        return true;
    }

    bool StopLive(TRegisterIO& io, IReporter& reporter) override {
        if (!SendStop(io, reporter)) return false;
        // StopLive waits the full pause itself; callers stopping several devices use SendStop and
        // one shared pause instead.
        BusyWait(uint32_t(StopPauseMs()));
        return true;
    }
    bool SendStop(TRegisterIO& io, IReporter& reporter) override {
        // Writing 0 to the stop register ends the measurement; no read-back is done.
        if (!io.Write16(kOPTStopRegister, 0)) {
            reporter.ReportError(32);
            return false;
        }
        return true;
    }
    // The device needs a second before the next command.
    int StopPauseMs() const override { return 1000; }

protected:
    QString Text(const AppState& s, const QString& key, int32_t v) const override {
        const QByteArray k = key.toLatin1();
        // Keys are matched by exact name first and then by suffix or prefix, so an exact name
        // listed here wins over a pattern below.
        if (k == "Autostart")
            return Choice(s, v, 4,
                          {{"external trigger", "Extern-Trigger"},
                           {"continuous measurement", "Dauerdistanzmessung"},
                           {"continuous tracking", "Kontinuierliches Tracking"}});
        if (k == "TriggerZeit")
            return v == 0 ? QStringLiteral("0 ms (%1)").arg(Words(s, {"off", "aus"})) : QStringLiteral("%1 ms").arg(v);
        if (k == "TriggerFlanke")
            return Choice(s, v, 0, {{"rising", "steigend"}, {"falling", "fallend"}, {"both", "beide"}});
        if (k == "ErrorMode")
            return Choice(s, v, 0,
                          {{"last state", "letzter Zustand"},
                           {"N.O. active, N.C. inactive, 3 mA", "Schliesser aktiv, Öffner inaktiv, 3 mA"},
                           {"N.O. inactive, N.C. active, 21 mA", "Schliesser inaktiv, Öffner aktiv, 21 mA"}});
        // Every key ending in "Ausgang" is a contact type, 0 N.C. and 1 N.O.
        if (k.endsWith("Ausgang")) return Contact(s, v);
        // These values are in tenths of a millimetre: 1234 reads "123.4 mm".
        if (k.endsWith("Schwelle") || k.endsWith("Bereich") || k.endsWith("Hysterese") || k.startsWith("Analog_"))
            return Tenths(v) + QStringLiteral(" mm");
        return QString::number(v);
    }

private:
    static QString DeviceMessage(const AppState& state, int error, int32_t status) {
        TDlgErrors texts;
        // Unlike Captions, the error catalog is given state.CurrentLanguage as it stands.
        texts.SetLanguage(state.CurrentLanguage);
        return QStringLiteral("%1 (status %2)").arg(texts.Item(error)).arg(status);
    }

    // Set by StartLive from the device and used by every ReadLive of the same measurement.
    uint16_t fQualityLevel = 0;
};

// --- COIL: inductive distance ----------------------------------------------------------------

class TCOILDeviceFamily : public TRecordFamily<TCOILParameters> {
public:
    explicit TCOILDeviceFamily(uint16_t code)
        : TRecordFamily(code, &AppState::COILParameters, KeysOf<TCOILParameters>(COILFileKeys()), COILKeyCaptions()) {}

    QString Name() const override { return QStringLiteral("COIL"); }
    bool Handles(uint16_t code) const override { return IsCOIL(code); }

    bool Receive(TRegisterIO& io, IReporter& reporter, AppState& state) override {
        return COILReceive(io, reporter, Record(state));
    }
    bool Transmit(TRegisterIO& io, IReporter& reporter, const AppState& state) override {
        return COILTransmit(io, reporter, Record(state));
    }
    void CheckRecord(IReporter& reporter, AppState& state) override {
        // The product code is passed because the COIL checks depend on the variant.
        COILCheckRecord(reporter, Record(state), fCode);
    }

    // Voltage variants report volts, all others milliamperes.
    QString LiveUnit() const override { return COILIsVoltage(fCode) ? QStringLiteral("V") : QStringLiteral("mA"); }

    bool StartLive(TRegisterIO& io, IReporter& reporter, const AppState&) override {
        // The output range decides the scale of the output; the window takes it from its pages.
        return COILReceive(io, reporter, fLive);
    }
    void ReadTick(TRegisterIO& io, TLiveTick* tick) override { tick->values = COILReadLive(io); }
    bool ReadLive(TRegisterIO& io, IReporter& reporter, const AppState&, TLiveReading* r) override {
        *r = TLiveReading();
        int32_t raw = 0;
        if (!io.Read16Signed(kCOILRegOutput, &raw)) {
            reporter.ReportError(32);
            return false;
        }
        r->hasValue = true;
        // The raw output is a signed 16-bit register scaled by the variant and the output range
        // from StartLive, then shown with two decimals and "." as the point.
        r->value = QString::number(COILOutputValue(fCode, fLive.OutputRange, int16_t(raw)), 'f', 2);
        r->status = QStringLiteral("OK");
        return true;
    }
    bool StopLive(TRegisterIO&, IReporter&) override { return true; }  // the device needs no stop command

protected:
    QString Text(const AppState& s, const QString& key, int32_t v) const override {
        const QByteArray k = key.toLatin1();
        // The linearisation values are hundredths of a percent in the C locale: 1250 reads "12.50
        // %".
        if (k.startsWith("Lin")) return FormatHundredths(v, QLocale::c()) + QStringLiteral(" %");
        if (k == "OutputRange")
            return Choice(s, v, 0, {{"0...20 mA / 0...10 V", "0...20 mA / 0...10 V"}, {"4...20 mA", "4...20 mA"}});
        // The German text writes the decimal comma itself because these choice texts are fixed
        // strings.
        if (k == "FRCValue") return Choice(s, v, 0, {{"3 mA", "3 mA"}, {"21 mA / 10.5 V", "21 mA / 10,5 V"}});
        if (k == "Dauermessung" || k == "UserLinActive" || k == "FRCActive") return OffOn(s, v);
        return QString::number(v);
    }

private:
    TCOILParameters fLive;
};

// --- PYR: hot-metal detector ------------------------------------------------------------------

class TPYRDeviceFamily : public TRecordFamily<TPYRParameters> {
public:
    explicit TPYRDeviceFamily(uint16_t code)
        : TRecordFamily(code, &AppState::PYRParameters, KeysOf<TPYRParameters>(PYRFileKeys()), PYRKeyCaptions()) {}

    QString Name() const override { return QStringLiteral("PYR"); }
    bool Handles(uint16_t code) const override { return IsPYR(code); }

    bool Receive(TRegisterIO& io, IReporter& reporter, AppState& state) override {
        return PYRReceive(io, reporter, Record(state));
    }
    bool Transmit(TRegisterIO& io, IReporter& reporter, const AppState& state) override {
        return PYRTransmit(io, reporter, Record(state));
    }
    void CheckRecord(IReporter& reporter, AppState& state) override {
        // The information text is the caption above the delay edits.
        PYRCheckRecord(reporter, Record(state),
                       state.CurrentLanguage == 2 ? QStringLiteral("Switch-off delay (ms)")
                                                  : QString::fromUtf8("Abschaltverzögerung (ms)"));
    }

    // The bar meter's position: 100 per step of the measuring range's scale.
    QString LiveUnit() const override { return QStringLiteral("scale"); }

    bool StartLive(TRegisterIO& io, IReporter& reporter, const AppState&) override {
        // Mode and alarm source decide which status bits mean something.
        return PYRReceive(io, reporter, fLive);
    }
    void ReadTick(TRegisterIO& io, TLiveTick* tick) override { tick->values = PYRReadLive(io); }
    bool ReadLive(TRegisterIO& io, IReporter& reporter, const AppState& state, TLiveReading* r) override {
        *r = TLiveReading();
        TLiveTick tick;
        ReadTick(io, &tick);
        // The tick read here is the same as the live page's, decoded as a PYR reading.
        const TPYRLive live = tick.Of<TPYRLive>();
        // Both the position and the status word are needed; either missing makes the whole reading
        // fail with a single error 32.
        if (!live.havePosition || !live.haveStatus) {
            reporter.ReportError(32);
            return false;
        }
        r->hasValue = true;
        r->value = QString::number(live.position);
        TDlgTranslation texts;
        texts.SetLanguage(state.CurrentLanguage);
        QStringList status;
        // Status texts are catalog numbers chosen from the status bits, the mode and the alarm
        // source, each trimmed and in the state's language.
        for (const int text : PYRStatusTexts(live.status, fLive.Betriebsmodus, fLive.AlarmFunktion))
            status << texts.CatalogText(text).trimmed();
        // OK stands in front only when no status bit needed a text; the output states are appended
        // in every case.
        if (status.isEmpty()) status << QStringLiteral("OK");
        r->outputs = {{QStringLiteral("Q1"), (live.status & kPYRStatusQ1) != 0},
                      {QStringLiteral("Q2"), (live.status & kPYRStatusQ2) != 0}};
        // The status text always ends with both outputs, e.g. "OK, Q1 on, Q2 off" when only Q1 is
        // set and nothing else is flagged.
        status << QStringLiteral("Q1 %1").arg(live.status & kPYRStatusQ1 ? QStringLiteral("on") : QStringLiteral("off"))
               << QStringLiteral("Q2 %1").arg(live.status & kPYRStatusQ2 ? QStringLiteral("on") : QStringLiteral("off"));
        r->status = status.join(QStringLiteral(", "));
        return true;
    }
    bool StopLive(TRegisterIO&, IReporter&) override { return true; }  // the device needs no stop command

protected:
    QString Text(const AppState& state, const QString& key, int32_t v) const override {
        const QByteArray k = key.toLatin1();
        // The range table is chosen by the low byte of the product code; when it is null the
        // switching points and background temperatures show as bare numbers.
        const TPYRRange* range = PYRRangeForVariant(fCode & 0xFF);
        // Temperatures use the C locale and the state's Fahrenheit setting, so the texts do not
        // follow the system's number format.
        const auto temperature = [&state](int t) { return FormatTemperature(QString(), t, state.UseFahrenheit, QLocale::c()); };
        const AppState& s = state;
        if (k == "Betriebsmodus")
            return Choice(s, v, 0,
                          {{"standard", "Standardmodus"}, {"alarm", "Alarmmodus"}, {"offset", "Versatzmodus"},
                           {"edge detection", "Sprungerkennung"}});
        if (k == "Antivalent" || k == "KON" || k == "TeachIn") return OffOn(s, v);
        if (k == "AlarmFunktion")
            return Choice(s, v, 0,
                          {{"contamination", "Verschmutzung"}, {"internal temperature", "interne Temperatur"},
                           {"both", "beides"}});
        if (k.endsWith("Ausgang")) return Contact(s, v);
        if (k.endsWith("TeachLevel"))
            return Choice(s, v, 0, {{"insensitive", "unempfindlich"}, {"normal", "normal"}, {"sensitive", "empfindlich"}});
        if (k.endsWith("WarteZeit")) return QStringLiteral("%1 ms").arg(v);
        // A switching point that is neither the taught code nor in the step range falls through to
        // the checks below and ends as a bare number.
        if (k.endsWith("Schaltpunkt")) {
            if (v == kPYRTaughtCode) return QStringLiteral("%1 (%2)").arg(v).arg(Words(s, {"taught", "eingelernt"}));
            if (range && v >= 2 && v <= kPYRStepCount + 1)
                return QStringLiteral("%1 (%2)").arg(v).arg(temperature(range->steps[12 - v]));
        }
        if (k == "MaxHintergrundTemp" && range && v >= 2 && v <= kPYRAbsoluteCount + 1)
            return QStringLiteral("%1 (%2)").arg(v).arg(temperature(range->absolute[v - 2]));
        return QString::number(v);
    }

private:
    // The device's settings read by StartLive; the status texts of ReadLive follow its mode and
    // alarm source.
    TPYRParameters fLive;
};

// --- SPOT: infrared distance -----------------------------------------------------------------

class TSPOTDeviceFamily : public TRecordFamily<TSPOTParameters> {
public:
    explicit TSPOTDeviceFamily(uint16_t code)
        : TRecordFamily(code, &AppState::SPOTParameters, KeysOf<TSPOTParameters>(SPOTFileKeys()), SPOTKeyCaptions()) {}

    QString Name() const override { return QStringLiteral("SPOT"); }
    bool Handles(uint16_t code) const override { return IsSPOT(code); }

    bool Receive(TRegisterIO& io, IReporter& reporter, AppState& state) override {
        return SPOTReceive(io, reporter, Record(state));
    }
    bool Transmit(TRegisterIO& io, IReporter& reporter, const AppState& state) override {
        return SPOTTransmit(io, reporter, Record(state));
    }
    void CheckRecord(IReporter& reporter, AppState& state) override {
        // The information texts of the pages: the hysteresis caption and the delay's label.
        SPOTCheckRecord(reporter, Record(state),
                        state.CurrentLanguage == 2 ? QStringLiteral("Switching hysteresis")
                                                   : QStringLiteral("Schalthysterese"),
                        QStringLiteral("LED-Power Change Delay"));
    }

    QString LiveUnit() const override { return QStringLiteral("mm"); }

    // ReadLive works without a start, so readings can begin at once.
    bool StartLive(TRegisterIO&, IReporter&, const AppState&) override { return true; }  // no start command
    void ReadTick(TRegisterIO& io, TLiveTick* tick) override { tick->values = SPOTReadLive(io); }
    bool ReadLive(TRegisterIO& io, IReporter& reporter, const AppState& state, TLiveReading* r) override {
        *r = TLiveReading();
        TLiveTick tick;
        ReadTick(io, &tick);
        const TSPOTLive live = tick.Of<TSPOTLive>();
        // Each read of the tick that got no answer is reported as its own error 32, before
        // deciding whether the reading can be used.
        for (int n = SPOTUnansweredReads(live); n > 0; --n) reporter.ReportError(32);
        // Without the status word nothing in the tick can be interpreted.
        if (!live.HaveStatus) return false;
        // A read after the status word that got no answer makes the whole reading missing:
        // the outputs and the status shown must not pass for a complete one.
        if ((live.OverTemperature() && !live.HaveTemperature) ||
            (!live.NoObject() && (!live.HaveDistance || !live.HaveQuality)))
            return false;
        // With no object in view the reading has no distance but still gives status and outputs.
        if (live.HaveDistance && !live.NoObject()) {
            r->hasValue = true;
            r->value = QString::number(live.Distance);
        }
        TDlgTranslation texts;
        texts.SetLanguage(state.CurrentLanguage);
        QStringList status;
        for (const int text : SPOTStatusTexts(live.Status)) {
            // "Measuring" is the normal state, "OK" as for the other families.
            if (text == spot::kTextMeasuring) continue;
            QString t = texts.CatalogText(text).trimmed();
            // The over-temperature text carries the measured temperature when it was read, e.g.
            // the catalog text followed by "75 °C".
            if (text == spot::kTextOverTemperature && live.HaveTemperature)
                t += QLatin1Char(' ') + FormatTemperature(QString(), live.Temperature, state.UseFahrenheit, QLocale::c());
            status << t;
        }
        // OK is shown only when no text other than the measuring state was left; the outputs
        // follow in every case.
        if (status.isEmpty()) status << QStringLiteral("OK");
        r->outputs = {{QStringLiteral("Q1"), live.Q1()}, {QStringLiteral("Q2"), live.Q2()}};
        status << QStringLiteral("Q1 %1").arg(live.Q1() ? QStringLiteral("on") : QStringLiteral("off"))
               << QStringLiteral("Q2 %1").arg(live.Q2() ? QStringLiteral("on") : QStringLiteral("off"));
        r->status = status.join(QStringLiteral(", "));
        return true;
    }
    bool StopLive(TRegisterIO&, IReporter&) override { return true; }  // the device needs no stop command

protected:
    QString Text(const AppState& s, const QString& key, int32_t v) const override {
        const QByteArray k = key.toLatin1();
        if (k == "AccumulationExpo")
            return QStringLiteral("%1 (%2)").arg(v).arg(SPOTRateText(SPOTRate(v, Record(s).OverSampling), QLocale::c()));
        if (k == "LEDPowerMode") return Choice(s, v, 0, {{"fixed", "fest"}, {"automatic", "Automatik"}});
        if (k == "LEDPower") return QStringLiteral("%1 %").arg(v);
        // Only the minimum smoothing value is named off; every other value is a plain number.
        if (k == "Smoothing" && v == spot::kSmoothingMin) return QStringLiteral("%1 (%2)").arg(v).arg(Words(s, {"off", "aus"}));
        if (k.endsWith("_NONC")) return Contact(s, v);
        // Only codes 0 and 2 of QA_KByte are named; any other code shows as its number.
        if (k == "QA_KByte" && v == 0) return QStringLiteral("0 (0...20 mA)");
        if (k == "QA_KByte" && v == 2) return QStringLiteral("2 (4...20 mA)");
        if (k.endsWith("_On") || k.endsWith("_Off") || k.endsWith("_Hyst") || k == "QA_Low" || k == "QA_High" ||
            k == "QO_Offset")
            return QStringLiteral("%1 mm").arg(v);
        return QString::number(v);
    }
};

}  // namespace

// The family tests run in this order and the first match wins, so a code accepted by more than one
// rule goes to the earlier family. Each call gives a new instance, so live state is never shared
// between measurements.
std::unique_ptr<TDeviceFamily> MakeDeviceFamily(uint16_t productCode) {
    if (IsOPT(productCode)) return std::make_unique<TOPTDeviceFamily>(productCode);
    if (IsSPOT(productCode)) return std::make_unique<TSPOTDeviceFamily>(productCode);
    if (IsPYR(productCode)) return std::make_unique<TPYRDeviceFamily>(productCode);
    if (IsCOIL(productCode)) return std::make_unique<TCOILDeviceFamily>(productCode);
    return nullptr;
}

TParamFileCheck CheckParameterFileStrictly(const QString& fileName) {
    TParamFileCheck c;
    // fail sets the result in c itself, through the reference, and clears the codes, so a failed
    // check never names sections; the returned copy is what the early returns pass on.
    const auto fail = [&c](TParamFileCheck::TResult r, const QString& message) {
        c.result = r;
        c.message = message;
        c.codes.clear();
        return c;
    };
    const QFileInfo info(fileName);
    // QFileInfo::exists follows links, so a symbolic link to nothing is reported as a broken link
    // and not as a missing file.
    if (!info.exists() && !info.isSymLink()) return fail(TParamFileCheck::Missing, QStringLiteral("no such file"));
    if (!info.exists()) return fail(TParamFileCheck::Missing, QStringLiteral("the link points nowhere"));
    if (!info.isFile()) return fail(TParamFileCheck::NotRegular, QStringLiteral("not a regular file"));
    // The size is checked before opening so that a huge file is never read into memory.
    if (info.size() > kMaxParameterFileSize)
        return fail(TParamFileCheck::Unreadable, QStringLiteral("too large for a parameter file"));
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) return fail(TParamFileCheck::Unreadable, f.errorString());
    const QByteArray all = f.read(kMaxParameterFileSize + 1);
    if (f.error() != QFileDevice::NoError) return fail(TParamFileCheck::Unreadable, f.errorString());
    f.close();
    // A NUL byte anywhere marks the file as binary; such a file is Corrupt before its sections are
    // looked at.
    if (all.contains('\0')) return fail(TParamFileCheck::Corrupt, QStringLiteral("not a text file"));

    // Section headers as the INI engine sees them: a line "[NAME]", lines ending with CR LF,
    // LF or a lone CR, a UTF-8 byte-order mark skipped.
    QList<QByteArray> sections;
    QByteArray text = all.startsWith("\xEF\xBB\xBF") ? all.mid(3) : all;
    // Turning each CR into LF makes CR LF, LF and a lone CR all line ends; the empty lines this
    // adds are skipped because they cannot be headers.
    text.replace('\r', '\n');
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        // The size test skips "[]", which has no name.
        if (line.startsWith('[') && line.endsWith(']') && line.size() > 2) sections.append(line.mid(1, line.size() - 2));
    }
    for (const QByteArray& name : sections) {
        // Names are compared in the INI engine's upper-case form, so "[t100]" and "[T100]" name
        // the same section.
        const QByteArray upper = IniUpper(name);
        if (!upper.startsWith('T')) continue;
        bool ok = false;
        const uint code = upper.mid(1).toUInt(&ok, 10);
        // Only a name identical to the one ParameterSection builds for the code is taken, so other
        // spellings of the same number do not count as a parameter section.
        if (!ok || code > 0xFFFF || ParameterSection(uint16_t(code)) != upper) continue;
        // A section of an unknown product is ignored, and a repeated section of the same product
        // is listed once, at its first place.
        if (!IsKnownProduct(uint16_t(code)) || c.codes.contains(uint16_t(code))) continue;
        c.codes.append(uint16_t(code));
    }
    if (c.codes.isEmpty())
        return fail(TParamFileCheck::NoParameters, QStringLiteral("no parameter section of a known product"));

    // Every value through the INI engine, so that it is read exactly as the window reads it.
    static const QByteArray kMissing("\x01missing");
    IniOpen(fileName);
    bool anyWhole = false;
    for (const uint16_t code : c.codes) {
        // Sections of products this program has no keys for are only named.
        const std::unique_ptr<TDeviceFamily> family = MakeDeviceFamily(code);
        if (!family || !HasParameterFileKeys(code)) continue;
        const QByteArray section = ParameterSection(code);
        for (const TParamKeyInfo& k : family->Keys()) {
            const QByteArray key = k.key.toLatin1();
            const QByteArray v = IniReadString(section, key, kMissing);
            const QString where = QStringLiteral("[%1] %2").arg(QString::fromLatin1(section), QString::fromLatin1(IniUpper(key)));
            int32_t number = 0;
            QString problem;
            if (v == kMissing) problem = QStringLiteral("%1 is missing").arg(where);
            else if (k.boolean && v != "0" && v != "1")
                problem = QStringLiteral("%1 must be 0 or 1, not \"%2\"").arg(where, QString::fromLatin1(v.left(40)));
            else if (!k.boolean && !ParseIniInteger(v, &number))
                problem = QStringLiteral("%1 is not a whole number: \"%2\"").arg(where, QString::fromLatin1(v.left(40)));
            // Only the first problem of a section is kept, then the rest of its keys are skipped.
            if (!problem.isEmpty()) {
                c.problems.insert(code, problem);
                break;
            }
        }
        // A section counts as whole only when each of its keys was present and well formed.
        if (!c.problems.contains(code)) anyWhole = true;
    }
    IniClose();  // nothing was written: the file is not touched
    // The file fails as Corrupt only when no checked section was whole and at least one had a
    // problem; a file whose known sections all lack keys stays Ok.
    if (!anyWhole && !c.problems.isEmpty()) {
        // The message is the problem of the first listed section when it has one, otherwise that
        // of the lowest product code in the map.
        const QString first = c.problems.value(c.codes.first(), c.problems.first());
        const QMap<uint16_t, QString> problems = c.problems;
        // fail clears codes but not problems, so the map is carried along with the Corrupt result
        // for the caller to show per device.
        fail(TParamFileCheck::Corrupt, first);
        c.problems = problems;
    }
    return c;
}
