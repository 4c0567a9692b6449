// The port list, the interface dialog and the register test dialog: a fake device tree,
// a counting probe port, a pty as the machine's own serial port, and the in-process
// simulator as the device.

#include "store/settings.h"
#include "link/comport.h"
#include "ui/dialogs/dialog_comport.h"
#include "ui/dialogs/dialog_modbus.h"
#include "ui/dialogs/network_port_entry.h"
#include "link/serial_io_tcp.h"
#include "link/net_peer.h"
#include "link/pty_peer.h"
#include "sim/sim_ports.h"
#include "support/modal.h"
#include "support/temp_home.h"
#include "ui/radio_group.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QValidator>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// --- A port that only counts what is done with it ---------------------------------------

struct ProbeLog {
    // Counters shared by every ProbeSerialIO through Probe(): opens and closes count calls, writes
    // counts write calls and not bytes, and lastName and lastSettings keep what the most recent
    // open received.
    int opens = 0;
    int closes = 0;
    int writes = 0;
    QString lastName;
    SerialLineSettings lastSettings;
};

// One function-local static log, so the ports the provider creates all report to the same place
// and a test can read the counts after the component has thrown its port away; the fixture's SetUp
// assigns a fresh ProbeLog before each test.
ProbeLog& Probe() {
    static ProbeLog log;
    return log;
}

// A serial port that opens under any name, reads nothing and accepts every write, so a device on
// it never answers while the counters show what the component tried.
class ProbeSerialIO : public ISerialIO {
public:
    // Always succeeds; the recorded settings let a test check the line the component derived, e.g.
    // baud index 4 arriving here as 9600.
    bool open(const QString& name, const SerialLineSettings& settings) override {
        ++Probe().opens;
        Probe().lastName = name;
        Probe().lastSettings = settings;
        open_ = true;
        return true;
    }
    bool isOpen() const override { return open_; }
    void close() override {
        ++Probe().closes;
        open_ = false;
    }
    SerialStatus status() override { return {}; }
    // Zero bytes on every read: to the caller the line stays silent, which is why an ASCII request
    // on PROBE-1 leaves the result field empty.
    int read(uint8_t*, int) override { return 0; }
    // Reports the whole buffer as written, so the caller sees no short write.
    int write(const uint8_t*, int len) override {
        ++Probe().writes;
        return len;
    }
    void drain() override {}
    void waitForInput(int) override {}

private:
    bool open_ = false;
};

// SetUp calls this before every test; the static flag makes the provider and the simulator ports
// register once per process.
void RegisterProbe() {
    static bool done = false;
    if (done) return;
    done = true;
    // The provider is a name prefix, a lister that offers only PROBE-1, and a factory; the tests
    // open PROBE-2 here as well, so names with the prefix reach this factory even when they are
    // not listed.
    RegisterSerialProvider({QStringLiteral("PROBE-"), [] { return QStringList{QStringLiteral("PROBE-1")}; },
                            [] { return std::make_unique<ProbeSerialIO>(); }});
    // Adds the simulator ports such as SIM-OPT, which the port list shows after the machine's own
    // ports.
    RegisterSimulatorPorts();
}

// --- A fake device tree -------------------------------------------------------------------

class FakeTree {
public:
    // Both folders lie inside the temporary directory, which is removed with the tree;
    // dev/serial/by-id is made up front so Link can place its symlinks there.
    FakeTree() {
        folders.dev = dir.path() + "/dev";
        folders.sysTty = dir.path() + "/sys/class/tty";
        QDir().mkpath(folders.dev + "/serial/by-id");
    }
    // An empty regular file is enough: the listing goes by the node's name.
    void Node(const QString& name) {
        QFile f(folders.dev + "/" + name);
        f.open(QIODevice::WriteOnly);
    }
    // A ttyS node with the UART type the kernel reports (0: no UART behind it).
    void Uart(int n, int type) {
        // Writes the type file that a ttyS node's sysfs entry would hold, as a number followed by
        // a newline.
        Node(QStringLiteral("ttyS%1").arg(n));
        QDir().mkpath(folders.sysTty + QStringLiteral("/ttyS%1").arg(n));
        QFile f(folders.sysTty + QStringLiteral("/ttyS%1/type").arg(n));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray::number(type) + "\n");
    }
    // Creates a symlink; a relative target resolves from the by-id folder, so "../../ttyUSB2"
    // points at dev/ttyUSB2. The full link path is returned because that path is the name the port
    // list shows.
    QString Link(const QString& name, const QString& target) {
        const QString path = folders.dev + "/serial/by-id/" + name;
        QFile::link(target, path);
        return path;
    }
    QTemporaryDir dir;
    SerialPortFolders folders;
};

// Raw settings file, or empty when there is none; comparing it before and after an action shows
// that nothing was written.
QByteArray SettingsBytes() {
    QFile f(SettingsFileName());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Value of the first line of the form key=value, trimmed. The tests write keys as "COMPort1_Port"
// and look them up as "COMPORT1_PORT", expecting the store to have written them in capitals. An
// absent key gives "<missing>", which no expected value equals.
QByteArray SettingValue(const QByteArray& key) {
    for (const QByteArray& line : SettingsBytes().split('\n'))
        if (line.startsWith(key + "=")) return line.mid(key.size() + 1).trimmed();
    return "<missing>";
}

// The port's object name COMPort1 is the prefix of every settings key the tests write and read.
// home is declared first, so it is constructed before port and destroyed after it.
class PortDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterProbe();
        Probe() = ProbeLog();
        port.setObjectName(QStringLiteral("COMPort1"));
    }
    // Simulator ports keep their address and line settings between tests unless they are reset
    // here.
    void TearDown() override { ResetSimulatorPorts(); }
    TempHome home;
    TCOMPort port;
};

// --- Port list ----------------------------------------------------------------------------

TEST_F(PortDialogs, ListShowsTheMachinesPortsInAStableOrder) {
    // The tree mixes nodes that should be listed with ones that should not: ttyS1 reports no UART,
    // ttyS2 has no sysfs entry, and ttyUSBx, tty0 and ttyAMA0 are missing from the expected list.
    FakeTree tree;
    tree.Uart(0, 4);   // a 16550A
    tree.Uart(1, 0);   // a node without a UART
    tree.Node("ttyS2");  // nothing known about it
    // A ttySn node is shown as COM(n+1), so ttyS0 becomes COM1 and ttyS10 becomes COM11.
    tree.Uart(10, 4);
    for (const char* n : {"ttyUSB10", "ttyUSB2", "ttyACM0", "ttyUSBx", "tty0", "ttyAMA0"}) tree.Node(n);
    const QString link = tree.Link("usb-FTDI_FT232R_A1B2C3-if00-port0", "../../ttyUSB2");

    const QStringList ports = ListSerialPorts(tree.folders);
    // COM names first, then ttyUSB by number (2 before 10, not in text order), then ttyACM, then
    // the by-id links by full path.
    const QStringList machine = {"COM1", "COM11", "ttyUSB2", "ttyUSB10", "ttyACM0", link};
    ASSERT_GE(ports.size(), machine.size());
    EXPECT_EQ(ports.mid(0, machine.size()), machine);
    // The virtual ports come after the machine's own.
    const QStringList rest = ports.mid(machine.size());
    EXPECT_TRUE(rest.contains("PROBE-1"));
    EXPECT_TRUE(rest.contains("SIM-OPT"));
    // A second listing must match the first exactly, order included.
    EXPECT_EQ(ports, ListSerialPorts(tree.folders));

    // A COM name maps back to its dev node, and a link to the canonical path of its target. A
    // plain tty name and a virtual port have no separate target and give an empty string.
    EXPECT_EQ(SerialPortTarget("COM1", tree.folders), tree.folders.dev + "/ttyS0");
    EXPECT_EQ(SerialPortTarget(link, tree.folders), QFileInfo(tree.folders.dev + "/ttyUSB2").canonicalFilePath());
    EXPECT_EQ(SerialPortTarget("ttyUSB2", tree.folders), "");
    EXPECT_EQ(SerialPortTarget("SIM-OPT", tree.folders), "");
}

TEST_F(PortDialogs, FormShowListsPortsWithTargetsAndTheStoredNameEvenWhenAbsent) {
    FakeTree tree;
    tree.Uart(0, 4);
    tree.Uart(2, 4);
    PtyPeer pty;  // the machine's own serial line, as a socat pty would be
    const QString link = tree.Link("usb-Adapter_1234-if00-port0", pty.SlavePath());
    // The stored name has no node in the fake tree but must still be shown, so a port that is
    // unplugged for now is not lost.
    SettingsWriteString("COMPort1_Port", "/dev/ttyGONE7");
    // The stored integers are indexes into the radio groups and come back unchanged as ItemIndex.
    SettingsWriteInteger("COMPort1_Baud", 3);
    SettingsWriteInteger("COMPort1_Parity", 1);
    SettingsWriteInteger("COMPort1_StopBits", 2);

    // The dialog is given the fake folders, so it lists this tree instead of the machine's real
    // one.
    TDialogCOMPort d(nullptr, tree.folders);
    d.COMPort = &port;
    d.FormShow();
    QStringList items;
    for (int i = 0; i < d.ComboBox1->count(); ++i) items << d.ComboBox1->itemText(i);
    // ttyS0 and ttyS2 appear as COM1 and COM3, followed by the link to the pty.
    EXPECT_EQ(items.mid(0, 3), QStringList({"COM1", "COM3", link}));
    // TargetRole item data holds the resolved device path; for the link this is the pty slave's
    // canonical path.
    EXPECT_EQ(d.ComboBox1->itemData(0, TDialogCOMPort::TargetRole).toString(), tree.folders.dev + "/ttyS0");
    EXPECT_EQ(d.ComboBox1->itemData(2, TDialogCOMPort::TargetRole).toString(),
              QFileInfo(pty.SlavePath()).canonicalFilePath());
    EXPECT_EQ(d.ComboBox1->currentText(), "/dev/ttyGONE7");
    EXPECT_EQ(d.RadioGroup1->ItemIndex(), 3);
    EXPECT_EQ(d.RadioGroup2->ItemIndex(), 1);
    EXPECT_EQ(d.RadioGroup3->ItemIndex(), 2);
    // OnlyCOMPort is left as the component was constructed, and the line settings stay editable.
    EXPECT_TRUE(d.RadioGroup1->isEnabled());

    // Choosing the link puts its name, not the description, into the field; OK opens it.
    d.ComboBox1->setCurrentIndex(2);
    EXPECT_EQ(d.ComboBox1->currentText(), link);
    // Button1Click is the OK action: it accepts the dialog and hands the name to the component.
    d.Button1Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(port.CurCOMPort, link);
    // The component opens the pty through the by-id link.
    EXPECT_TRUE(port.Open());
    port.Close();
}

TEST_F(PortDialogs, NamesWithControlCharactersAreRefused) {
    TDialogCOMPort d;
    d.COMPort = &port;
    d.FormShow();
    const QValidator* v = d.ComboBox1->validator();
    ASSERT_NE(v, nullptr);
    // Each string carries a control character somewhere, at the end or in the middle.
    for (const QString& typed : {QStringLiteral("COM1\t"), QStringLiteral("tty\x01USB0"), QStringLiteral("a\x7f"),
                                 QString("x") + QChar(0x85)}) {
        QString text = typed;
        int pos = 0;
        EXPECT_EQ(v->validate(text, pos), QValidator::Invalid) << typed.toStdString();
    }
    QString ok = "/dev/serial/by-id/usb-FTDI_FT232R-if00-port0";
    int pos = 0;
    EXPECT_EQ(v->validate(ok, pos), QValidator::Acceptable);

    // A name set past the validator (e.g. from a hand-edited settings file) is not taken either.
    const QByteArray before = SettingsBytes();
    // An empty name is refused the same way: OK stays disabled, the dialog is not accepted and the
    // settings file is left alone.
    for (const QString& bad : {QStringLiteral("COM\x01"), QString()}) {
        d.ComboBox1->setEditText(bad);
        EXPECT_FALSE(d.Button1->isEnabled());
        d.Button1Click();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(SettingsBytes(), before);
    }
    // A name the list does not offer, here one with the probe's prefix, is still accepted.
    d.ComboBox1->setEditText("PROBE-9");
    EXPECT_TRUE(d.Button1->isEnabled());
}

TEST_F(PortDialogs, LanguagesOfTheInterfaceDialog) {
    TDialogCOMPort d;
    d.COMPort = &port;
    // Languages 1 to 3 give the caption, cancel text, parity title and the third parity item; OK
    // reads the same in all of them.
    const struct {
        uint8_t language;
        const char *caption, *cancel, *parity, *even;
    } cases[] = {
        {1, "Einstellungen serielle Schnittstelle", "&Abbruch", "Parität", "Gerade (E)"},
        {2, "Serial interface settings", "&Cancel", "Parity", "Even (E)"},
        {3, "Gestione UART", "&Annulla", "Parità", "Pari (E)"},
    };
    for (const auto& c : cases) {
        port.SetLanguage(c.language);
        // FormShow runs again after each language change and must swap the texts without moving
        // the selected radio item.
        d.FormShow();
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(d.Button2->text(), QString::fromUtf8(c.cancel));
        EXPECT_EQ(d.RadioGroup2->title(), QString::fromUtf8(c.parity));
        EXPECT_EQ(d.RadioGroup2->Items().value(2), QString::fromUtf8(c.even));
        EXPECT_EQ(d.RadioGroup2->ItemIndex(), 2);  // the stored parity survives the new texts
        EXPECT_EQ(d.Button1->text(), "&Ok");
    }
}

// --- Network ports ----------------------------------------------------------------------

TEST_F(PortDialogs, HostAndPortMakeTheNetworkNameWhichIsRememberedForNextTime) {
    {
        TDialogCOMPort d;
        d.COMPort = &port;
        d.FormShow();
        TNetworkPortEntry& n = *d.NetworkEntry;
        // The network kind is chosen by its item data ("tcp" or "modbus-tcp"), not by its visible
        // text.
        n.ComboBoxNetKind->setCurrentIndex(n.ComboBoxNetKind->findData("tcp"));
        n.EditHost->insert("gw-hall3");  // as typed
        // Before a port is typed, the name carries port 502.
        EXPECT_EQ(d.ComboBox1->currentText(), "tcp://gw-hall3:502");
        // A change to the spin box rebuilds the name in the port combo box at once.
        n.SpinBoxNetPort->setValue(4001);
        EXPECT_EQ(d.ComboBox1->currentText(), "tcp://gw-hall3:4001");
        EXPECT_TRUE(d.Button1->isEnabled());
        d.Button1Click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // The dialog has been destroyed by now; the component keeps the name and the settings file
    // holds it.
    EXPECT_EQ(port.CurCOMPort, "tcp://gw-hall3:4001");
    EXPECT_EQ(SettingValue("COMPORT1_PORT"), "tcp://gw-hall3:4001");

    // An IPv6 address gets its brackets; the gateway kind gives the other scheme.
    {
        TDialogCOMPort d;
        d.COMPort = &port;
        d.FormShow();
        // The remembered network name is the last list item, and the host and port fields are
        // filled from it when the form opens.
        EXPECT_EQ(d.ComboBox1->itemText(d.ComboBox1->count() - 1), "tcp://gw-hall3:4001");
        EXPECT_EQ(d.NetworkEntry->EditHost->text(), "gw-hall3");
        EXPECT_EQ(d.NetworkEntry->SpinBoxNetPort->value(), 4001);
        d.NetworkEntry->ComboBoxNetKind->setCurrentIndex(d.NetworkEntry->ComboBoxNetKind->findData("modbus-tcp"));
        d.NetworkEntry->EditHost->clear();
        d.NetworkEntry->EditHost->insert("fd00::7");
        // The host contains colons, so it is wrapped in brackets before ":port" is added.
        EXPECT_EQ(d.ComboBox1->currentText(), "modbus-tcp://[fd00::7]:4001");
        d.Button1Click();
    }
    // Newest first: the modbus-tcp name accepted second comes before the tcp name.
    EXPECT_EQ(TNetworkPortEntry::Recent("COMPort1"),
              QStringList({"modbus-tcp://[fd00::7]:4001", "tcp://gw-hall3:4001"}));

    // Picking a remembered name shows it in the fields; a serial name leaves them alone.
    TDialogCOMPort d;
    d.COMPort = &port;
    d.FormShow();
    // Choosing a remembered network name splits it back into kind, host and port.
    d.ComboBox1->setCurrentIndex(d.ComboBox1->findText("tcp://gw-hall3:4001"));
    EXPECT_EQ(d.NetworkEntry->ComboBoxNetKind->currentData().toString(), "tcp");
    EXPECT_EQ(d.NetworkEntry->EditHost->text(), "gw-hall3");
    // A serial name leaves the network fields as they were.
    d.ComboBox1->setEditText("COM1");
    EXPECT_EQ(d.NetworkEntry->EditHost->text(), "gw-hall3");
    // An incomplete network name is not taken.
    for (const char* bad : {"modbus-tcp://gw", "tcp://gw:0", "tcp://::1:502"}) {
        d.ComboBox1->setEditText(bad);
        EXPECT_FALSE(d.Button1->isEnabled()) << bad;
    }
}

// A link-local address names its interface by number after "%": that stays part of the host.
TEST_F(PortDialogs, ALinkLocalAddressKeepsItsZoneInTheName) {
    TNetworkPortEntry n;
    n.ComboBoxNetKind->setCurrentIndex(n.ComboBoxNetKind->findData("modbus-tcp"));
    for (const char* host : {"fe80::1%2", "fe80::1%3", "fe80::1%1"}) {
        n.EditHost->setText(host);
        // The zone after "%" stays inside the brackets, and the default port 502 is added.
        EXPECT_EQ(n.Name(), QStringLiteral("modbus-tcp://[%1]:502").arg(QLatin1String(host)));
        TNetworkPortName parsed;
        // Parsing the built name returns the host with its zone and port 502.
        ASSERT_TRUE(ParseNetworkPortName(n.Name(), &parsed)) << host;
        EXPECT_EQ(parsed.host, QLatin1String(host));
        EXPECT_EQ(parsed.port, 502);
    }
}

TEST_F(PortDialogs, NoLineDetectionOnANetworkPort) {
    // With OnlyCOMPort off, detection would be offered for a serial name.
    port.SetOnlyCOMPort(false);
    TDialogCOMPort d;
    d.COMPort = &port;
    d.FormShow();
    d.ComboBox1->setEditText("PROBE-1");
    EXPECT_TRUE(d.Button3->isEnabled());
    d.ComboBox1->setEditText("modbus-tcp://127.0.0.1:1");
    EXPECT_FALSE(d.Button3->isEnabled());
    EXPECT_TRUE(d.Button1->isEnabled());
    // On a network name Button3Click returns false and no detection starts.
    EXPECT_FALSE(d.Button3Click());
    EXPECT_FALSE(d.Detecting());
    d.ComboBox1->setEditText("PROBE-1");
    EXPECT_TRUE(d.Button3->isEnabled());
}

TEST_F(PortDialogs, TheRecentListKeepsTheNewestEightOnce) {
    // Trace: after gw1 to gw10 the list holds gw10 down to gw3. Remembering gw5 again moves it to
    // the front instead of adding a second copy, so the list starts gw5, gw10, gw9, and gw1 and
    // gw2 are gone.
    for (int i = 1; i <= 10; ++i) TNetworkPortEntry::Remember("COMPort1", QStringLiteral("tcp://gw%1:502").arg(i));
    TNetworkPortEntry::Remember("COMPort1", "tcp://gw5:502");
    // COM1 is not a network name, so Remember leaves the list as it is.
    TNetworkPortEntry::Remember("COMPort1", "COM1");  // not a network name: not listed
    const QStringList recent = TNetworkPortEntry::Recent("COMPort1");
    ASSERT_EQ(recent.size(), TNetworkPortEntry::MaxRecent);
    EXPECT_EQ(recent.mid(0, 3), QStringList({"tcp://gw5:502", "tcp://gw10:502", "tcp://gw9:502"}));
    EXPECT_EQ(recent.count("tcp://gw5:502"), 1);
    EXPECT_FALSE(recent.contains("tcp://gw1:502"));
}

TEST_F(PortDialogs, ExecuteOnANetworkPortConnectsOnceOrSaysWhyNot) {
    // Execute shows the dialog only after InstallPortDialogs; without it Execute returns false, as
    // the last Execute test shows.
    InstallPortDialogs(port);
    SimOnTcp sim(tsim::DeviceConfig(), true);
    ASSERT_TRUE(sim.Ok());
    QString name = sim.Name();
    // OnModal runs the callback once a dialog of that type is shown modally and returns a flag
    // that the callback ran.
    auto seen = OnModal<TDialogCOMPort>([&](TDialogCOMPort& d) {
        d.ComboBox1->setEditText(name);
        d.Button1->click();
    });
    // OK on a reachable simulator makes Execute connect and return true.
    EXPECT_TRUE(port.Execute());
    EXPECT_TRUE(*seen);

    // The listener takes a free port and is then closed, so connecting to that port is refused.
    RawListener gone;
    name = LoopbackName("tcp", gone.Port());
    gone.Close();
    seen = OnModal<TDialogCOMPort>([&](TDialogCOMPort& d) {
        d.ComboBox1->setEditText(name);
        d.Button1->click();
    });
    // Language 2 makes the error text English, which is the text the check looks for.
    port.SetLanguage(2);
    EXPECT_FALSE(port.Execute());
    EXPECT_TRUE(port.OpenErrorText().contains("refused the connection")) << port.OpenErrorText().toStdString();
}

// --- Execute ------------------------------------------------------------------------------

TEST_F(PortDialogs, ExecuteCancelStoresNothingAndOpensNothing) {
    InstallPortDialogs(port);
    // The stored name is set up first, so the byte comparison proves that cancel writes nothing at
    // all.
    SettingsWriteString("COMPort1_Port", "PROBE-1");
    const QByteArray before = SettingsBytes();
    auto seen = OnModal<TDialogCOMPort>([](TDialogCOMPort& d) {
        d.ComboBox1->setEditText("PROBE-2");
        d.RadioGroup1->SetItemIndex(0);
        d.Button2->click();
    });
    // Cancel makes Execute return false, even though the name and baud rate were changed in the
    // dialog.
    EXPECT_FALSE(port.Execute());
    EXPECT_TRUE(*seen);
    EXPECT_EQ(SettingsBytes(), before);
    EXPECT_EQ(Probe().opens, 0);
}

TEST_F(PortDialogs, ExecuteOkWritesTheSevenKeysAndOpensAndClosesOnce) {
    InstallPortDialogs(port);
    // ID and protocol are set on the component and stored; they must appear among the seven keys
    // unchanged.
    port.SetModID(17);
    port.SetModProtocoll(mpASCIIOmega);
    SettingsWriteInteger("COMPort1_ID", 17);
    SettingsWriteInteger("COMPort1_Protocoll", 1);
    auto seen = OnModal<TDialogCOMPort>([](TDialogCOMPort& d) {
        EXPECT_EQ(d.ComboBox1->currentText(), "COM1");  // the default when nothing is stored
        EXPECT_GE(d.ComboBox1->findText("PROBE-1"), 0);
        d.ComboBox1->setEditText("PROBE-2");
        // Baud index 4 is 9600, as the probe records below; index 5 is 19200 and index 6 is 38400
        // in the detection cases.
        d.RadioGroup1->SetItemIndex(4);
        d.RadioGroup2->SetItemIndex(0);
        d.RadioGroup3->SetItemIndex(2);
        d.Button1->click();
    });
    EXPECT_TRUE(port.Execute());
    EXPECT_TRUE(*seen);
    const QList<QPair<QByteArray, QByteArray>> keys = {
        {"COMPORT1_PORT", "PROBE-2"}, {"COMPORT1_BAUD", "4"}, {"COMPORT1_PARITY", "0"}, {"COMPORT1_STOPBITS", "2"},
        {"COMPORT1_PROTOCOLL", "1"},  {"COMPORT1_ID", "17"},  {"COMPORT1_DATAALIGNMENT", "1"}};
    for (const auto& k : keys) EXPECT_EQ(SettingValue(k.first), k.second) << k.first.constData();
    // Execute opens the chosen port once to try it and closes it again, so PortOk is false
    // afterwards.
    EXPECT_EQ(Probe().opens, 1);
    EXPECT_EQ(Probe().closes, 1);
    EXPECT_EQ(Probe().lastName, "PROBE-2");
    EXPECT_EQ(Probe().lastSettings.baudRate, 9600);
    EXPECT_EQ(Probe().lastSettings.parity, 0);
    EXPECT_EQ(Probe().lastSettings.stopBits, 2);
    EXPECT_FALSE(port.PortOk());
}

TEST_F(PortDialogs, ExecuteReportsAPortThatCannotBeOpened) {
    InstallPortDialogs(port);
    OnModal<TDialogCOMPort>([](TDialogCOMPort& d) {
        d.ComboBox1->setEditText("/nonexistent/ttyUSB9");
        d.Button1->click();
    });
    // The port cannot be opened, so Execute returns false, but the chosen name has already been
    // stored.
    EXPECT_FALSE(port.Execute());
    EXPECT_EQ(SettingValue("COMPORT1_PORT"), "/nonexistent/ttyUSB9");
}

TEST_F(PortDialogs, PortNameOnlyKeepsTheStoredLineSettings) {
    port.SetOnlyCOMPort(true);
    SettingsWriteInteger("COMPort1_Baud", 9);  // above the table: the port keeps its own rate
    SettingsWriteInteger("COMPort1_Parity", 1);
    TDialogCOMPort d;
    d.COMPort = &port;
    d.FormShow();
    EXPECT_FALSE(d.RadioGroup1->isEnabled());
    EXPECT_FALSE(d.RadioGroup2->isEnabled());
    EXPECT_FALSE(d.RadioGroup3->isEnabled());
    // The stored index 9 is shown as 8, the last item, but it is written back as 9 and not as the
    // shown 8.
    EXPECT_EQ(d.RadioGroup1->ItemIndex(), 8);
    EXPECT_EQ(d.RadioGroup2->ItemIndex(), 1);
    d.ComboBox1->setEditText("PROBE-1");
    d.Button1Click();
    EXPECT_EQ(SettingValue("COMPORT1_BAUD"), "9");
    EXPECT_EQ(SettingValue("COMPORT1_PARITY"), "1");
    // Nothing was stored for stop bits, so 0 is written.
    EXPECT_EQ(SettingValue("COMPORT1_STOPBITS"), "0");
    EXPECT_EQ(SettingValue("COMPORT1_PORT"), "PROBE-1");
}

// --- Detection of the line settings ---------------------------------------------------------

TEST_F(PortDialogs, DetectionIsOfferedOnlyWhereTheLineSettingsMayBeEdited) {
    for (const bool onlyPort : {true, false}) {
        SCOPED_TRACE(onlyPort);
        port.SetOnlyCOMPort(onlyPort);
        TDialogCOMPort d;
        d.COMPort = &port;
        d.FormShow();
        // isVisibleTo answers for a dialog that has not been shown yet, so it checks what FormShow
        // decided.
        EXPECT_EQ(d.Button3->isVisibleTo(&d), !onlyPort);
        EXPECT_EQ(d.ProgressBar1->isVisibleTo(&d), !onlyPort);
        EXPECT_EQ(d.RadioGroup1->isEnabled(), !onlyPort);
    }
}

// The stored address is tried at every setting first; a device elsewhere is found by the sweep.
TEST_F(PortDialogs, DetectFindsTheSimulatorAndStoresWhatItFound) {
    // address is where the simulated device answers and stored is the ID the settings hold.
    // baudIndex and the parity number are the radio indexes expected after detection; the parity
    // number also sets the simulator's line, so 2 stands for E in "8E1".
    struct Case {
        int stored, address, baud, parity;
        int baudIndex;
        const char* text;
    } cases[] = {
        {247, 247, 38400, 2, 6, "38400 8E1"},
        {33, 5, 19200, 2, 5, "19200 8E1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tsim::DeviceConfig config;
        config.address = uint8_t(c.address);
        ASSERT_TRUE(ResetSimulatorPort("SIM-OPT", config));
        SetSimulatorLine("SIM-OPT", c.baud, c.parity);
        SettingsWriteString("COMPort1_Port", "SIM-OPT");
        SettingsWriteInteger("COMPort1_ID", c.stored);
        // Detection starts from baud index 0; the device sits at index 6 or 5.
        SettingsWriteInteger("COMPort1_Baud", 0);
        port.SetOnlyCOMPort(false);
        TDialogCOMPort d;
        d.COMPort = &port;
        int told = -1;
        // Detected is called with the address the detection found: 5 in the second case, not the
        // stored 33.
        d.Detected = [&told](int address) { told = address; };
        d.FormShow();
        EXPECT_TRUE(d.Button3Click());
        EXPECT_EQ(told, c.address);
        EXPECT_EQ(d.RadioGroup1->ItemIndex(), c.baudIndex);
        EXPECT_EQ(d.RadioGroup2->ItemIndex(), c.parity);
        EXPECT_EQ(d.RadioGroup3->ItemIndex(), 0);
        // A completed detection leaves the progress bar full; a cancelled one does not.
        EXPECT_EQ(d.ProgressBar1->value(), d.ProgressBar1->maximum());
        EXPECT_TRUE(d.Label1->text().contains(QString::number(c.address)));
        EXPECT_TRUE(d.Label1->text().contains(c.text));
        // Stored at once, and the controls are free again.
        EXPECT_EQ(SettingValue("COMPORT1_BAUD"), QByteArray::number(c.baudIndex));
        EXPECT_EQ(SettingValue("COMPORT1_PARITY"), QByteArray::number(c.parity));
        EXPECT_EQ(SettingValue("COMPORT1_ID"), QByteArray::number(c.address));
        EXPECT_EQ(SettingValue("COMPORT1_PORT"), "SIM-OPT");
        EXPECT_TRUE(d.Button1->isEnabled());
        EXPECT_TRUE(d.ComboBox1->isEnabled());
        // The device answers the component at what was stored.
        ASSERT_TRUE(port.Open());
        // Function 3 reads one register at 8, the same read that gives 256 in the register dialog;
        // that it succeeds shows the stored line settings match the device.
        EXPECT_TRUE(port.SendRTU(3, 8, 1, 1000));
        EXPECT_EQ(port.GetData(0), 0x0100);
        port.Close();
    }
}

// ESC, the cancel button and the window's close button end a running detection after the
// probe in progress; the dialog stays open and nothing is stored.
TEST_F(PortDialogs, DetectionIsCancelledAtOnceAndTheDialogStaysOpen) {
    // The three ways to cancel: ESC posted as a key event, the cancel button, and the window's
    // close().
    const std::function<void(TDialogCOMPort&)> ways[] = {
        [](TDialogCOMPort& d) {
            QCoreApplication::postEvent(&d, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        },
        [](TDialogCOMPort& d) { d.Button2->click(); },
        [](TDialogCOMPort& d) { d.close(); },
    };
    SetSimulatorLine("SIM-OPT", 1200, 1);  // at none of the rates tried
    SettingsWriteString("COMPort1_Port", "SIM-OPT");
    port.SetOnlyCOMPort(false);
    int i = 0;
    for (const auto& cancel : ways) {
        SCOPED_TRACE(i++);
        const QByteArray before = SettingsBytes();
        TDialogCOMPort d;
        d.COMPort = &port;
        d.show();
        QElapsedTimer clock;
        // The timer fires while Button3Click is still running its detection; the clock starts at
        // the moment of cancelling, so elapsed measures how long the cancel takes.
        QTimer::singleShot(400, &d, [&] {
            clock.start();
            cancel(d);
        });
        // Button3Click runs until the detection ends and returns false when it was cancelled.
        EXPECT_FALSE(d.Button3Click());
        ASSERT_TRUE(clock.isValid());
        // One probe of 100 ms and closing the port; generous for a loaded machine.
        EXPECT_LT(clock.elapsed(), 1500);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.result(), 0);
        EXPECT_FALSE(d.Detecting());
        EXPECT_LT(d.ProgressBar1->value(), d.ProgressBar1->maximum());
        // The label text is the German one, as no language was set here.
        EXPECT_EQ(d.Label1->text(), "Suche abgebrochen");
        EXPECT_EQ(SettingsBytes(), before);
        // Closing works again once the detection is over.
        d.reject();
        EXPECT_FALSE(d.isVisible());
    }
}

TEST_F(PortDialogs, WithoutInstalledDialogsNothingHappens) {
    // No dialogs were installed: Execute returns false, ExecuteModbus shows nothing, and no port
    // is opened.
    EXPECT_FALSE(port.Execute());
    port.ExecuteModbus();
    EXPECT_EQ(Probe().opens, 0);
}

// --- Register test dialog -----------------------------------------------------------------

class RegisterDialog : public PortDialogs {
protected:
    // The simulator is reset and named as the stored port before ReadFromIni, so the component
    // starts on SIM-OPT.
    void SetUp() override {
        PortDialogs::SetUp();
        ASSERT_TRUE(ResetSimulatorPort("SIM-OPT", tsim::DeviceConfig()));
        SettingsWriteString("COMPort1_Port", "SIM-OPT");
        // As after the window's start-up check: the component holds the stored settings.
        port.ReadFromIni();
        d.COMPort = &port;
        d.FormShow();
    }
    // Dereferences without a check; SetUp has just reset SIM-OPT, so the port exists.
    tsim::RtuSlave& Sim() { return *SimulatorForPort("SIM-OPT"); }
    // Fills the RTU fields and presses "Testen".
    QString Test(const QString& id, const QString& function, const QString& start, const QString& count) {
        d.Edit1->setText(id);
        d.Edit2->setText(function);
        d.Edit3->setText(start);
        d.Edit4->setText(count);
        d.Button2Click();
        return d.Edit5->text();
    }
    TDialogModbus d;
};

TEST_F(RegisterDialog, StartsWithTheFieldsOfTheStoredProtocol) {
    // The protocol starts at RTU (index 0) and the byte order at index 1.
    EXPECT_EQ(d.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(d.RadioGroup2->ItemIndex(), 1);
    EXPECT_EQ(d.Edit1->text(), "1");
    EXPECT_EQ(d.Edit2->text(), "3");
    EXPECT_EQ(d.Edit3->text(), "0");
    EXPECT_EQ(d.Edit4->text(), "1");

    // Choosing ASCII sets the component's protocol at once, puts in the ASCII defaults W, 10 and
    // 300 and swaps the labels; going back restores 3, 0 and 1.
    d.RadioGroup1->SetItemIndex(1);
    EXPECT_EQ(port.ModProtocoll(), mpASCIIOmega);
    EXPECT_EQ(QStringList({d.Edit2->text(), d.Edit3->text(), d.Edit4->text()}), QStringList({"W", "10", "300"}));
    EXPECT_TRUE(d.Label6->isVisibleTo(&d));
    EXPECT_FALSE(d.Label2->isVisibleTo(&d));
    d.RadioGroup1->SetItemIndex(0);
    EXPECT_EQ(QStringList({d.Edit2->text(), d.Edit3->text(), d.Edit4->text()}), QStringList({"3", "0", "1"}));
    EXPECT_TRUE(d.Label2->isVisibleTo(&d));
    EXPECT_FALSE(d.Label8->isVisibleTo(&d));

    // Byte order index 0 sets little endian on the component right away.
    d.RadioGroup2->SetItemIndex(0);
    EXPECT_EQ(port.ModByteOrder(), boLittleEndian);

    // A stored ASCII protocol shows the ASCII fields from the start.
    port.SetModProtocoll(mpASCIIOmega);
    TDialogModbus ascii;
    ascii.COMPort = &port;
    ascii.FormShow();
    EXPECT_EQ(ascii.Edit2->text(), "W");
    EXPECT_TRUE(ascii.Label7->isVisibleTo(&ascii));
}

TEST_F(RegisterDialog, AddressFieldNeverWrapsToAnotherDevice) {
    const struct {
        const char* text;
        int id;
    } cases[] = {{"17", 17}, {"300", 17}, {"-1", 17}, {"abc", 1}, {"0", 0}, {"255", 255}};
    for (const auto& c : cases) {
        d.Edit1->setText(c.text);
        EXPECT_EQ(port.ModID(), c.id) << c.text;
    }
}

TEST_F(RegisterDialog, ReadsAndWritesRegistersOfTheSimulatedDevice) {
    // The product code of a laser sensor.
    EXPECT_EQ(Test("1", "3", "8", "1"), "256");
    // Three registers read; the first one is shown.
    EXPECT_EQ(Test("1", "3", "112", "2"), "1");

    // A write sends the value in the result field: typed, or the one just read.
    d.Edit5->setText("7");
    // The write takes its value from Edit5, set just above, and the field shows the written value
    // afterwards.
    EXPECT_EQ(Test("1", "6", "112", "1"), "7");
    {
        // The simulator's lock is held only for this read of its stored value and is released when
        // the block ends.
        auto lock = Sim().lock();
        EXPECT_EQ(Sim().model().storedValue(112), 7);
    }
    EXPECT_EQ(Test("1", "3", "112", "1"), "7");
    const auto log = Sim().requestLog();
    // Four requests: the two reads, the write and the read back; the write is the third.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].function, 6);
    EXPECT_EQ(log[2].reg, 112);
    EXPECT_EQ(log[2].values, std::vector<uint16_t>({7}));
    // "Testen" stores the dialog's choices.
    EXPECT_EQ(SettingValue("COMPORT1_ID"), "1");
    EXPECT_EQ(SettingValue("COMPORT1_PROTOCOLL"), "0");
    // "Testen" closes the port again when it is done.
    EXPECT_FALSE(port.PortOk());
}

TEST_F(PortDialogs, TheRegisterDialogWorksOverTcp) {
    SimOnTcp sim(tsim::DeviceConfig(), false);
    ASSERT_TRUE(sim.Ok());
    SettingsWriteString("COMPort1_Port", sim.Name());
    port.ReadFromIni();
    TDialogModbus d;
    d.COMPort = &port;
    d.FormShow();
    d.Edit1->setText("1");
    d.Edit2->setText("3");
    d.Edit3->setText("8");
    d.Edit4->setText("1");
    d.Button2Click();
    EXPECT_EQ(d.Edit5->text(), "256");
    EXPECT_FALSE(port.PortOk());
    // The simulator must have seen exactly one request over TCP.
    ASSERT_EQ(sim.Slave().requestLog().size(), 1u);
}

TEST_F(RegisterDialog, ShowsTheResultCodesOfFailedTransactions) {
    // Failures are shown as "$" followed by four hex digits instead of a value.
    EXPECT_EQ(Test("1", "3", "9999", "1"), "$8302");  // a register the device does not have
    EXPECT_EQ(Test("5", "3", "8", "1"), "$0001");     // nobody at address 5
    EXPECT_EQ(Test("1", "5", "8", "1"), "$0003");     // a function the master does not send
    port.CurCOMPort = "/nonexistent/ttyS99";
    EXPECT_EQ(Test("1", "3", "8", "1"), "$0007");  // the port did not open
}

// In each case nothing reaches the simulator, the stored ID stays 9, and focus moves to the
// offending field. Function 259 would become 3 and register 65536 would become 0 if they were cut
// to their field widths.
TEST_F(RegisterDialog, InputsOutOfBoundsSendNothing) {
    const struct {
        const char *id, *function, *start, *count, *value, *result;
        const char* focus;
    } cases[] = {
        {"256", "3", "8", "1", "", "", "Edit1"},
        {"-1", "3", "8", "1", "", "", "Edit1"},
        {"x", "3", "8", "1", "", "", "Edit1"},
        {"1", "259", "8", "1", "", "$0003", "Edit2"},  // would be cut to function 3
        {"1", "", "8", "1", "", "$0003", "Edit2"},
        {"1", "6", "65536", "1", "5", "", "Edit3"},  // would write register 0
        {"1", "3", "-1", "1", "", "", "Edit3"},
        {"1", "3", "8", "0", "", "$0004", "Edit4"},
        {"1", "3", "8", "124", "", "$0004", "Edit4"},
        {"1", "3", "8", "65537", "", "$0004", "Edit4"},
        {"1", "6", "112", "1", "$0001", "$0001", "Edit5"},  // an error code is no value to write
        {"1", "6", "112", "1", "70000", "70000", "Edit5"},
        {"1", "16", "112", "1", "", "", "Edit5"},
    };
    // The dialog is shown so that focusWidget reports where focus was moved.
    d.show();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "/" + c.function + "/" + c.start + "/" + c.count + "/" + c.value);
        Sim().clearLog();
        // The ID is reset to 9 before each case, so any store made by a refused test would show.
        SettingsWriteString("COMPort1_ID", "9");
        d.Edit5->setText(c.value);
        EXPECT_EQ(Test(c.id, c.function, c.start, c.count), c.result);
        EXPECT_EQ(Sim().requestCount(), 0);
        EXPECT_EQ(SettingValue("COMPORT1_ID"), "9");  // nothing stored either
        ASSERT_NE(d.focusWidget(), nullptr);
        EXPECT_EQ(d.focusWidget()->objectName(), c.focus);
    }
    d.hide();
}

TEST_F(RegisterDialog, AsciiCommandsAndAnEmptyType) {
    // The probe port never answers, so the ASCII request is sent but gets no reply.
    port.CurCOMPort = "PROBE-1";
    d.RadioGroup1->SetItemIndex(1);
    // A device that does not answer: the result stays empty.
    d.Edit5->setText("old");
    d.Button2Click();
    EXPECT_EQ(d.Edit5->text(), "");
    EXPECT_EQ(Probe().opens, 1);
    EXPECT_EQ(Probe().writes, 1);
    EXPECT_EQ(SettingValue("COMPORT1_PROTOCOLL"), "1");

    // With an empty type and with a non-ASCII one, the result is cleared as well.
    for (const char* type : {"", "\xC3\xA4"}) {
        d.Edit2->setText(QString::fromUtf8(type));
        d.Edit5->setText("old");
        d.Button2Click();
        EXPECT_EQ(d.Edit5->text(), "");
    }
    d.Edit2->setText("W");
    // Neither these two cases nor the empty and non-ASCII types send anything: after them, opens
    // and writes still count the single first request.
    d.Edit4->setText("40000");  // no 16-bit value
    d.Button2Click();
    EXPECT_EQ(Probe().opens, 1);
    EXPECT_EQ(Probe().writes, 1);
}

TEST_F(RegisterDialog, ExecuteModbusShowsTheDialogOnTheComponent) {
    InstallPortDialogs(port);
    // Inside the modal dialog, Button2 runs a test read of register 8 and Button3 ends the dialog.
    auto seen = OnModal<TDialogModbus>([this](TDialogModbus& m) {
        EXPECT_EQ(m.COMPort, &port);
        EXPECT_EQ(m.windowTitle(), "Einstellungen Modbus");
        m.Edit3->setText("8");
        m.Button2->click();
        EXPECT_EQ(m.Edit5->text(), "256");
        m.Button3->click();
    });
    port.ExecuteModbus();
    EXPECT_TRUE(*seen);
}

}  // namespace
