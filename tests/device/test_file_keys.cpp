// Every key of every family's parameter file reaches its own field of the record: a file with
// a different value under each key is read, and each field is compared with the value of the
// key that names it. The fields are named here by hand, independently of the key tables, so a
// key bound to another field fails even though it would still round-trip through a file.

#include "device/param_file.h"
#include "families/coil/coil_params.h"
#include "families/opt/opt_params.h"
#include "families/pyr/pyr_params.h"
#include "families/spot/spot_params.h"
#include "store/app_state.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace {

// One row of the hand-written table: the key as the file spells it and a getter for the field it
// must set, so the test never consults the program's own key tables.
struct TKeyField {
    const char* key;                                  // as the file spells it
    std::function<int32_t(const AppState&)> field;    // the record field it must reach
    bool flag = false;                                // a Boolean key: "1" or "0"
    // A negative value means the key is read normally; the check treats only 0 or more as forced,
    // and the file still carries a distinct number for that key.
    int forced = -1;                                  // not read: the field always gets this
};

// One test parameter: name labels the test, code becomes the record's ProductCode and the file's
// section, and each key's position in keys fixes the value written for it.
struct TFamilyKeys {
    const char* name;
    uint16_t code;
    std::vector<TKeyField> keys;
};

// Lets gtest print a parameter by its family name in failure output.
std::ostream& operator<<(std::ostream& os, const TFamilyKeys& f) { return os << f.name; }

// Each macro wraps the field read in a lambda converting it to int32_t, so Boolean fields compare
// as 0 or 1.
#define INT_KEY(KEY, REC, FIELD) TKeyField{KEY, [](const AppState& s) { return int32_t(s.REC.FIELD); }}
// Sets flag, so Read writes 1 or 0 for this key and the check expects 0 unless this key is the one
// switched on.
#define FLAG_KEY(KEY, REC, FIELD) TKeyField{KEY, [](const AppState& s) { return int32_t(s.REC.FIELD); }, true}
#define FORCED_KEY(KEY, REC, FIELD, V) TKeyField{KEY, [](const AppState& s) { return int32_t(s.REC.FIELD); }, false, V}

// Order matters: the key at index i is written as 1000 + 37 * i, so OPT's MITTELWERT at index 3
// gets 1111. OPT and SPOT have no flags, so only COIL and PYR run the second check.
const TFamilyKeys kFamilies[] = {
    {"OPT",
     0x0100,
     {INT_KEY("AUTOSTART", OPTParameters, Autostart), INT_KEY("TRIGGERZEIT", OPTParameters, TriggerZeit),
      INT_KEY("TRIGGERFLANKE", OPTParameters, TriggerFlanke), INT_KEY("MITTELWERT", OPTParameters, Mittelwert),
      INT_KEY("MESSFREQUENZ", OPTParameters, MessFrequenz), INT_KEY("ERRORMODE", OPTParameters, ErrorMode),
      INT_KEY("Q1SCHWELLE", OPTParameters, Q1Schwelle), INT_KEY("Q1BEREICH", OPTParameters, Q1Bereich),
      INT_KEY("Q1HYSTERESE", OPTParameters, Q1Hysterese), INT_KEY("Q1AUSGANG", OPTParameters, Q1Ausgang),
      INT_KEY("Q2SCHWELLE", OPTParameters, Q2Schwelle), INT_KEY("Q2BEREICH", OPTParameters, Q2Bereich),
      INT_KEY("Q2HYSTERESE", OPTParameters, Q2Hysterese), INT_KEY("Q2AUSGANG", OPTParameters, Q2Ausgang),
      INT_KEY("Q3SCHWELLE", OPTParameters, Q3Schwelle), INT_KEY("Q3BEREICH", OPTParameters, Q3Bereich),
      INT_KEY("Q3HYSTERESE", OPTParameters, Q3Hysterese), INT_KEY("Q3AUSGANG", OPTParameters, Q3Ausgang),
      INT_KEY("ANALOG_20MA", OPTParameters, Analog_20mA), INT_KEY("ANALOG_4MA", OPTParameters, Analog_4mA)}},
    {"COIL",
     0x0403,
     {INT_KEY("LIN0", COILParameters, Lin0), INT_KEY("LIN10", COILParameters, Lin10),
      INT_KEY("LIN20", COILParameters, Lin20), INT_KEY("LIN30", COILParameters, Lin30),
      INT_KEY("LIN40", COILParameters, Lin40), INT_KEY("LIN50", COILParameters, Lin50),
      INT_KEY("LIN60", COILParameters, Lin60), INT_KEY("LIN70", COILParameters, Lin70),
      INT_KEY("LIN80", COILParameters, Lin80), INT_KEY("LIN90", COILParameters, Lin90),
      INT_KEY("LIN100", COILParameters, Lin100), FLAG_KEY("DAUERMESSUNG", COILParameters, Dauermessung),
      FLAG_KEY("USERLINACTIVE", COILParameters, UserLinActive), INT_KEY("OUTPUTRANGE", COILParameters, OutputRange),
      FLAG_KEY("FRCACTIVE", COILParameters, FRCActive), INT_KEY("FRCVALUE", COILParameters, FRCValue)}},
    {"PYR",
     0x0501,
     {INT_KEY("BETRIEBSMODUS", PYRParameters, Betriebsmodus), FLAG_KEY("ANTIVALENT", PYRParameters, Antivalent),
      FLAG_KEY("KON", PYRParameters, KON), FLAG_KEY("TEACHIN", PYRParameters, TeachIn),
      INT_KEY("EINSCHALTFLANKE", PYRParameters, EinSchaltFlanke),
      INT_KEY("AUSSCHALTFLANKE", PYRParameters, AusSchaltFlanke),
      INT_KEY("MAXHINTERGRUNDTEMP", PYRParameters, MaxHintergrundTemp),
      INT_KEY("ALARMFUNKTION", PYRParameters, AlarmFunktion), INT_KEY("Q1AUSGANG", PYRParameters, Q1Ausgang),
      INT_KEY("Q1EINSCHALTPUNKT", PYRParameters, Q1EinSchaltpunkt),
      INT_KEY("Q1AUSSCHALTPUNKT", PYRParameters, Q1AusSchaltpunkt),
      INT_KEY("Q1TEACHLEVEL", PYRParameters, Q1TeachLevel), INT_KEY("Q1WARTEZEIT", PYRParameters, Q1WarteZeit),
      INT_KEY("Q2AUSGANG", PYRParameters, Q2Ausgang), INT_KEY("Q2EINSCHALTPUNKT", PYRParameters, Q2EinSchaltpunkt),
      INT_KEY("Q2AUSSCHALTPUNKT", PYRParameters, Q2AusSchaltpunkt),
      INT_KEY("Q2TEACHLEVEL", PYRParameters, Q2TeachLevel), INT_KEY("Q2WARTEZEIT", PYRParameters, Q2WarteZeit)}},
    {"SPOT",
     0x0101,
     {INT_KEY("ACCUMULATIONEXPO", SPOTParameters, AccumulationExpo),
      FORCED_KEY("OVERSAMPLING", SPOTParameters, OverSampling, 8),
      INT_KEY("BASESAMPLECOUNT", SPOTParameters, BaseSampleCount), INT_KEY("SMOOTHING", SPOTParameters, Smoothing),
      FORCED_KEY("LEDCHANGEDELAY", SPOTParameters, LEDChangeDelay, 1),
      INT_KEY("LEDPOWERMODE", SPOTParameters, LEDPowerMode), INT_KEY("LEDPOWER", SPOTParameters, LEDPower),
      INT_KEY("Q1_ON", SPOTParameters, Q1_On), INT_KEY("Q1_OFF", SPOTParameters, Q1_Off),
      INT_KEY("Q1_HYST", SPOTParameters, Q1_Hyst), INT_KEY("Q1_NONC", SPOTParameters, Q1_NONC),
      INT_KEY("Q2_ON", SPOTParameters, Q2_On), INT_KEY("Q2_OFF", SPOTParameters, Q2_Off),
      INT_KEY("Q2_HYST", SPOTParameters, Q2_Hyst), INT_KEY("Q2_NONC", SPOTParameters, Q2_NONC),
      INT_KEY("QA_KBYTE", SPOTParameters, QA_KByte), INT_KEY("QA_HIGH", SPOTParameters, QA_High),
      INT_KEY("QA_LOW", SPOTParameters, QA_Low), INT_KEY("QO_OFFSET", SPOTParameters, QO_Offset)}},
};

// Each test gets its own QTemporaryDir, so the file it writes lives in a directory removed with
// the fixture.
class FileKeyFields : public ::testing::TestWithParam<TFamilyKeys> {
protected:
    // Every integer key gets a value no other key has; the one flag named (if any) is 1, the
    // others 0. Returns the record read from that file.
    AppState Read(const char* flagOn) {
        const TFamilyKeys& f = GetParam();
        // The header comes from the same ParameterSection the reader uses, so code 0x0100 starts
        // the file with [T256]; lines end in CR LF.
        QByteArray text = "[" + ParameterSection(f.code) + "]\r\n";
        for (size_t i = 0; i < f.keys.size(); ++i) {
            const TKeyField& k = f.keys[i];
            // Integer keys, forced ones included, get their index's distinct value; a flag gets 1
            // only when its name equals flagOn exactly, so a null flagOn writes every flag as 0.
            const QByteArray value = k.flag ? QByteArray(flagOn && qstrcmp(flagOn, k.key) == 0 ? "1" : "0")
                                            : QByteArray::number(Distinct(i));
            text += QByteArray(k.key) + "=" + value + "\r\n";
        }
        const QString path = fDir.filePath("keys.par");
        QFile file(path);
        // EXPECT rather than ASSERT, since gtest's fatal assertions only stand in functions
        // returning void; Truncate makes a second Read replace the whole earlier file.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        AppState s;
        // ReadParameterFile chooses the family and section from ProductCode, so it is set before
        // the read.
        s.ProductCode = f.code;
        const TParamFileStatus st = ReadParameterFile(path, s);
        EXPECT_TRUE(st.ok()) << int(st.result);
        return s;
    }
    // Step 37 keeps every value apart and away from the flags' 0 and 1: index 0 gives 1000, index
    // 19, the last of OPT's 20 keys, gives 1703.
    static int32_t Distinct(size_t i) { return int32_t(1000 + 37 * i); }

    QTemporaryDir fDir;
};

TEST_P(FileKeyFields, EachKeyReachesItsOwnField) {
    const TFamilyKeys& f = GetParam();
    // With every flag at 0, a flag bound to another flag's field still reads 0, which is why the
    // loop below switches each flag on alone.
    const AppState s = Read(nullptr);
    for (size_t i = 0; i < f.keys.size(); ++i) {
        const TKeyField& k = f.keys[i];
        // Forced value first, then 0 for a flag, else the written value: SPOT's OVERSAMPLING at
        // index 1 is written as 1037 but must read 8.
        const int32_t expected = k.forced >= 0 ? k.forced : k.flag ? 0 : Distinct(i);
        EXPECT_EQ(k.field(s), expected) << k.key;
    }
    // Each flag alone: a flag key bound to another flag sets the wrong one.
    for (const TKeyField& on : f.keys) {
        if (!on.flag) continue;
        // Rewrites the file with only this flag at 1 and reads it into a fresh record.
        const AppState t = Read(on.key);
        for (const TKeyField& k : f.keys) {
            if (!k.flag) continue;
            // Both loops run over references into the same vector, so comparing addresses tells
            // whether k is the flag that was set.
            EXPECT_EQ(k.field(t), &k == &on ? 1 : 0) << on.key << " set, " << k.key << " read";
        }
    }
}

// The family name becomes the test name's suffix, as in
// Families/FileKeyFields.EachKeyReachesItsOwnField/PYR.
INSTANTIATE_TEST_SUITE_P(Families, FileKeyFields, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamilyKeys>& i) { return std::string(i.param.name); });

}  // namespace
