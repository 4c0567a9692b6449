// The hot-metal detector's knowledge without a window: measuring ranges and their list
// texts, switch-point codes, register 22, the mode table, markers, status texts and file keys.

#include "families/pyr/pyr_params.h"

#include "sim/sim_model.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <string>

namespace {

const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Variants 1 to 11 each pick one of four range builders: 5 takes Add400_1200, 9 takes Add100_600,
// 10 takes Add250_600 and the rest take Add250_900. Variant 0, variants 12 and up, and negative
// variants give nullptr.
TEST(PyrRanges, VariantsPickTheirBuilder) {
    const struct {
        int variant;
        const char* builder;  // nullptr: the lists stay as they are
    } cases[] = {
        {0, nullptr},         {1, "Add250_900"}, {2, "Add250_900"}, {3, "Add250_900"},  {4, "Add250_900"},
        {5, "Add400_1200"},   {6, "Add250_900"}, {7, "Add250_900"}, {8, "Add250_900"},  {9, "Add100_600"},
        {10, "Add250_600"},   {11, "Add250_900"}, {12, nullptr},    {200, nullptr},     {255, nullptr},
        {-1, nullptr},        {256, nullptr},
    };
    for (const auto& c : cases) {
        const TPYRRange* r = PYRRangeForVariant(c.variant);
        if (!c.builder) {
            EXPECT_EQ(r, nullptr) << c.variant;
            continue;
        }
        ASSERT_NE(r, nullptr) << c.variant;
        EXPECT_STREQ(r->builder, c.builder) << c.variant;
        // c.builder + 3 skips "Add", so "Add250_900" expects the alarm builder "AddAlarm250_900".
        EXPECT_EQ(std::string(r->alarmBuilder), "AddAlarm" + std::string(c.builder + 3)) << c.variant;
    }
}

// The program keeps its own copy of the ranges; the simulator's device must agree with it.
TEST(PyrRanges, TheSimulatedDevicesHaveTheSameRanges) {
    // Only variants 1 to 11 have a range. For each one, the 11 steps, 8 absolute entries and 12
    // scale labels must match the simulator's table entry by entry.
    for (int variant = 1; variant <= 11; ++variant) {
        const TPYRRange* ours = PYRRangeForVariant(variant);
        ASSERT_NE(ours, nullptr);
        const tsim::PyrRange& sim = tsim::PyrRangeForVariant(variant);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(ours->steps[i], sim.steps[i]) << variant << " step " << i;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(ours->absolute[i], sim.absolute[i]) << variant << " absolute " << i;
        for (int i = 0; i < 12; ++i) EXPECT_EQ(ours->scale[i], sim.scale[i]) << variant << " scale " << i;
    }
}

TEST(PyrRanges, ScaleLabelsAreTheStepsFromTheEndWithOneStepBelow) {
    for (const TPYRRange* r : {&kPYRAdd100_600, &kPYRAdd250_900, &kPYRAdd400_1200, &kPYRAdd250_600}) {
        // The scale runs upward while the steps run downward: scale[k] = steps[11 - k], so
        // scale[1] is the lowest step, steps[10], and scale[11] is the highest, steps[0]. For
        // Add250_900 that highest step is 900 °C.
        for (int k = 1; k <= 11; ++k) EXPECT_EQ(r->scale[k], r->steps[11 - k]) << r->builder << " " << k;
        // Label 0 lies one lower step below the lowest temperature.
        EXPECT_EQ(r->scale[0], r->steps[10] - (r->steps[9] - r->steps[10])) << r->builder;
    }
}

// A step text is the sign, a space, the temperature grouped by the given locale, and the unit. The
// list runs from the hottest step down, so variant 5 opens with "> 1.000 °C" in German and ">
// 1,000 °C" in English and ends at 400.
TEST(PyrRanges, ListTexts) {
    const QString gt = QStringLiteral(">");
    const QString lt = QStringLiteral("<");
    // Variant 5 starts at 1000 degrees with the thousands separator.
    QStringList t = PYRStepTexts(*PYRRangeForVariant(5), gt, false, kGerman);
    ASSERT_EQ(t.size(), 11);
    EXPECT_EQ(t[0], QString::fromUtf8("> 1.000 °C"));
    EXPECT_EQ(t[10], QString::fromUtf8("> 400 °C"));
    EXPECT_EQ(PYRStepTexts(kPYRAdd400_1200, gt, false, kEnglish)[0], QString::fromUtf8("> 1,000 °C"));
    // Variant 10: 25-degree steps below 400.
    t = PYRStepTexts(*PYRRangeForVariant(10), lt, false, kGerman);
    // mid(4) drops the first four entries; the last seven step down by 25 from 400 to 250.
    EXPECT_EQ(t.mid(4), (QStringList{QString::fromUtf8("< 400 °C"), QString::fromUtf8("< 375 °C"),
                                     QString::fromUtf8("< 350 °C"), QString::fromUtf8("< 325 °C"),
                                     QString::fromUtf8("< 300 °C"), QString::fromUtf8("< 275 °C"),
                                     QString::fromUtf8("< 250 °C")}));
    // Fahrenheit by the device's rule (9/5 C + 30, plus 2 below 150 C).
    t = PYRStepTexts(kPYRAdd100_600, gt, true, kGerman);
    EXPECT_EQ(t[0], QString::fromUtf8("> 1.110 °F"));
    EXPECT_EQ(t[10], QString::fromUtf8("> 212 °F"));
    // Absolute texts run upward: 8 entries from 250 to 600 °C. Scale texts have 12 entries with no
    // sign, from 200 to 900 °C.
    t = PYRAbsoluteTexts(kPYRAdd250_900, lt, false, kGerman);
    ASSERT_EQ(t.size(), 8);
    EXPECT_EQ(t.first(), QString::fromUtf8("< 250 °C"));
    EXPECT_EQ(t.last(), QString::fromUtf8("< 600 °C"));
    t = PYRScaleTexts(kPYRAdd250_900, false, kGerman);
    ASSERT_EQ(t.size(), 12);
    EXPECT_EQ(t.first(), QString::fromUtf8("200 °C"));
    EXPECT_EQ(t.last(), QString::fromUtf8("900 °C"));
}

// Codes 2 to 12 are entries 0 to 10 on both pages, as 12 − code. Code 1 differs: the standard and
// alarm page rejects it with −1, while the offset page takes it as 11. Code 13 gives −1 on both.
TEST(PyrCodes, SwitchPointCodesAndListEntries) {
    const struct {
        int32_t code;
        int threshold;  // standard/alarm page
        int plain;      // offset page (the list clamps beyond its last entry)
    } cases[] = {
        {12, 0, 0}, {7, 5, 5}, {2, 10, 10}, {1, -1, 11}, {0, 12, 12}, {13, -1, -1}, {65535, -988, -988},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PYRThresholdEntry(c.code), c.threshold) << c.code;
        EXPECT_EQ(PYREntryOfCode(c.code), c.plain) << c.code;
    }
    for (int entry = 0; entry <= 10; ++entry) {
        int32_t code = -5;
        // For the eleven entries, the code is 12 − entry, and reading that code back gives the
        // same entry.
        ASSERT_TRUE(PYRCodeOfEntry(entry, &code));
        EXPECT_EQ(code, 12 - entry);
        EXPECT_EQ(PYREntryOfCode(code), entry);
    }
    // No selection or an entry past the steps stores nothing: never 13 or -1.
    for (int entry : {-1, 11, 12, 1000}) {
        // A rejected entry returns false and leaves the caller's 7 as it was.
        int32_t code = 7;
        EXPECT_FALSE(PYRCodeOfEntry(entry, &code)) << entry;
        EXPECT_EQ(code, 7);
    }
    // Absolute codes are entry + 2, so entries 0 to 7 give codes 2 to 9. Entries 8 and −1 fail and
    // keep the 9 written before, and PYRAbsoluteEntry reverses the mapping.
    int32_t abs = 0;
    EXPECT_TRUE(PYRAbsoluteCodeOfEntry(0, &abs));
    EXPECT_EQ(abs, 2);
    EXPECT_TRUE(PYRAbsoluteCodeOfEntry(7, &abs));
    EXPECT_EQ(abs, 9);
    EXPECT_FALSE(PYRAbsoluteCodeOfEntry(8, &abs));
    EXPECT_FALSE(PYRAbsoluteCodeOfEntry(-1, &abs));
    EXPECT_EQ(abs, 9);
    EXPECT_EQ(PYRAbsoluteEntry(2), 0);
    EXPECT_EQ(PYRAbsoluteEntry(9), 7);
    // A choice is accepted only in 0 to count − 1. With count 3, −1 and 3 fail and keep 2, while 0
    // is written.
    int32_t choice = 2;
    EXPECT_FALSE(PYRChoiceOfEntry(-1, 3, &choice));
    EXPECT_FALSE(PYRChoiceOfEntry(3, 3, &choice));
    EXPECT_EQ(choice, 2);
    EXPECT_TRUE(PYRChoiceOfEntry(0, 3, &choice));
    EXPECT_EQ(choice, 0);
}

// Register 22 carries bit 0 Antivalent, bit 1 KON and bit 2 TeachIn. 0xFFFD unpacks to Antivalent
// and TeachIn and packs back as 0x5: the higher bits are dropped on unpack and never produced on
// pack.
TEST(PyrRegisters, FlagsInRegister22) {
    TPYRParameters p;
    PYRUnpackFlags(0xFFF8 | 0x5, p);  // bits the device should not report are ignored
    EXPECT_TRUE(p.Antivalent);
    EXPECT_FALSE(p.KON);
    EXPECT_TRUE(p.TeachIn);
    EXPECT_EQ(PYRPackFlags(p), 0x5);
    PYRUnpackFlags(0x0002, p);
    EXPECT_FALSE(p.Antivalent);
    EXPECT_TRUE(p.KON);
    EXPECT_FALSE(p.TeachIn);
    EXPECT_EQ(PYRPackFlags(p), 0x2);
    p.Antivalent = p.KON = p.TeachIn = true;
    EXPECT_EQ(PYRPackFlags(p), 0x7);
}

// Values 0 to 3 each have their own view. 4 and 65535 fall back to the view of 3, and
// PYRModeOfValue(4) also returns 3. Only value 1 is the alarm mode, and it alone disallows
// antivalent outputs.
TEST(PyrModes, ModeTable) {
    const struct {
        int32_t value;
        int page, help, panel, q1, q2;
        bool antivalent, alarm;
    } cases[] = {
        {0, 12, 4, 7, 18, 18, true, false},
        {1, 12, 6, 17, 23, 19, false, true},
        {2, 10, 0, 8, 18, 18, true, false},
        {3, 11, 0, 9, 18, 18, true, false},
        {4, 11, 0, 9, 18, 18, true, false},  // a function check left running shows as edge detection
        {65535, 11, 0, 9, 18, 18, true, false},
    };
    for (const auto& c : cases) {
        const TPYRModeView& v = PYRModeView(c.value);
        EXPECT_EQ(v.page, c.page) << c.value;
        EXPECT_EQ(v.normalHelpContext, c.help) << c.value;
        EXPECT_EQ(v.panelText, c.panel) << c.value;
        EXPECT_EQ(v.q1Caption, c.q1) << c.value;
        EXPECT_EQ(v.q2Caption, c.q2) << c.value;
        EXPECT_EQ(v.antivalentAllowed, c.antivalent) << c.value;
        EXPECT_EQ(v.alarm, c.alarm) << c.value;
    }
    EXPECT_EQ(PYRModeOfValue(4), 3);
}

// Sources 0 and 2 allow teaching Q2 and the alarm list, while source 1 allows only teaching Q1.
// Source −1 is unknown, so only limitAlarmList, which is true there, is checked.
TEST(PyrModes, AlarmSourceAndAlarmList) {
    const struct {
        int source;
        bool known, teachQ1, teachQ2, alarmList, limit;
    } cases[] = {
        {0, true, false, true, true, true},
        {1, true, true, false, false, false},
        {2, true, false, true, true, true},
        {-1, false, true, true, true, true},
    };
    for (const auto& c : cases) {
        const TPYRAlarmEnabling e = PYRAlarmEnabling(c.source);
        EXPECT_EQ(e.known, c.known) << c.source;
        if (e.known) {
            EXPECT_EQ(e.teachQ1, c.teachQ1) << c.source;
            EXPECT_EQ(e.teachQ2, c.teachQ2) << c.source;
            EXPECT_EQ(e.alarmList, c.alarmList) << c.source;
        }
        EXPECT_EQ(e.limitAlarmList, c.limit) << c.source;
    }
    // Q1 on entry 3: only entries 0..2 (hotter) can be the alarm; on entry 0 or none, none.
    for (int i = 0; i < 11; ++i) {
        // With Q1 on entry 3, only entries 0 to 2 are enabled; Q1 on entry 0, or unset (−1),
        // enables none.
        EXPECT_EQ(PYRAlarmEntryEnabled(i, 3), i < 3) << i;
        EXPECT_FALSE(PYRAlarmEntryEnabled(i, 0)) << i;
        EXPECT_FALSE(PYRAlarmEntryEnabled(i, -1)) << i;
    }
}

// Every case fits (high byte − 1) × 100 + low byte: 0x0537 gives 4 × 100 + 55 = 455, 0x0C63 gives
// 1100 + 99 = 1199, and 0x0000 gives −100.
TEST(PyrDisplay, BarPosition) {
    const std::pair<uint16_t, int> cases[] = {
        {0x0537, 455}, {0x0100, 0}, {0x0C00, 1100}, {0x0C63, 1199}, {0x0032, -50}, {0x0000, -100}, {0x0063, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(PYRBarPosition(c.first), c.second) << std::hex << c.first;
}

TEST(PyrDisplay, Markers) {
    // Entries become positions 1100 − 100 × entry: entry 3 gives 800, 0 gives 1100, 10 gives 100
    // and 5 gives 600, while −1 lands at 1200.
    TPYRThresholdEntries e;
    e.q1On = 3;
    e.q2On = -1;  // no selection: above the top of the scale
    e.offQ1On = 0;
    e.offQ1Off = 10;
    e.offQ2On = 2;
    e.offQ2Off = 5;
    struct M {
        bool visible;
        int position;
        const char* caption;
        bool setColor;
        uint32_t color;
    };
    // An invisible marker is checked only for Visible, so its other fields are never compared.
    const M off = {false, 0, "", false, 0};
    // Modes 0 and 1 show Q1 at 800 and a purple Q2 at 1200. Antivalent in mode 0 merges them into
    // one "Q1/Q2" marker, and alarm source 1 in mode 1 drops Q2. Mode 2 shows four ON/OFF markers,
    // with antivalent hiding Q2's pair, and mode 3 shows none. The first marker never sets a
    // colour.
    const struct {
        int mode, alarm;
        bool antivalent;
        M m[4];
    } cases[] = {
        {0, 0, false, {{true, 800, "Q1", false, 0}, {true, 1200, "Q2", true, kPYRPurple}, off, off}},
        {0, 0, true, {{true, 800, "Q1/Q2", false, 0}, off, off, off}},
        {1, 0, false, {{true, 800, "Q1", false, 0}, {true, 1200, "Q2", true, kPYRPurple}, off, off}},
        {1, 1, false, {{true, 800, "Q1", false, 0}, off, off, off}},  // no temperature threshold for Q2
        {1, 2, false, {{true, 800, "Q1", false, 0}, {true, 1200, "Q2", true, kPYRPurple}, off, off}},
        {2, 0, false,
         {{true, 1100, "Q1.ON", false, 0}, {true, 100, "Q1.OFF", true, kPYRRed}, {true, 900, "Q2.ON", true, kPYRPurple},
          {true, 600, "Q2.OFF", true, kPYRPurple}}},
        {2, 0, true, {{true, 1100, "Q1.ON", false, 0}, {true, 100, "Q1.OFF", true, kPYRRed}, off, off}},
        {3, 0, false, {off, off, off, off}},
    };
    for (const auto& c : cases) {
        const auto m = PYRMarkers(c.mode, c.alarm, c.antivalent, e);
        for (int i = 0; i < 4; ++i) {
            // SCOPED_TRACE attaches the mode, alarm, antivalent flag and marker index to every
            // failure inside this iteration.
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " alarm " << c.alarm << " antivalent "
                                            << c.antivalent << " marker " << i);
            EXPECT_EQ(m[size_t(i)].Visible, c.m[i].visible);
            if (!c.m[i].visible) continue;
            EXPECT_EQ(m[size_t(i)].Position, c.m[i].position);
            EXPECT_EQ(m[size_t(i)].Caption, QString::fromLatin1(c.m[i].caption));
            EXPECT_EQ(m[size_t(i)].SetColor, c.m[i].setColor);
            if (c.m[i].setColor) {
                EXPECT_EQ(m[size_t(i)].Color, c.m[i].color);
            }
        }
    }
}

// 0x0604 always gives text 5, while 25 and 26 appear only in mode 1: alarm source 2 gives both, 1
// gives 25 and 0 gives 26. 0xFFFF yields all five texts, in the fixed order shown.
TEST(PyrDisplay, StatusTexts) {
    const struct {
        uint16_t status;
        int mode, alarm;
        QList<int> texts;
    } cases[] = {
        {0x0604, 1, 2, {5, 25, 26}},
        {0x0604, 1, 1, {5, 25}},
        {0x0604, 1, 0, {5, 26}},
        {0x0604, 0, 2, {5}},
        {0x0604, 2, 2, {5}},
        {0x0110, 0, 0, {6, 20}},
        {0x0003, 1, 2, {}},  // the output bits are symbols, not texts
        {0xF8EB, 1, 2, {}},  // bits without a text
        {0xFFFF, 1, 2, {5, 6, 20, 25, 26}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PYRStatusTexts(c.status, c.mode, c.alarm), c.texts)
            << std::hex << c.status << std::dec << " mode " << c.mode << " alarm " << c.alarm;
    // A failed teach is flagged by either bit 0x0010 or bit 0x0100; 0xFEEF sets every other bit
    // and reports none.
    EXPECT_TRUE(PYRTeachFailed(0x0010));
    EXPECT_TRUE(PYRTeachFailed(0x0100));
    EXPECT_FALSE(PYRTeachFailed(0xFEEF));
}

// Eighteen keys in write order, none of them forced. Antivalent, KON and TeachIn are flags and
// every other key is a value field; only Antivalent defaults to 1.
TEST(PyrFiles, KeysInTheirOrderWithTheirDefaults) {
    const char* const order[] = {"Betriebsmodus",    "Antivalent",       "KON",          "TeachIn",
                                 "EinSchaltFlanke",  "AusSchaltFlanke",  "MaxHintergrundTemp", "AlarmFunktion",
                                 "Q1Ausgang",        "Q1EinSchaltpunkt", "Q1AusSchaltpunkt",   "Q1TeachLevel",
                                 "Q1WarteZeit",      "Q2Ausgang",        "Q2EinSchaltpunkt",   "Q2AusSchaltpunkt",
                                 "Q2TeachLevel",     "Q2WarteZeit"};
    const auto keys = PYRFileKeys();
    ASSERT_EQ(keys.size(), sizeof(order) / sizeof(order[0]));
    TPYRParameters p;
    for (size_t i = 0; i < keys.size(); ++i) {
        const TFileKey<TPYRParameters>& k = keys[i];
        EXPECT_STREQ(k.name, order[i]);
        // Exactly one field, and each key reaches its own field.
        EXPECT_NE(k.field == nullptr, k.flag == nullptr) << k.name;
        EXPECT_FALSE(k.forced) << k.name;
        const bool isFlag = k.flag != nullptr;
        EXPECT_EQ(isFlag, std::string(k.name) == "Antivalent" || std::string(k.name) == "KON" ||
                              std::string(k.name) == "TeachIn")
            << k.name;
        EXPECT_EQ(k.def, std::string(k.name) == "Antivalent" ? 1 : 0) << k.name;
        // Writing 100 + i through each value field, then reading the named members, proves each
        // key reaches its own field: Betriebsmodus is index 0, AlarmFunktion 7, Q1WarteZeit 12 and
        // Q2WarteZeit 17.
        if (k.field) p.*k.field = int32_t(100 + i);
    }
    EXPECT_EQ(p.Betriebsmodus, 100);
    EXPECT_EQ(p.AlarmFunktion, 107);
    EXPECT_EQ(p.Q1WarteZeit, 112);
    EXPECT_EQ(p.Q2WarteZeit, 117);
}

}  // namespace
