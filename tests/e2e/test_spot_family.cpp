// Infrared distance sensors end to end: receive into the three pages, edit, transmit, the
// rate display, the LED automatic, the seven teach buttons, restart and factory default,
// and the operating display's tick on the open port.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "device/register_io.h"
#include "device/transfer.h"
#include "display/big_screen.h"
#include "display/display_loop.h"
#include "display/output_symbols.h"
#include "families/spot/spot_display.h"
#include "families/spot/spot_pages.h"
#include "families/spot/spot_params.h"
#include "ui/radio_group.h"
#include "widgets/chart.h"
#include "widgets/colors.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <cstdint>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <QListWidget>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <utility>

namespace {

// Drives the infrared distance sensor family against a simulated device and checks both the
// widgets and what reached the device. Each test connects through the connection page, works the
// family's three parameter pages or its operating display, then compares the simulator's request
// log or stored registers with fixed expectations. Request holds one logged request (function,
// register, count, written words), with equality and stream output so gtest can compare and print
// whole sequences. The fixture sets German as the default locale, so texts carry decimal commas.
// Log drops requests with function 43, Writes keeps only functions 6 and 16, and Tick runs one
// display timer call between opening and closing the port. SpotLive instead runs the real display
// loop and counts its tickDone signals.
struct Request {
    int function, reg, count;
    std::vector<uint16_t> values;
    bool operator==(const Request& o) const {
        return function == o.function && reg == o.reg && count == o.count && values == o.values;
    }
};

// Written words print in hex so a signed value such as -17 shows as ffef. The stream is switched
// back to decimal so later output is not affected.
std::ostream& operator<<(std::ostream& os, const Request& r) {
    os << "fn" << r.function << " r" << r.reg << " n" << r.count;
    for (uint16_t v : r.values) os << " " << std::hex << v << std::dec;
    return os;
}

class SpotFamily : public SimWindow {
protected:
    // The default locale in force before the test is kept so TearDown can restore it. German makes
    // the expected texts use a comma, as in "17,6 Hz".
    void SetUp() override {
        fLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override {
        // The window is torn down first, while German is still the default, and only then is the
        // saved locale restored.
        SimWindow::TearDown();
        QLocale::setDefault(fLocale);
    }

    TSPOTFamily& Spot() { return *Form().SPOTFamily; }
    TSPOTDisplay& Display() { return *Spot().Display; }

    // Connects to the infrared sensor at address 1; the connect reads the parameters.
    void Connect(const tsim::DeviceConfig& config = tsim::DeviceConfig{tsim::Family::SPOT}) {
        // Address "1" is typed into Edit20 and Button29 connects. The ASSERTs stop only this
        // helper, not the calling test.
        StartOn("SIM-SPOT", config);
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, 0x0101);
        ASSERT_TRUE(Codes().empty());
    }

    // Requests with function 43 are left out, so the sequences compared below hold only reads (3)
    // and writes (6, 16).
    std::vector<Request> Log() {
        std::vector<Request> r;
        for (const tsim::RequestRecord& q : Sim().requestLog())
            if (q.function != 43) r.push_back({q.function, q.reg, q.count, q.values});
        return r;
    }
    std::vector<Request> Writes() {
        std::vector<Request> r;
        for (const Request& q : Log())
            if (q.function == 6 || q.function == 16) r.push_back(q);
        return r;
    }
    // Stored value of every parameter register the model lists, keyed by register, so two
    // snapshots can show that a transmit changed nothing.
    std::map<int, int> Parameters() {
        std::map<int, int> r;
        for (uint16_t reg : Sim().model().parameterRegisters()) r[reg] = Sim().model().storedValue(reg);
        return r;
    }

    // Flattens every value on the three pages into "name=value" strings in a fixed order: edits,
    // then radio group indexes, then sliders, then the checkbox as 0 or 1. Comparisons depend on
    // this order.
    QStringList Pages() {
        TSPOTFamily& s = Spot();
        QStringList r;
        for (QLineEdit* e : {s.LabeledEdit2, s.Edit42, s.Edit4, s.Edit5, s.Edit24, s.Edit22, s.Edit23, s.Edit37,
                             s.Edit39, s.Edit43})
            r << e->objectName() + "=" + e->text();
        for (TRadioGroup* g : {s.RadioGroup27, s.RadioGroup24, s.RadioGroup23, s.RadioGroup25, s.RadioGroup26})
            r << g->objectName() + "=" + QString::number(g->ItemIndex());
        for (QSlider* t : {s.TrackBar5, s.TrackBar4, s.TrackBar3})
            r << t->objectName() + "=" + QString::number(t->value());
        r << QString("CheckBox12=%1").arg(s.CheckBox12->isChecked());
        return r;
    }

    int Stored(int reg) { return Sim().model().storedValue(uint16_t(reg)); }
    // Value spread over two registers starting at reg, as the model combines them.
    int32_t Stored32(int reg) { return Sim().model().stored32(uint16_t(reg)); }
    void Transmit() { Form().PanelClick(Form().Panel8); }
    void Receive() { Form().PanelClick(Form().Panel9); }

    // One display tick on the port as the live loop holds it open.
    void Tick() {
        // Same order as the live loop: open the port, refresh the address, run the family timer
        // once, close. TRegisterIO is built on the same COM port object the connection opened.
        TConnection& c = *Form().Connection;
        c.RSOpen();
        c.AddressRefresh();
        TRegisterIO io(*Form().COMPort1);
        Spot().Timer(io);
        c.RSClose();
    }
    QStringList Status() {
        QStringList r;
        for (int i = 0; i < Display().ListBox2->count(); ++i) r << Display().ListBox2->item(i)->text();
        return r;
    }

private:
    QLocale fLocale;
};

TEST_F(SpotFamily, ReceiveFillsThePagesAndAnUnchangedTransmitLeavesTheDevice) {
    Connect();
    const std::map<int, int> before = Parameters();
    EXPECT_EQ(Pages(), (QStringList{"LabeledEdit2=1", "Edit42=0", "Edit4=100", "Edit5=200", "Edit24=10",
                                    "Edit22=100", "Edit23=200", "Edit37=10", "Edit39=200", "Edit43=100",
                                    "RadioGroup27=1", "RadioGroup24=0", "RadioGroup23=3", "RadioGroup25=0",
                                    "RadioGroup26=1", "TrackBar5=3", "TrackBar4=4", "TrackBar3=1", "CheckBox12=1"}));
    // CheckBox12=1 means the LED automatic is on, and that leaves the power list disabled.
    EXPECT_FALSE(Spot().RadioGroup24->isEnabled()) << "LED automatic on";
    // The rate of the received settings, shown without a change mark.
    EXPECT_EQ(Spot().Label98->text(), "17,6 Hz");
    // Both labels come from the received settings; in the German locale the separators are commas.
    EXPECT_EQ(Spot().Label97->text(), "x 56,786 ms");
    EXPECT_FALSE(Form().State().ParamsChanged);
    EXPECT_EQ(Form().Meldungen->text(), "");

    // The log is cleared so Writes sees only this transmit.
    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Parameters(), before);
    const std::vector<Request> w = Writes();
    // 20 writes in a fixed order. Registers 141 and 5614 are written here but never read back
    // below.
    ASSERT_EQ(w.size(), 20u);
    std::vector<int> order;
    for (const Request& r : w) order.push_back(r.reg);
    EXPECT_EQ(order, (std::vector<int>{140, 141, 142, 147, 143, 145, 146, 250, 252, 254, 255, 256, 258, 260, 261,
                                       266, 5614, 22, 262, 264}));
    // A value spanning two registers goes as function 16 and a single register as function 6. Any
    // other pairing fails here and prints the request.
    for (const Request& r : w) EXPECT_EQ(r.function, r.count == 2 ? 16 : 6) << r;
    // Index 16 is register 5614, which is written as 0.
    EXPECT_EQ(w[16].values, std::vector<uint16_t>{0});

    // "Parameter auslesen": every parameter register once, 32-bit values in one request.
    Sim().clearLog();
    Receive();
    EXPECT_TRUE(Codes().empty());
    // 18 reads, one per parameter register. Two-register values are read in a single request with
    // count 2.
    const std::vector<Request> expected = {
        {3, 140, 1, {}}, {3, 142, 1, {}}, {3, 147, 1, {}}, {3, 143, 1, {}}, {3, 145, 1, {}}, {3, 146, 1, {}},
        {3, 250, 2, {}}, {3, 252, 2, {}}, {3, 254, 1, {}}, {3, 255, 1, {}}, {3, 256, 2, {}}, {3, 258, 2, {}},
        {3, 260, 1, {}}, {3, 261, 1, {}}, {3, 262, 2, {}}, {3, 264, 2, {}}, {3, 266, 2, {}}, {3, 22, 1, {}},
    };
    EXPECT_EQ(Log(), expected);

    // The defaults give Q1 and Q2 the same distances: a set in which every distance differs
    // shows each in its own edit and goes back to its own registers.
    const auto store32 = [this](int reg, int32_t v) {
        Sim().model().setStoredValue(uint16_t(reg), uint16_t(uint32_t(v) >> 16));
        Sim().model().setStoredValue(uint16_t(reg + 1), uint16_t(uint32_t(v) & 0xFFFF));
    };
    store32(250, 150);
    store32(252, 320);
    Sim().model().setStoredValue(254, 12);
    store32(256, 470);
    store32(258, 610);
    Sim().model().setStoredValue(260, 25);
    store32(262, 40);
    store32(264, 900);
    store32(266, 7);
    const std::map<int, int> distinct = Parameters();
    Receive();
    ASSERT_TRUE(Codes().empty());
    const QStringList shown = Pages();
    // Shows which register feeds which edit: 266 goes to Edit42, 262 to Edit43 and 264 to Edit39.
    for (const char* e : {"Edit4=150", "Edit5=320", "Edit24=12", "Edit22=470", "Edit23=610", "Edit37=25",
                          "Edit39=900", "Edit43=40", "Edit42=7"})
        EXPECT_TRUE(shown.contains(e)) << e << " in " << shown.join(' ').toStdString();
    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    // Transmitting the received distinct set must restore exactly the snapshot, so no distance
    // lands in another's register.
    EXPECT_EQ(Parameters(), distinct);
    EXPECT_EQ(Writes().size(), 20u);
}

// The values are placed in the model before connecting, so the connect's own parameter read
// already sees them.
TEST_F(SpotFamily, DeviceValuesOutsideTheListsAreMappedAndWrittenBackCorrected) {
    tsim::DeviceConfig config{tsim::Family::SPOT};
    StartOn("SIM-SPOT", config);
    Sim().model().setStoredValue(143, 50);    // LED power 50 %
    Sim().model().setStoredValue(22, 3);      // bit 1 set
    Sim().model().setStoredValue(147, 0xFFEF);  // smoothing -17
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    ASSERT_TRUE(Codes().empty());
    // 50 is not in the power list, so the list shows index 5, "100 %", and the transmit writes
    // 100.
    EXPECT_EQ(Spot().RadioGroup24->ItemIndex(), 5);
    EXPECT_EQ(Spot().RadioGroup24->Button(5)->text(), "100 %");
    // Register 22 holds 3, yet the group shows index 1 and the transmit writes back 2, keeping
    // only bit 1.
    EXPECT_EQ(Spot().RadioGroup27->ItemIndex(), 1);
    // 0xFFEF is read as a signed 16-bit value, -17, and goes back unchanged.
    EXPECT_EQ(Spot().TrackBar3->value(), -17);
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(143), 100);
    EXPECT_EQ(Stored(22), 2);
    EXPECT_EQ(Stored(147), 0xFFEF);
}

TEST_F(SpotFamily, SignedAndWideValuesOnTheWire) {
    Connect();
    Spot().TrackBar3->setValue(-17);
    Spot().Edit4->setText("-1");
    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    const std::vector<Request> w = Writes();
    // Index 3 of the write order is register 147, where -17 goes out as one word 0xFFEF.
    EXPECT_EQ(w.at(3), (Request{6, 147, 1, {0xFFEF}}));
    // -1 in the 32-bit Q1 ON distance goes out as two 0xFFFF words in one function-16 request.
    EXPECT_EQ(w.at(7), (Request{16, 250, 2, {0xFFFF, 0xFFFF}}));
    Spot().TrackBar3->setValue(5);
    Spot().Edit4->setText("0");
    // Receive overwrites the local changes with the device's values, so both widgets show what was
    // sent before.
    Receive();
    EXPECT_EQ(Spot().TrackBar3->value(), -17);
    EXPECT_EQ(Spot().Edit4->text(), "-1");
}

TEST_F(SpotFamily, InputErrorsAreReportedCorrectedAndWritten) {
    // Each case gives the edit (as a member pointer), the text typed, the expected error codes,
    // the detail text of the first error, the target register, and the value expected there.
    // INT32_MIN marks a case in which nothing may be written.
    const struct {
        QLineEdit* TSPOTFamily::*edit;
        const char* text;
        std::vector<int> codes;
        const char* detail;
        int reg;
        int32_t stored;
    } cases[] = {
        {&TSPOTFamily::Edit4, "-70000", {34}, "Q1 ON", 250, -40000},
        {&TSPOTFamily::Edit23, "80001", {34}, "Q2 OFF", 258, 80000},
        {&TSPOTFamily::Edit42, "50000", {34}, "Offset", 266, 40000},
        {&TSPOTFamily::Edit42, "abc", {33}, "Offset", 266, INT32_MIN},  // no number: nothing sent
        {&TSPOTFamily::Edit24, "-3", {34}, "Q1 Schalthysterese", 254, 0},
        {&TSPOTFamily::Edit37, "40001", {34}, "Q2 Schalthysterese", 260, 40000},
        {&TSPOTFamily::Edit39, "90000", {34}, "QA 20 mA", 264, 80000},
        {&TSPOTFamily::Edit43, "-40001", {34}, "QA 4 mA", 262, -40000},
    };
    Connect();
    for (const auto& c : cases) {
        std::vector<std::pair<int, QString>> seen;
        // The connection collects every errorReported signal raised during this one transmit and
        // is dropped right after it.
        auto conn = QObject::connect(&Form(), &TMainForm::errorReported,
                                     [&seen](int code, const QString& d) { seen.push_back({code, d}); });
        // Registers 254 and 260 are single 16-bit hysteresis values; every other case uses a
        // two-register value.
        const bool wide = c.reg != 254 && c.reg != 260;
        const int32_t before = wide ? Stored32(c.reg) : Stored(c.reg);
        (Spot().*c.edit)->setText(c.text);
        Transmit();
        QObject::disconnect(conn);
        Codes();
        ASSERT_EQ(seen.size(), c.codes.size()) << c.text;
        EXPECT_EQ(seen[0].first, c.codes[0]) << c.text;
        EXPECT_EQ(seen[0].second, c.detail) << c.text;
        // Out of range (34) clamps and writes the limit, e.g. -70000 becomes -40000. A text that
        // is not a number (33) writes nothing and leaves ParamsChanged set.
        const bool sent = c.stored != INT32_MIN;
        EXPECT_EQ(wide ? Stored32(c.reg) : Stored(c.reg), sent ? c.stored : before) << c.text;
        EXPECT_EQ(Form().State().ParamsChanged, !sent) << c.text;
        EXPECT_TRUE(Form().Meldungen->text().startsWith(QString("Fehler %1 :").arg(c.codes.back())));
        // Reloads the device's set so the next case starts from what the device holds.
        Receive();
    }
}

// Index -1 in a list means no selection. The transmit then keeps the value already in the record
// instead of writing -1.
TEST_F(SpotFamily, ListsWithoutASelectionKeepTheRecord) {
    Connect();
    Spot().RadioGroup25->SetItemIndex(1);
    Spot().RadioGroup26->SetItemIndex(0);
    Transmit();
    // 255 and 261 are given known values first, so the unselected transmit can be checked against
    // them.
    EXPECT_EQ(Stored(255), 1);
    EXPECT_EQ(Stored(261), 0);
    for (TRadioGroup* g : {Spot().RadioGroup25, Spot().RadioGroup26, Spot().RadioGroup27, Spot().RadioGroup24})
        g->SetItemIndex(-1);
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(255), 1) << "not -1";
    EXPECT_EQ(Stored(261), 0);
    EXPECT_EQ(Stored(22), 2);
    EXPECT_EQ(Stored(143), 10);
}

TEST_F(SpotFamily, RateDisplayFollowsTheSlider) {
    StartOn("SIM-SPOT", tsim::DeviceConfig{tsim::Family::SPOT});
    // Before any set: no oversampling selected, the rate computed with 8.
    EXPECT_EQ(Spot().RadioGroup23->ItemIndex(), -1);
    EXPECT_EQ(Spot().Label98->text(), "2,2 Hz");
    EXPECT_EQ(Spot().Label97->text(), "x 454,285 ms");
    EXPECT_FALSE(Spot().Label98->isHidden());
    EXPECT_TRUE(Spot().Label97->isHidden());
    const std::pair<int, const char*> cases[] = {{6, "140,9 Hz"}, {3, "17,6 Hz"}, {0, "2,2 Hz"}};
    // Each step of the slider halves AccumulationExpo: position 6 gives 4096>>6 = 64 and about
    // 140,9 Hz, and position 0 gives 4096 and 2,2 Hz. Every move sets ParamsChanged.
    for (auto [position, text] : cases) {
        Form().State().ParamsChanged = false;
        Spot().TrackBar5->setValue(position);
        EXPECT_EQ(Spot().Label98->text(), text);
        EXPECT_EQ(Form().State().SPOTParameters.AccumulationExpo, 4096 >> position);
        EXPECT_EQ(Form().State().SPOTParameters.OverSampling, 8);
        EXPECT_TRUE(Form().State().ParamsChanged);
    }
    // English separators.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The slider already stands at 0 from the last case, and QSlider does not signal a value it
    // already has. Only the move to 1 (2048) recomputes the rate, now with English separators.
    Spot().TrackBar5->setValue(0);
    Spot().TrackBar5->setValue(1);
    EXPECT_EQ(Spot().Label98->text(), "4.4 Hz");
    EXPECT_EQ(Spot().Label97->text(), "x 227.142 ms");
    // While a set is loaded nothing is computed or marked.
    Form().State().ParamsLoading = true;
    Form().State().ParamsChanged = false;
    Spot().TrackBar5->setValue(5);
    EXPECT_EQ(Spot().Label98->text(), "4.4 Hz");
    EXPECT_EQ(Form().State().SPOTParameters.AccumulationExpo, 2048);
    EXPECT_FALSE(Form().State().ParamsChanged);
    Form().State().ParamsLoading = false;
}

TEST_F(SpotFamily, LedAutomaticSwitchesThePowerList) {
    Connect();
    ASSERT_TRUE(Spot().CheckBox12->isChecked());
    // Unticking the automatic enables the power list. Both directions set ParamsChanged.
    Spot().CheckBox12->setChecked(false);
    EXPECT_TRUE(Spot().RadioGroup24->isEnabled());
    EXPECT_TRUE(Form().State().ParamsChanged);
    Form().State().ParamsChanged = false;
    Spot().CheckBox12->setChecked(true);
    EXPECT_FALSE(Spot().RadioGroup24->isEnabled());
    EXPECT_TRUE(Form().State().ParamsChanged);
    Spot().CheckBox12->setChecked(false);
    Spot().RadioGroup24->SetItemIndex(3);
    Transmit();
    // With the automatic off the transmit writes 0 to 145, and power index 3 goes to 143 as 55.
    EXPECT_EQ(Stored(145), 0);
    EXPECT_EQ(Stored(143), 55);
}

TEST_F(SpotFamily, TeachButtonsLearnIntoRecordAndEdit) {
    Connect();
    // Each teach gets its own distance (2001, 2002, ...), so a value left over from the previous
    // button would show.
    int distance = 2000;
    for (const TSPOTTeach& t : SPOTTeachTable()) {
        // A receive before each button resets the pages to the device's set.
        Receive();
        Sim().model().pinProcessValue(++distance);
        // The two offset registers are cleared before every teach.
        Sim().model().setStoredValue(266, 0);
        Sim().model().setStoredValue(267, 0);
        Sim().clearLog();
        auto* button = Form().Pages[t.page]->findChild<QPushButton*>(t.button);
        ASSERT_TRUE(button);
        EXPECT_EQ(button->text(), t.caption);
        button->click();
        EXPECT_TRUE(Codes().empty()) << t.button;
        // A teach is exactly one write of the table's command to register 144, then one
        // two-register read at the learned value's register.
        EXPECT_EQ(Log(), (std::vector<Request>{{6, 144, 1, {t.command}}, {3, t.reg, 2, {}}})) << t.button;
        // For command 64 the learned value is the negated distance; for every other command it is
        // the distance itself.
        const int32_t learned = t.command == 64 ? -distance : distance;
        EXPECT_EQ(Form().State().SPOTParameters.*t.field, learned) << t.button;
        EXPECT_EQ(Form().Pages[t.page]->findChild<QLineEdit*>(t.edit)->text(), QString::number(learned)) << t.button;
        EXPECT_TRUE(Form().State().ParamsChanged) << t.button;
        // The port must be released after each teach.
        EXPECT_FALSE(Form().State().PortBusy);
    }
}

TEST_F(SpotFamily, ATeachWithoutAnswerReportsItsDetail) {
    Connect();
    // Register 144 does not answer, so the teach fails at its first step.
    AddFault("no-reply@r144");
    Spot().Button41->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    // The timeout message carries the button's detail text, and the edit and record keep the
    // received 200.
    EXPECT_EQ(Form().Meldungen->text(), "Fehler 32 : Timeout. Sensor antwortet nicht ! -> Teach Q1 OFF <-");
    EXPECT_EQ(Spot().Edit5->text(), "200");
    EXPECT_EQ(Form().State().SPOTParameters.Q1_Off, 200);
    EXPECT_FALSE(Form().State().PortBusy);
}

TEST_F(SpotFamily, RestartAndFactoryDefault) {
    tsim::DeviceConfig config{tsim::Family::SPOT};
    // The simulated device pauses 300 ms after a restart, and the BusyWait below waits past it.
    config.restartMs = 300;
    Connect(config);
    EXPECT_EQ(Spot().Button8->text(), "Sensor Neustart");
    EXPECT_EQ(Spot().Button8->toolTip(), "Startet den Sensor neu");
    Sim().clearLog();
    Spot().Button8->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Sim().model().restartCount(), 1);
    ASSERT_EQ(Log().size(), 1u);
    // The restart is one function-6 write to register 121.
    EXPECT_EQ(Log()[0].reg, 121);
    EXPECT_EQ(Log()[0].function, 6);
    BusyWait(400);  // the restart pause of the device

    // Cancel sends nothing.
    Spot().Edit4->setText("1234");
    // 1234 is sent first, so the device holds a value that the factory default has to replace.
    Transmit();
    Prompts().answer = false;
    Sim().clearLog();
    Spot().Button7->click();
    // A declined prompt sends nothing, so 250 still holds 1234.
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Prompts().asked.back(), "Werkseinstellung wirklich wiederherstellen ?");
    EXPECT_EQ(Stored32(250), 1234);

    Prompts().answer = true;
    Spot().Button7->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Sim().model().factoryDefaultCount(), 1);
    // The first request writes 0xAA55 to register 7. The pages are then read again, so they show
    // the default 100 and ParamsChanged ends up cleared.
    EXPECT_EQ(Log().at(0), (Request{6, 7, 1, {0xAA55}}));
    EXPECT_EQ(Spot().Edit4->text(), "100") << "the pages show the device's set again";
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_FALSE(Form().State().ParamsChanged);
}

// --- Operating display --------------------------------------------------------------------

TEST_F(SpotFamily, TickShowsStatusDistanceSymbolsAndQuality) {
    Connect();
    // The over-temperature text includes this internal temperature.
    Sim().model().pinInternalTemperature(75);
    TSPOTDisplay& d = Display();
    // The chart is emptied so each tick adds exactly one point, counted by count.
    d.Chart3->ClearData();
    struct Case {
        int status;
        double distance;
        QStringList texts;
        const char* edit;
        TOutputImage::Symbol q1, q2;
        double chart;
        // The chart point is the distance in metres (1500 mm gives 1.5). In "Kein Objekt" cases
        // the table expects 40.0 and the edit "> 40000 mm", whatever distance is pinned.
        bool quality;  // gauge from register 122, else 0
    } cases[] = {
        {0x0000, 1500, {"Messung aktiv !"}, "1500 mm", TOutputImage::Open, TOutputImage::Open, 1.5, true},
        {0x0008, 1500, {"Kein Objekt !"}, "> 40000 mm", TOutputImage::Open, TOutputImage::Open, 40.0,
         false},
        {0x0023, 800, {QString::fromUtf8("Übertemperatur ! (75 °C)")}, "800 mm", TOutputImage::Closed,
         TOutputImage::Closed, 0.8, true},
        {0x0001, 100000, {"Messung aktiv !"}, "100000 mm", TOutputImage::Closed, TOutputImage::Open,
         100.0, true},
        {0x0002, -200, {"Messung aktiv !"}, "-200 mm", TOutputImage::Open, TOutputImage::Closed,
         -0.2, true},
        {0x0018, 0, {"Kein Objekt !", "Kurzschluss"}, "> 40000 mm", TOutputImage::Open,
         TOutputImage::Open, 40.0, false},
    };
    int count = 0;
    for (const Case& c : cases) {
        Sim().model().overrideStatusWord(c.status);
        Sim().model().pinProcessValue(c.distance);
        Tick();
        EXPECT_TRUE(Codes().empty()) << c.edit;
        EXPECT_EQ(Status(), c.texts) << c.edit;
        EXPECT_EQ(d.Edit3->text(), c.edit);
        EXPECT_EQ(d.Image17->CurrentSymbol(), c.q1) << c.edit;
        EXPECT_EQ(d.Image18->CurrentSymbol(), c.q2) << c.edit;
        ASSERT_EQ(d.Chart3->DataCount(), ++count);
        EXPECT_DOUBLE_EQ(d.Chart3->Data(count - 1), c.chart) << c.edit;
        if (c.quality)
            EXPECT_GT(d.Gauge2->value(), 0) << c.edit;
        else
            EXPECT_EQ(d.Gauge2->value(), 0) << c.edit;
    }
    EXPECT_EQ(Form().Meldungen->text(), "");

    // In Fahrenheit the over-temperature shows the converted value.
    Form().State().UseFahrenheit = true;
    Sim().model().overrideStatusWord(0x0020);
    Tick();
    EXPECT_EQ(Status(), QStringList{QString::fromUtf8("Übertemperatur ! (167 °F)")});
}

TEST_F(SpotFamily, FailedReadsShowNothingInvented) {
    Connect();
    TSPOTDisplay& d = Display();
    // CheckBox11 makes the large display mirror the page's distance text.
    Form().CheckBox11->setChecked(true);  // the large display shows what the page shows
    QLabel* big = Form().DisplayLoop->DlgBigScreen()->Label1;
    Sim().model().pinInternalTemperature(75);
    Sim().model().overrideStatusWord(0x0000);
    Sim().model().pinProcessValue(1500);
    Tick();
    // A good tick first gives a gauge value and a chart count to compare against.
    const int gauge = d.Gauge2->value();
    ASSERT_GT(gauge, 0);
    const int count = d.Chart3->DataCount();

    // Distance and temperature without an answer.
    Sim().model().overrideStatusWord(0x0020);
    // Distance (r10) and temperature (r4) fail while the status word still arrives. That gives two
    // timeouts, and the over-temperature text appears without a value.
    AddFault("no-reply@r10");
    AddFault("no-reply@r4");
    Tick();
    EXPECT_EQ(Codes(), (std::vector<int>{32, 32}));
    EXPECT_EQ(Status(), QStringList{QString::fromUtf8("Übertemperatur !")});
    EXPECT_EQ(d.Edit3->text(), "N.A.");
    EXPECT_EQ(big->text(), "N.A.") << "not the last distance";
    EXPECT_EQ(d.Chart3->DataCount(), count);
    EXPECT_EQ(Form().Meldungen->text(), "Fehler 32 : Timeout. Sensor antwortet nicht !") << "the error stays";

    // The quality without an answer leaves the gauge.
    d.Gauge2->setValue(7);  // far from anything the device reports here
    Sim().model().overrideStatusWord(0x0000);
    // Releasing the pinned distance lets the simulator report its own, so only the " mm" suffix is
    // checked.
    Sim().model().releaseProcessValue();
    AddFault("no-reply@r122");
    Tick();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(d.Gauge2->value(), 7);
    EXPECT_EQ(d.Chart3->DataCount(), count + 1) << "the distance came";
    EXPECT_TRUE(d.Edit3->text().endsWith(" mm")) << d.Edit3->text().toStdString();
    EXPECT_EQ(big->text(), d.Edit3->text());

    // A device that stops answering: the status is missing, nothing is added.
    d.ListBox2->clear();
    d.ListBox2->addItem("Messung aktiv !");
    // With every request failing, the status read at 128 is the last one attempted, and the preset
    // list entry is left as it was.
    AddFault("no-reply*all");
    Tick();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(d.Edit3->text(), "N.A.");
    EXPECT_EQ(big->text(), "N.A.");
    EXPECT_EQ(d.Chart3->DataCount(), count + 1);
    EXPECT_EQ(Status(), QStringList{"Messung aktiv !"});
    EXPECT_EQ(Log().back().reg, 128) << "nothing read after the status word";
}

TEST_F(SpotFamily, MarkersAtTheSwitchingDistances) {
    Connect();
    // 1500 mm and 2500 mm for Q1, -300 mm and 900 mm for Q2. They are transmitted first, and the
    // markers are then refreshed from them.
    Spot().Edit4->setText("1500");
    Spot().Edit5->setText("2500");
    Spot().Edit22->setText("-300");
    Spot().Edit23->setText("900");
    Transmit();
    TSPOTDisplay& d = Display();
    d.AcSPOTRefreshMarkerExecute();
    const struct {
        double position;
        uint32_t color;
        const char* caption;
    } expected[] = {{1.5, 0x00FF0000, "Q1.ON"}, {2.5, 0x00FFFF00, "Q1.OFF"}, {-0.3, 0x00008000, "Q2.ON"},
                    {0.9, 0x0000FF00, "Q2.OFF"}};
    // Markers 0 to 3 sit at the distances in metres, in the order Q1 ON, Q1 OFF, Q2 ON, Q2 OFF,
    // each with its own colour and caption. Marker 4 stays hidden.
    for (size_t i = 0; i < 4; ++i) {
        const TChart::TMarker& m = d.Chart3->Marker[i];
        EXPECT_TRUE(m.Visible) << i;
        EXPECT_DOUBLE_EQ(m.Position, expected[i].position) << i;
        EXPECT_EQ(m.Color, expected[i].color) << i;
        EXPECT_EQ(m.Caption, expected[i].caption) << i;
    }
    EXPECT_FALSE(d.Chart3->Marker[4].Visible);

    // Drawn where the scale puts them: a 2-pixel line in the marker's colour at its row.
    Form().PanelClick(Form().Panel10);
    d.Chart3->ClearData();
    // Three data points spanning -0.5 to 3.0, so every marker position falls inside the value
    // scale.
    for (double v : {3.0, -0.5, 1.0}) d.Chart3->AddData(v);
    d.Chart3->resize(900, 360);
    const QImage img = d.Chart3->grab().toImage();
    // CalcLayout runs so WorkLeft and ValueToY give the geometry the grabbed image was drawn with.
    d.Chart3->CalcLayout();
    // Right of the three data points, left of the captions.
    const int x = d.Chart3->WorkLeft() + 120;
    for (size_t i = 0; i < 4; ++i) {
        const int y = d.Chart3->ValueToY(expected[i].position);
        ASSERT_GT(y, d.Chart3->WorkTop());
        ASSERT_LT(y, d.Chart3->WorkBottom());
        int rows = 0;
        // Rows y-1, y and y+1 are compared after converting each pixel with BGRFromColor. A
        // 2-pixel line matches exactly two of the three.
        for (int dy = -1; dy <= 1; ++dy) rows += BGRFromColor(img.pixelColor(x, y + dy)) == expected[i].color;
        EXPECT_EQ(rows, 2) << expected[i].caption << " at row " << y;
    }
}

TEST_F(SpotFamily, StopPathAndButtons) {
    Connect();
    TSPOTDisplay& d = Display();
    // Status 0x0003 closes Q1, and the tick confirms it before the stop has to blank it.
    Sim().model().overrideStatusWord(0x0003);
    Tick();
    ASSERT_EQ(d.Image17->CurrentSymbol(), TOutputImage::Closed);
    TConnection& c = *Form().Connection;
    c.RSOpen();
    TRegisterIO io(*Form().COMPort1);
    // StopMeasurement needs the port open, as in the live loop.
    EXPECT_TRUE(Spot().StopMeasurement(io));
    c.RSClose();
    EXPECT_EQ(d.Edit3->text(), "OFF");
    EXPECT_EQ(d.Image17->CurrentSymbol(), TOutputImage::Blank);
    EXPECT_EQ(d.Image18->CurrentSymbol(), TOutputImage::Blank);
    // Any stop leaves no status and no quality standing as if measured.
    EXPECT_TRUE(Status().isEmpty());
    EXPECT_EQ(d.Gauge2->value(), 0);
    d.ListBox2->addItem("Messung aktiv !");
    // Button39Click clears a status line added after the stop and leaves MeasurementRunning false.
    d.Button39Click();
    EXPECT_TRUE(Status().isEmpty());
    EXPECT_FALSE(Form().State().MeasurementRunning);
    // The display options follow their boxes.
    d.CheckBox15->setChecked(true);
    d.CheckBox17->setChecked(true);
    EXPECT_TRUE(Form().State().UseProtocoll);
    EXPECT_TRUE(Form().State().ChartDontClear);
    d.CheckBox15->setChecked(false);
    EXPECT_FALSE(Form().State().UseProtocoll);
}

// --- Through the live display loop -----------------------------------------------------------

class SpotLive : public SpotFamily {
protected:
    TDisplayLoop& Loop() { return *Form().DisplayLoop; }
    // restartMs sets how long the simulated device pauses after a restart. The tickDone connection
    // counts finished loop ticks in fTicks.
    void ConnectLive(int restartMs = 2000) {
        tsim::DeviceConfig config{tsim::Family::SPOT};
        config.restartMs = restartMs;
        Connect(config);
        Form().PanelClick(Form().Panel10);
        QObject::connect(&Loop(), &TDisplayLoop::tickDone, [this] { ++fTicks; });
    }
    bool WaitTicks(int n) {
        // Waits for n ticks beyond those already counted, not for an absolute total.
        const int target = fTicks + n;
        return WaitUntil([&] { return fTicks >= target; });
    }
    bool WaitStopped() { return WaitUntil([this] { return !Loop().Active(); }); }

private:
    int fTicks = 0;
};

TEST_F(SpotLive, StartTicksLogsAndStops) {
    ConnectLive();
    QTemporaryDir dir;
    // The protocol goes to a file in a temporary directory, with ';' as separator, once CheckBox15
    // is ticked.
    Form().State().ProtocollFileName = dir.filePath("spot.csv");
    Form().State().ProtocollSeparator = QChar(';');
    Display().CheckBox15->setChecked(true);
    Sim().model().overrideStatusWord(0x0001);
    Sim().model().pinProcessValue(1500);
    // An edit not yet written: the start writes it first, and the markers show it.
    Spot().Edit4->setText("1200");
    Sim().clearLog();
    Display().Button31->click();
    ASSERT_TRUE(Form().State().MeasurementRunning);
    // Starting writes the pending 1200 before measuring, and marker 0 moves to 1.2 m.
    EXPECT_EQ(Stored32(250), 1200);
    EXPECT_DOUBLE_EQ(Display().Chart3->Marker[0].Position, 1.2);
    EXPECT_TRUE(Display().Chart3->Marker[3].Visible);
    EXPECT_FALSE(Display().Button31->isEnabled());
    EXPECT_TRUE(Display().Button39->isEnabled());
    ASSERT_TRUE(WaitTicks(3));
    EXPECT_EQ(Display().Edit3->text(), "1500 mm");
    EXPECT_EQ(Display().Image17->CurrentSymbol(), TOutputImage::Closed);
    EXPECT_EQ(Display().Image18->CurrentSymbol(), TOutputImage::Open);
    EXPECT_EQ(Status(), QStringList{"Messung aktiv !"});
    EXPECT_GE(Display().Chart3->DataCount(), 3);

    // Each tick reads status, distance and quality, nothing else.
    Sim().clearLog();
    ASSERT_TRUE(WaitTicks(2));
    std::vector<Request> reads = Log();
    ASSERT_GE(reads.size(), 3u);
    while (!reads.empty() && reads.front().reg != 128) reads.erase(reads.begin());
    reads.resize(3);
    EXPECT_EQ(reads, (std::vector<Request>{{3, 128, 1, {}}, {3, 10, 2, {}}, {3, 122, 1, {}}}));

    // A tick whose distance is lost writes no line.
    AddFault("no-reply@r10");
    // A lost distance read shows "N.A." on one tick, and the display returns to "1500 mm" once the
    // read succeeds again.
    ASSERT_TRUE(WaitUntil([this] { return Display().Edit3->text() == "N.A."; }));
    ASSERT_TRUE(WaitUntil([this] { return Display().Edit3->text() == "1500 mm"; }));
    EXPECT_EQ(Codes(), std::vector<int>{32});

    Display().Button39->click();
    // The stop button empties the status list at once, while the loop itself stops later.
    EXPECT_TRUE(Status().isEmpty()) << "emptied by the stop button at once";
    ASSERT_TRUE(WaitStopped());
    EXPECT_EQ(Display().Edit3->text(), "OFF");
    EXPECT_EQ(Display().Image17->CurrentSymbol(), TOutputImage::Blank);
    EXPECT_EQ(Display().Image18->CurrentSymbol(), TOutputImage::Blank);
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_TRUE(Display().Chart3->Marker[0].Visible) << "markers stay";

    QFile log(dir.filePath("spot.csv"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Lines end in CRLF. The first line is skipped as a header and needs at least three more.
    // Every data line ends in "1500 mm", so the tick that lost its distance wrote no line.
    const QStringList lines = QString::fromUtf8(log.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 4);
    for (const QString& line : lines.mid(1)) EXPECT_TRUE(line.endsWith("1500 mm")) << line.toStdString();
}

TEST_F(SpotLive, DeviceFunctionsFirstEndTheMeasurement) {
    // A 200 ms restart pause, waited out by the 300 ms BusyWait after each action.
    ConnectLive(200);
    Sim().model().pinProcessValue(900);
    const std::function<void()> actions[] = {
        [this] { Spot().Button40->click(); },
        [this] { Spot().Button8->click(); },
        [this] {
            Prompts().answer = true;
            Spot().Button7->click();
        },
    };
    // The loop is started again for each action. Each action (teach Q1 ON, restart, factory
    // default) must end the measurement and free the port without an error.
    for (const auto& action : actions) {
        Display().Button31->click();
        ASSERT_TRUE(WaitTicks(1));
        action();
        EXPECT_TRUE(Codes().empty());
        EXPECT_FALSE(Loop().Active());
        EXPECT_FALSE(Form().State().MeasurementRunning);
        EXPECT_FALSE(Form().State().PortBusy);
        EXPECT_EQ(Display().Edit3->text(), "OFF");
        BusyWait(300);  // past a restart pause
    }
    // The factory default ran last, so its read-back leaves Edit4 at 100. Only the restart button
    // restarted the device.
    EXPECT_EQ(Spot().Edit4->text(), "100") << "the factory default's read-back came last";
    EXPECT_EQ(Sim().model().restartCount(), 1);
}

}  // namespace
