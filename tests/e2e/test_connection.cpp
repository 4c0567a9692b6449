// Connecting to simulated devices through the real main window: identification, family
// set-up, address handling, search and the navigation that follows.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "sim/sim_tcp.h"
#include "ui/radio_group.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <map>
#include <thread>
#include <QRadioButton>

namespace {

using tsim::DeviceConfig;
using tsim::Family;

// One row per device family: the simulated port to start on, the family and product code the
// simulator reports, the expected title in Label48, the German help file, the captions expected on
// Panel4 onward in order, and the pages expected for Panel4 and Panel10. The number of captions
// also sets how many optional panels must be visible: COIL lists one, so only Panel4 shows and
// Panel5 to Panel7 stay hidden.
struct FamilyCase {
    const char* port;
    Family family;
    uint16_t code;
    const char* title;
    const char* help;  // German help file
    std::vector<const char*> panels;  // captions of Panel4..Panel7 that are shown
    // basePage also keys the help-context map in the test, so a new row whose base page is not 1,
    // 6, 8 or 13 makes contexts.at throw.
    int basePage;
    int displayPage;
};

// SimWindow supplies the started window and simulator; WithParamInterface hands each instantiation
// its FamilyCase through GetParam().
class ConnectFamily : public SimWindow, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(ConnectFamily, IdentifiesAndSetsUpTheFamily) {
    const FamilyCase& c = GetParam();
    DeviceConfig cfg;
    cfg.family = c.family;
    cfg.productCode = c.code;
    // Address 7 differs from the 1 the other tests type, so the device answers only if the connect
    // uses the "7" entered in Edit20 below.
    cfg.address = 7;
    StartOn(c.port, cfg);
    // Pinning the internal temperature makes both Label26 and the raw live value below
    // predictable.
    Sim().model().pinInternalTemperature(35);
    Form().Connection->Edit20->setText("7");
    Form().Connection->Button29->click();

    // Codes() drains the error codes reported so far (the tests call it on its own to discard
    // them), so an empty list means this connect raised no error.
    EXPECT_TRUE(Codes().empty());
    AppState& s = Form().State();
    EXPECT_EQ(s.ProductCode, c.code);
    EXPECT_FALSE(s.PortBusy);
    TConnection& k = *Form().Connection;
    const auto& ident = Sim().model().identification();
    // The identification objects 0, 4, 1 and 128 land in Label81 to Label84, in the same order the
    // connect requests them.
    EXPECT_EQ(k.Label81->text(), QString::fromLatin1(ident.at(0).c_str()));
    EXPECT_EQ(k.Label82->text(), QString::fromLatin1(ident.at(4).c_str()));
    EXPECT_EQ(k.Label83->text(), QString::fromLatin1(ident.at(1).c_str()));
    EXPECT_EQ(k.Label84->text(), QString::fromLatin1(ident.at(128).c_str()));
    // Label20 joins stored values 0 and 1 with a dot (2 and 5 give "2.5"); Label22 prefixes stored
    // value 2 with "P" (77 gives "P77").
    EXPECT_EQ(k.Label20->text(), QString("%1.%2").arg(Sim().model().storedValue(0)).arg(Sim().model().storedValue(1)));
    EXPECT_EQ(k.Label22->text(), QString("P%1").arg(Sim().model().storedValue(2)));
    // The laser sensor reports 10 °C high; the program shows the true temperature for all.
    EXPECT_EQ(k.Label26->text(), QString::fromUtf8("35 °C"));
    // Only for the laser code does the simulator hold 10 above the pinned value (35 becomes 45),
    // yet Label26 showed 35 °C for every family, so the window takes the offset off for that
    // family alone.
    EXPECT_EQ(Sim().model().liveValue(4, 0), c.code == 0x0100 ? 45 : 35);
    EXPECT_EQ(Form().Label48->text(), QString::fromUtf8(c.title));
    // Panels past the row's caption list must be hidden; the streamed "Panel" plus i + 4 names the
    // failing one, so i = 0 reports Panel4.
    const std::vector<TPanel*> optional = {Form().Panel4, Form().Panel5, Form().Panel6, Form().Panel7};
    for (size_t i = 0; i < optional.size(); ++i) {
        EXPECT_EQ(optional[i]->isVisibleTo(&Form()), i < c.panels.size()) << "Panel" << i + 4;
        if (i < c.panels.size()) {
            EXPECT_EQ(optional[i]->text(), QString::fromUtf8(c.panels[i]));
        }
    }
    // These three panels show for every family, whatever its optional ones.
    for (TPanel* p : {Form().Panel10, Form().Panel8, Form().Panel9}) EXPECT_TRUE(p->isVisibleTo(&Form()));
    EXPECT_EQ(Form().PageOfPanel4, c.basePage);
    EXPECT_EQ(Form().PageOfPanel10, c.displayPage);
    // isVisibleTo the parent checks the group's own visibility flag, independent of whether its
    // page is currently shown; only the laser family has this choice.
    EXPECT_EQ(Form().RadioGroup2->isVisibleTo(Form().RadioGroup2->parentWidget()), c.code == 0x0100);

    EXPECT_EQ(Form().HelpFile(), c.help);

    // Clicking the base panel opens the family's first page and highlights it.
    Form().PanelMouseEnter(Form().Panel4);
    // Panel4 is entered before the click, as the mouse would, and the click switches the page
    // control to the family's base page.
    Form().PanelClick(Form().Panel4);
    EXPECT_EQ(Form().PageControl->currentIndex(), c.basePage);
    // Help context per base page: laser (page 1) gives 9, COIL (6) and PYR (8) give 3, SPOT (13)
    // gives 0.
    const std::map<int, int> contexts = {{1, 9}, {6, 3}, {8, 3}, {13, 0}};
    EXPECT_EQ(Form().HelpContext(), contexts.at(c.basePage));
    // The opened panel turns red while the settings panel Panel3 stays black.
    EXPECT_EQ(Form().Panel4->TextColor(), Form().State().Colors.HausRot);
    EXPECT_EQ(Form().Panel3->TextColor(), Form().State().Colors.HausSchwarz);

    // In Fahrenheit the temperatures show again only after a new connect.
    Form().CheckBox3->setChecked(true);
    // Ticking Fahrenheit drops the connection: product code 0, temperature "N.A." and the family
    // panels hidden.
    EXPECT_EQ(s.ProductCode, 0);
    EXPECT_EQ(k.Label26->text(), "N.A.");
    EXPECT_FALSE(Form().Panel4->isVisibleTo(&Form()));
    Form().Connection->Button29->click();
    // The same pinned 35 °C reconnected in Fahrenheit: 35 × 9 / 5 + 32 = 95.
    EXPECT_EQ(k.Label26->text(), QString::fromUtf8("95 °F"));

    // English disconnects; the next connect composes the captions and the help file anew.
    Form().RadioGroup1->SetItemIndex(1);
    // Switching the radio group to English drops the connection the same way the Fahrenheit box
    // did.
    EXPECT_EQ(s.ProductCode, 0);
    Form().Connection->Button29->click();
    EXPECT_EQ(Form().Panel4->text(), "Basic configuration");
    // The English help file is the German name with "_DE." swapped for "_EN.", e.g. "OPTX_DE.CHM"
    // becomes "OPTX_EN.CHM"; replace works on the temporary QString.
    EXPECT_EQ(Form().HelpFile(), QString(c.help).replace("_DE.", "_EN."));
}

// The name generator skips the four characters of "SIM-", so the cases are named OPT, SPOT, COIL
// and PYR; every port string needs at least four characters.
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

// 0x0102 is reported under the laser family but is not accepted, so the connect ends with error 37
// and the German message, leaving nothing connected and the port free.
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

    // The second half starts the COIL family on the port named SIM-OPT: the reported family comes
    // from cfg, not from the port name.
    cfg.family = Family::COIL;
    cfg.productCode = 0x04FF;
    Restart("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    // 0x04FF is accepted as the inductive family although it is none of the four codes in the
    // family table, while 0x0102 was refused.
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().State().ProductCode, 0x04FF);
    EXPECT_EQ(Form().Label48->text(), "Induktive Distanzmessung");
}

TEST_F(SimWindow, OptionalAndRequiredRegisters) {
    DeviceConfig cfg;
    StartOn("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("1");
    // The exception is raised on register 2, the serial number shown in Label22.
    AddFault("exception:2@r2*all");  // no serial number
    Form().Connection->Button29->click();
    EXPECT_TRUE(Codes().empty());
    // Register 2 is optional: it shows "N.A." but the connect completes and the family panels
    // appear.
    EXPECT_EQ(Form().Connection->Label22->text(), "N.A.");
    EXPECT_TRUE(Form().Panel4->isVisibleTo(&Form()));

    Sim().clearFaults();
    AddFault("exception:2@r0*all");  // no version: the connect stops half-way
    Form().Connection->Button29->click();
    // Register 0 is required: its failure ends the connect with error 32.
    EXPECT_EQ(Codes(), std::vector<int>{32});
    // The product code, read before register 0, stays set although the panels are never built.
    EXPECT_EQ(Form().State().ProductCode, 0x0100);  // half connected
    EXPECT_FALSE(Form().Panel4->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().State().PortBusy);
    // No busy cursor may be left behind by the failed connect.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(SimWindow, AnAddressThatFailsItsCheckEndsTheOperation) {
    // A corrected address is a guess: "abc" would become 0, the broadcast address every
    // device obeys. The operation ends after the error and nothing goes on the line.
    DeviceConfig cfg;
    // The device sits at 255 so that the final connect can show 255 is in range while 300 and -1
    // are not.
    cfg.address = 255;
    StartOn("SIM-OPT", cfg);
    const struct {
        const char* text;
        int code;
    } cases[] = {{"abc", 33}, {"300", 34}, {"-1", 34}};
    for (const auto& c : cases) {
        Form().Connection->Edit20->setText(c.text);
        Form().Connection->Button29->click();
        EXPECT_EQ(Codes(), std::vector<int>{c.code}) << c.text;
        // An empty request log proves nothing was sent before the check failed.
        EXPECT_TRUE(Sim().requestLog().empty()) << c.text;
        EXPECT_EQ(Form().State().ProductCode, 0);
        EXPECT_FALSE(Form().State().PortBusy);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        // The search and "Setzen" check their addresses the same way.
        Form().Connection->Button32->click();
        EXPECT_EQ(Codes(), std::vector<int>{c.code}) << c.text;
        // Even with a valid new address in Edit21, "Setzen" fails on the bad current address in
        // Edit20 and sends nothing.
        Form().Connection->Edit21->setText("5");
        Form().Connection->Button30->click();
        EXPECT_EQ(Codes(), std::vector<int>{c.code}) << c.text;
        EXPECT_TRUE(Sim().requestLog().empty()) << c.text;
    }
    Form().Connection->Edit20->setText("255");
    Form().Connection->Button29->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().State().ProductCode, 0x0100);
}

// Registers 0, 1, 4, 5 and 6 are required, each failing with 32 and no panels; register 9 fails
// silently and the connect completes.
TEST_F(SimWindow, AFailedConnectStopsAtEachRequiredRegister) {
    struct Case {
        const char* fault;
        std::vector<int> codes;
        bool connected;
    };
    const Case cases[] = {
        {"exception:2@r0*all", {32}, false}, {"exception:2@r1*all", {32}, false},
        {"exception:2@r4*all", {32}, false}, {"exception:2@r5*all", {32}, false},
        {"exception:2@r6*all", {32}, false}, {"exception:2@r9*all", {}, true},
    };
    StartOn("SIM-OPT", DeviceConfig());
    TConnection& k = *Form().Connection;
    k.Edit20->setText("1");
    for (const Case& c : cases) {
        // A good connect first: nothing of it may stay on screen after the failed one.
        Sim().clearFaults();
        k.Button29->click();
        // Asserting here ensures the later "N.A." checks tell reset labels apart from values of
        // the good connect.
        ASSERT_EQ(Form().State().ProductCode, 0x0100);
        ASSERT_NE(k.Label20->text(), "N.A.");
        // Discards any codes of the good connect so the next check sees only the failed one's.
        Codes();
        AddFault(c.fault);
        k.Button29->click();
        EXPECT_EQ(Codes(), c.codes) << c.fault;
        // The product code is read first (register 8), so it survives every later failure.
        EXPECT_EQ(Form().State().ProductCode, 0x0100) << c.fault;  // connected or half connected
        EXPECT_EQ(Form().Panel4->isVisibleTo(&Form()), c.connected) << c.fault;
        EXPECT_FALSE(Form().State().PortBusy);
        // Label39 is "N.A." in both branches, whether register 9 was reached and failed or never
        // reached. Label26 is "N.A." only for faults at r0, r1 and r4, which places the
        // temperature read between registers 4 and 5: faults at r5 and r6 come after it.
        if (c.connected) {
            EXPECT_EQ(k.Label39->text(), "N.A.");
        } else {
            // What the sequence did not reach shows "N.A.", not the values of the last connect.
            EXPECT_EQ(k.Label26->text() == "N.A.", std::string(c.fault).find("@r0") != std::string::npos ||
                                                       std::string(c.fault).find("@r1") != std::string::npos ||
                                                       std::string(c.fault).find("@r4") != std::string::npos)
                << c.fault;
            EXPECT_EQ(k.Label39->text(), "N.A.") << c.fault;
            EXPECT_EQ(k.Label28->text(), "N.A.") << c.fault;
        }
    }
}

TEST_F(SimWindow, AFailingIdentificationObjectDoesNotStopTheConnect) {
    StartOn("SIM-OPT", DeviceConfig());
    // Requests: 1 register 8, then the objects 0, 4, 1, 128.
    AddFault("exception:2@3");
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    EXPECT_TRUE(Codes().empty());
    TConnection& k = *Form().Connection;
    EXPECT_EQ(k.Label82->text(), "N.A.");
    EXPECT_EQ(k.Label81->text(), QString::fromLatin1(Sim().model().identification().at(0).c_str()));
    EXPECT_EQ(k.Label84->text(), QString::fromLatin1(Sim().model().identification().at(128).c_str()));
    EXPECT_TRUE(Form().Panel4->isVisibleTo(&Form()));
}

TEST_F(SimWindow, DeviceTextsAreShownAsPlainText) {
    StartOn("SIM-OPT", DeviceConfig());
    // The markup must be shown literally: PlainText on the label and on the message line keeps
    // device strings from being rendered as rich text, image tag included.
    const std::string markup = "<img src=\"/etc/passwd\"><b>Acme</b>";
    Sim().model().setIdentification(0, markup);
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    QLabel* l = Form().Connection->Label81;
    EXPECT_EQ(l->text(), QString::fromStdString(markup));
    EXPECT_EQ(l->textFormat(), Qt::PlainText);
    EXPECT_EQ(Form().Meldungen->textFormat(), Qt::PlainText);
}

TEST_F(SimWindow, ALateReplyIsNeverTakenForTheNextRegister) {
    // The serial number comes 1.5 s late, after the 1 s timeout: it must not show up as
    // the temperature read next.
    DeviceConfig cfg;
    // A distinct serial number would show up elsewhere if the late reply were taken for another
    // register.
    cfg.serialNumber = 77;
    StartOn("SIM-OPT", cfg);
    Sim().model().pinInternalTemperature(35);
    // Register 2 answers 1500 ms late, past the 1 s timeout.
    AddFault("late:1500@r2");
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    EXPECT_TRUE(Codes().empty());
    TConnection& k = *Form().Connection;
    // The late serial number is dropped: "N.A.", while the temperature read next still shows the
    // pinned 35.
    EXPECT_EQ(k.Label22->text(), "N.A.");
    EXPECT_EQ(k.Label26->text(), QString::fromUtf8("35 °C"));
    EXPECT_EQ(Form().State().ProductCode, 0x0100);
    // The parameters read right after it hold the device's values, none shifted.
    EXPECT_EQ(Form().State().OPTParameters.Autostart, Sim().model().storedValue(127));
    EXPECT_EQ(Form().State().OPTParameters.Mittelwert, Sim().model().storedValue(112));
}

TEST_F(SimWindow, APortThatCannotBeOpenedEndsTheConnect) {
    StartOn("SIM-OPT", DeviceConfig());
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    ASSERT_EQ(Form().State().ProductCode, 0x0100);
    Codes();
    // The next connect opens the port named in the settings, which now does not exist.
    SettingsWriteString("COMPort1_Port", "/dev/nonexistent-port");
    // Timed so an opening failure is shown to end at once, below the 1 s timeout of a silent
    // device.
    const qint64 t0 = Clock();
    Form().Connection->Button29->click();
    EXPECT_EQ(Codes(), std::vector<int>{31});
    EXPECT_LT(Clock() - t0, 900);  // no timeouts of a silent device
    // The reason comes with the number, so the technician knows what to look at.
    EXPECT_EQ(Form().Meldungen->text().toStdString(),
              "Fehler 31 : Konnte COM-Port nicht öffnen ! -> /dev/nonexistent-port existiert nicht (Adapter "
              "abgezogen?) <-");
    // The failed open also clears the earlier good connection: product code 0 and Label20 "N.A.".
    EXPECT_EQ(Form().State().ProductCode, 0);
    EXPECT_EQ(Form().Connection->Label20->text(), "N.A.");
    EXPECT_FALSE(Form().State().PortBusy);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The boot loader and the address search end there too.
    Form().Button2->click();
    Form().Connection->Button32->click();
    EXPECT_EQ(Codes(), (std::vector<int>{31, 31}));
}

TEST_F(SimWindow, ANetworkPortConnectsOrSaysWhyNotInBothLanguages) {
    StartOn("SIM-OPT", DeviceConfig());
    Codes();
    // A sensor behind a Modbus TCP gateway.
    tsim::DeviceConfig cfg;
    cfg.family = Family::COIL;
    cfg.address = 7;
    tsim::RtuSlave slave(cfg);
    // The gateway wraps an RTU slave holding a COIL sensor at address 7.
    auto gateway = std::make_unique<tsim::TcpServer>(slave, true);
    std::string error;
    // Port 0 lets the system pick a free port; portName() then gives the name the window connects
    // to.
    ASSERT_TRUE(gateway->listen("", 0, &error)) << error;
    // The gateway serves on its own thread because the connect blocks this one; error is shared
    // and read only after join.
    std::thread serving([&] { gateway->run(&error); });
    SettingsWriteString("COMPort1_Port", QString::fromStdString(gateway->portName()));
    Form().Connection->Edit20->setText("7");
    Form().Connection->Button29->click();
    // Stopped and joined before the checks so the thread never outlives the gateway or error.
    gateway->stop();
    serving.join();
    EXPECT_TRUE(Codes().empty());
    // No product code was set, so the simulator's default for COIL is expected.
    EXPECT_EQ(Form().State().ProductCode, tsim::DefaultProductCode(Family::COIL));

    // The gateway is gone: error 31 with the reason, in the window's language.
    const int port = gateway->port();
    gateway.reset();
    const QString name = QStringLiteral("modbus-tcp://127.0.0.1:%1").arg(port);
    SettingsWriteString("COMPort1_Port", name);
    Form().Connection->Button29->click();
    EXPECT_EQ(Codes(), std::vector<int>{31});
    EXPECT_EQ(Form().Meldungen->text(),
              QStringLiteral("Fehler 31 : Konnte COM-Port nicht öffnen ! -> 127.0.0.1:%1 hat die Verbindung abgelehnt "
                             "(kein Dienst auf diesem Port?) <-")
                  .arg(port));
    // After switching to English only the containment is checked, since the error prefix is
    // translated too.
    Form().RadioGroup1->Button(1)->click();  // English
    Form().Connection->Button29->click();
    EXPECT_EQ(Codes(), std::vector<int>{31});
    EXPECT_TRUE(Form().Meldungen->text().contains(
        QStringLiteral("127.0.0.1:%1 refused the connection (no server on that port?)").arg(port)))
        << Form().Meldungen->text().toStdString();
    EXPECT_FALSE(Form().State().PortBusy);
}

TEST_F(SimWindow, BootLoaderCommand) {
    // The window starts with "/EXPRT" for the boot loader command.
    StartOn("SIM-OPT", DeviceConfig(), {"/EXPRT"});
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    // Clearing the log leaves only the boot loader command's requests.
    Sim().clearLog();
    Form().Button2->click();
    EXPECT_TRUE(Codes().empty());
    const auto log = Sim().requestLog();
    // Exactly two writes: register 5614 with 5614, then register 21 with 2.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].reg, 5614);
    EXPECT_EQ(log[0].values, std::vector<uint16_t>{5614});
    EXPECT_EQ(log[1].reg, 21);
    EXPECT_EQ(log[1].values, std::vector<uint16_t>{2});
    EXPECT_EQ(Sim().model().bootLoaderCount(), 1);
    // In the boot loader the device is silent: a second command is not answered.
    Form().Button2->click();
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_FALSE(Form().State().PortBusy);
}

TEST_F(SimWindow, TemperaturesInFahrenheitRoundToTheNearest) {
    const struct {
        int celsius;
        const char* shown;
    } cases[] = {{-11, "12 °F"}, {-21, "-6 °F"}, {35, "95 °F"}, {0, "32 °F"}};
    DeviceConfig cfg;
    cfg.family = Family::SPOT;  // no offset on its temperature
    StartOn("SIM-SPOT", cfg);
    // Fahrenheit is set before connecting, and each click reconnects and reads the newly pinned
    // temperature.
    Form().CheckBox3->setChecked(true);
    Form().Connection->Edit20->setText("1");
    for (const auto& c : cases) {
        Sim().model().pinInternalTemperature(c.celsius);
        Form().Connection->Button29->click();
        EXPECT_EQ(Form().Connection->Label26->text(), QString::fromUtf8(c.shown)) << c.celsius;
    }
}

TEST_F(SimWindow, AQueuedDoubleClickConnectsOnce) {
    StartOn("SIM-OPT", DeviceConfig());
    Form().Connection->Edit20->setText("1");
    QPushButton* b = Form().Connection->Button29;
    const QPointF at(b->width() / 2.0, b->height() / 2.0);
    const QPointF global = b->mapToGlobal(at);
    // The window system delivers a double click as press, release, double click, release.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(b, new QMouseEvent(t, at, global, Qt::LeftButton,
                                                       t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                                       Qt::NoModifier));
    QApplication::processEvents();
    QApplication::processEvents();
    // ProbedAddresses records each address probe; one entry means the double click led to a single
    // connect.
    EXPECT_EQ(ProbedAddresses().size(), 1u);
    EXPECT_EQ(Form().State().ProductCode, 0x0100);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(SimWindow, ADoubleClickOnAPanelCountsOnce) {
    StartOn("SIM-OPT", DeviceConfig());
    TPanel* p = Form().Panel3;
    int clicks = 0, doubles = 0;
    QObject::connect(p, &TPanel::clicked, [&] { ++clicks; });
    QObject::connect(p, &TPanel::doubleClicked, [&] { ++doubles; });
    const QPointF at(p->width() / 2.0, p->height() / 2.0);
    const QPointF global = p->mapToGlobal(at);
    // Press and release make a click, the double click counts only as a double, and the last press
    // and release make a second click: 2 clicks, 1 double.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease, QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(t, at, global, Qt::LeftButton, t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        // sendEvent delivers at once, so the event on the stack lives long enough.
        QApplication::sendEvent(p, &e);
    }
    // The double click and the single click after it.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(doubles, 1);
}

TEST_F(SimWindow, SetAddressWritesRegisterThreeAndFollowsTheDevice) {
    DeviceConfig cfg;
    cfg.address = 9;
    StartOn("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("9");
    // Out of range: corrected to 254 it would be an address nobody asked for; not written.
    Form().Connection->Edit21->setText("255");
    Form().Connection->Button30->click();
    // 255 fails with 34 and nothing is written.
    EXPECT_EQ(Codes(), std::vector<int>{34});
    EXPECT_TRUE(Sim().requestLog().empty());
    Form().Connection->Edit21->setText("254");
    Form().Connection->Button30->click();
    EXPECT_TRUE(Codes().empty());
    ASSERT_FALSE(Sim().requestLog().empty());
    // The write goes to the old address 9 with Modbus function 6 (write single register), register
    // 3, value 254.
    const tsim::RequestRecord last = Sim().requestLog().back();
    EXPECT_EQ(last.address, 9);
    EXPECT_EQ(last.function, 6);
    EXPECT_EQ(last.reg, 3);
    EXPECT_EQ(last.values, std::vector<uint16_t>{254});
    // After the device answers, Edit20, the stored COMPort1_ID and the simulator all follow to
    // 254, and a connect there succeeds.
    EXPECT_EQ(Form().Connection->Edit20->text(), "254");
    EXPECT_EQ(SettingsReadInteger("COMPort1_ID", 0), 254);
    EXPECT_EQ(Sim().address(), 254);
    Form().Connection->Button29->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().State().ProductCode, 0x0100);
}

TEST_F(SimWindow, SetAddressWithoutAnswerChangesNothing) {
    // The stored address 2 while the default device answers elsewhere.
    SettingsWriteInteger("COMPort1_ID", 2);
    StartOn("SIM-OPT", DeviceConfig());
    Form().Connection->Edit20->setText("2");  // nobody there
    Form().Connection->Edit21->setText("5");
    Form().Connection->Button30->click();
    // Without an answer the old address stays in Edit20, in the port and in the settings.
    EXPECT_EQ(Codes(), std::vector<int>{32});
    EXPECT_EQ(Form().Connection->Edit20->text(), "2");
    EXPECT_EQ(Form().COMPort1->ModID(), 2);
    EXPECT_EQ(SettingsReadInteger("COMPort1_ID", 0), 2);
    // A new address that fails its check is not written at all.
    Form().Connection->Edit20->setText("1");
    Form().Connection->Edit21->setText("abc");
    Sim().clearLog();
    Form().Connection->Button30->click();
    // "abc" as the new address gives 33 before anything is sent; the device and the stored address
    // stay as they were.
    EXPECT_EQ(Codes(), std::vector<int>{33});
    EXPECT_TRUE(Sim().requestLog().empty());
    EXPECT_EQ(Sim().address(), 1);
    EXPECT_EQ(SettingsReadInteger("COMPort1_ID", 0), 2);
}

TEST_F(SimWindow, SearchOnAnEmptyBusProbesUpTo255AndZero) {
    DeviceConfig cfg;
    cfg.address = 1;
    StartOn("SIM-OPT", cfg);
    // Starting at 250 on a bus whose device sits at 1, the search probes 250 to 255, wraps to 0,
    // reports 36 and then connects to 0, which fails with 32.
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
    // Probes 12 to 17 find the device; its address is shown, stored and connected to.
    Form().Connection->Button32->click();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Form().Connection->Edit20->text(), "17");
    EXPECT_EQ(SettingsReadInteger("COMPort1_ID", 0), 17);
    EXPECT_EQ(Form().State().ProductCode, 0x0100);
    EXPECT_TRUE(Form().Panel4->isVisibleTo(&Form()));
    const std::vector<int> probes = ProbedAddresses();
    // Only the first six probes are compared; the connect's requests follow them.
    EXPECT_EQ(std::vector<int>(probes.begin(), probes.begin() + 6), (std::vector<int>{12, 13, 14, 15, 16, 17}));
}

TEST_F(SimWindow, ASearchGoesOnPastAnUnknownProduct) {
    DeviceConfig cfg;
    cfg.address = 251;
    cfg.productCode = 0x0102;  // answers, but is no family of ours
    StartOn("SIM-OPT", cfg);
    Form().Connection->Edit20->setText("250");
    // The device at 251 answers with an unknown product, yet the search goes on exactly as on an
    // empty bus and ends unconnected.
    Form().Connection->Button32->click();
    EXPECT_EQ(Codes(), (std::vector<int>{36, 32}));
    EXPECT_EQ(ProbedAddresses(), (std::vector<int>{250, 251, 252, 253, 254, 255, 0, 0}));
    EXPECT_EQ(Form().State().ProductCode, 0);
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
    // At least the first probe and the connect's probe, at most four in all.
    ASSERT_GE(probes.size(), 2u);
    EXPECT_LE(probes.size(), 4u);
    EXPECT_EQ(probes.front(), 100);
    // The connect that follows talks to the address the search stopped at, as shown.
    const int shown = Form().Connection->Edit20->text().toInt();
    // The last two probes, the last search probe and the connect, use the address Edit20 shows and
    // the port holds.
    EXPECT_EQ(probes.back(), shown);
    EXPECT_EQ(probes[probes.size() - 2], shown);
    EXPECT_EQ(Form().COMPort1->ModID(), shown);
}

TEST_F(SimWindow, CoilOutputVariants) {
    // The groups are looked up by name each time so the checks after Restart use the restarted
    // window's groups.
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
    // 0x0401 has a fixed "0...10 V" output: both choices are disabled and the test choice sits at
    // index 1.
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
    // 0x0403 shows the range stored in register 25 and lets both choices be changed.
    EXPECT_EQ(Form().Connection->Label73->text(), "0...20 mA");
    EXPECT_TRUE(range2->isEnabled());
    EXPECT_TRUE(test2->isEnabled());
}

TEST_F(SimWindow, DisconnectLeavesOnlyTheSettingsPanel) {
    StartOn("SIM-OPT", DeviceConfig());
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    ASSERT_EQ(Form().State().ProductCode, 0x0100);
    // Checked first so the isEnabled calls after the disconnect dereference an existing action.
    EXPECT_TRUE(Form().Action("AcSaveParameter") != nullptr);
    // Button36 disconnects: every panel but Panel3 hides, the title empties, loading and saving
    // are disabled and Label20 shows "N.A.".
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
    // Opening Panel5 shows page 2.
    EXPECT_EQ(Form().PageControl->currentIndex(), 2);
    Form().PanelMouseLeave(Form().Panel5);
    // The active panel stays red after the mouse leaves; a panel that was only hovered goes back
    // to black.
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
    // The stored address fills both address fields at start-up.
    EXPECT_EQ(Form().Connection->Edit20->text(), "42");
    EXPECT_EQ(Form().Connection->Edit21->text(), "42");

    SettingsWriteString("COMPort1_Port", "/dev/nonexistent-port");
    // The kept port setting names a missing device, so start-up itself reports 31 and leaves the
    // port free.
    Restart("SIM-OPT", cfg, /*keepPortSetting=*/true);
    EXPECT_EQ(Codes(), std::vector<int>{31});
    EXPECT_FALSE(Form().State().PortBusy);
}

}  // namespace
