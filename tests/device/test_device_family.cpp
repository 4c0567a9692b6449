// The device layer without a device: the pages' checks on a record, the texts in the family's
// units, and the strict look at a parameter file before anything is written.

#include "store/app_state.h"
#include "device/device_family.h"
#include "support/recording_reporter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// One check case: set alters a default record, and expect inspects that record after CheckRecord.
// codes and details are everything the reporter must have received, in order.
struct TCheckCase {
    const char* name;
    std::function<void(TOPTParameters&)> set;
    std::function<void(const TOPTParameters&)> expect;
    std::vector<int> codes;
    QStringList details;
};

TEST(OPTCheckRecord, ReportsAndCorrectsAsThePages) {
    using P = TOPTParameters;
    // Each correction that is reported gives code 34 and one detail: an English caption such as
    // "Average" or a key name such as "TriggerFlanke". Cases with empty lists expect the record to
    // be kept or adjusted without any report.
    const TCheckCase cases[] = {
        {"factory set", [](P&) {}, [](const P& p) { EXPECT_EQ(p.Q1Schwelle, 9900); }, {}, {}},
        {"averaging above", [](P& p) { p.Mittelwert = 70; }, [](const P& p) { EXPECT_EQ(p.Mittelwert, 50); }, {34},
         {"Average"}},
        {"averaging 0", [](P& p) { p.Mittelwert = 0; }, [](const P& p) { EXPECT_EQ(p.Mittelwert, 1); }, {34},
         {"Average"}},
        {"frequency", [](P& p) { p.MessFrequenz = -1; }, [](const P& p) { EXPECT_EQ(p.MessFrequenz, 0); }, {34},
         {"Measurement frequency"}},
        {"trigger time", [](P& p) { p.TriggerZeit = 60001; }, [](const P& p) { EXPECT_EQ(p.TriggerZeit, 60000); },
         {34}, {"Trigger"}},
        {"edge without trigger time", [](P& p) { p.TriggerFlanke = 2; },
         [](const P& p) { EXPECT_EQ(p.TriggerFlanke, 0); }, {}, {}},
        {"edge beyond the list",
         [](P& p) {
             // With a trigger time set, the edge list applies, so 3 is clamped to its last entry 2
             // and reported. With the trigger time left at its default, edge 2 is reset to 0
             // without a report.
             p.TriggerZeit = 10;
             p.TriggerFlanke = 3;
         },
         [](const P& p) { EXPECT_EQ(p.TriggerFlanke, 2); }, {34}, {"TriggerFlanke"}},
        {"function below the list", [](P& p) { p.Autostart = 3; }, [](const P& p) { EXPECT_EQ(p.Autostart, 4); },
         {34}, {"Autostart"}},
        {"contact type", [](P& p) { p.Q3Ausgang = 2; }, [](const P& p) { EXPECT_EQ(p.Q3Ausgang, 1); }, {34},
         {"Q3Ausgang"}},
        // The page shows whole millimetres and writes the row back from them: so does the
        // check (1.5 mm hysteresis is 1 mm, the start 1051 mm stays where it is).
        {"whole millimetres as the page writes them",
         [](P& p) {
             p.Q2Schwelle = 10505;
             p.Q2Hysterese = 15;
         },
         [](const P& p) {
             // The hysteresis 15 drops to 10 without a report, since 10 is the whole-millimetre
             // value the page would write back.
             EXPECT_EQ(p.Q2Schwelle, 10505);
             EXPECT_EQ(p.Q2Hysterese, 10);
         },
         {}, {}},
        // Hysteresis 0.5 mm is 0 mm on the page: corrected to 1 mm, the row rebuilt around its points.
        {"hysteresis below 1 mm",
         [](P& p) {
             // Before and after the check, Q1Schwelle plus Q1Hysterese is 10005 and Q1Schwelle
             // plus Q1Bereich is 15005. Raising the hysteresis from 5 to 10 therefore moves the
             // threshold down by 5 and lengthens the range by 5.
             p.Q1Schwelle = 10000;
             p.Q1Bereich = 5005;
             p.Q1Hysterese = 5;
         },
         [](const P& p) {
             EXPECT_EQ(p.Q1Hysterese, 10);
             EXPECT_EQ(p.Q1Schwelle, 9995);
             EXPECT_EQ(p.Q1Bereich, 5010);
         },
         {34}, {"Q1"}},
        {"window end beyond",
         [](P& p) { p.Q2Bereich = 6000000; },
         [](const P& p) {
             // The threshold keeps 10500 and only the range is cut. The expected range, 4989600,
             // is written as the sum that yields it from the 5000000 bound, the same bound the 4
             // mA point is clamped to below.
             EXPECT_EQ(p.Q2Schwelle, 10500);
             EXPECT_EQ(p.Q2Bereich, 5000000 - 10600 + 200);
         },
         {34}, {"Q2"}},
        {"analogue point", [](P& p) { p.Analog_4mA = -5000010; }, [](const P& p) { EXPECT_EQ(p.Analog_4mA, -5000000); },
         {34}, {"4 mA"}},
        {"analogue point in whole millimetres", [](P& p) { p.Analog_20mA = 4999999; },
         [](const P& p) { EXPECT_EQ(p.Analog_20mA, 4999990); }, {}, {}},
    };
    // One family object serves all cases. Each case gets a fresh AppState in language 2, so the
    // details come out in English.
    const auto family = MakeDeviceFamily(0x0100);
    ASSERT_TRUE(family);
    for (const TCheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        AppState s;
        s.ProductCode = 0x0100;
        s.CurrentLanguage = 2;
        c.set(s.OPTParameters);
        RecordingReporter r;
        // CheckRecord corrects the record inside the state and reports through r, so the same
        // state member is read back afterwards.
        family->CheckRecord(r, s);
        c.expect(s.OPTParameters);
        EXPECT_EQ(r.codes, c.codes);
        EXPECT_EQ(r.details, c.details);
    }
}

TEST(DeviceFamily, DescribesInFileKeyOrderAndTheFamilysUnits) {
    // Product codes 0 and 0x0102 yield no family, so a caller has to test the returned pointer
    // before using it.
    EXPECT_FALSE(MakeDeviceFamily(0));
    EXPECT_FALSE(MakeDeviceFamily(0x0102));
    const auto family = MakeDeviceFamily(0x0100);
    ASSERT_TRUE(family);
    EXPECT_EQ(family->Name(), "OPT");
    AppState s;
    s.CurrentLanguage = 2;
    s.OPTParameters.Q1Schwelle = -5;
    s.OPTParameters.TriggerZeit = 250;
    // Describe gives one entry per key in file key order, each with its key, raw value and a text
    // in the family's units. Length values are tenths of a millimetre: -5 gives "-0.5 mm" and
    // 12000 at index 18 gives "1200.0 mm".
    const QList<TParamValue> list = family->Describe(s);
    ASSERT_EQ(list.size(), 20);
    ASSERT_EQ(family->Keys().size(), 20);
    EXPECT_EQ(list.first().key, "Autostart");
    EXPECT_EQ(list.first().text, "4 (external trigger)");
    EXPECT_EQ(list.last().key, "Analog_4mA");
    EXPECT_EQ(list[1].text, "250 ms");
    EXPECT_EQ(list[6].key, "Q1Schwelle");
    EXPECT_EQ(list[6].value, -5);
    EXPECT_EQ(list[6].text, "-0.5 mm");
    EXPECT_EQ(list[9].text, "1 (N.O.)");
    EXPECT_EQ(list[18].text, "1200.0 mm");

    // German names the choices as the German pages do; numbers and units stay.
    s.CurrentLanguage = 1;
    // Switching CurrentLanguage to 1 changes only the names of choices. "-0.5 mm" keeps its
    // decimal point, so numbers are not formatted by the language.
    const QList<TParamValue> de = family->Describe(s);
    EXPECT_EQ(de.first().text, "4 (Extern-Trigger)");
    EXPECT_EQ(de[9].text, "1 (Schliesser)");
    EXPECT_EQ(de[6].text, "-0.5 mm");
}

// Every key of every family has exactly one caption, on one of the family's pages, in both
// languages; the order is the pages' order, so keys of one page stand together.
TEST(DeviceFamily, CaptionsNameEveryKeyOnItsPage) {
    // Each of four product codes must yield a family, and its captions are checked in both
    // languages against its own key list.
    for (const uint16_t code : {uint16_t(0x0100), uint16_t(0x0402), uint16_t(0x0505), uint16_t(0x0101)}) {
        const auto family = MakeDeviceFamily(code);
        ASSERT_TRUE(family) << code;
        QStringList keys;
        for (const TParamKeyInfo& k : family->Keys()) keys << k.key;
        for (const int language : {1, 2}) {
            SCOPED_TRACE(QStringLiteral("%1 language %2").arg(family->Name()).arg(language).toStdString());
            const QList<TParamCaption> captions = family->Captions(language);
            QStringList captioned, pagesSeen;
            // Captions walk the pages in order. A page name is recorded whenever it differs from
            // the previous caption's page, and finding it already in pagesSeen means that page's
            // keys were split apart.
            for (const TParamCaption& c : captions) {
                captioned << c.key;
                EXPECT_FALSE(c.caption.trimmed().isEmpty()) << c.key.toStdString();
                EXPECT_FALSE(c.page.isEmpty()) << c.key.toStdString();
                // A page, once left, does not come back.
                if (pagesSeen.isEmpty() || pagesSeen.last() != c.page) {
                    EXPECT_FALSE(pagesSeen.contains(c.page)) << c.page.toStdString();
                    pagesSeen << c.page;
                }
            }
            // Sorted copies compare the two key sets regardless of order. removeDuplicates
            // returning 0 then shows that no key has two captions.
            QStringList a = keys, b = captioned;
            a.sort();
            b.sort();
            EXPECT_EQ(a, b);
            EXPECT_EQ(captioned.removeDuplicates(), 0);
        }
        // The page captions are the navigation's: German "Basis Konfiguration", English "Basic configuration".
        EXPECT_EQ(family->Captions(1).first().page, "Basis Konfiguration");
        EXPECT_EQ(family->Captions(2).first().page, "Basic configuration");
    }
}

TEST(ParameterFileCheck, NamesWhatIsWrong) {
    QTemporaryDir dir;
    // An OPT file as stored on disk: section [T256], where 256 is 0x0100 in decimal, with
    // upper-case keys, CRLF line ends and no line end after the last key.
    const QByteArray opt =
        "[T256]\r\nAUTOSTART=4\r\nTRIGGERZEIT=0\r\nTRIGGERFLANKE=0\r\nMITTELWERT=1\r\nMESSFREQUENZ=0\r\nERRORMODE=0\r\n"
        "Q1SCHWELLE=9900\r\nQ1BEREICH=1200\r\nQ1HYSTERESE=200\r\nQ1AUSGANG=1\r\nQ2SCHWELLE=10500\r\nQ2BEREICH=1200\r\n"
        "Q2HYSTERESE=200\r\nQ2AUSGANG=1\r\nQ3SCHWELLE=11100\r\nQ3BEREICH=1200\r\nQ3HYSTERESE=200\r\nQ3AUSGANG=1\r\n"
        "ANALOG_20MA=12000\r\nANALOG_4MA=0";
    // Two broken variants: abc has a value that is not a number, and missing lacks the ERRORMODE
    // line entirely.
    QByteArray abc = opt;
    abc.replace("MITTELWERT=1", "MITTELWERT=abc");
    QByteArray missing = opt;
    missing.replace("ERRORMODE=0\r\n", "");
    struct TCase {
        const char* name;
        QByteArray text;
        TParamFileCheck::TResult result;
        const char* message;
        QList<uint16_t> codes;
    };
    // For an Ok result, codes lists the product of every section found, in file order, including a
    // section whose values are refused. For Corrupt or NoParameters, codes is empty. The file is
    // Corrupt only when no section is whole, and its message then names the first problem, here in
    // [T1027]. The lower-case "[t256]" and the "$"-prefixed hexadecimal value are both accepted.
    // Neither [T1] nor the empty [T0256] counts as a parameter section. The explicit length 7
    // keeps the NUL byte, which makes the file not text.
    const TCase cases[] = {
        {"complete", opt, TParamFileCheck::Ok, "", {0x0100}},
        {"lower case and hexadecimal", QByteArray(opt).replace("[T256]", "[t256]").replace("=12000", "=$2EE0"),
         TParamFileCheck::Ok, "", {0x0100}},
        // The other product's section is refused only for that product.
        {"beside another product", "[T1027]\r\nLIN0=x\r\n\r\n" + opt, TParamFileCheck::Ok, "", {0x0403, 0x0100}},
        {"two sections, none whole", "[T1027]\r\nLIN0=x\r\n\r\n" + abc, TParamFileCheck::Corrupt,
         "[T1027] LIN0 is not a whole number: \"x\"", {}},
        {"not a number", abc, TParamFileCheck::Corrupt, "[T256] MITTELWERT is not a whole number: \"abc\"", {}},
        {"key missing", missing, TParamFileCheck::Corrupt, "[T256] ERRORMODE is missing", {}},
        {"no known section", "[T1]\r\nA=1\r\n[T0256]\r\n", TParamFileCheck::NoParameters, "no parameter section", {}},
        {"binary", QByteArray("[T256]\0", 7), TParamFileCheck::Corrupt, "not a text file", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + ".par");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        const TParamFileCheck check = CheckParameterFileStrictly(path);
        EXPECT_EQ(check.result, c.result) << check.message.toStdString();
        EXPECT_TRUE(check.message.contains(QLatin1String(c.message))) << check.message.toStdString();
        EXPECT_EQ(check.codes, c.codes);
        // Only this case checks problems: the refused [T1027] section, 1027 being 0x0403, is filed
        // under its product code while the file as a whole stays Ok.
        if (QByteArray(c.name) == "beside another product") {
            EXPECT_EQ(check.problems.keys(), QList<uint16_t>{0x0403});
        }
        QFile again(path);
        ASSERT_TRUE(again.open(QIODevice::ReadOnly));
        EXPECT_EQ(again.readAll(), c.text) << "the check never rewrites the file";
    }
    // A path that does not exist gives Missing, and a directory gives NotRegular; no file needs to
    // be written for either.
    EXPECT_EQ(CheckParameterFileStrictly(dir.filePath("none.par")).result, TParamFileCheck::Missing);
    EXPECT_EQ(CheckParameterFileStrictly(dir.path()).result, TParamFileCheck::NotRegular);
}

}  // namespace

namespace {

// The checks of the other families, each case on a factory record of the simulator's kind.
template <class P>
struct TRecordCase {
    // Same shape as TCheckCase, templated on the record type so that one runner serves every
    // family.
    const char* name;
    std::function<void(P&)> set;
    std::function<void(const P&)> expect;
    std::vector<int> codes;
    QStringList details;
};

template <class P>
void RunRecordCases(uint16_t code, P AppState::*record, const P& base, const std::vector<TRecordCase<P>>& cases) {
    const auto family = MakeDeviceFamily(code);
    ASSERT_TRUE(family);
    for (const TRecordCase<P>& c : cases) {
        SCOPED_TRACE(c.name);
        AppState s;
        s.ProductCode = code;
        s.CurrentLanguage = 2;
        s.*record = base;
        c.set(s.*record);
        RecordingReporter r;
        family->CheckRecord(r, s);
        c.expect(s.*record);
        EXPECT_EQ(r.codes, c.codes);
        EXPECT_EQ(r.details, c.details);
    }
}

TEST(COILCheckRecord, PointsChoicesAndTheVoltageFaultValue) {
    using P = TCOILParameters;
    // OutputRange 1 and FRCValue 0 are taken without a report on 0x0403, as the "valid" case
    // shows; the same base is reused for 0x0401 below.
    P base;
    base.OutputRange = 1;
    base.FRCValue = 0;
    // Linearisation points are clamped to 0..65535 and reported with their percent caption, so
    // 70000 becomes 65535 and -1 becomes 0. OutputRange 2 is clamped to 1.
    RunRecordCases<P>(0x0403, &AppState::COILParameters, base,
                      {
                          {"valid", [](P&) {}, [](const P& p) { EXPECT_EQ(p.FRCValue, 0); }, {}, {}},
                          {"point above", [](P& p) { p.Lin50 = 70000; }, [](const P& p) { EXPECT_EQ(p.Lin50, 65535); },
                           {34}, {"50 %"}},
                          {"point below", [](P& p) { p.Lin0 = -1; }, [](const P& p) { EXPECT_EQ(p.Lin0, 0); }, {34},
                           {"0 %"}},
                          {"output range", [](P& p) { p.OutputRange = 2; },
                           [](const P& p) { EXPECT_EQ(p.OutputRange, 1); }, {34}, {"OutputRange"}},
                      });
    // A voltage device knows only the 10.5 V fault value.
    RunRecordCases<P>(0x0401, &AppState::COILParameters, base,
                      {{"voltage", [](P&) {}, [](const P& p) { EXPECT_EQ(p.FRCValue, 1); }, {}, {}}});
}

TEST(PYRCheckRecord, ChecksWhatTheModesListsShow) {
    using P = TPYRParameters;
    // Every base value lies inside its list or bound, so the "valid" case passes silently.
    // Antivalent starts true so the alarm-mode case can show it being cleared without a report.
    P base;
    base.Antivalent = true;
    base.EinSchaltFlanke = base.AusSchaltFlanke = 50;
    base.Q1EinSchaltpunkt = base.Q2EinSchaltpunkt = 7;
    base.Q1AusSchaltpunkt = base.Q2AusSchaltpunkt = 5;
    base.MaxHintergrundTemp = 2;
    base.Q1TeachLevel = base.Q2TeachLevel = 1;
    base.Q1WarteZeit = base.Q2WarteZeit = 2500;
    // A taught Q1EinSchaltpunkt of 1 is kept without a report, while Q2EinSchaltpunkt 13 is
    // clamped to 12 and reported. Q2WarteZeit 0 is raised to 1 and reported under its caption.
    RunRecordCases<P>(
        0x0501, &AppState::PYRParameters, base,
        {
            {"valid", [](P&) {}, [](const P& p) { EXPECT_TRUE(p.Antivalent); }, {}, {}},
            {"delay", [](P& p) { p.Q2WarteZeit = 0; }, [](const P& p) { EXPECT_EQ(p.Q2WarteZeit, 1); }, {34},
             {"Switch-off delay (ms)"}},
            {"slider", [](P& p) { p.AusSchaltFlanke = 101; }, [](const P& p) { EXPECT_EQ(p.AusSchaltFlanke, 100); },
             {34}, {"AusSchaltFlanke"}},
            {"taught code kept", [](P& p) { p.Q1EinSchaltpunkt = 1; },
             [](const P& p) { EXPECT_EQ(p.Q1EinSchaltpunkt, 1); }, {}, {}},
            {"code above the list", [](P& p) { p.Q2EinSchaltpunkt = 13; },
             [](const P& p) { EXPECT_EQ(p.Q2EinSchaltpunkt, 12); }, {34}, {"Q2EinSchaltpunkt"}},
            // Standard mode shows no switch-off lists: their codes stay as they are.
            {"unused list", [](P& p) { p.Q1AusSchaltpunkt = 0; }, [](const P& p) { EXPECT_EQ(p.Q1AusSchaltpunkt, 0); },
             {}, {}},
            {"offset mode",
             [](P& p) {
                 // With Betriebsmodus 2 the switch-off list is shown, so Q1AusSchaltpunkt 0 is
                 // raised to 2 and reported. In the default mode the same 0 is left alone.
                 p.Betriebsmodus = 2;
                 p.Q1AusSchaltpunkt = 0;
             },
             [](const P& p) { EXPECT_EQ(p.Q1AusSchaltpunkt, 2); }, {34}, {"Q1AusSchaltpunkt"}},
            {"edge mode",
             [](P& p) {
                 // With Betriebsmodus 3, MaxHintergrundTemp 10 is clamped to 9 and reported.
                 // Betriebsmodus 4 is clamped to 3.
                 p.Betriebsmodus = 3;
                 p.MaxHintergrundTemp = 10;
             },
             [](const P& p) { EXPECT_EQ(p.MaxHintergrundTemp, 9); }, {34}, {"MaxHintergrundTemp"}},
            {"alarm mode uncouples", [](P& p) { p.Betriebsmodus = 1; }, [](const P& p) { EXPECT_FALSE(p.Antivalent); },
             {}, {}},
            {"mode beyond the list", [](P& p) { p.Betriebsmodus = 4; }, [](const P& p) { EXPECT_EQ(p.Betriebsmodus, 3); },
             {34}, {"Betriebsmodus"}},
            {"KON gives way to TeachIn",
             [](P& p) {
                 // With both flags set, KON is cleared and TeachIn kept, without any report.
                 p.KON = true;
                 p.TeachIn = true;
             },
             [](const P& p) {
                 EXPECT_FALSE(p.KON);
                 EXPECT_TRUE(p.TeachIn);
             },
             {}, {}},
        });
}

}  // namespace

namespace {

TEST(SPOTCheckRecord, EntriesSlidersListsAndTheStoredForms) {
    using P = TSPOTParameters;
    P base;
    base.AccumulationExpo = 512;
    base.OverSampling = 8;
    base.BaseSampleCount = 4;
    base.Smoothing = 1;
    base.LEDPower = 10;
    base.LEDPowerMode = 1;
    base.Q1_On = base.Q2_On = 100;
    base.Q1_Off = base.Q2_Off = 200;
    base.Q1_Hyst = base.Q2_Hyst = 10;
    base.Q2_NONC = 1;
    base.QA_KByte = 2;
    // Entries are clamped to their bounds: Q1_Off 90000 becomes 80000, QO_Offset 40001 becomes
    // 40000, LEDChangeDelay 70000 becomes 65535 and Q2_Hyst -1 becomes 0. Values off a list or
    // slider move to a valid one: AccumulationExpo 500 becomes 512, LEDPower 30 becomes 100 and
    // Smoothing -20 becomes -17.
    RunRecordCases<P>(
        0x0101, &AppState::SPOTParameters, base,
        {
            {"valid", [](P&) {}, [](const P& p) { EXPECT_EQ(p.AccumulationExpo, 512); }, {}, {}},
            {"switch point", [](P& p) { p.Q1_Off = 90000; }, [](const P& p) { EXPECT_EQ(p.Q1_Off, 80000); }, {34},
             {"Q1 OFF"}},
            {"hysteresis", [](P& p) { p.Q2_Hyst = -1; }, [](const P& p) { EXPECT_EQ(p.Q2_Hyst, 0); }, {34},
             {"Q2 Switching hysteresis"}},
            {"offset", [](P& p) { p.QO_Offset = 40001; }, [](const P& p) { EXPECT_EQ(p.QO_Offset, 40000); }, {34},
             {"Offset"}},
            {"delay", [](P& p) { p.LEDChangeDelay = 70000; }, [](const P& p) { EXPECT_EQ(p.LEDChangeDelay, 65535); },
             {34}, {"LED-Power Change Delay"}},
            {"rate without a position", [](P& p) { p.AccumulationExpo = 500; },
             [](const P& p) { EXPECT_EQ(p.AccumulationExpo, 512); }, {34}, {"AccumulationExpo"}},
            {"LED power not in the list", [](P& p) { p.LEDPower = 30; }, [](const P& p) { EXPECT_EQ(p.LEDPower, 100); },
             {34}, {"LEDPower"}},
            {"smoothing slider", [](P& p) { p.Smoothing = -20; }, [](const P& p) { EXPECT_EQ(p.Smoothing, -17); },
             {34}, {"Smoothing"}},
            {"stored forms",
             [](P& p) {
                 // These stored forms are rewritten without a report: OverSampling 2 becomes 8 and
                 // QA_KByte 3 becomes 2, the same values base holds.
                 p.OverSampling = 2;
                 p.QA_KByte = 3;
             },
             [](const P& p) {
                 EXPECT_EQ(p.OverSampling, 8);
                 EXPECT_EQ(p.QA_KByte, 2);
             },
             {}, {}},
        });
}

}  // namespace
