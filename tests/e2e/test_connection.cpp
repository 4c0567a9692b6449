// Connecting to simulated devices through the real main window: identification, family
// set-up, address handling, search and the navigation that follows.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "ui/radio_group.h"

#include <QLineEdit>
#include <map>
#include <QRadioButton>

namespace {

using tsim::DeviceConfig;
using tsim::Family;

struct FamilyCase {
    const char* port;
    Family family;
    uint16_t code;
    const char* title;
    const char* help;  // German help file
    std::vector<const char*> panels;  // captions of Panel4..Panel7 that are shown
    int basePage;
    int displayPage;
};

class ConnectFamily : public SimWindow, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(ConnectFamily, IdentifiesAndSetsUpTheFamily) {
    const FamilyCase& c = GetParam();
    DeviceConfig cfg;
    cfg.family = c.family;
    cfg.productCode = c.code;
    cfg.address = 7;
    StartOn(c.port, cfg);
    Sim().model().pinInternalTemperature(35);
    Form().Connection->Edit20->setText("7");
    Form().Connection->Button29->click();

    EXPECT_TRUE(Codes().empty());
    AppState& s = Form().State();
    EXPECT_EQ(s.ProductCode, c.code);
    EXPECT_FALSE(s.PortBusy);
    TConnection& k = *Form().Connection;
    const auto& ident = Sim().model().identification();
    EXPECT_EQ(k.Label81->text(), QString::fromLatin1(ident.at(0).c_str()));
    EXPECT_EQ(k.Label82->text(), QString::fromLatin1(ident.at(4).c_str()));
    EXPECT_EQ(k.Label83->text(), QString::fromLatin1(ident.at(1).c_str()));
    EXPECT_EQ(k.Label84->text(), QString::fromLatin1(ident.at(128).c_str()));
    EXPECT_EQ(k.Label20->text(), QString("%1.%2").arg(Sim().model().storedValue(0)).arg(Sim().model().storedValue(1)));
    EXPECT_EQ(k.Label22->text(), QString("P%1").arg(Sim().model().storedValue(2)));
    // The laser sensor reports 10 °C high; the program shows the true temperature for all.
    EXPECT_EQ(k.Label26->text(), QString::fromUtf8("35 °C"));
    EXPECT_EQ(Sim().model().liveValue(4, 0), c.code == 0x0100 ? 45 : 35);
    EXPECT_EQ(Form().Label48->text(), QString::fromUtf8(c.title));
    const std::vector<TPanel*> optional = {Form().Panel4, Form().Panel5, Form().Panel6, Form().Panel7};
    for (size_t i = 0; i < optional.size(); ++i) {
        EXPECT_EQ(optional[i]->isVisibleTo(&Form()), i < c.panels.size()) << "Panel" << i + 4;
        if (i < c.panels.size()) {
            EXPECT_EQ(optional[i]->text(), QString::fromUtf8(c.panels[i]));
        }
    }
    for (TPanel* p : {Form().Panel10, Form().Panel8, Form().Panel9}) EXPECT_TRUE(p->isVisibleTo(&Form()));
    EXPECT_EQ(Form().PageOfPanel4, c.basePage);
    EXPECT_EQ(Form().PageOfPanel10, c.displayPage);
    EXPECT_EQ(Form().RadioGroup2->isVisibleTo(Form().RadioGroup2->parentWidget()), c.code == 0x0100);

    EXPECT_EQ(Form().HelpFile(), c.help);

    // Clicking the base panel opens the family's first page and highlights it.
    Form().PanelMouseEnter(Form().Panel4);
    Form().PanelClick(Form().Panel4);
    EXPECT_EQ(Form().PageControl->currentIndex(), c.basePage);
    const std::map<int, int> contexts = {{1, 9}, {6, 3}, {8, 3}, {13, 0}};
    EXPECT_EQ(Form().HelpContext(), contexts.at(c.basePage));
    EXPECT_EQ(Form().Panel4->TextColor(), Form().State().Colors.HausRot);
    EXPECT_EQ(Form().Panel3->TextColor(), Form().State().Colors.HausSchwarz);

    // In Fahrenheit the temperatures show again only after a new connect.
    Form().CheckBox3->setChecked(true);
    EXPECT_EQ(s.ProductCode, 0);
    EXPECT_EQ(k.Label26->text(), "N.A.");
    EXPECT_FALSE(Form().Panel4->isVisibleTo(&Form()));
    Form().Connection->Button29->click();
    EXPECT_EQ(k.Label26->text(), QString::fromUtf8("95 °F"));

    // English disconnects; the next connect composes the captions and the help file anew.
    Form().RadioGroup1->SetItemIndex(1);
    EXPECT_EQ(s.ProductCode, 0);
    Form().Connection->Button29->click();
    EXPECT_EQ(Form().Panel4->text(), "Basic configuration");
    EXPECT_EQ(Form().HelpFile(), QString(c.help).replace("_DE.", "_EN."));
}

INSTANTIATE_TEST_SUITE_P(
    Families, ConnectFamily,
    ::testing::Values(
        FamilyCase{"SIM-OPT", Family::OPT, 0x0100, "Laser Distanzmessung", "OPTX_DE.CHM",
                   {"Basis Konfiguration", "Schaltausgänge", "Analogausgang", "Trigger"}, 1, 5},
        FamilyCase{"SIM-SPOT", Family::SPOT, 0x0101, "Infrarot Distanzmessung", "SPOT_DE.CHM",
                   {"Basis Konfiguration", "Schaltausgänge", "Analogausgang"}, 13, 15},
        FamilyCase{"SIM-COIL", Family::COIL, 0x0403, "Induktive Distanzmessung", "COILX_DE.CHM",
                   {"Basis Konfiguration"}, 6, 7},
        FamilyCase{"SIM-PYR", Family::PYR, 0x0501, "Infrarotsensor / Hot Metal Detector", "PYR_DE.CHM",
                   {"Basis Konfiguration", "Standard Modus"}, 8, 9}),
    [](const ::testing::TestParamInfo<FamilyCase>& i) { return std::string(i.param.port + 4); });

TEST_F(SimWindow, ProductCodesOutsideTheFamiliesAreRejected) {
    DeviceConfig cfg;
    cfg.family = Family::OPT;
    cfg.productCode = 0x0102;
    StartOn("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    EXPECT_EQ(Codes(), std::vector<int>{37});
    EXPECT_EQ(Form().State().ProductCode, 0);
    EXPECT_EQ(Form().Meldungen->text(), "Fehler 37 : Unbekannter Sensor !");
    EXPECT_FALSE(Form().Panel4->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().State().PortBusy);

    cfg.family = Family::COIL;
    cfg.productCode = 0x04FF;
    Restart("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().State().ProductCode, 0x04FF);
    EXPECT_EQ(Form().Label48->text(), "Induktive Distanzmessung");
}

TEST_F(SimWindow, OptionalAndRequiredRegisters) {
    DeviceConfig cfg;
    StartOn("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("1");
    AddFault("exception:2@r2*all");  // no serial number
    Form().Connection->Button29->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().Connection->Label22->text(), "N.A.");
    EXPECT_TRUE(Form().Panel4->isVisibleTo(&Form()));

    Sim().clearFaults();
    AddFault("exception:2@r0*all");  // no version: the connect stops half-way
    Form().Connection->Button29->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Form().State().ProductCode, 0x0100);  // half connected
    EXPECT_FALSE(Form().Panel4->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SimWindow, CurrentAddressIsCheckedBeforeUse) {
    DeviceConfig cfg;
    cfg.address = 255;
    StartOn("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("abc");
    Form().Connection->Button29->click();
    EXPECT_EQ(Codes(), (std::vector<int>{33, 32}));  // address 0 is a broadcast: never answered
    ASSERT_FALSE(Sim().requestLog().empty());
    EXPECT_EQ(Sim().requestLog().back().address, 0);
    EXPECT_EQ(Sim().requestLog().back().reg, 8);

    Form().Connection->Edit20->setText("300");
    Form().Connection->Button29->click();
    // The connect and the parameter read that follows it both check the address.
    EXPECT_EQ(Codes(), (std::vector<int>{34, 34}));
    EXPECT_EQ(Form().COMPort1->ModID(), 255);
    EXPECT_EQ(Form().State().ProductCode, 0x0100);
}

TEST_F(SimWindow, SetAddressWritesRegisterThreeAndFollowsTheDevice) {
    DeviceConfig cfg;
    cfg.address = 9;
    StartOn("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("9");
    Form().Connection->Edit21->setText("255");
    Form().Connection->Button30->click();
    EXPECT_EQ(Codes(), std::vector<int>{34});
    const tsim::RequestRecord last = Sim().requestLog().back();
    EXPECT_EQ(last.address, 9);
    EXPECT_EQ(last.function, 6);
    EXPECT_EQ(last.reg, 3);
    EXPECT_EQ(last.values, std::vector<uint16_t>{254});
    EXPECT_EQ(Form().Connection->Edit20->text(), "254");
    EXPECT_EQ(SettingsReadInteger("COMPort1_ID", 0), 254);
    EXPECT_EQ(Sim().address(), 254);
    Form().Connection->Button29->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().State().ProductCode, 0x0100);
}

TEST_F(SimWindow, SetAddressWithoutAnswerChangesNothing) {
    StartOn("SIM-OPT", DeviceConfig());
    Form().Connection->Edit20->setText("2");  // nobody there
    Form().Connection->Edit21->setText("5");
    Form().Connection->Button30->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Form().Connection->Edit20->text(), "2");
    EXPECT_EQ(Form().COMPort1->ModID(), 2);
}

TEST_F(SimWindow, SearchOnAnEmptyBusProbesUpTo255AndZero) {
    DeviceConfig cfg;
    cfg.address = 1;
    StartOn("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("250");
    const qint64 t0 = Clock();
    Form().Connection->Button32->click();
    EXPECT_EQ(Codes(), (std::vector<int>{36, 32}));
    EXPECT_EQ(ProbedAddresses(), (std::vector<int>{250, 251, 252, 253, 254, 255, 0, 0}));  // last: the connect
    EXPECT_EQ(Form().Connection->Edit20->text(), "0");
    // Seven probes of 100 ms and the connect's 1000 ms: the short timeout is used.
    EXPECT_LT(Clock() - t0, 3500);
    EXPECT_FALSE(Form().State().PortBusy);
}

TEST_F(SimWindow, SearchFindsTheDeviceStoresItsAddressAndConnects) {
    DeviceConfig cfg;
    cfg.address = 17;
    StartOn("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("12");
    Form().Connection->Button32->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().Connection->Edit20->text(), "17");
    EXPECT_EQ(SettingsReadInteger("COMPort1_ID", 0), 17);
    EXPECT_EQ(Form().State().ProductCode, 0x0100);
    EXPECT_TRUE(Form().Panel4->isVisibleTo(&Form()));
    const std::vector<int> probes = ProbedAddresses();
    EXPECT_EQ(std::vector<int>(probes.begin(), probes.begin() + 6), (std::vector<int>{12, 13, 14, 15, 16, 17}));
}

TEST_F(SimWindow, EscEndsTheSearchAfterTheProbeInProgress) {
    StartOn("SIM-OPT", DeviceConfig());
    Form().Connection->Edit20->setText("100");
    // Esc arrives while the first probe runs; the search stops after it.
    QTimer::singleShot(0, &Form(), [this] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(Form().Connection->Edit20, &esc);
    });
    Form().Connection->Button32->click();
    EXPECT_EQ(Codes().front(), 36);
    const std::vector<int> probes = ProbedAddresses();
    ASSERT_GE(probes.size(), 1u);
    EXPECT_LE(probes.size(), 3u);
    EXPECT_EQ(probes.front(), 100);
}

TEST_F(SimWindow, CoilOutputVariants) {
    auto choices = [this] {
        return std::make_pair(Form().findChild<TRadioGroup*>("RadioGroup28"),
                              Form().findChild<TRadioGroup*>("RadioGroup29"));
    };
    DeviceConfig cfg;
    cfg.family = Family::COIL;
    cfg.productCode = 0x0401;
    StartOn("SIM-COIL", cfg);
    auto [range, test] = choices();
    ASSERT_TRUE(range && test);
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    EXPECT_EQ(Form().Connection->Label73->text(), "0...10 V");
    EXPECT_FALSE(range->isEnabled());
    EXPECT_FALSE(test->isEnabled());
    EXPECT_EQ(test->ItemIndex(), 1);
    EXPECT_TRUE(Form().Connection->Label73->isVisibleTo(&Form()));

    cfg.productCode = 0x0403;
    Restart("SIM-COIL", cfg);
    SimulatorForPort("SIM-COIL")->model().setStoredValue(25, 0);  // OutputRange 0...20 mA
    auto [range2, test2] = choices();
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    EXPECT_EQ(Form().Connection->Label73->text(), "0...20 mA");
    EXPECT_TRUE(range2->isEnabled());
    EXPECT_TRUE(test2->isEnabled());
}

TEST_F(SimWindow, DisconnectLeavesOnlyTheSettingsPanel) {
    StartOn("SIM-OPT", DeviceConfig());
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    ASSERT_EQ(Form().State().ProductCode, 0x0100);
    EXPECT_TRUE(Form().Action("AcSaveParameter") != nullptr);
    Form().Connection->Button36->click();
    EXPECT_EQ(Form().State().ProductCode, 0);
    for (TPanel* p : {Form().Panel4, Form().Panel5, Form().Panel6, Form().Panel7, Form().Panel8, Form().Panel9,
                      Form().Panel10})
        EXPECT_FALSE(p->isVisibleTo(&Form())) << p->objectName().toStdString();
    EXPECT_TRUE(Form().Panel3->isVisibleTo(&Form()));
    EXPECT_EQ(Form().Label48->text(), "");
    EXPECT_FALSE(Form().Action("AcSaveParameter")->isEnabled());
    EXPECT_FALSE(Form().Action("AcLoadParameter")->isEnabled());
    EXPECT_EQ(Form().Connection->Label20->text(), "N.A.");
}

TEST_F(SimWindow, ServiceButtonsShowAFamilyWithoutADevice) {
    StartOn("SIM-OPT", DeviceConfig(), {"/EXPRT"});
    const struct {
        QPushButton* button;
        uint16_t code;
        int basePage;
    } cases[] = {{Form().Button20, 0x0100, 1}, {Form().Button21, 0x0403, 6}, {Form().Button25, 0x0501, 8},
                 {Form().Button46, 0x0101, 13}};
    for (const auto& c : cases) {
        c.button->click();
        EXPECT_EQ(Form().State().ProductCode, c.code);
        EXPECT_EQ(Form().PageOfPanel4, c.basePage);
        EXPECT_TRUE(Form().Panel4->isVisibleTo(&Form()));
    }
    // No identification is read; the laser sensor's parameters were (its family is built).
    bool productCodeRead = false, parametersRead = false;
    for (const tsim::RequestRecord& r : Sim().requestLog()) {
        productCodeRead = productCodeRead || r.reg == 8;
        parametersRead = parametersRead || r.reg == 127;
    }
    EXPECT_FALSE(productCodeRead);
    EXPECT_TRUE(parametersRead);
}

TEST_F(SimWindow, MouseLeaveKeepsOnlyTheActivePanelHighlighted) {
    StartOn("SIM-OPT", DeviceConfig(), {"/EXPRT"});
    Form().Button20->click();
    const uint32_t red = Form().State().Colors.HausRot, black = Form().State().Colors.HausSchwarz;
    Form().PanelMouseEnter(Form().Panel5);
    Form().PanelClick(Form().Panel5);
    EXPECT_EQ(Form().PageControl->currentIndex(), 2);
    Form().PanelMouseLeave(Form().Panel5);
    EXPECT_EQ(Form().Panel5->TextColor(), red);
    Form().PanelMouseEnter(Form().Panel6);
    Form().PanelMouseLeave(Form().Panel6);
    EXPECT_EQ(Form().Panel6->TextColor(), black);
    // A page change stops a running live display.
    Form().State().MeasurementRunning = true;
    Form().PanelClick(Form().Panel3);
    EXPECT_FALSE(Form().State().MeasurementRunning);
    EXPECT_EQ(Form().PageControl->currentIndex(), 0);
    EXPECT_EQ(Form().Panel5->TextColor(), black);
}

TEST_F(SimWindow, StartupChecksThePortAndShowsTheStoredAddress) {
    DeviceConfig cfg;
    cfg.address = 42;
    SettingsWriteInteger("COMPort1_ID", 42);
    StartOn("SIM-OPT", cfg);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().Connection->Edit20->text(), "42");
    EXPECT_EQ(Form().Connection->Edit21->text(), "42");

    SettingsWriteString("COMPort1_Port", "/dev/nonexistent-port");
    Restart("SIM-OPT", cfg, /*keepPortSetting=*/true);
    EXPECT_EQ(Codes(), std::vector<int>{31});
    EXPECT_FALSE(Form().State().PortBusy);
}

}  // namespace
