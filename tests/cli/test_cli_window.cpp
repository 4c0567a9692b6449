// Parameter files between the window program and tessaro: a file the window saves is
// written by tessaro to another sensor, and a file tessaro reads is loaded by the window and
// transmitted from its pages.

#include "cli_test_util.h"
#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "families/opt/opt_pages.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace clitest;

namespace {

// Scripted prompts for file dialogs: both open and save answer with the inherited fileName, which
// Trigger sets, and every error text the window would show is kept in errors so a test can fail on
// it.
class FilePrompts : public ScriptedPrompts {
public:
    QStringList errors;
    QString OpenFile(const TFileDialogRequest&) override { return fileName; }
    QString SaveFile(const TFileDialogRequest&) override { return fileName; }
    void ShowError(const QString& text) override { errors << text; }
};

// "KEY=value" lines of tessaro read as a map.
QMap<QString, int> Values(const QString& out) {
    // Each line is split at its first '=', so the key is everything before it and the value
    // everything after; a value that is not a number becomes 0 through QString::toInt.
    QMap<QString, int> m;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        m.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return m;
}

// Two simulated sensors: the window's own, connected in SetUp, and a pty sensor at address 17 that
// only the command-line tool talks to. A parameter file crosses from one to the other.
class CliWindowFiles : public SimWindow {
protected:
    void SetUp() override {
        StartOn("SIM-OPT", tsim::DeviceConfig());
        Form().SetPrompts(&fFiles);
        // After the click the window must report product code 0x0100, the code the device layer
        // names OPT; every later step relies on the OPT pages being in place.
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, 0x0100);
        fSim = std::make_unique<TSim>(QStringList{"--family", "opt", "--address", "17"});
        ASSERT_FALSE(fSim->Path().isEmpty());
    }
    TOPTFamily& Opt() { return *Form().OPTFamily; }
    TRun Cli(const QString& command, const QStringList& rest) {
        return fCli.Run(QStringList{command, "--port", fSim->Path(), "--address", "17"} + rest);
    }
    // The file name must be set before the action fires, because the dialog prompts return it; any
    // error the action shows fails the test here.
    void Trigger(const char* action, const QString& path) {
        fFiles.fileName = path;
        Form().Action(QString::fromLatin1(action))->trigger();
        EXPECT_TRUE(fFiles.errors.isEmpty()) << fFiles.errors.join('\n').toStdString();
    }

    FilePrompts fFiles;
    QTemporaryDir fDir;
    std::unique_ptr<TSim> fSim;
    TCli fCli;
};

TEST_F(CliWindowFiles, WindowSavesTessaroWrites) {
    Opt().Edit1->setText("7");
    Opt().Edit19->setText("150");
    Opt().CheckBox2->setChecked(true);
    Opt().Edit8->setText("-20");
    Opt().Edit9->setText("800");
    Opt().Edit10->setText("3");
    Opt().RadioGroup5->SetItemIndex(0);
    Opt().Edit17->setText("900");
    const QString path = fDir.filePath("window.par");
    Trigger("AcSaveParameter", path);
    ASSERT_TRUE(Codes().empty());
    const TOPTParameters& w = Form().State().OPTParameters;

    const TRun written = Cli("write", {path});
    ASSERT_EQ(written.status, 0) << written.err.toStdString() << written.out.toStdString();
    EXPECT_FALSE(written.out.contains("corrected"));
    // The read output is compared key by key with the window's own record as saved. The default
    // -99999 stands out when a key is missing from the output.
    const QMap<QString, int> device = Values(Cli("read", {}).out);
    const std::pair<const char*, int32_t> expected[] = {
        {"Mittelwert", w.Mittelwert}, {"TriggerZeit", w.TriggerZeit}, {"TriggerFlanke", w.TriggerFlanke},
        {"Q1Schwelle", w.Q1Schwelle}, {"Q1Bereich", w.Q1Bereich},     {"Q1Hysterese", w.Q1Hysterese},
        {"Q3Ausgang", w.Q3Ausgang},   {"Analog_20mA", w.Analog_20mA},
    };
    for (const auto& e : expected) EXPECT_EQ(device.value(e.first, -99999), e.second) << e.first;
    // Fixed values beside the record comparison, so a record that never took the page entries
    // cannot pass by matching itself.
    EXPECT_EQ(device.value("Mittelwert"), 7);
    EXPECT_EQ(device.value("TriggerFlanke"), 1);
    EXPECT_EQ(device.value("Q1Schwelle"), -215);
    EXPECT_EQ(device.value("Q3Ausgang"), 0);
}

TEST_F(CliWindowFiles, TessaroReadsWindowLoadsAndTransmits) {
    // The pty sensor gets a set the window does not have.
    const QString set = fDir.filePath("set.par");
    ASSERT_EQ(Cli("read", {"-o", set}).status, 0);
    {
        QFile f(set);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray text = f.readAll();
        // Both replacements depend on CRLF line ends and on the read file holding exactly 1 and
        // 200. If either differs, QByteArray::replace changes nothing and the later checks on 9
        // and 60 fail.
        text.replace("MITTELWERT=1\r\n", "MITTELWERT=9\r\n").replace("Q2HYSTERESE=200\r\n", "Q2HYSTERESE=60\r\n");
        f.close();
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    ASSERT_EQ(Cli("write", {set}).status, 0);
    const QString path = fDir.filePath("tessaro.par");
    // Reading again means the file the window loads is one tessaro wrote itself, not the
    // hand-edited copy.
    ASSERT_EQ(Cli("read", {"-o", path}).status, 0);

    Trigger("AcLoadParameter", path);
    EXPECT_EQ(Opt().Edit1->text(), "9");
    EXPECT_EQ(Opt().Edit13->text(), "6");
    EXPECT_TRUE(Form().State().ParamsChanged);
    // Loading only marks the parameters changed. Clicking the panel sends them to the window's
    // sensor, whose stored values must then hold the edited 9 and 60.
    Form().PanelClick(Form().Panel8);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Sim().model().storedValue(112), 9);
    EXPECT_EQ(Sim().model().storedValue(225), 60);
}

}  // namespace
