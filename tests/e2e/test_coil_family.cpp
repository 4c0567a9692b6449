// Inductive sensors end to end on the simulated device: the transfer and its order on the
// wire, input checks, teach, range limitation, factory default, and the display tick.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "device/register_io.h"
#include "device/transfer.h"
#include "display/big_screen.h"
#include "display/display_loop.h"
#include "families/coil/coil_display.h"
#include "families/coil/coil_pages.h"
#include "families/coil/coil_params.h"
#include "ui/radio_group.h"
#include "widgets/chart.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <cmath>
#include <utility>

namespace {

using Requests = std::vector<std::pair<int, int>>;  // function, register
using Writes = std::vector<std::pair<int, int>>;    // register, value

// The device's order: the points 0 % to 100 %, then the settings.
const int kOrder[] = {400, 401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 25, 23, 24, 27, 28};

class CoilFamily : public SimWindow {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override {
        SimWindow::TearDown();
        QLocale::setDefault(QLocale::c());
    }

    TCOILFamily& Coil() { return *Form().COILFamily; }
    TCOILDisplay& Display() { return *Form().COILFamily->Display; }

    // Connects to an inductive sensor of the given code at address 1; the connect reads the
    // parameters.
    void Connect(uint16_t code = 0x0403) {
        tsim::DeviceConfig config;
        config.family = tsim::Family::COIL;
        config.productCode = code;
        StartOn("SIM-COIL", config);
        QObject::connect(&Form(), &TMainForm::errorReported,
                         [this](int, const QString& detail) { fDetails << detail; });
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, code);
        ASSERT_TRUE(Codes().empty());
        fDetails.clear();
    }

    Requests RequestsSeen() {
        Requests r;
        for (const tsim::RequestRecord& q : Sim().requestLog()) r.push_back({q.function, q.reg});
        return r;
    }
    Writes WritesSeen() {
        Writes w;
        for (const tsim::RequestRecord& r : Sim().requestLog())
            if (r.function == 6) w.push_back({r.reg, r.values.at(0)});
        return w;
    }
    static Requests Reads(std::initializer_list<int> regs) {
        Requests r;
        for (int reg : regs) r.push_back({3, reg});
        return r;
    }
    static Requests FullReceive() {
        Requests r;
        for (int reg : kOrder) r.push_back({3, reg});
        return r;
    }

    int Stored(int reg) { return Sim().model().storedValue(uint16_t(reg)); }
    void Store(int reg, int value) { Sim().model().setStoredValue(uint16_t(reg), uint16_t(value)); }
    QStringList Details() {
        QStringList d;
        d.swap(fDetails);
        return d;
    }

    void Transmit() { Form().PanelClick(Form().Panel8); }
    void Receive() { Form().PanelClick(Form().Panel9); }

    QStringList fDetails;
};

TEST_F(CoilFamily, ReceiveAndTransmitInTheDeviceOrderAndValuesRoundTrip) {
    Connect();
    // A device set that differs from the defaults in every field.
    for (int k = 0; k <= 10; ++k) Store(400 + k, 500 + 900 * k);
    Store(404, 65535);  // the largest point
    Store(25, 0);
    Store(23, 0);
    Store(24, 1);
    Store(27, 1);
    Store(28, 0);
    Sim().clearLog();
    Receive();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(RequestsSeen(), FullReceive());
    EXPECT_EQ(Coil().Edit35->text(), "5,00");    // Lin0
    EXPECT_EQ(Coil().Edit31->text(), "655,35");  // Lin40, two decimals, German separator
    EXPECT_EQ(Coil().Edit30->text(), "50,00");   // Lin50
    EXPECT_EQ(Coil().Edit25->text(), "95,00");   // Lin100
    EXPECT_EQ(Coil().RadioGroup28->ItemIndex(), 0);
    EXPECT_FALSE(Coil().CheckBox10->isChecked());
    EXPECT_TRUE(Coil().CheckBox9->isChecked());
    EXPECT_TRUE(Coil().CheckBox13->isChecked());
    EXPECT_EQ(Coil().RadioGroup29->ItemIndex(), 0);
    EXPECT_EQ(Form().Connection->Label73->text(), "0...20 mA");
    EXPECT_FALSE(Form().State().ParamsChanged);
    EXPECT_EQ(Form().Meldungen->text(), "");

    // An unchanged transmit writes back exactly what was read, in the same order.
    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    Writes expected;
    for (int reg : kOrder) expected.push_back({reg, reg >= 400 ? (reg == 404 ? 65535 : 500 + 900 * (reg - 400)) : 0});
    expected[11].second = 0;  // 25 OutputRange
    expected[12].second = 0;  // 23 Dauermessung
    expected[13].second = 1;  // 24 UserLinActive
    expected[14].second = 1;  // 27 FRCActive
    expected[15].second = 0;  // 28 FRCValue
    EXPECT_EQ(WritesSeen(), expected);
    EXPECT_EQ(RequestsSeen().size(), expected.size());  // nothing else on the line

    // Edits reach the device.
    Coil().Edit30->setText("43,21");
    Coil().Edit25->setText("100");
    Coil().RadioGroup28->SetItemIndex(1);
    Coil().CheckBox10->setChecked(true);
    Coil().CheckBox9->setChecked(false);
    Coil().CheckBox13->setChecked(false);
    Coil().RadioGroup29->SetItemIndex(1);
    EXPECT_TRUE(Form().State().ParamsChanged);
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(405), 4321);
    EXPECT_EQ(Stored(410), 10000);
    EXPECT_EQ(Stored(25), 1);
    EXPECT_EQ(Stored(23), 1);
    EXPECT_EQ(Stored(24), 0);
    EXPECT_EQ(Stored(27), 0);
    EXPECT_EQ(Stored(28), 1);
    EXPECT_FALSE(Form().State().ParamsChanged);
    Receive();
    EXPECT_EQ(Coil().Edit30->text(), "43,21");
    EXPECT_EQ(Coil().Edit25->text(), "100,00");
    EXPECT_EQ(Form().Connection->Label73->text(), "4...20 mA");
}

// The five switches of the base page can only be 0 or 1, so one set cannot give each its own
// value: each is set alone, and only its own control may show it, in both directions.
TEST_F(CoilFamily, EachSwitchTravelsAloneBetweenItsRegisterAndControl) {
    Connect();
    const struct {
        int reg;
        const char* control;
    } switches[] = {{25, "RadioGroup28"}, {23, "CheckBox10"}, {24, "CheckBox9"}, {27, "CheckBox13"}, {28, "RadioGroup29"}};
    const auto shown = [this](const char* name) {
        QObject* o = Form().findChild<QObject*>(name);
        if (auto* c = qobject_cast<QCheckBox*>(o)) return int(c->isChecked());
        if (auto* g = qobject_cast<TRadioGroup*>(o)) return g->ItemIndex();
        ADD_FAILURE() << name << " not found";
        return -1;
    };
    for (const auto& on : switches) {
        for (const auto& s : switches) Store(s.reg, s.reg == on.reg ? 1 : 0);
        Receive();
        ASSERT_TRUE(Codes().empty()) << on.reg;
        for (const auto& s : switches) EXPECT_EQ(shown(s.control), s.reg == on.reg ? 1 : 0) << on.reg << " set, " << s.control;
        // And back: the page with only this control on writes only this register as 1.
        for (const auto& s : switches) Store(s.reg, s.reg == on.reg ? 0 : 1);
        Transmit();
        ASSERT_TRUE(Codes().empty()) << on.reg;
        for (const auto& s : switches) EXPECT_EQ(Stored(s.reg), s.reg == on.reg ? 1 : 0) << on.reg << " set, reg " << s.reg;
    }
}

TEST_F(CoilFamily, AMissingAnswerStopsTheTransferWithThePointsName) {
    Connect();
    const QString before = Coil().Edit30->text();
    Store(400, 777);
    AddFault("no-reply@r405");
    Sim().clearLog();
    Receive();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Details(), QStringList{"50 %"});
    EXPECT_EQ(Form().Meldungen->text(), "Fehler 32 : Timeout. Sensor antwortet nicht ! -> 50 % <-");
    EXPECT_EQ(RequestsSeen(), Reads({400, 401, 402, 403, 404, 405}));
    EXPECT_EQ(Form().State().COILParameters.Lin0, 777);  // read before the gap
    EXPECT_EQ(Coil().Edit35->text(), "0,00");           // the pages keep their contents
    EXPECT_EQ(Coil().Edit30->text(), before);
    EXPECT_FALSE(Form().State().PortBusy);

    // The same on the way out; later registers stay as they were.
    Store(28, 0);
    AddFault("no-reply@r405");
    Sim().clearLog();
    Transmit();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Details(), QStringList{"50 %"});
    EXPECT_EQ(WritesSeen().size(), 6u);
    EXPECT_EQ(Stored(28), 0);
    EXPECT_FALSE(Form().State().ParamsChanged);

    // A settings register has no detail.
    AddFault("no-reply@r24");
    Receive();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Details(), QStringList{QString()});
}

TEST_F(CoilFamily, PointsAreCheckedAndTheCorrectedValuesWritten) {
    // Out of range is clamped and written; a text that is no number sends nothing at all and
    // stays for correction. Comma and point both separate the hundredths.
    const struct {
        QLineEdit* TCOILFamily::*edit;
        const char* text;
        std::vector<int> codes;
        const char* detail;
        int reg;
        int stored;  // 1111: left as it was
    } cases[] = {
        {&TCOILFamily::Edit30, "700", {34}, "50 %", 405, 65535},
        {&TCOILFamily::Edit25, "655,36", {34}, "100 %", 410, 65535},
        {&TCOILFamily::Edit35, "-0,01", {34}, "0 %", 400, 0},
        {&TCOILFamily::Edit34, "abc", {39}, "abc", 401, 1111},
        {&TCOILFamily::Edit34, "12,5,0", {39}, "12,5,0", 401, 1111},
        {&TCOILFamily::Edit33, "655,35", {}, "", 402, 65535},
        {&TCOILFamily::Edit32, "12,345", {}, "", 403, 1234},  // halves to the even hundredth
        {&TCOILFamily::Edit32, "12.5", {}, "", 403, 1250},
    };
    Connect();
    for (const auto& c : cases) {
        Receive();
        Store(c.reg, 1111);
        (Coil().*c.edit)->setText(c.text);
        Transmit();
        EXPECT_EQ(Codes(), c.codes) << c.text;
        if (!c.codes.empty()) {
            EXPECT_EQ(Details(), QStringList{c.detail}) << c.text;
            EXPECT_TRUE(Form().Meldungen->text().contains(QString::fromUtf8(c.detail))) << c.text;
        }
        EXPECT_EQ(Stored(c.reg), c.stored) << c.text;
        const bool notANumber = c.codes == std::vector<int>{39};
        EXPECT_EQ(Form().State().ParamsChanged, notANumber) << c.text;
        // Every register was written, or none when a field was no number.
        EXPECT_EQ(WritesSeen().size(), notANumber ? 0u : std::size(kOrder)) << c.text;
        if (notANumber) {
            EXPECT_EQ((Coil().*c.edit)->text(), QString::fromUtf8(c.text)) << "the text stays for correction";
        }
        Sim().clearLog();
    }
}

TEST_F(CoilFamily, AListWithoutSelectionKeepsTheRecordsValue) {
    Connect();
    Store(25, 0);
    Store(28, 0);
    Receive();
    Coil().RadioGroup28->SetItemIndex(-1);
    Coil().RadioGroup29->SetItemIndex(-1);
    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(25), 0);  // not 0xFFFF
    EXPECT_EQ(Stored(28), 0);
    for (const auto& [reg, value] : WritesSeen()) EXPECT_NE(value, 0xFFFF) << reg;
}

TEST_F(CoilFamily, VoltageDeviceShowsItsOutputAndFaultValue) {
    Connect(0x0401);
    Store(28, 0);  // the device reports 3 mA, which a voltage output does not have
    Receive();
    EXPECT_EQ(Coil().RadioGroup29->ItemIndex(), 1);
    EXPECT_EQ(Form().Connection->Label73->text(), "0...10 V");
    EXPECT_EQ(Display().Label46->text(), "Ausgang (V)");
    EXPECT_FALSE(Coil().RadioGroup28->isEnabled());
    EXPECT_EQ(Display().Chart2->ScaleMax, 12.0);
    EXPECT_EQ(Display().Chart2->YUnitsCount(), 12);
    // The pages after a receive hold no unsent change.
    EXPECT_FALSE(Form().State().ParamsChanged);

    Connect(0x0402);
    EXPECT_EQ(Display().Label46->text(), "Ausgang (mA)");
    EXPECT_TRUE(Coil().RadioGroup28->isEnabled());
    EXPECT_EQ(Display().Chart2->ScaleMax, 22.0);
    EXPECT_EQ(Display().Chart2->ScaleMin, 0.0);
    EXPECT_EQ(Display().Chart2->YUnitsCount(), 11);
}

TEST_F(CoilFamily, TeachPutsThePositionIntoThePointsEditAndWritesNothing) {
    Connect();
    // Every teach button, each with a position no other case has: a button bound to another
    // point's edit leaves its own edit unchanged. Button9 teaches the last point (Edit25),
    // Button19 the first (Edit35).
    const struct {
        const char* button;
        const char* edit;
        double position;
        const char* text;
    } cases[] = {
        {"Button14", "Edit30", 4321, "43,21"},  {"Button9", "Edit25", 10000, "100,00"},
        {"Button19", "Edit35", 150, "1,50"},    {"Button10", "Edit26", 65535, "655,35"},
        {"Button11", "Edit27", 8011, "80,11"},  {"Button12", "Edit28", 7012, "70,12"},
        {"Button13", "Edit29", 6013, "60,13"},  {"Button15", "Edit31", 4015, "40,15"},
        {"Button16", "Edit32", 3016, "30,16"},  {"Button17", "Edit33", 2017, "20,17"},
        {"Button18", "Edit34", 1018, "10,18"},
    };
    for (const auto& c : cases) {
        Receive();
        ASSERT_FALSE(Form().State().ParamsChanged);
        auto* button = Form().findChild<QPushButton*>(c.button);
        auto* edit = Form().findChild<QLineEdit*>(c.edit);
        ASSERT_TRUE(button && edit) << c.button;
        Sim().model().pinProcessValue(c.position);
        Sim().clearLog();
        button->click();
        EXPECT_TRUE(Codes().empty()) << c.button;
        EXPECT_EQ(edit->text(), c.text) << c.button;
        EXPECT_TRUE(Form().State().ParamsChanged) << c.button;
        EXPECT_EQ(Form().Meldungen->text(), "Parameter im Sensor nicht aktuell !");
        EXPECT_EQ(RequestsSeen(), Reads({11})) << c.button;  // one read, no write
        EXPECT_FALSE(Form().State().PortBusy);
    }

    // Teaching the value the edit already shows changes nothing.
    Receive();
    Sim().model().pinProcessValue(0);
    Coil().Button14->click();
    EXPECT_EQ(Coil().Edit30->text(), "0,00");
    EXPECT_FALSE(Form().State().ParamsChanged);

    // No answer: error 32, the edit keeps its text.
    Sim().model().pinProcessValue(4321);
    AddFault("no-reply@r11");
    Coil().Button14->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Coil().Edit30->text(), "0,00");
    EXPECT_FALSE(Form().State().PortBusy);
}

TEST_F(CoilFamily, RangeLimitationWritesTheCommandThenReadsEverything) {
    Connect();
    Sim().model().pinProcessValue(8000);
    Sim().clearLog();
    Coil().Button37->click();
    EXPECT_TRUE(Codes().empty());
    Requests expected = {{6, 411}};
    for (const auto& r : FullReceive()) expected.push_back(r);
    EXPECT_EQ(RequestsSeen(), expected);
    EXPECT_EQ(WritesSeen(), (Writes{{411, 100}}));
    // The device took the position as its upper end; the page shows what it now holds.
    EXPECT_EQ(Coil().Edit25->text(), "80,00");
    EXPECT_EQ(Coil().Edit30->text(), "40,00");
    EXPECT_FALSE(Form().State().ParamsChanged);

    Sim().model().pinProcessValue(2000);
    Sim().clearLog();
    Coil().Button38->click();
    EXPECT_EQ(WritesSeen(), (Writes{{411, 0}}));
    EXPECT_EQ(Coil().Edit35->text(), "20,00");
    EXPECT_EQ(Coil().Edit30->text(), "50,00");

    // Without an answer nothing is read.
    AddFault("no-reply@r411");
    Sim().clearLog();
    Coil().Button37->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(RequestsSeen(), (Requests{{6, 411}}));
    EXPECT_FALSE(Form().State().PortBusy);
}

TEST_F(CoilFamily, FactoryDefault) {
    Connect();
    Coil().Edit30->setText("12,00");
    Transmit();
    ASSERT_EQ(Stored(405), 1200);

    // Cancel sends nothing.
    Prompts().answer = false;
    Sim().clearLog();
    Coil().Button22->click();
    EXPECT_TRUE(Sim().requestLog().empty());
    EXPECT_EQ(Prompts().asked.last(), "Werkseinstellung wirklich wiederherstellen ?");
    EXPECT_FALSE(Form().State().PortBusy);

    // OK: the command, then the whole set again, with no unsent change left.
    Prompts().answer = true;
    Coil().Edit35->setText("1,00");  // an edit the reset overrides
    Sim().clearLog();
    Coil().Button22->click();
    EXPECT_TRUE(Codes().empty());
    Requests expected = {{6, 7}};
    for (const auto& r : FullReceive()) expected.push_back(r);
    EXPECT_EQ(RequestsSeen(), expected);
    EXPECT_EQ(WritesSeen(), (Writes{{7, 0xAA55}}));
    EXPECT_EQ(Sim().model().factoryDefaultCount(), 1);
    EXPECT_EQ(Stored(405), 0);
    EXPECT_EQ(Coil().Edit30->text(), "0,00");
    EXPECT_EQ(Coil().Edit35->text(), "0,00");
    EXPECT_FALSE(Form().State().ParamsChanged);
    EXPECT_EQ(Form().Meldungen->text(), "");
    EXPECT_FALSE(Form().State().PortBusy);
}

// The tick straight on the open port, as the display loop calls it.
class CoilTick : public CoilFamily {
protected:
    void Tick() {
        Form().Connection->RSOpen();
        TRegisterIO io(*Form().COMPort1);
        Coil().Timer(io);
        Form().Connection->RSClose();
    }
};

TEST_F(CoilTick, ConvertsTheOutputPerVariant) {
    const struct {
        uint16_t code;
        int outputRange;  // written through the page
        double position;  // the output follows it 1:1 without linearisation
        bool rangeTest;
        double value;
        const char* text;
    } cases[] = {
        {0x0401, 0, 5000, false, 5.0, "5,00"},
        {0x0401, 0, 1234, false, 1.234, "1,23"},
        {0x0401, 0, 20000, true, 10.5, "10,50"},  // over the range: 10500
        {0x0402, 1, 5000, false, 12.0, "12,00"},
        {0x0402, 0, 5000, false, 10.0, "10,00"},
        {0x0403, 1, 0, false, 4.0, "4,00"},
        {0x0403, 1, 20000, true, 21.0, "21,00"},
    };
    for (const auto& c : cases) {
        Connect(c.code);
        Coil().RadioGroup28->SetItemIndex(c.outputRange);
        Coil().CheckBox13->setChecked(c.rangeTest);
        Transmit();
        ASSERT_TRUE(Codes().empty());
        Sim().model().pinProcessValue(c.position);
        Sim().model().pinInternalTemperature(31);
        Display().Chart2->ClearData();
        Sim().clearLog();
        Tick();
        EXPECT_TRUE(Codes().empty());
        EXPECT_EQ(RequestsSeen(), Reads({12, 4}));
        ASSERT_EQ(Display().Chart2->DataCount(), 1);
        EXPECT_NEAR(Display().Chart2->Data(0), c.value, 1e-9) << c.text;
        EXPECT_EQ(Display().Edit36->text(), c.text);
        EXPECT_EQ(Display().Edit38->text(), QString::fromUtf8("31 °C"));
    }
}

TEST_F(CoilTick, NegativeOutputAndMissingAnswers) {
    // A current device whose range test reports the lower fault value: raw -100 shows 3 mA.
    Connect(0x0402);
    Coil().CheckBox13->setChecked(true);
    Coil().RadioGroup29->SetItemIndex(0);
    Coil().CheckBox9->setChecked(true);  // linearisation 10 % .. 90 %: 5 % lies below it
    for (int k = 0; k <= 10; ++k) Coil().PointEdit(k)->setText(QString::number(10 + 8 * k));
    Transmit();
    ASSERT_TRUE(Codes().empty());
    Sim().model().pinProcessValue(500);
    Sim().model().pinInternalTemperature(-5);
    Tick();
    EXPECT_EQ(Display().Edit36->text(), "3,00");
    EXPECT_EQ(Display().Chart2->Data(Display().Chart2->DataCount() - 1), 3.0);
    EXPECT_EQ(Display().Edit38->text(), QString::fromUtf8("-5 °C"));

    // No output: error 32 and nothing shown; the temperature is not read.
    const int count = Display().Chart2->DataCount();
    AddFault("no-reply@r12");
    Sim().clearLog();
    Tick();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Display().Chart2->DataCount(), count);
    EXPECT_EQ(RequestsSeen(), Reads({12}));
    // No temperature: the output is shown, the error stays.
    Sim().model().pinProcessValue(5000);
    AddFault("no-reply@r4");
    Tick();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Display().Chart2->DataCount(), count + 1);
    EXPECT_EQ(Form().Meldungen->text(), "Fehler 32 : Timeout. Sensor antwortet nicht !");
    // The next good tick clears the message.
    Tick();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().Meldungen->text(), "");
}

TEST_F(CoilTick, TheOutputMovesForEachVariant) {
    for (uint16_t code : {uint16_t(0x0401), uint16_t(0x0402), uint16_t(0x0403)}) {
        Connect(code);
        Display().Chart2->ClearData();
        QStringList texts;
        const qint64 end = Clock() + 1500;
        while (Clock() < end) {
            Tick();
            texts << Display().Edit36->text();
            QThread::msleep(100);
        }
        EXPECT_TRUE(Codes().empty());
        texts.removeDuplicates();
        EXPECT_GE(texts.size(), 3) << std::hex << code << " " << texts.join(' ').toStdString();
        const double hi = COILIsVoltage(code) ? 10.5 : 21.0;
        const double lo = COILIsVoltage(code) ? -0.5 : 3.0;
        for (int i = 0; i < Display().Chart2->DataCount(); ++i) {
            EXPECT_GE(Display().Chart2->Data(i), lo);
            EXPECT_LE(Display().Chart2->Data(i), hi);
        }
        Display().ResetPage();
        EXPECT_EQ(Display().Edit36->text(), "OFF");
        EXPECT_EQ(Display().Edit38->text(), "");
    }
}

// The live display through the display loop, as the technician runs it.
class CoilLive : public CoilFamily {
protected:
    TDisplayLoop& Loop() { return *Form().DisplayLoop; }

    void ConnectLive(uint16_t code) {
        Connect(code);
        Form().PanelClick(Form().Panel10);
        ASSERT_EQ(Form().PageControl->currentIndex(), 7);
        QObject::connect(&Loop(), &TDisplayLoop::tickDone, [this] {
            ++fTicks;
            fTexts << Display().Edit36->text();
        });
    }
    bool WaitUntil(const std::function<bool()>& done, int ms) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
        }
        return true;
    }
    bool WaitTicks(int n) {
        const int target = fTicks + n;
        return WaitUntil([&] { return fTicks >= target; }, 20000);
    }
    bool WaitStopped() {
        return WaitUntil([this] { return !Loop().Active(); }, 20000);
    }

    int fTicks = 0;
    QStringList fTexts;
};

TEST_F(CoilLive, FiveSecondsOfMovingOutputThenACleanStop) {
    for (uint16_t code : {uint16_t(0x0403), uint16_t(0x0401)}) {
        ConnectLive(code);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString logFile = dir.filePath("coil.csv");
        Display().CheckBox16->setChecked(true);  // "Protokollieren"
        AppState& s = Form().State();
        ASSERT_TRUE(s.UseProtocoll);
        s.ProtocollFileName = logFile;
        s.ProtocollSeparator = ';';
        Form().CheckBox11->setChecked(true);  // the large display shows the value too
        Sim().clearLog();
        fTicks = 0;
        fTexts.clear();

        Display().Button23->click();
        ASSERT_TRUE(s.MeasurementRunning);
        EXPECT_FALSE(Display().Button23->isEnabled());
        EXPECT_TRUE(Display().Button24->isEnabled());
        EXPECT_FALSE(Display().CheckBox16->isEnabled());
        EXPECT_FALSE(Display().CheckBox18->isEnabled());
        EXPECT_EQ(Display().Chart2->ScaleMax, COILIsVoltage(code) ? 12.0 : 22.0);
        WaitUntil([] { return false; }, 5000);
        Display().Button24->click();
        ASSERT_TRUE(WaitStopped());
        EXPECT_TRUE(Codes().empty());

        // Ticks came about every 100 ms plus two transactions; the output moved.
        EXPECT_GE(fTicks, 10) << std::hex << code;
        QStringList distinct = fTexts;
        distinct.removeDuplicates();
        EXPECT_GE(distinct.size(), 5) << fTexts.join(' ').toStdString();
        const QRegularExpression number(QStringLiteral("^-?\\d+,\\d\\d$"));
        for (const QString& text : fTexts) EXPECT_TRUE(number.match(text).hasMatch()) << text.toStdString();
        // The chart got the numbers the edit showed as text.
        TChart& chart = *Display().Chart2;
        ASSERT_EQ(chart.DataCount(), std::min(fTicks, 50));
        const int first = fTicks - chart.DataCount();
        for (int i = 0; i < chart.DataCount(); ++i)
            EXPECT_EQ(COILOutputText(chart.Data(i)), fTexts[first + i]) << i;
        EXPECT_EQ(Loop().DlgBigScreen()->Label1->text(), fTexts.last());

        // Per tick the output, then the temperature; nothing else.
        const std::vector<tsim::RequestRecord> log = Sim().requestLog();
        ASSERT_EQ(log.size(), size_t(2 * fTicks));
        for (size_t i = 0; i < log.size(); ++i) {
            EXPECT_EQ(log[i].function, 3);
            EXPECT_EQ(log[i].reg, i % 2 == 0 ? 12 : 4) << i;
        }

        // The stop reset the page and let go of the port and the log.
        EXPECT_EQ(Display().Edit36->text(), "OFF");
        EXPECT_EQ(Display().Edit38->text(), "");
        EXPECT_FALSE(s.PortBusy);
        EXPECT_FALSE(s.LogOpen);
        EXPECT_FALSE(Form().COMPort1->PortOk());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(Display().Button23->isEnabled());
        QFile f(logFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QList<QByteArray> lines = f.readAll().split('\n');
        ASSERT_EQ(lines.takeLast(), QByteArray());
        ASSERT_EQ(lines.size(), qsizetype(fTicks) + 1);  // header and one line per tick
        for (int k = 1; k < lines.size(); ++k)
            EXPECT_EQ(QString::fromUtf8(lines[k]), fTexts[k - 1] + "\r") << k;
    }
}

TEST_F(CoilLive, DeviceFunctionsFinishARunningMeasurementFirst) {
    ConnectLive(0x0402);
    const struct {
        const char* what;
        std::function<void()> run;
        Requests after;  // what the function sends once the measurement ended
    } cases[] = {
        {"teach", [this] { Coil().Button14->click(); }, Reads({11})},
        {"range limitation", [this] { Coil().Button37->click(); }, [] {
             Requests r = {{6, 411}};
             for (const auto& q : FullReceive()) r.push_back(q);
             return r;
         }()},
        {"factory default", [this] { Coil().Button22->click(); }, [] {
             Requests r = {{6, 7}};
             for (const auto& q : FullReceive()) r.push_back(q);
             return r;
         }()},
    };
    Prompts().answer = true;
    for (const auto& c : cases) {
        // The start writes what the previous case left changed; the log starts after it.
        Display().Button23->click();
        Sim().clearLog();
        ASSERT_TRUE(WaitTicks(2)) << c.what;
        c.run();
        // Ended at once: no tick is due, the page is reset, the port was closed and reopened.
        EXPECT_FALSE(Loop().Active()) << c.what;
        EXPECT_FALSE(Form().State().MeasurementRunning);
        EXPECT_EQ(Display().Edit36->text(), "OFF");
        EXPECT_TRUE(Codes().empty()) << c.what;
        const Requests seen = RequestsSeen();
        ASSERT_GE(seen.size(), c.after.size() + 4) << c.what;
        EXPECT_EQ(Requests(seen.end() - long(c.after.size()), seen.end()), c.after) << c.what;
        for (size_t i = 0; i + c.after.size() < seen.size(); ++i)
            EXPECT_EQ(seen[i], (std::pair<int, int>{3, i % 2 == 0 ? 12 : 4})) << c.what << " " << i;
        // And no late tick follows.
        const size_t count = Sim().requestLog().size();
        WaitUntil([] { return false; }, 300);
        EXPECT_EQ(Sim().requestLog().size(), count) << c.what;
        EXPECT_FALSE(Form().State().PortBusy);
    }

    // A factory default answered by Cancel touches neither the device nor the measurement.
    Prompts().answer = false;
    Display().Button23->click();
    Sim().clearLog();
    ASSERT_TRUE(WaitTicks(1));
    Coil().Button22->click();
    EXPECT_TRUE(Form().State().MeasurementRunning);
    for (const auto& [function, reg] : RequestsSeen()) EXPECT_EQ(function, 3) << reg;
    Display().Button24->click();
    ASSERT_TRUE(WaitStopped());
}

}  // namespace
