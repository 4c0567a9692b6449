// Laser sensors end to end: receive into the four pages, edit, transmit, and what the device
// holds afterwards; the change tracking, restart and factory default.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "device/transfer.h"
#include "families/opt/opt_pages.h"
#include "ui/radio_group.h"

#include <QLineEdit>
#include <utility>

namespace {

using Writes = std::vector<std::pair<int, int>>;  // register, value

class OptFamily : public SimWindow {
protected:
    TOPTFamily& Opt() { return *Form().OPTFamily; }

    // Connects to the laser sensor at address 1; the connect reads the parameters.
    void Connect(const tsim::DeviceConfig& config = tsim::DeviceConfig()) {
        StartOn("SIM-OPT", config);
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, 0x0100);
        ASSERT_TRUE(Codes().empty());
    }

    QStringList Pages() {
        TOPTFamily& o = Opt();
        QStringList r;
        for (QLineEdit* e : {o.Edit1, o.Edit2, o.Edit8, o.Edit9, o.Edit10, o.Edit11, o.Edit12, o.Edit13, o.Edit14,
                             o.Edit15, o.Edit16, o.Edit17, o.Edit18, o.Edit19})
            r << e->objectName() + "=" + e->text();
        for (TRadioGroup* g : {o.RadioGroup6, o.RadioGroup8, o.RadioGroup3, o.RadioGroup4, o.RadioGroup5})
            r << g->objectName() + "=" + QString::number(g->ItemIndex());
        r << QString("edges=%1%2").arg(o.CheckBox1->isChecked()).arg(o.CheckBox2->isChecked());
        return r;
    }

    Writes WritesSeen() {
        Writes w;
        for (const tsim::RequestRecord& r : Sim().requestLog())
            if (r.function == 6) w.push_back({r.reg, r.values.at(0)});
        return w;
    }

    int Stored(int reg) { return Sim().model().storedValue(uint16_t(reg)); }
    int32_t Stored32(int reg) { return Sim().model().stored32(uint16_t(reg)); }

    void Transmit() { Form().PanelClick(Form().Panel8); }
    void Receive() { Form().PanelClick(Form().Panel9); }
};

// The transmit order of the device, with the words a record produces.
Writes ExpectedTransmit(const TOPTParameters& p) {
    auto wide = [](Writes& w, int reg, int32_t v) {
        w.push_back({reg, int((uint32_t(v) >> 16) & 0xFFFF)});
        w.push_back({reg + 1, int(uint32_t(v) & 0xFFFF)});
    };
    Writes w = {{127, p.Autostart}, {123, p.TriggerZeit}, {124, p.TriggerFlanke}, {125, 256},
                {112, p.Mittelwert}, {113, p.MessFrequenz}, {115, p.ErrorMode}};
    const int32_t q[3][4] = {{p.Q1Schwelle, p.Q1Bereich, p.Q1Hysterese, p.Q1Ausgang},
                             {p.Q2Schwelle, p.Q2Bereich, p.Q2Hysterese, p.Q2Ausgang},
                             {p.Q3Schwelle, p.Q3Bereich, p.Q3Hysterese, p.Q3Ausgang}};
    for (int n = 0; n < 3; ++n) {
        const int base = 210 + 10 * n;
        wide(w, base, q[n][0]);
        wide(w, base + 2, q[n][1]);
        wide(w, base + 4, q[n][2]);
        w.push_back({base + 6, q[n][3]});
        w.push_back({base + 7, 0});
    }
    wide(w, 240, p.Analog_4mA);
    wide(w, 242, p.Analog_20mA);
    w.push_back({244, 256});
    return w;
}

TEST_F(OptFamily, ReceiveFillsThePagesAndAnUnchangedTransmitWritesTheSameSet) {
    Connect();
    const QStringList shown = Pages();
    EXPECT_TRUE(shown.contains("Edit1=1"));     // Mittelwert default
    EXPECT_TRUE(shown.contains("Edit8=1000"));  // Q1 window 9900/1200/200
    EXPECT_TRUE(shown.contains("Edit9=1100"));
    EXPECT_TRUE(shown.contains("Edit10=20"));
    EXPECT_TRUE(shown.contains("Edit17=1200"));
    EXPECT_TRUE(shown.contains("RadioGroup6=0"));
    EXPECT_FALSE(Form().State().ParamsChanged);
    EXPECT_EQ(Form().Meldungen->text(), "");

    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(WritesSeen(), ExpectedTransmit(TOPTParameters()));
    EXPECT_EQ(Form().windowTitle(), "Tessaro One");

    Receive();
    EXPECT_EQ(Pages(), shown);
    EXPECT_EQ(Form().PageControl->currentIndex(), 1);  // the base page after "Parameter auslesen"

    // A set in which no two fields share a value (the defaults repeat them across Q1 to Q3):
    // each register reaches its own field, and an unchanged transmit writes it back in place.
    TOPTParameters d;
    d.Autostart = 6;
    d.TriggerZeit = 35;
    d.TriggerFlanke = 1;
    d.Mittelwert = 7;
    d.MessFrequenz = 2;
    d.ErrorMode = 1;
    OPTWindowToRecord({1000, 1100, 20}, &d.Q1Schwelle, &d.Q1Bereich, &d.Q1Hysterese);
    OPTWindowToRecord({1500, 1800, 30}, &d.Q2Schwelle, &d.Q2Bereich, &d.Q2Hysterese);
    OPTWindowToRecord({2500, 3000, 40}, &d.Q3Schwelle, &d.Q3Bereich, &d.Q3Hysterese);
    d.Q1Ausgang = 1;
    d.Q2Ausgang = 0;
    d.Q3Ausgang = 1;
    d.Analog_4mA = 1000;
    d.Analog_20mA = 40000;
    for (const auto& [reg, value] : ExpectedTransmit(d)) Sim().model().setStoredValue(uint16_t(reg), uint16_t(value));
    Receive();
    ASSERT_TRUE(Codes().empty());
    const TOPTParameters& r = Form().State().OPTParameters;
    const std::vector<int32_t> got = {r.Autostart,   r.TriggerZeit, r.TriggerFlanke, r.Mittelwert, r.MessFrequenz,
                                      r.ErrorMode,   r.Q1Schwelle,  r.Q1Bereich,     r.Q1Hysterese, r.Q2Schwelle,
                                      r.Q2Bereich,   r.Q2Hysterese, r.Q3Schwelle,    r.Q3Bereich,   r.Q3Hysterese,
                                      r.Q1Ausgang,   r.Q2Ausgang,   r.Q3Ausgang,     r.Analog_4mA,  r.Analog_20mA};
    const std::vector<int32_t> want = {d.Autostart,   d.TriggerZeit, d.TriggerFlanke, d.Mittelwert, d.MessFrequenz,
                                       d.ErrorMode,   d.Q1Schwelle,  d.Q1Bereich,     d.Q1Hysterese, d.Q2Schwelle,
                                       d.Q2Bereich,   d.Q2Hysterese, d.Q3Schwelle,    d.Q3Bereich,   d.Q3Hysterese,
                                       d.Q1Ausgang,   d.Q2Ausgang,   d.Q3Ausgang,     d.Analog_4mA,  d.Analog_20mA};
    EXPECT_EQ(got, want);
    EXPECT_TRUE(Pages().contains("Edit11=1500"));
    EXPECT_TRUE(Pages().contains("Edit15=3000"));
    EXPECT_TRUE(Pages().contains("Edit13=30"));
    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(WritesSeen(), ExpectedTransmit(d));
}

TEST_F(OptFamily, WindowArithmeticOnTheWayToTheDeviceAndBack) {
    Connect();
    Opt().Edit8->setText("1000");
    Opt().Edit9->setText("2000");
    Opt().Edit10->setText("20");
    Opt().Edit11->setText("-5");  // negative start of Q2
    Opt().Edit12->setText("100");
    Opt().Edit13->setText("3");
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(210), 0);
    EXPECT_EQ(Stored(211), 9900);
    EXPECT_EQ(Stored(212), 0);
    EXPECT_EQ(Stored(213), 10200);
    EXPECT_EQ(Stored(214), 0);
    EXPECT_EQ(Stored(215), 200);
    // -50 - 30 / 2 = -65 as the two words of its 32-bit two's complement.
    EXPECT_EQ(Stored(220), 0xFFFF);
    EXPECT_EQ(Stored(221), 0xFFBF);
    EXPECT_EQ(Stored32(220), -65);

    Receive();
    EXPECT_EQ(Opt().Edit8->text(), "1000");
    EXPECT_EQ(Opt().Edit9->text(), "2000");
    EXPECT_EQ(Opt().Edit10->text(), "20");
    EXPECT_EQ(Opt().Edit11->text(), "-5");
    EXPECT_EQ(Opt().Edit12->text(), "100");

    // An odd hysteresis in the device: the halving truncates.
    Sim().model().setStoredValue(230, 0);
    Sim().model().setStoredValue(231, 9900);
    Sim().model().setStoredValue(234, 0);
    Sim().model().setStoredValue(235, 15);
    Receive();
    EXPECT_EQ(Opt().Edit14->text(), "990");  // (9900 + 7) div 10
    EXPECT_EQ(Opt().Edit16->text(), "1");
}

TEST_F(OptFamily, InputErrorsAreReportedCorrectedAndWritten) {
    const struct {
        QLineEdit* TOPTFamily::*edit;
        const char* text;
        std::vector<int> codes;
        int reg;
        int stored;
    } cases[] = {
        {&TOPTFamily::Edit1, "70", {34}, 112, 50},
        {&TOPTFamily::Edit1, "abc", {33, 34}, 112, -1},  // no number: nothing sent
        {&TOPTFamily::Edit2, "-1", {34}, 113, 0},
        {&TOPTFamily::Edit19, "60001", {34}, 123, 60000},
        {&TOPTFamily::Edit10, "0", {34}, 215, 10},  // hysteresis 1 mm
    };
    for (const auto& c : cases) {
        Connect();
        const int before = Stored(c.reg);
        (Opt().*c.edit)->setText(c.text);
        Transmit();
        EXPECT_EQ(Codes(), c.codes) << c.text;
        EXPECT_EQ(Stored(c.reg), c.stored < 0 ? before : c.stored) << c.text;
        EXPECT_EQ(Form().State().ParamsChanged, c.stored < 0) << c.text;
        const QString shown = Form().Meldungen->text();
        EXPECT_TRUE(shown.startsWith("Fehler ")) << shown.toStdString();
        for (int code : c.codes) EXPECT_TRUE(shown.contains(QString("%1 :").arg(code))) << shown.toStdString();
    }
}

TEST_F(OptFamily, ATransmitShowsWhatWasWrittenAndNamesEveryCorrection) {
    Connect();
    Opt().Edit1->setText("70");       // averaging above 50
    Opt().Edit2->setText("abc");      // frequency no number
    Opt().Edit8->setText("600000");   // Q1 start beyond 500000 mm
    Opt().Edit17->setText("-600000");  // 20 mA point below -500000 mm
    const int averaging = Stored(112);
    const int32_t point20 = Stored32(242);
    Transmit();
    EXPECT_EQ(Codes(), (std::vector<int>{34, 33, 34, 34}));
    // One message names every field; with a field that is no number nothing was sent and
    // the pages keep what was typed for correction.
    EXPECT_EQ(Form().Meldungen->text(),
              QString::fromUtf8("Fehler 34 : Parameter ausserhalb des zulässigen Bereichs ! -> Mittelwertbildung, Q1, "
                                "20 mA <- / 33 : Fehler bei Eingabe ! -> Messfrequenz <-"));
    EXPECT_EQ(Opt().Edit2->text(), "abc");
    EXPECT_EQ(Opt().Edit1->text(), "70");
    EXPECT_EQ(Stored(112), averaging);
    EXPECT_EQ(Stored32(242), point20);
    EXPECT_TRUE(Form().State().ParamsChanged);

    // Corrected, the rest is clamped and written, and the pages hold what went to the device.
    Opt().Edit2->setText("100");
    Transmit();
    EXPECT_EQ(Codes(), (std::vector<int>{34, 34, 34}));
    EXPECT_EQ(Opt().Edit1->text(), "50");
    EXPECT_EQ(Opt().Edit8->text(), "500000");
    EXPECT_EQ(Opt().Edit17->text(), "-500000");
    EXPECT_EQ(Stored(112), 50);
    EXPECT_EQ(Stored32(242), -5000000);
    EXPECT_FALSE(Form().State().ParamsChanged);
    EXPECT_TRUE(Form().State().ErrorOccurred);
}

TEST_F(OptFamily, DistancesHoldTheirBoundsOf500000Millimetres) {
    Connect();
    const struct {
        const char* high;
        const char* low;
        std::vector<int> codes;
        int32_t stored20, stored4;
    } cases[] = {
        {"500000", "-500000", {}, 5000000, -5000000},
        {"500001", "-500001", {34, 34}, 5000000, -5000000},
    };
    for (const auto& c : cases) {
        Opt().Edit17->setText(c.high);
        Opt().Edit18->setText(c.low);
        Transmit();
        EXPECT_EQ(Codes(), c.codes) << c.high;
        EXPECT_EQ(Stored32(242), c.stored20) << c.high;
        EXPECT_EQ(Stored32(240), c.stored4) << c.high;
        EXPECT_EQ(Opt().Edit17->text(), "500000");
        EXPECT_EQ(Opt().Edit18->text(), "-500000");
    }
    EXPECT_EQ(Form().Meldungen->text(),
              QString::fromUtf8("Fehler 34 : Parameter ausserhalb des zulässigen Bereichs ! -> 20 mA, 4 mA <-"));
}

TEST_F(OptFamily, ReceiveOrderOnTheWire) {
    Connect();
    Sim().clearLog();
    Receive();
    std::vector<int> regs;
    for (const tsim::RequestRecord& r : Sim().requestLog()) {
        EXPECT_EQ(r.function, 3);
        EXPECT_EQ(r.count, 1);
        regs.push_back(r.reg);
    }
    const std::vector<int> expected = {127, 123, 124, 112, 113, 115, 210, 211, 212, 213, 214, 215, 216,
                                       220, 221, 222, 223, 224, 225, 226, 230, 231, 232, 233, 234, 235,
                                       236, 240, 241, 242, 243};
    EXPECT_EQ(regs, expected);
}

TEST_F(OptFamily, TransmitPausesWhereTheDeviceNeedsThem) {
    Connect();
    Sim().clearLog();
    Transmit();
    const auto log = Sim().requestLog();
    ASSERT_EQ(log.size(), ExpectedTransmit(TOPTParameters()).size());
    // 500 ms after averaging, frequency and the end of each output window; none elsewhere.
    std::vector<int> pausedAfter;
    for (size_t i = 1; i < log.size(); ++i) {
        const int64_t gap = log[i].timeMs - log[i - 1].timeMs;
        if (gap >= 495) pausedAfter.push_back(log[i - 1].reg);
        else EXPECT_LT(gap, 300) << "after register " << log[i - 1].reg;
    }
    EXPECT_EQ(pausedAfter, (std::vector<int>{112, 113, 217, 227, 237}));
}

TEST_F(OptFamily, AReceiveThatLosesItsAnswerLeavesThePages) {
    Connect();
    const QStringList before = Pages();
    Sim().model().setStoredValue(112, 33);  // would show as Mittelwert 33
    AddFault("no-reply@r212");              // halfway: Q1Bereich
    Receive();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Pages(), before);
    EXPECT_EQ(Form().Meldungen->text(), "Fehler 32 : Timeout. Sensor antwortet nicht !");
    // The record holds what was read before the gap.
    EXPECT_EQ(Form().State().OPTParameters.Mittelwert, 33);
    EXPECT_FALSE(Form().State().PortBusy);
}

TEST_F(OptFamily, EditingShowsTheChangedMessageAndReadingClearsIt) {
    Connect();
    Opt().Edit2->setText("7");
    EXPECT_TRUE(Form().State().ParamsChanged);
    EXPECT_EQ(Form().Meldungen->text(), "Parameter im Sensor nicht aktuell !");
    EXPECT_EQ(Form().Meldungen->BackgroundColor(), 0x00A0FFu);
    EXPECT_EQ(Form().Meldungen->TextColor(), 0u);
    Receive();
    EXPECT_FALSE(Form().State().ParamsChanged);
    EXPECT_EQ(Form().Meldungen->text(), "");
    EXPECT_EQ(Opt().Edit2->text(), "0");

    // A radio group counts as an edit too; "check changed" then writes the set.
    Opt().RadioGroup8->SetItemIndex(2);
    EXPECT_TRUE(Form().State().ParamsChanged);
    Sim().clearLog();
    Form().Transfer->AcCheckGeaendertExecute();
    EXPECT_EQ(Stored(115), 2);
    Sim().clearLog();
    Form().Transfer->AcCheckGeaendertExecute();  // nothing changed: nothing sent
    EXPECT_TRUE(Sim().requestLog().empty());
}

TEST_F(OptFamily, FactoryDefault) {
    Connect();
    Opt().Edit1->setText("9");
    Transmit();
    ASSERT_EQ(Stored(112), 9);

    // Cancel sends nothing.
    Prompts().answer = false;
    Sim().clearLog();
    Form().Action("AcOPTFactoryDefault")->trigger();
    EXPECT_TRUE(Sim().requestLog().empty());
    EXPECT_EQ(Prompts().asked.last(), "Werkseinstellung wirklich wiederherstellen ?");
    EXPECT_FALSE(Form().State().PortBusy);

    // OK: the device restarts (silent about 2 s), answers within the polls, and the pages
    // show its defaults again.
    Prompts().answer = true;
    Opt().Button4->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(112), 1);
    EXPECT_EQ(Opt().Edit1->text(), "1");
    EXPECT_EQ(Sim().model().factoryDefaultCount(), 1);
    EXPECT_EQ(Form().Meldungen->text(), "");
}

TEST_F(OptFamily, FactoryDefaultOnADeviceThatNeverComesBack) {
    tsim::DeviceConfig config;
    config.restartMs = 120000;  // answers the command, then stays silent
    Connect(config);
    Prompts().answer = true;
    Opt().Button4->click();
    // Once for the 16 polls, once more from the parameter read that follows them.
    EXPECT_EQ(Codes(), (std::vector<int>{32, 32}));
    int polls = 0;
    for (const tsim::RequestRecord& r : Sim().requestLog()) polls += r.reg == 8 ? 1 : 0;
    EXPECT_EQ(polls, 1 + 16);  // the connect's read and the polls
    EXPECT_EQ(Form().Meldungen->text(), "Fehler 32 : Timeout. Sensor antwortet nicht !");
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OptFamily, RestartWritesRegister121) {
    Connect();
    // The last transaction leaves a value in the buffer; the restart must not send it.
    Form().COMPort1->SetData(0, 0x1234);
    Sim().clearLog();
    Opt().Button3->click();
    ASSERT_EQ(Sim().requestLog().size(), 1u);
    EXPECT_EQ(Sim().requestLog()[0].reg, 121);
    EXPECT_EQ(Sim().requestLog()[0].function, 6);
    EXPECT_EQ(Sim().requestLog()[0].values, std::vector<uint16_t>{0});
    EXPECT_EQ(Sim().model().restartCount(), 1);
}

TEST_F(OptFamily, TheTriggerTimeSurvivesAChangeOfEdge) {
    Connect();
    Sim().model().setStoredValue(123, 800);
    Sim().model().setStoredValue(124, 0);  // rising
    Receive();
    EXPECT_TRUE(Opt().CheckBox1->isChecked());
    EXPECT_FALSE(Opt().CheckBox2->isChecked());
    EXPECT_EQ(Opt().Edit19->text(), "800");

    Sim().model().setStoredValue(123, 2500);
    Sim().model().setStoredValue(124, 1);  // falling
    Receive();
    EXPECT_FALSE(Opt().CheckBox1->isChecked());
    EXPECT_TRUE(Opt().CheckBox2->isChecked());
    EXPECT_EQ(Opt().Edit19->text(), "2500");
    // And a transmit of the unchanged pages keeps it in the device.
    Transmit();
    EXPECT_EQ(Stored(123), 2500);
    EXPECT_EQ(Stored(124), 1);
}

TEST_F(OptFamily, EdgeBoxesOnThePage) {
    Connect();
    Opt().Edit19->setText("100");
    Opt().CheckBox1->setChecked(true);
    Opt().CheckBox2->setChecked(true);
    Transmit();
    EXPECT_EQ(Stored(124), 2);  // both edges
    // Both off: the trigger time goes to 0, and with it the edge.
    Opt().CheckBox1->setChecked(false);
    EXPECT_EQ(Opt().Edit19->text(), "100");
    Opt().CheckBox2->setChecked(false);
    EXPECT_EQ(Opt().Edit19->text(), "0");
    // Trigger time 0 with both boxes on stores the rising edge.
    Opt().CheckBox1->setChecked(true);
    Opt().CheckBox2->setChecked(true);
    Transmit();
    EXPECT_EQ(Stored(123), 0);
    EXPECT_EQ(Stored(124), 0);
}

TEST_F(OptFamily, ATransferEndsWhenThePortOrTheAddressFails) {
    Connect();
    Opt().Edit1->setText("9");
    ASSERT_TRUE(Form().State().ParamsChanged);
    SettingsWriteString("COMPort1_Port", "/dev/nonexistent-port");
    Transmit();
    EXPECT_EQ(Codes(), std::vector<int>{31});
    Receive();
    EXPECT_EQ(Codes(), std::vector<int>{31});
    SettingsWriteString("COMPort1_Port", "SIM-OPT");
    Form().Connection->Edit20->setText("abc");
    Sim().clearLog();
    Transmit();
    EXPECT_EQ(Codes(), std::vector<int>{33});
    EXPECT_TRUE(Sim().requestLog().empty());
    // Nothing reached the device: the pages still differ from it, and say so.
    EXPECT_EQ(Stored(112), 1);
    EXPECT_EQ(Opt().Edit1->text(), "9");
    EXPECT_TRUE(Form().State().ParamsChanged);
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(OptFamily, NothingHappensWithoutADevice) {
    StartOn("SIM-OPT", tsim::DeviceConfig());
    Form().Transfer->AcTransmitParameterExecute();
    Form().Transfer->AcReceiveParameterExecute();
    EXPECT_TRUE(Sim().requestLog().empty());
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().Meldungen->text(), "");
}

}  // namespace
