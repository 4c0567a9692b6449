// Error and message catalogues, CheckEdit, and the start-up rules that need no window.

#include "store/app_state.h"
#include "store/catalogs.h"
#include "store/locale_format.h"
#include "store/report.h"
#include "support/recording_reporter.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Converts the UTF-8 literals of the tables, so that umlauts in the expected texts compare
// correctly against the QString results.
QString U(const char* s) { return QString::fromUtf8(s); }

// One row of the error catalogue: a code with its expected German and English text. Codes 2, 29
// and 40 are expected to give only their own number.
struct ErrorCase {
    int code;
    const char* de;
    const char* en;
};

// Walks the catalogue through its language switches. Language 2 gives English and 1 gives German.
// Any other value keeps whatever was set before, so after 3 the texts are still English.
TEST(ErrorCatalogue, TextsInBothLanguages) {
    const ErrorCase cases[] = {
        {0, "Fehler", "Error"},
        {1, "Hinweis", "Warning"},
        {2, "2", "2"},
        {29, "29", "29"},
        {30, "30 : Konnte Protokolldatei nicht öffnen !", "30 : Could not open protocoll-file !"},
        {31, "31 : Konnte COM-Port nicht öffnen !", "31 : Could not open com-port !"},
        {32, "32 : Timeout. Sensor antwortet nicht !", "32 : Timeout. Device not responding !"},
        {33, "33 : Fehler bei Eingabe !", "33 : Error at input !"},
        {34, "34 : Parameter ausserhalb des zulässigen Bereichs !", "34 : Parameter out of range !"},
        {35, "35 : Ungültige Slave-Adresse !", "35 : Invalid slave-address !"},
        {36, "36 : Sensor nicht gefunden !", "36 : Device not found !"},
        {37, "37 : Unbekannter Sensor !", "37 : Unknown device !"},
        {38, "38 : Teach fehlgeschlagen !", "38 : Teach failed !"},
        {39, "39 : Fehler bei Parameter !", "39 : Error at parameter !"},
        {40, "40", "40"},
        {41, "41 : Sensor ausgefallen !", "41 : Device failed !"},
        {42, "42 : Sensor falsch parametriert. Parameter überprüfen oder Sensor neu starten !",
         "42 : Incorrect parameter settings. Check parameters or restart device !"},
        {43, "43 : Sensor neu ausrichten !", "43 : Realign device !"},
        {44, "44 : Sensor startet neu !", "44 : Device restarts !"},
    };
    // A fresh catalogue is expected to start in German, before any SetLanguage call.
    TDlgErrors errors;
    for (const auto& c : cases) EXPECT_EQ(errors.Item(c.code), U(c.de)) << "initial " << c.code;
    errors.SetLanguage(2);
    for (const auto& c : cases) EXPECT_EQ(errors.Item(c.code), U(c.en)) << "English " << c.code;
    errors.SetLanguage(3);  // unknown language: nothing changes
    for (const auto& c : cases) EXPECT_EQ(errors.Item(c.code), U(c.en)) << "after 3: " << c.code;
    errors.SetLanguage(1);
    for (const auto& c : cases) EXPECT_EQ(errors.Item(c.code), U(c.de)) << "German " << c.code;
    // Codes past the last row (44) and negative codes give an empty QString instead of failing.
    EXPECT_EQ(errors.Item(45), QString());
    EXPECT_EQ(errors.Item(-1), QString());
}

// Same pattern for the message catalogue, indexed 0 to 31. Entry 30 reads the same in both
// languages, and entry 31 is only its number.
TEST(MessageCatalogue, TextsInBothLanguages) {
    const struct {
        int index;
        const char* de;
        const char* en;
    } cases[] = {
        {0, "Fehler", "Error"},
        {1, "Hinweis", "Hint"},
        {2, "Werkseinstellung wirklich wiederherstellen ?", "You really wants to restore the factory default ?"},
        {3, "Ausgang (V)", "Output (V)"},
        {4, "Ausgang (mA)", "Output (mA)"},
        {5, "Kurzschluss", "Short circuit"},
        {6, "Teach Q1 fehlgeschlagen !", "Teach Q1 failed !"},
        {7, "Standard Modus", "Standard mode"},
        {8, "Versatz Modus", "Offset mode"},
        {9, "Sprungerkennung", "Edge detection"},
        {10, "Schaltausgänge", "Switching outputs"},
        {11, "Analogausgang", "Analog output"},
        {12, "Trigger", "Trigger"},
        {13, "Basis Konfiguration", "Basic configuration"},
        {14, "Induktive Distanzmessung", "Inductive distance measurement"},
        {15, "Laser Distanzmessung", "Laser distance measurement"},
        {16, "Infrarotsensor / Hot Metal Detector", "Infrared sensor  / Hot Metal Detector"},
        {17, "Alarm Modus", "Alarm mode"},
        {18, "Ansprechtemperatur", "Threshold temperature"},
        {19, "Alarmtemperatur", "Alarm temperature"},
        {20, "Teach Q2 fehlgeschlagen !", "Teach Q2 failed !"},
        {21, "Funktionskontrolle beenden ?", "Finish function check ?"},
        {22, "Parameter werden übertragen...", "Transmit parameters..."},
        {23, "Ansprechtemperatur Schaltausgang", "Threshold temperature switching output"},
        {24, "Parameter werden gelesen...", "Receiving parameters..."},
        {25, "Übertemperatur !", "Overtemperature !"},
        {26, "Verschmutzt !", "Dirty !"},
        {27, "Infrarot Distanzmessung", "Infrared distance measurement"},
        {28, "Kein Objekt !", "No object !"},
        {29, "Parameter im Sensor nicht aktuell !", "Parameter inside the device not up to date !"},
        {30, "Messung aktiv !", "Messung aktiv !"},
        {31, "31", "31"},
    };
    // Every entry of the catalogue, in both languages.
    static_assert(sizeof(cases) / sizeof(cases[0]) == 32, "one row per catalogue entry");
    // Constructed in German, like the error catalogue.
    TDlgTranslation t;
    for (const auto& c : cases) EXPECT_EQ(t.CatalogText(c.index), U(c.de)) << c.index;
    t.SetLanguage(2);
    for (const auto& c : cases) EXPECT_EQ(t.CatalogText(c.index), U(c.en)) << c.index;
    // Language 0 is neither 1 nor 2, so it changes nothing and the English texts from the previous
    // switch stay.
    t.SetLanguage(0);
    for (const auto& c : cases) EXPECT_EQ(t.CatalogText(c.index), U(c.en)) << c.index;
    t.SetLanguage(1);
    for (const auto& c : cases) EXPECT_EQ(t.CatalogText(c.index), U(c.de)) << c.index;
    // One past the last row, the lookup gives an empty string.
    EXPECT_EQ(t.CatalogText(32), QString());
}

TEST(CheckEdit, ParsesClampsAndReports) {
    const struct {
        const char* value;
        int min, max;
        int result;
        // The codes the reporter must have received, in the order reported; an empty list means no
        // report at all.
        std::vector<int> codes;
    } cases[] = {
        {"abc", 1, 50, 1, {33, 34}},
        {"abc", -5, 50, 0, {33}},
        {"60001", 0, 60000, 60000, {34}},
        {"-3", 0, 255, 0, {34}},
        {"17", 0, 255, 17, {}},
        {"255", 0, 255, 255, {}},
        {"$1F", 0, 255, 31, {}},
        {" 5", 0, 255, 5, {}},
        {"5 ", 0, 255, 0, {33}},
        {"", 0, 255, 0, {33}},
        {"-500000", -500000, 500000, -500000, {}},
        {"99999999999", 0, 10, 0, {33}},  // beyond 32 bits is no number
        {"1,5", 0, 10, 0, {33}},
        {"１", 0, 10, 0, {33}},  // a full-width digit is no number
    };
    for (const auto& c : cases) {
        // A fresh reporter for each case keeps the codes of one case from carrying into the next.
        RecordingReporter r;
        EXPECT_EQ(CheckEdit(r, "Q1 ON", QString::fromUtf8(c.value), c.min, c.max), c.result) << c.value;
        EXPECT_EQ(r.codes, c.codes) << c.value;
        // Each report carries the field's name, passed to CheckEdit, as its detail.
        for (const QString& d : r.details) EXPECT_EQ(d, "Q1 ON");
    }
}

// The text is black when the three low bytes of the colour add up to 384 or more, and white below
// that. For 0x80807F the sum is 128 + 128 + 127 = 383, so the text is white, while 0x808080
// reaches 384 and gets black.
TEST(StartupRules, BrightnessOfTheMessagePanel) {
    const struct {
        uint32_t color;
        uint32_t text;
    } cases[] = {
        {8388608, 16777215},  // dark blue, sum 128: white text
        {61695, 0},           // yellow, sum 495: black
        {0x808080, 0},        // sum exactly 384: black
        {0x80807F, 16777215}, // sum 383: white
        {0, 16777215},
        {16777215, 0},
        {0xFF000000u | 61695, 0},  // the unused top byte does not count
    };
    for (const auto& c : cases) EXPECT_EQ(BrightnessTextColor(c.color), c.text) << c.color;
}

// Service mode needs exactly one argument equal to "/EXPRT", in any letter case. A missing slash,
// a trailing blank or a second argument in either position turns it off.
TEST(StartupRules, ServiceSwitch) {
    const struct {
        QStringList args;
        bool service;
    } cases[] = {
        {{"/EXPRT"}, true},
        {{"/exprt"}, true},
        {{"/ExPrT"}, true},
        {{}, false},
        {{"EXPRT"}, false},
        {{"/EXPRT", "x"}, false},
        {{"x", "/EXPRT"}, false},
        {{"/EXPRT "}, false},
    };
    // The arguments are joined into one line only for the failure message.
    for (const auto& c : cases) EXPECT_EQ(IsServiceSwitch(c.args), c.service) << c.args.join(' ').toStdString();
    // Our own options are taken out before the rule is applied.
    EXPECT_TRUE(IsServiceSwitch(WithoutOwnOptions({"--demo=opt", "/exprt", "--verbose"})));
    // Taking out the program's own options still leaves "more" beside "/exprt", and two arguments
    // do not make the switch.
    EXPECT_FALSE(IsServiceSwitch(WithoutOwnOptions({"--demo=opt", "/exprt", "more"})));
}

// The German form is checked whole, with a four-digit year and no zone. The English check pins
// only the date prefix and the time digits, leaving the rest of the text open.
TEST(LocaleFormat, DateWithFullYearAndTimeWithoutZone) {
    const QDateTime t(QDate(2018, 5, 12), QTime(14, 3, 12));
    EXPECT_EQ(LocaleDateTimeText(QLocale(QLocale::German, QLocale::Germany), t), "12.05.2018 14:03:12");
    const QString en = LocaleDateTimeText(QLocale(QLocale::English, QLocale::UnitedStates), t);
    EXPECT_TRUE(en.startsWith("5/12/2018 ")) << en.toStdString();
    EXPECT_TRUE(en.contains("2:03:12")) << en.toStdString();
}

}  // namespace
