// Hot-metal detectors end to end against the simulated device: receive and transmit on the
// wire, the temperature lists per variant, the mode table and coupling on the pages, teach,
// function check, factory default and the operating display's tick.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "device/register_io.h"
#include "device/transfer.h"
#include "display/big_screen.h"
#include "display/display_loop.h"
#include "display/output_symbols.h"
#include "families/pyr/pyr_display.h"
#include "families/pyr/pyr_pages.h"
#include "families/pyr/pyr_params.h"
#include "ui/radio_group.h"
#include "widgets/vumeter.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <utility>

namespace {

using Requests = std::vector<std::pair<int, int>>;  // function 3: (reg, -1); function 6: (reg, value)

const std::vector<int> kOrder = {23, 22, 503, 513, 501, 502, 511, 512, 504, 514, 531, 532, 521, 522, 523, 536};

class PyrFamily : public SimWindow {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override {
        SimWindow::TearDown();
        QLocale::setDefault(QLocale::c());
    }

    TPYRFamily& Pyr() { return *Form().PYRFamily; }
    TPYRParameters& Record() { return Form().State().PYRParameters; }

    // Connects to a detector at address 1; the connect reads the parameters.
    void Connect(uint16_t code = 0x0501, bool fahrenheit = false) {
        tsim::DeviceConfig config;
        config.family = tsim::Family::PYR;
        config.productCode = code;
        StartOn("SIM-PYR", config);
        Form().CheckBox3->setChecked(fahrenheit);  // the unit is a stored setting
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, code);
        ASSERT_TRUE(Codes().empty());
    }

    Requests Seen() {
        Requests r;
        for (const tsim::RequestRecord& q : Sim().requestLog())
            r.push_back({q.reg, q.function == 6 ? q.values.at(0) : -1});
        return r;
    }
    std::vector<int> WrittenRegisters() {
        std::vector<int> r;
        for (const tsim::RequestRecord& q : Sim().requestLog())
            if (q.function == 6) r.push_back(q.reg);
        return r;
    }
    int Written(int reg) {
        int v = -1;
        for (const tsim::RequestRecord& q : Sim().requestLog())
            if (q.function == 6 && q.reg == reg) v = q.values.at(0);
        return v;
    }
    int Stored(int reg) { return Sim().model().storedValue(uint16_t(reg)); }
    void Store(int reg, int value) { Sim().model().setStoredValue(uint16_t(reg), uint16_t(value)); }

    void Transmit() { Form().PanelClick(Form().Panel8); }
    void Receive() { Form().PanelClick(Form().Panel9); }

    // One display tick on the open port, as the live display loop runs it.
    void Tick() {
        Form().Connection->RSOpen();
        TRegisterIO io(*Form().COMPort1);
        Pyr().Timer(io);
        Form().Connection->RSClose();
    }

    // Counts the display ticks from now on.
    void CountTicks() { QObject::connect(Form().DisplayLoop, &TDisplayLoop::tickDone, [this] { ++fTicks; }); }
    bool WaitTicks(int n) {
        const int target = fTicks + n;
        return WaitUntil([&] { return fTicks >= target; });
    }
    int fTicks = 0;

    static bool EntryEnabled(TRadioGroup* g, int i) { return g->Button(i) && g->Button(i)->isEnabled(); }
    static QString Contact(TOutputImage* image) {
        switch (image->CurrentSymbol()) {
        case TOutputImage::Open: return "open";
        case TOutputImage::Closed: return "closed";
        case TOutputImage::Blank: return "none";
        default: return "empty";
        }
    }
};

TEST_F(PyrFamily, ReceiveAndTransmitOnTheWire) {
    Connect();
    // Device values shown on the pages.
    EXPECT_EQ(Pyr().RadioGroup20->ItemIndex(), 0);
    EXPECT_TRUE(Pyr().CheckBox4->isChecked());  // Antivalent is the device's default
    EXPECT_EQ(Pyr().RadioGroup7->ItemIndex(), 5);  // code 7
    EXPECT_EQ(Pyr().RadioGroup7->Items().value(5), QString::fromUtf8("> 500 °C"));
    EXPECT_EQ(Pyr().RadioGroup15->ItemIndex(), 7);  // code 5
    EXPECT_EQ(Pyr().Edit40->text(), "2500");
    EXPECT_EQ(Pyr().TrackBar1->value(), 50);
    EXPECT_EQ(Pyr().RadioGroup16->ItemIndex(), 0);
    EXPECT_FALSE(Form().State().ParamsChanged);
    EXPECT_EQ(Form().Meldungen->text(), "");

    // Register 22 keeps only its three flags on the way back, whatever the device reported.
    Store(22, 0xFFF9);  // Antivalent and stray high bits
    Store(536, 2);
    Sim().clearLog();
    Receive();
    Requests reads;
    for (int reg : kOrder) reads.push_back({reg, -1});
    EXPECT_EQ(Seen(), reads);
    EXPECT_EQ(Form().PageControl->currentIndex(), 8);

    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(WrittenRegisters(), kOrder);
    const Requests expected = {{23, 0},   {22, 1},   {503, 0},  {513, 1},    {501, 7},    {502, 5},
                               {511, 7},  {512, 5},  {504, 1},  {514, 1},    {531, 2500}, {532, 2500},
                               {521, 50}, {522, 50}, {523, 2},  {536, 2}};
    EXPECT_EQ(Seen(), expected);
    EXPECT_EQ(Stored(22), 1);
    EXPECT_FALSE(Form().State().ParamsChanged);

    // A failure in the middle ends the receive there: the record holds what came before.
    Store(503, 1);
    Store(501, 9);
    AddFault("no-reply@r513");
    Receive();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Record().Q1Ausgang, 1);
    EXPECT_EQ(Record().Q1EinSchaltpunkt, 7);
    EXPECT_EQ(Pyr().RadioGroup10->ItemIndex(), 0);  // pages unchanged
    EXPECT_FALSE(Form().State().PortBusy);
}

// Each register travels to its own record field and control and back, with values no two
// fields share and the outputs uncoupled (antivalent off), so a swapped register entry, a
// swapped slider or a swapped list of Q1 and Q2 cannot hide behind equal values.
TEST_F(PyrFamily, EveryFieldTravelsBetweenItsOwnRegisterAndControl) {
    Connect();
    TPYRFamily& p = Pyr();
    using F = int32_t TPYRParameters::*;
    struct Field {
        int reg;
        F field;
        int device, page;  // stored in the device; set on the pages for the transmit
    };
    // Offset mode: every switch point has its own list.
    const Field offset[] = {
        {503, &TPYRParameters::Q1Ausgang, 1, 0},          {513, &TPYRParameters::Q2Ausgang, 0, 1},
        {501, &TPYRParameters::Q1EinSchaltpunkt, 9, 10},  {502, &TPYRParameters::Q1AusSchaltpunkt, 6, 3},
        {511, &TPYRParameters::Q2EinSchaltpunkt, 4, 7},   {512, &TPYRParameters::Q2AusSchaltpunkt, 11, 12},
        {504, &TPYRParameters::Q1TeachLevel, 2, 0},       {514, &TPYRParameters::Q2TeachLevel, 0, 2},
        {531, &TPYRParameters::Q1WarteZeit, 1234, 2222},  {532, &TPYRParameters::Q2WarteZeit, 4321, 3333},
        {521, &TPYRParameters::EinSchaltFlanke, 17, 44},  {522, &TPYRParameters::AusSchaltFlanke, 83, 66},
        {536, &TPYRParameters::AlarmFunktion, 1, 2},
    };
    Store(23, 2);
    Store(22, 0);
    Store(523, 5);
    for (const Field& f : offset) Store(f.reg, f.device);
    Receive();
    ASSERT_TRUE(Codes().empty());
    ASSERT_FALSE(p.CheckBox4->isChecked());
    for (const Field& f : offset) EXPECT_EQ(Record().*f.field, f.device) << f.reg;
    // The controls show their own field.
    const auto shown = [&p] {
        return std::vector<int>{p.RadioGroup10->ItemIndex(), p.RadioGroup11->ItemIndex(),
                                p.RadioGroup14->ItemIndex(), p.RadioGroup15->ItemIndex(),
                                p.RadioGroup17->ItemIndex(), p.RadioGroup18->ItemIndex(),
                                p.RadioGroup12->ItemIndex(), p.RadioGroup13->ItemIndex(),
                                p.Edit40->text().toInt(),     p.Edit41->text().toInt(),
                                p.TrackBar1->value(),         p.TrackBar2->value(),
                                p.RadioGroup21->ItemIndex()};
    };
    std::vector<int> expected;
    for (const Field& f : offset) {
        const bool code = f.reg == 501 || f.reg == 502 || f.reg == 511 || f.reg == 512;
        expected.push_back(code ? PYREntryOfCode(f.device) : f.device);
    }
    EXPECT_EQ(shown(), expected);

    // The pages' values, each to its own register.
    p.RadioGroup10->SetItemIndex(offset[0].page);
    p.RadioGroup11->SetItemIndex(offset[1].page);
    p.RadioGroup14->SetItemIndex(PYREntryOfCode(offset[2].page));
    p.RadioGroup15->SetItemIndex(PYREntryOfCode(offset[3].page));
    p.RadioGroup17->SetItemIndex(PYREntryOfCode(offset[4].page));
    p.RadioGroup18->SetItemIndex(PYREntryOfCode(offset[5].page));
    p.RadioGroup12->SetItemIndex(offset[6].page);
    p.RadioGroup13->SetItemIndex(offset[7].page);
    p.Edit40->setText(QString::number(offset[8].page));
    p.Edit41->setText(QString::number(offset[9].page));
    p.TrackBar1->setValue(offset[10].page);
    p.TrackBar2->setValue(offset[11].page);
    p.RadioGroup21->SetItemIndex(offset[12].page);
    Sim().clearLog();
    Transmit();
    ASSERT_TRUE(Codes().empty());
    for (const Field& f : offset) EXPECT_EQ(Written(f.reg), f.page) << f.reg;
    EXPECT_EQ(Written(523), 5);  // the edge page's list is not this mode's

    // Normal mode: the two threshold lists, and the edge mode's background list.
    Store(23, 0);
    Store(501, 9);
    Store(511, 4);
    Receive();
    EXPECT_EQ(p.RadioGroup7->ItemIndex(), PYRThresholdEntry(9));
    EXPECT_EQ(p.RadioGroup9->ItemIndex(), PYRThresholdEntry(4));
    p.RadioGroup7->SetItemIndex(PYRThresholdEntry(3));
    p.RadioGroup9->SetItemIndex(PYRThresholdEntry(8));
    Sim().clearLog();
    Transmit();
    EXPECT_EQ(Written(501), 3);
    EXPECT_EQ(Written(511), 8);
    p.RadioGroup20->SetItemIndex(3);
    p.RadioGroup16->SetItemIndex(PYRAbsoluteEntry(7));
    Sim().clearLog();
    Transmit();
    EXPECT_EQ(Written(23), 3);
    EXPECT_EQ(Written(523), 7);
}

TEST_F(PyrFamily, FunctionInputKonAndTeachIn) {
    Connect(0x0508);  // a variant with a function input
    EXPECT_TRUE(Pyr().RadioGroup19->isVisibleTo(Form().Pages[8]));
    EXPECT_FALSE(Pyr().RadioGroup20->Button(1)->isEnabled());
    Store(22, 6);  // KON and TeachIn both
    Receive();
    EXPECT_EQ(Pyr().RadioGroup19->ItemIndex(), 2);
    EXPECT_EQ(Pyr().RadioGroup19->Items().value(2), "Teach-In");
    Sim().clearLog();
    Transmit();
    EXPECT_EQ(Written(22), 4);  // KON cleared, no Antivalent
    Pyr().RadioGroup19->SetItemIndex(1);
    Transmit();
    EXPECT_EQ(Stored(22), 2);
}

TEST_F(PyrFamily, SwitchPointCodesBetweenDeviceAndLists) {
    Connect();
    Pyr().CheckBox4->setChecked(false);
    Transmit();
    const struct {
        int mode;
        int code;     // Q1EinSchaltpunkt in the device
        int rg7, rg14;  // entries shown
        int mode23, written501;  // what the next transmit writes
    } cases[] = {
        {0, 1, -1, 10, 0, 1},  // a taught value shows no entry and is written back unchanged
        {1, 1, -1, 10, 1, 1},
        {2, 1, -1, 10, 2, 2},  // the offset page has no special case: the last entry, code 2
        {0, 12, 0, 0, 0, 12},
        {0, 2, 10, 10, 0, 2},
        {4, 9, 3, 3, 3, 9},    // a function check left running shows and writes edge detection
    };
    for (const auto& c : cases) {
        Store(23, c.mode);
        Store(501, c.code);
        Store(536, 0);
        Receive();
        ASSERT_TRUE(Codes().empty()) << c.mode << "/" << c.code;
        EXPECT_EQ(Pyr().RadioGroup7->ItemIndex(), c.rg7) << c.mode << "/" << c.code;
        EXPECT_EQ(Pyr().RadioGroup14->ItemIndex(), c.rg14) << c.mode << "/" << c.code;
        EXPECT_EQ(Pyr().RadioGroup20->ItemIndex(), std::min(c.mode, 3));
        Sim().clearLog();
        Transmit();
        EXPECT_TRUE(Codes().empty()) << c.mode << "/" << c.code;
        EXPECT_EQ(Written(23), c.mode23) << c.mode << "/" << c.code;
        EXPECT_EQ(Written(501), c.written501) << c.mode << "/" << c.code;
    }
}

TEST_F(PyrFamily, ListsWithoutSelectionNeverReachTheDevice) {
    Connect();
    Pyr().CheckBox4->setChecked(false);
    Transmit();
    for (TRadioGroup* g : {Pyr().RadioGroup10, Pyr().RadioGroup11, Pyr().RadioGroup12, Pyr().RadioGroup13,
                           Pyr().RadioGroup7, Pyr().RadioGroup9, Pyr().RadioGroup21})
        g->SetItemIndex(-1);
    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    const Requests kept = {{503, 0}, {513, 1}, {501, 7}, {511, 7}, {504, 1}, {514, 1}, {536, 0}};
    for (const auto& k : kept) EXPECT_EQ(Written(k.first), k.second) << k.first;

    // The offset page and the edge page likewise.
    Pyr().RadioGroup20->SetItemIndex(2);
    for (TRadioGroup* g : {Pyr().RadioGroup14, Pyr().RadioGroup15, Pyr().RadioGroup17, Pyr().RadioGroup18})
        g->SetItemIndex(-1);
    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Written(501), 7);
    EXPECT_EQ(Written(502), 5);
    EXPECT_EQ(Written(511), 7);
    EXPECT_EQ(Written(512), 5);
    Pyr().RadioGroup20->SetItemIndex(3);
    Pyr().RadioGroup16->SetItemIndex(-1);
    Sim().clearLog();
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Written(523), 2);
    EXPECT_EQ(Written(23), 3);

    // Empty lists (no range built) neither crash the handlers nor write anything invalid.
    for (TRadioGroup* g : {Pyr().RadioGroup7, Pyr().RadioGroup9, Pyr().RadioGroup14, Pyr().RadioGroup15,
                           Pyr().RadioGroup16, Pyr().RadioGroup17, Pyr().RadioGroup18})
        g->SetItems({});
    Form().State().ProductCode = 0x0500;  // a variant without a range: the lists stay empty
    for (int mode : {1, 2, 3, 0}) {
        Pyr().RadioGroup20->SetItemIndex(mode);
        Pyr().RadioGroup21->SetItemIndex(0);
        Pyr().CheckBox4->setChecked(mode != 1);
        Pyr().ShowReceived();
        Sim().clearLog();
        Transmit();
        EXPECT_TRUE(Codes().empty()) << mode;
        EXPECT_EQ(Written(501), 7) << mode;
        EXPECT_EQ(Written(502), 5) << mode;
        EXPECT_EQ(Written(523), 2) << mode;
    }
    EXPECT_EQ(Pyr().RadioGroup7->Count(), 0);
}

TEST_F(PyrFamily, TemperatureListsPerVariant) {
    const struct {
        uint16_t code;
        bool fahrenheit;
        const char* first;  // first entry of RadioGroup7
        const char* q2off;  // entry 6 of RadioGroup18
        const char* scaleTop;
    } cases[] = {
        {0x0501, false, "> 900 °C", "< 450 °C", "900 °C"},
        {0x0505, false, "> 1.000 °C", "< 600 °C", "1.000 °C"},
        {0x0509, false, "> 600 °C", "< 300 °C", "600 °C"},
        {0x050A, false, "> 600 °C", "< 350 °C", "600 °C"},
        {0x050B, false, "> 900 °C", "< 450 °C", "900 °C"},
        {0x0500, false, "> 900 °C", "< 450 °C", "900 °C"},  // unknown variants keep the default range
        {0x050C, false, "> 900 °C", "< 450 °C", "900 °C"},
        {0x0505, true, "> 1.830 °F", "< 1.110 °F", "1.830 °F"},
    };
    for (const auto& c : cases) {
        Connect(c.code, c.fahrenheit);
        EXPECT_EQ(Pyr().RadioGroup7->Items().value(0), QString::fromUtf8(c.first)) << c.code;
        EXPECT_EQ(Pyr().RadioGroup7->Count(), 11);
        EXPECT_EQ(Pyr().RadioGroup18->Items().value(6), QString::fromUtf8(c.q2off)) << c.code;
        EXPECT_EQ(Pyr().RadioGroup16->Count(), 8);
        EXPECT_EQ(Pyr().Display->VUMeter1->ScalaText[11], QString::fromUtf8(c.scaleTop)) << c.code;
    }
    // Variant 10: 25-degree steps below 400.
    Connect(0x050A);
    EXPECT_EQ(Pyr().RadioGroup14->Items().mid(4, 3),
              (QStringList{QString::fromUtf8("> 400 °C"), QString::fromUtf8("> 375 °C"), QString::fromUtf8("> 350 °C")}));
}

TEST_F(PyrFamily, ModeTableOnThePages) {
    Connect();
    TPYRFamily& p = Pyr();
    EXPECT_EQ(Form().PageOfPanel5, 12);
    EXPECT_EQ(Form().Panel5->text(), "Standard Modus");
    EXPECT_FALSE(p.RadioGroup21->isVisibleTo(Form().Pages[12]));

    p.RadioGroup20->SetItemIndex(1);  // alarm mode
    EXPECT_TRUE(Form().State().ParamsChanged);
    EXPECT_EQ(Form().PageOfPanel5, 12);
    EXPECT_EQ(Form().Panel5->text(), "Alarm Modus");
    EXPECT_FALSE(p.CheckBox4->isChecked());
    EXPECT_FALSE(p.CheckBox4->isEnabled());
    EXPECT_TRUE(p.RadioGroup21->isVisibleTo(Form().Pages[12]));
    EXPECT_EQ(p.RadioGroup7->title(), "Ansprechtemperatur Schaltausgang");
    EXPECT_EQ(p.RadioGroup9->title(), "Alarmtemperatur");
    EXPECT_EQ(p.RadioGroup9->Items().value(0), QString::fromUtf8("< 900 °C"));
    EXPECT_EQ(p.RadioGroup9->ItemIndex(), -1);
    EXPECT_EQ(p.RadioGroup7->ItemIndex(), 0);
    Form().PageControl->setCurrentIndex(12);
    EXPECT_EQ(Form().HelpContext(), 6);

    // Internal temperature: no alarm list, Teach Q1 only.
    p.RadioGroup21->SetItemIndex(1);
    EXPECT_FALSE(p.RadioGroup9->isEnabled());
    EXPECT_FALSE(p.RadioGroup13->isEnabled());
    EXPECT_FALSE(p.Button33->isEnabled());
    EXPECT_TRUE(p.RadioGroup12->isEnabled());
    EXPECT_TRUE(p.Button28->isEnabled());
    // Contamination (and both): Teach Q2 only, the alarm above Q1's threshold.
    for (int source : {0, 2}) {
        p.RadioGroup21->SetItemIndex(source);
        EXPECT_TRUE(p.RadioGroup9->isEnabled()) << source;
        EXPECT_TRUE(p.RadioGroup13->isEnabled()) << source;
        EXPECT_TRUE(p.Button33->isEnabled()) << source;
        EXPECT_FALSE(p.RadioGroup12->isEnabled()) << source;
        EXPECT_FALSE(p.Button28->isEnabled()) << source;
        EXPECT_FALSE(EntryEnabled(p.RadioGroup7, 0)) << source;
        p.RadioGroup7->SetItemIndex(3);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(EntryEnabled(p.RadioGroup9, i), i < 3) << source << " entry " << i;
        p.RadioGroup7->SetItemIndex(0);
        for (int i = 0; i < 11; ++i) EXPECT_FALSE(EntryEnabled(p.RadioGroup9, i)) << source << " entry " << i;
    }

    p.RadioGroup20->SetItemIndex(2);  // offset
    EXPECT_EQ(Form().PageOfPanel5, 10);
    EXPECT_EQ(Form().Panel5->text(), "Versatz Modus");
    EXPECT_TRUE(p.CheckBox4->isEnabled());
    EXPECT_FALSE(p.CheckBox4->isChecked());  // enabled again, but left unchecked
    EXPECT_TRUE(EntryEnabled(p.RadioGroup7, 0));
    EXPECT_EQ(p.RadioGroup9->Items().value(0), QString::fromUtf8("> 900 °C"));
    p.RadioGroup20->SetItemIndex(3);  // edge detection
    EXPECT_EQ(Form().PageOfPanel5, 11);
    EXPECT_EQ(Form().Panel5->text(), "Sprungerkennung");
    p.RadioGroup20->SetItemIndex(0);
    EXPECT_EQ(Form().PageOfPanel5, 12);
    EXPECT_FALSE(p.RadioGroup21->isVisibleTo(Form().Pages[12]));
    EXPECT_EQ(p.RadioGroup7->title(), "Ansprechtemperatur");
    EXPECT_EQ(Form().HelpContext(), 4);

    // Navigation opens the mode's page.
    Form().PanelClick(Form().Panel5);
    EXPECT_EQ(Form().PageControl->currentIndex(), 12);
}

TEST_F(PyrFamily, AntivalentCopiesQ1ToQ2) {
    Connect();
    TPYRFamily& p = Pyr();
    p.CheckBox4->setChecked(false);
    const std::vector<QWidget*> q2 = {p.RadioGroup9, p.RadioGroup11, p.RadioGroup13, p.RadioGroup17,
                                      p.RadioGroup18, p.Edit41,      p.Button33};
    for (QWidget* w : q2) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    p.RadioGroup10->SetItemIndex(0);
    p.RadioGroup11->SetItemIndex(0);
    p.RadioGroup7->SetItemIndex(4);
    p.RadioGroup9->SetItemIndex(8);
    p.Edit40->setText("1234");

    p.CheckBox4->setChecked(true);
    for (QWidget* w : q2) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(p.RadioGroup11->ItemIndex(), 1);  // "Öffner" for Q1 gives "Schliesser" for Q2
    EXPECT_EQ(p.RadioGroup9->ItemIndex(), 4);
    EXPECT_EQ(p.Edit41->text(), "1234");
    p.RadioGroup10->SetItemIndex(1);
    EXPECT_EQ(p.RadioGroup11->ItemIndex(), 0);
    p.RadioGroup7->SetItemIndex(2);
    EXPECT_EQ(p.RadioGroup9->ItemIndex(), 2);
    p.RadioGroup12->SetItemIndex(2);
    EXPECT_EQ(p.RadioGroup13->ItemIndex(), 2);
    p.RadioGroup14->SetItemIndex(3);
    EXPECT_EQ(p.RadioGroup17->ItemIndex(), 3);
    p.RadioGroup15->SetItemIndex(9);
    EXPECT_EQ(p.RadioGroup18->ItemIndex(), 9);
    p.Edit40->setText("77");
    EXPECT_EQ(p.Edit41->text(), "77");
    Transmit();
    EXPECT_EQ(Stored(22), 1);
    EXPECT_EQ(Stored(511), 10);
    EXPECT_EQ(Stored(532), 77);

    p.CheckBox4->setChecked(false);
    for (QWidget* w : q2) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    p.RadioGroup7->SetItemIndex(6);
    EXPECT_EQ(p.RadioGroup9->ItemIndex(), 2);  // no longer coupled
}

TEST_F(PyrFamily, SwitchOffDelayInputErrors) {
    const struct {
        const char* text;
        std::vector<int> codes;
        int stored;
        bool sent;
    } cases[] = {{"abc", {33, 34}, 1, false}, {"70000", {34}, 60000, true}, {"0", {34}, 1, true},
                 {"60000", {}, 60000, true}};
    for (const auto& c : cases) {
        Connect();
        Pyr().CheckBox4->setChecked(false);
        const int before = Stored(532);
        Pyr().Edit41->setText(c.text);
        Transmit();
        EXPECT_EQ(Codes(), c.codes) << c.text;
        // A text that is no number sends nothing and stays for correction; otherwise the page
        // shows what went to the device. The message names the field either way.
        EXPECT_EQ(Stored(532), c.sent ? c.stored : before) << c.text;
        EXPECT_EQ(Pyr().Edit41->text(), c.sent ? QString::number(c.stored) : QString::fromUtf8(c.text)) << c.text;
        const QString shown = Form().Meldungen->text();
        for (int code : c.codes) EXPECT_TRUE(shown.contains(QString("%1 :").arg(code))) << shown.toStdString();
        if (!c.codes.empty()) {
            EXPECT_TRUE(shown.startsWith("Fehler ")) << shown.toStdString();
            EXPECT_TRUE(shown.contains(QString::fromUtf8("-> Abschaltverzögerung (ms) <-"))) << shown.toStdString();
        }
    }
}

TEST_F(PyrFamily, ARecordCodeOutsideItsListIsCorrectedBeforeItGoesOut) {
    // Code 13 (from a file) has no entry in the switch-point list: the page keeps it, and the
    // command line's check corrects it to the last step before the transmit.
    Connect();
    Pyr().RadioGroup20->SetItemIndex(0);
    Form().State().PYRParameters.Q1EinSchaltpunkt = 12;
    Pyr().RadioGroup7->SetItemIndex(-1);
    Transmit();
    EXPECT_TRUE(Codes().empty());
    const int lastStep = Stored(501);
    Form().State().PYRParameters.Q1EinSchaltpunkt = 13;
    Pyr().RadioGroup7->SetItemIndex(-1);
    Store(501, 0);
    Transmit();
    EXPECT_EQ(Codes(), std::vector<int>{34});
    EXPECT_TRUE(Form().Meldungen->text().contains("Q1EinSchaltpunkt")) << Form().Meldungen->text().toStdString();
    EXPECT_EQ(Stored(501), lastStep);
}

TEST_F(PyrFamily, TeachQ1) {
    Connect();
    Pyr().CheckBox4->setChecked(false);
    Transmit();
    Sim().model().pinProcessValue(560);  // level 0 learns 550: step code 8
    Pyr().RadioGroup12->SetItemIndex(0);
    Transmit();
    Sim().clearLog();
    Pyr().Button28->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Seen(), (Requests{{504, 0}, {500, 0}, {501, -1}, {540, -1}}));
    EXPECT_EQ(Pyr().RadioGroup7->ItemIndex(), 4);
    EXPECT_EQ(Record().Q1EinSchaltpunkt, 8);
    EXPECT_FALSE(Form().State().PortBusy);

    // Coupled: the learned point goes to Q2 as well.
    Pyr().CheckBox4->setChecked(true);
    Transmit();
    Sim().model().pinProcessValue(710);  // 700: code 10
    Sim().clearLog();
    Pyr().Button28->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Seen(), (Requests{{504, 0}, {500, 0}, {501, -1}, {511, 10}, {540, -1}}));
    EXPECT_EQ(Pyr().RadioGroup9->ItemIndex(), 2);
    EXPECT_EQ(Record().Q2EinSchaltpunkt, 10);

    // A free value (code 1): no entry, and the next transmit keeps it in the device.
    Sim().model().pinProcessValue(530);
    Pyr().Button28->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(501), 1);
    EXPECT_EQ(Pyr().RadioGroup7->ItemIndex(), -1);
    EXPECT_EQ(Record().Q1EinSchaltpunkt, 1);
    Transmit();
    EXPECT_EQ(Stored(501), 1);

    // Nothing hot in view: the device flags the teach as failed.
    Sim().model().pinProcessValue(100);
    Pyr().Button28->click();
    EXPECT_EQ(Codes(), std::vector<int>{38});
    EXPECT_EQ(Form().Meldungen->text(), "Fehler 38 : Teach fehlgeschlagen !");
    EXPECT_FALSE(Form().State().PortBusy);

    // A lost answer ends the teach; the port is closed all the same.
    AddFault("no-reply@r501");
    Sim().clearLog();
    Pyr().Button28->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Seen().back().first, 501);
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PyrFamily, TeachQ2InAlarmMode) {
    Connect();
    Pyr().RadioGroup20->SetItemIndex(1);
    Pyr().RadioGroup21->SetItemIndex(0);
    Pyr().RadioGroup13->SetItemIndex(0);
    Transmit();
    ASSERT_TRUE(Codes().empty());
    // Q1 goes three steps below the alarm temperature, clamped to the list.
    Sim().model().pinProcessValue(360);  // 350: code 4
    Sim().clearLog();
    Pyr().Button33->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Seen(), (Requests{{514, 0}, {510, 0}, {511, -1}, {540, -1}}));
    EXPECT_EQ(Pyr().RadioGroup9->ItemIndex(), 8);
    EXPECT_EQ(Pyr().RadioGroup7->ItemIndex(), 10);
    Sim().model().pinProcessValue(810);  // 800: code 11
    Pyr().Button33->click();
    EXPECT_EQ(Pyr().RadioGroup9->ItemIndex(), 1);
    EXPECT_EQ(Pyr().RadioGroup7->ItemIndex(), 4);
    Transmit();
    EXPECT_EQ(Stored(511), 11);
    EXPECT_EQ(Stored(501), 8);  // Q1 follows from the page
    // A free value clears both lists and keeps the codes.
    Sim().model().pinProcessValue(530);
    Pyr().Button33->click();
    EXPECT_EQ(Pyr().RadioGroup9->ItemIndex(), -1);
    EXPECT_EQ(Pyr().RadioGroup7->ItemIndex(), -1);
    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(511), 1);
    EXPECT_EQ(Stored(501), 8);
}

TEST_F(PyrFamily, FactoryDefault) {
    Connect();
    Pyr().Edit40->setText("999");
    Transmit();
    ASSERT_EQ(Stored(531), 999);
    Prompts().answer = false;
    Sim().clearLog();
    Pyr().Button34->click();
    EXPECT_TRUE(Sim().requestLog().empty());
    EXPECT_EQ(Prompts().asked.last(), "Werkseinstellung wirklich wiederherstellen ?");

    Prompts().answer = true;
    Pyr().Button34->click();
    EXPECT_TRUE(Codes().empty());
    const Requests seen = Seen();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), (std::pair<int, int>{7, 0xAA55}));
    EXPECT_EQ(seen.size(), 1 + kOrder.size());
    EXPECT_EQ(Stored(531), 2500);
    EXPECT_EQ(Pyr().Edit40->text(), "2500");
    EXPECT_EQ(Sim().model().factoryDefaultCount(), 1);
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_FALSE(Form().State().ParamsChanged);

    AddFault("no-reply@r7");
    Pyr().Button34->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_FALSE(Form().State().PortBusy);
}

TEST_F(PyrFamily, FunctionCheck) {
    Connect();
    Pyr().RadioGroup20->SetItemIndex(2);
    Transmit();
    Sim().clearLog();
    Prompts().asked.clear();
    Pyr().Display->Button35->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Seen(), (Requests{{23, 4}, {540, -1}, {23, 2}}));
    // A confirmation with its single "Ja", not a message with "OK".
    EXPECT_EQ(Prompts().acknowledged, QStringList{"Funktionskontrolle beenden ?"});
    EXPECT_TRUE(Prompts().asked.isEmpty());
    EXPECT_EQ(Stored(23), 2);

    // While the dialog is open the device is in its check (both outputs switched) and the
    // symbols show it.
    struct Watching : ScriptedPrompts {
        std::function<void()> onMessage;
        void Acknowledge(const QString& text) override {
            ScriptedPrompts::Acknowledge(text);
            onMessage();
        }
    } watching;
    QStringList during;
    watching.onMessage = [&] {
        during << Contact(Pyr().Display->Image9) << Contact(Pyr().Display->Image10) << QString::number(Stored(23));
    };
    Form().SetPrompts(&watching);
    Pyr().Display->Button35->click();
    Form().SetPrompts(&Prompts());
    EXPECT_EQ(during, (QStringList{"closed", "closed", "4"}));
    EXPECT_EQ(Contact(Pyr().Display->Image9), "none");
    EXPECT_EQ(Stored(23), 2);
    EXPECT_EQ(Contact(Pyr().Display->Image9), "none");
    EXPECT_FALSE(Form().State().PortBusy);

    // The status cannot be read: no dialog, but the mode is restored all the same.
    AddFault("no-reply@r540");
    Sim().clearLog();
    Prompts().acknowledged.clear();
    Pyr().Display->Button35->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Seen(), (Requests{{23, 4}, {540, -1}, {23, 2}}));
    EXPECT_TRUE(Prompts().acknowledged.isEmpty());
    EXPECT_EQ(Stored(23), 2);
    EXPECT_FALSE(Form().State().PortBusy);

    // The check's command is not answered: nothing more is sent.
    AddFault("no-reply@r23");
    Sim().clearLog();
    Pyr().Display->Button35->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Seen().size(), 1u);
    EXPECT_FALSE(Form().State().PortBusy);
}

TEST_F(PyrFamily, DisplayTick) {
    Connect();
    TPYRFamily& p = Pyr();
    Form().CheckBox11->setChecked(true);  // the large display shows the bar position
    QLabel* big = Form().DisplayLoop->DlgBigScreen()->Label1;
    const struct {
        double temperature;
        int meter;
        const char* big;
    } cases[] = {
        {427.5, 455, "455"},  // register 10 = 0x0537
        {200, 0, "0"},
        {900, 1100, "1100"},
        {175, 0, "-50"},      // high byte 0: the meter clamps, the big display does not
        {100, 0, "-100"},
    };
    for (const auto& c : cases) {
        Sim().model().pinProcessValue(c.temperature);
        p.Display->VUMeter1->SetPosition(500);
        Tick();
        EXPECT_TRUE(Codes().empty());
        EXPECT_EQ(p.Display->VUMeter1->Position(), c.meter) << c.temperature;
        EXPECT_EQ(big->text(), c.big) << c.temperature;
    }

    // Status texts per mode and alarm source.
    Sim().model().setStatusBits(0x0604);
    Form().ReportError(33);  // the message panel is emptied by a good tick
    Codes();
    const struct {
        int mode, alarm;
        QStringList texts;
    } status[] = {
        {1, 2, {"Kurzschluss", QString::fromUtf8("Übertemperatur !"), "Verschmutzt !"}},
        {1, 1, {"Kurzschluss", QString::fromUtf8("Übertemperatur !")}},
        {0, 2, {"Kurzschluss"}},
    };
    for (const auto& s : status) {
        Record().Betriebsmodus = s.mode;
        Record().AlarmFunktion = s.alarm;
        Tick();
        QStringList shown;
        for (int i = 0; i < p.Display->ListBox1->count(); ++i) shown << p.Display->ListBox1->item(i)->text();
        EXPECT_EQ(shown, s.texts) << s.mode << "/" << s.alarm;
    }
    EXPECT_EQ(Form().Meldungen->text(), "");

    // Contact symbols from bits 0 and 1: cold, Q1 normally open is open, Q2 normally closed closed.
    Sim().model().setStatusBits(0);
    Store(22, 0);
    Store(503, 1);
    Store(513, 0);
    Store(531, 1);  // switch-off delays of 1 ms
    Store(532, 1);
    Sim().model().pinProcessValue(100);
    Tick();
    Tick();
    EXPECT_EQ(Contact(p.Display->Image9), "open");
    EXPECT_EQ(Contact(p.Display->Image10), "closed");
    EXPECT_EQ(p.Display->ListBox1->count(), 0);

    // A lost answer ends the tick: error 32, the list and symbols stay.
    Sim().model().setStatusBits(0x0004);
    Tick();
    ASSERT_EQ(p.Display->ListBox1->count(), 1);
    AddFault("no-reply@r540");
    Sim().model().setStatusBits(0);
    Tick();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(p.Display->ListBox1->count(), 1);
    EXPECT_EQ(Form().Meldungen->text(), "Fehler 32 : Timeout. Sensor antwortet nicht !");
    AddFault("no-reply@r10");
    Sim().model().pinProcessValue(900);
    Tick();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(p.Display->VUMeter1->Position(), 0);
}

TEST_F(PyrFamily, MarkersFollowThePages) {
    Connect();
    TPYRFamily& p = Pyr();
    TVUMeter& m = *p.Display->VUMeter1;
    auto shown = [&m] {
        QStringList r;
        for (int i = 0; i < 4; ++i)
            if (m.Marker[size_t(i)].Visible)
                r << QString("%1@%2").arg(m.Marker[size_t(i)].Caption).arg(m.Marker[size_t(i)].Position);
        return r;
    };
    // Checking "Antivalent" refreshes the markers itself.
    p.CheckBox4->setChecked(false);
    p.RadioGroup7->SetItemIndex(3);
    p.RadioGroup9->SetItemIndex(-1);
    p.Display->AcPYRRefreshMarkerExecute();
    EXPECT_EQ(shown(), (QStringList{"Q1@800", "Q2@1200"}));
    EXPECT_EQ(m.Marker[1].Color, kPYRPurple);
    EXPECT_EQ(m.Marker[0].Color, kPYRRed);
    p.CheckBox4->setChecked(true);
    EXPECT_EQ(shown(), QStringList{"Q1/Q2@800"});

    p.RadioGroup20->SetItemIndex(2);
    p.RadioGroup14->SetItemIndex(1);
    p.RadioGroup15->SetItemIndex(6);
    ASSERT_TRUE(p.CheckBox4->isChecked());
    p.Display->AcPYRRefreshMarkerExecute();
    EXPECT_EQ(shown(), (QStringList{"Q1.ON@1000", "Q1.OFF@500"}));
    EXPECT_EQ(m.Marker[1].Color, kPYRRed);
    p.CheckBox4->setChecked(false);
    p.RadioGroup17->SetItemIndex(2);
    p.RadioGroup18->SetItemIndex(4);
    p.Display->AcPYRRefreshMarkerExecute();
    EXPECT_EQ(shown(), (QStringList{"Q1.ON@1000", "Q1.OFF@500", "Q2.ON@900", "Q2.OFF@700"}));

    p.RadioGroup20->SetItemIndex(3);
    p.Display->AcPYRRefreshMarkerExecute();
    EXPECT_TRUE(shown().isEmpty());

    p.RadioGroup20->SetItemIndex(1);
    p.RadioGroup21->SetItemIndex(1);
    Record().AlarmFunktion = 1;
    p.Display->AcPYRRefreshMarkerExecute();
    EXPECT_EQ(shown(), QStringList{"Q1@1100"});
}

TEST_F(PyrFamily, ADeviceChangeLeavesNoChangedMessage) {
    Connect();
    Form().Connection->Button36->click();  // disconnect
    EXPECT_EQ(Form().Meldungen->text(), "");
    EXPECT_FALSE(Form().State().ParamsChanged);
    EXPECT_EQ(Pyr().RadioGroup7->Count(), 11);  // the default range stays built
}

}  // namespace

namespace {

TEST_F(PyrFamily, LiveDisplayOnTheBarMeter) {
    Connect();
    QTemporaryDir dir;
    AppState& s = Form().State();
    s.UseProtocoll = true;  // set on another family's page
    s.ProtocollFileName = dir.filePath("pyr.csv");
    CountTicks();
    Form().PanelClick(Form().Panel10);
    TPYRFamily& p = Pyr();
    p.CheckBox4->setChecked(false);
    p.RadioGroup7->SetItemIndex(3);
    p.RadioGroup9->SetItemIndex(6);
    p.Edit40->setText("1");  // short switch-off delays, so the outputs follow at once
    p.Edit41->setText("1");
    Sim().model().pinProcessValue(427.5);
    p.Display->Button26->click();
    ASSERT_TRUE(s.MeasurementRunning);
    EXPECT_FALSE(p.Display->Button26->isEnabled());
    EXPECT_TRUE(p.Display->Button27->isEnabled());
    EXPECT_FALSE(p.Display->Button35->isEnabled());
    // The edited pages went to the device first, and the markers show them.
    EXPECT_EQ(Stored(22), 0);
    EXPECT_EQ(Stored(501), 9);
    EXPECT_EQ(Stored(511), 6);
    EXPECT_TRUE(p.Display->VUMeter1->Marker[0].Visible);
    EXPECT_EQ(p.Display->VUMeter1->Marker[0].Position, 800);
    EXPECT_EQ(p.Display->VUMeter1->Marker[1].Position, 500);

    ASSERT_TRUE(WaitTicks(3));
    EXPECT_EQ(p.Display->VUMeter1->Position(), 455);
    // Cold: Q1 (normally closed) is closed, Q2 (normally open) open.
    EXPECT_EQ(Contact(p.Display->Image9), "closed");
    EXPECT_EQ(Contact(p.Display->Image10), "open");
    Sim().model().pinProcessValue(700);  // above both thresholds
    ASSERT_TRUE(WaitTicks(3));
    EXPECT_EQ(p.Display->VUMeter1->Position(), 900);
    EXPECT_EQ(Contact(p.Display->Image9), "open");
    EXPECT_EQ(Contact(p.Display->Image10), "closed");
    Sim().model().setStatusBits(0x0004);
    ASSERT_TRUE(WaitTicks(2));
    ASSERT_EQ(p.Display->ListBox1->count(), 1);
    EXPECT_EQ(p.Display->ListBox1->item(0)->text(), "Kurzschluss");
    EXPECT_TRUE(Codes().empty());

    p.Display->Button27->click();
    ASSERT_TRUE(WaitUntil([this] { return !Form().DisplayLoop->Active(); }));
    EXPECT_EQ(Contact(p.Display->Image9), "none");
    EXPECT_EQ(Contact(p.Display->Image10), "none");
    // Nothing measured any more: the pointer rests, no status is listed.
    EXPECT_EQ(p.Display->VUMeter1->Position(), 0);
    EXPECT_EQ(p.Display->ListBox1->count(), 0);
    EXPECT_TRUE(p.Display->Button26->isEnabled());
    EXPECT_TRUE(p.Display->Button35->isEnabled());
    EXPECT_FALSE(s.PortBusy);
    // The family logs nothing: the file has its header line only.
    QFile log(s.ProtocollFileName);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count('\n'), 1);
}

TEST_F(PyrFamily, DeviceFunctionsFinishARunningMeasurementFirst) {
    Connect();
    CountTicks();
    TPYRFamily& p = Pyr();
    p.CheckBox4->setChecked(false);
    p.RadioGroup12->SetItemIndex(0);
    Transmit();
    Sim().model().pinProcessValue(560);
    Prompts().answer = true;
    const struct {
        const char* name;
        std::function<void()> run;
        int firstWrite;  // the operation's first request
    } cases[] = {
        {"teach Q1", [&p] { p.Button28->click(); }, 504},
        {"function check", [&p] { p.Display->Button35Click(); }, 23},
        {"factory default", [&p] { p.Button34->click(); }, 7},
    };
    for (const auto& c : cases) {
        p.Display->Button26->click();
        ASSERT_TRUE(Form().State().MeasurementRunning) << c.name;
        ASSERT_TRUE(WaitTicks(2)) << c.name;
        Sim().clearLog();
        c.run();
        EXPECT_TRUE(Codes().empty()) << c.name;
        EXPECT_FALSE(Form().DisplayLoop->Active()) << c.name;
        EXPECT_FALSE(Form().State().PortBusy) << c.name;
        // No tick reads after the operation's first write.
        const auto log = Sim().requestLog();
        size_t first = log.size();
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].function == 6 && log[i].reg == c.firstWrite) {
                first = i;
                break;
            }
        ASSERT_LT(first, log.size()) << c.name;
        for (size_t i = first; i < log.size(); ++i) EXPECT_NE(log[i].reg, 10) << c.name;
        EXPECT_EQ(Contact(p.Display->Image9), "none") << c.name;
    }
}

}  // namespace
