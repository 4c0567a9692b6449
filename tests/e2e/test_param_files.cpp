// Parameter files through the window against the simulated devices: save a set, change the
// device, load the file, transmit, and what the device and the pages hold; the dialogs'
// set-up; files a load must refuse.

#include "e2e/sim_fixture.h"

#include "device/connection.h"
#include "device/param_file.h"
#include "device/transfer.h"
#include "families/opt/opt_pages.h"
#include "ui/radio_group.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QTemporaryDir>

#include <functional>

#include <sys/stat.h>

namespace {

// File dialogs answered with a set name; requests and error boxes recorded.
class FilePrompts : public ScriptedPrompts {
public:
    QList<TFileDialogRequest> opened, saved;
    QStringList errors;
    QString OpenFile(const TFileDialogRequest& r) override {
        opened << r;
        return fileName;
    }
    QString SaveFile(const TFileDialogRequest& r) override {
        saved << r;
        return fileName;
    }
    void ShowError(const QString& text) override { errors << text; }
};

// Returns the marker text "<missing>" when the file cannot be opened, so a comparison against
// expected contents fails with a readable value instead of matching an empty array.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll();
}

class ParamFiles : public SimWindow {
protected:
    TOPTFamily& Opt() { return *Form().OPTFamily; }

    // Installs the file prompts before connecting at address 1, so every dialog from then on is
    // answered by fFiles; the product code 0x0100 (256) is the one whose section a save writes as
    // [T256].
    void ConnectOpt() {
        StartOn("SIM-OPT", tsim::DeviceConfig());
        Form().SetPrompts(&fFiles);
        Form().Connection->Edit20->setText("1");
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, 0x0100);
        ASSERT_TRUE(Codes().empty());
    }

    // Snapshots a fixed list of OPT controls as name=value strings, with radio groups given as
    // item indices and the two edge check boxes joined into one entry such as "edges=01"; two
    // snapshots compare equal only if every listed control matches.
    QStringList OptPages() {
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

    // Reads the register as the simulated device holds it, independent of what the pages show.
    int Stored(int reg) { return Sim().model().storedValue(uint16_t(reg)); }
    void Transmit() { Form().PanelClick(Form().Panel8); }
    void Receive() { Form().PanelClick(Form().Panel9); }
    // The name must be set before the trigger, because the action asks the prompts for it
    // synchronously; an empty name is what a cancelled dialog returns.
    void Save(const QString& path) {
        fFiles.fileName = path;
        Form().Action("AcSaveParameter")->trigger();
    }
    void Load(const QString& path) {
        fFiles.fileName = path;
        Form().Action("AcLoadParameter")->trigger();
    }

    FilePrompts fFiles;
    // Each fixture gets a fresh folder that is removed with it, so no file survives into another
    // test.
    QTemporaryDir fDir;
};

TEST_F(ParamFiles, OptSaveFactoryDefaultLoadTransmit) {
    ConnectOpt();
    // A set that differs from the defaults everywhere the pages can show it.
    Opt().RadioGroup6->SetItemIndex(1);
    Opt().Edit19->setText("150");
    Opt().CheckBox2->setChecked(true);
    Opt().Edit1->setText("7");
    Opt().Edit2->setText("3");
    Opt().RadioGroup8->SetItemIndex(2);
    Opt().Edit8->setText("500");
    Opt().Edit9->setText("800");
    Opt().Edit10->setText("4");
    Opt().RadioGroup4->SetItemIndex(0);
    Opt().Edit17->setText("900");
    Opt().Edit18->setText("100");
    // Transmitting and then receiving makes the snapshot hold what the device accepted and
    // reported back, not the raw edits.
    Transmit();
    ASSERT_TRUE(Codes().empty());
    Receive();
    const QStringList saved = OptPages();
    const TOPTParameters record = Form().State().OPTParameters;

    const QString path = fDir.filePath("set.par");
    // Clearing the log first lets the empty log after the save prove that saving sent no request.
    Sim().clearLog();
    Save(path);
    EXPECT_TRUE(fFiles.errors.isEmpty());
    EXPECT_TRUE(Sim().requestLog().empty());  // a save talks to no device
    ASSERT_EQ(fFiles.saved.size(), 1);
    const TFileDialogRequest& req = fFiles.saved.first();
    EXPECT_EQ(req.filters, (QStringList{"Alle Dateien (*)", "Parameter Dateien (*.par)"}));
    // Filter index 1 is "Parameter Dateien (*.par)", so the dialog opens on .par files; no name is
    // proposed because nothing was saved or loaded before.
    EXPECT_EQ(req.selectedFilter, 1);
    EXPECT_EQ(req.defaultSuffix, "par");
    EXPECT_EQ(req.fileName, "");
    EXPECT_EQ(Form().ParameterFileName, path);
    const QByteArray file = ReadAll(path);
    // Section [T256] is the product code 0x0100 in decimal, and the keys follow the file's fixed
    // order; for example Edit19 "150" appears as TRIGGERZEIT=150 and Edit1 "7" as MITTELWERT=7.
    EXPECT_TRUE(file.startsWith("[T256]\r\nAUTOSTART=5\r\nTRIGGERZEIT=150\r\nTRIGGERFLANKE=1\r\nMITTELWERT=7\r\n"
                                "MESSFREQUENZ=3\r\nERRORMODE=2\r\nQ1SCHWELLE=4980\r\nQ1BEREICH=3040\r\n"
                                "Q1HYSTERESE=40\r\nQ1AUSGANG=1\r\n"))
        << file.constData();
    EXPECT_TRUE(file.contains("\r\nQ2AUSGANG=0\r\n"));
    EXPECT_TRUE(file.endsWith("\r\nANALOG_20MA=9000\r\nANALOG_4MA=1000\r\n")) << file.constData();
    // 21 line ends are one section header plus the 20 OPT keys, so the file ends right after
    // ANALOG_4MA with no blank line.
    EXPECT_EQ(file.count("\r\n"), 21);

    // The device forgets the set.
    Form().Action("AcOPTFactoryDefault")->trigger();
    ASSERT_TRUE(Codes().empty());
    // Register 112 is the one the later transmit sets to 7 from MITTELWERT, so reading 1 here
    // shows the device lost the saved set.
    ASSERT_EQ(Stored(112), 1);
    ASSERT_NE(OptPages(), saved);
    EXPECT_FALSE(Form().State().ParamsChanged);

    // The load fills the pages only, and says that the device is not up to date.
    Sim().clearLog();
    // A load fills only the pages: ParamsChanged becomes true and the message panel says the
    // device is out of date, while register 112 keeps the default.
    Load(path);
    EXPECT_TRUE(fFiles.errors.isEmpty());
    EXPECT_TRUE(Sim().requestLog().empty());
    EXPECT_EQ(OptPages(), saved);
    EXPECT_TRUE(Form().State().ParamsChanged);
    EXPECT_FALSE(Form().State().ParamsLoading);
    EXPECT_EQ(Form().Meldungen->text(), "Parameter im Sensor nicht aktuell !");
    EXPECT_EQ(Stored(112), 1);
    ASSERT_EQ(fFiles.opened.size(), 1);
    // The open dialog proposes the file of the save.
    EXPECT_EQ(fFiles.opened.first().folder, QFileInfo(path).absolutePath());
    EXPECT_EQ(fFiles.opened.first().fileName, "set.par");
    EXPECT_EQ(fFiles.opened.first().selectedFilter, 1);

    Transmit();
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(Stored(112), 7);
    EXPECT_EQ(Stored(113), 3);
    EXPECT_EQ(Stored(115), 2);
    EXPECT_EQ(Stored(123), 150);
    EXPECT_EQ(Stored(124), 1);
    EXPECT_EQ(Stored(127), 5);
    EXPECT_EQ(Stored(226), 0);
    Receive();
    EXPECT_EQ(OptPages(), saved);
    const TOPTParameters& back = Form().State().OPTParameters;
    // Every field named in the file's key table is compared through its member pointer, and a
    // mismatch is reported under the key's name.
    for (const TFileKey<TOPTParameters>& k : OPTFileKeys()) EXPECT_EQ(back.*k.field, record.*k.field) << k.name;
}

// The file already holds a section for another product ([T1027]); the save must keep it and append
// [T256] after one blank line.
TEST_F(ParamFiles, ASaveValidatesThePagesFirstAndKeepsOtherProducts) {
    ConnectOpt();
    const QString path = fDir.filePath("shared.par");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[T1027]\r\nLIN0=5\r\nDAUERMESSUNG=0\r\n");
    }
    // "abc" is not a number, so validation reports error 33, reads it as 0 and clamps it to the
    // minimum 1; the saved file then holds MITTELWERT=1.
    Opt().Edit1->setText("abc");  // not a number: error 33, saved as corrected
    Save(path);
    EXPECT_EQ(Codes().front(), 33);
    const QByteArray file = ReadAll(path);
    EXPECT_TRUE(file.startsWith("[T1027]\r\nLIN0=5\r\nDAUERMESSUNG=0\r\n\r\n[T256]\r\nAUTOSTART=4\r\n")) << file.constData();
    EXPECT_EQ(Form().State().OPTParameters.Mittelwert, 1);  // 0 clamped to the minimum
    EXPECT_TRUE(file.contains("\r\nMITTELWERT=1\r\n"));
}

// The cases are a missing file, a folder, a FIFO with no writer, the endless /dev/zero and a file
// that holds only [T257]; each must fail within 5 s with exactly one error and leave pages, flags
// and device untouched.
TEST_F(ParamFiles, LoadsThatCannotServeChangeNothing) {
    ConnectOpt();
    const QString fifo = fDir.filePath("pipe.par");
    // Opening a FIFO for reading blocks until a writer appears, so a load that simply opened it
    // would hang; the time check catches that.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString other = fDir.filePath("other.par");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[T257]\r\nLEDPOWER=3\r\n");
    }
    const QStringList before = OptPages();
    const QString cases[] = {fDir.filePath("missing.par"), fDir.path(), fifo, "/dev/zero", other};
    for (const QString& path : cases) {
        fFiles.errors.clear();
        Sim().clearLog();
        QElapsedTimer t;
        t.start();
        Load(path);
        EXPECT_LT(t.elapsed(), 5000) << path.toStdString();
        ASSERT_EQ(fFiles.errors.size(), 1) << path.toStdString();
        EXPECT_TRUE(fFiles.errors.first().startsWith("Die Parameterdatei konnte nicht geladen werden.\n" + path))
            << fFiles.errors.first().toStdString();
        EXPECT_EQ(OptPages(), before) << path.toStdString();
        EXPECT_FALSE(Form().State().ParamsChanged) << path.toStdString();
        EXPECT_FALSE(Form().State().ParamsLoading);
        EXPECT_TRUE(Sim().requestLog().empty());
    }
    // After the loop the list holds only the last case's error, the one for other.par, and that
    // error names the section it lacked.
    EXPECT_TRUE(fFiles.errors.first().contains("[T256]"));
}

// The folder does not exist, so the write fails; the "(" shows that the system's reason is
// appended to the message.
TEST_F(ParamFiles, ASaveThatFailsSaysSo) {
    ConnectOpt();
    Save(fDir.filePath("no/such/folder/set.par"));
    ASSERT_EQ(fFiles.errors.size(), 1);
    EXPECT_TRUE(fFiles.errors.first().startsWith("Die Parameterdatei konnte nicht gespeichert werden."));
    EXPECT_TRUE(fFiles.errors.first().contains("(")) << "the system's reason";
}

TEST_F(ParamFiles, CancelAndTheActionsState) {
    StartOn("SIM-OPT", tsim::DeviceConfig());
    Form().SetPrompts(&fFiles);
    // Both actions stay disabled until Button29 connects and are disabled again after Button36.
    EXPECT_FALSE(Form().Action("AcSaveParameter")->isEnabled());
    EXPECT_FALSE(Form().Action("AcLoadParameter")->isEnabled());
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    EXPECT_TRUE(Form().Action("AcSaveParameter")->isEnabled());
    EXPECT_TRUE(Form().Action("AcLoadParameter")->isEnabled());

    // Cancelled dialogs: nothing happens, the last name stays.
    Form().ParameterFileName = fDir.filePath("last.par");
    // Empty names act as cancelled dialogs: no file is written and ParameterFileName keeps its
    // value.
    Load(QString());
    Save(QString());
    EXPECT_EQ(Form().ParameterFileName, fDir.filePath("last.par"));
    EXPECT_FALSE(QFile::exists(fDir.filePath("last.par")));
    EXPECT_FALSE(Form().State().ParamsChanged);
    // Even the cancelled save dialog proposed only the file part of the last name.
    EXPECT_EQ(fFiles.saved.first().fileName, "last.par");

    Form().Connection->Button36->click();
    EXPECT_FALSE(Form().Action("AcSaveParameter")->isEnabled());
    EXPECT_FALSE(Form().Action("AcLoadParameter")->isEnabled());
}

// --- Every family: receive, save, factory default, load, transmit, receive -------------------

template <class P>
std::vector<int32_t> KeyValues(const P& p, TFileKeyTable<P> keys) {
    std::vector<int32_t> v;
    // Flag keys contribute their bool as 0 or 1 and the others their int32 field, so two records
    // compare as plain vectors in key-table order.
    for (const TFileKey<P>& k : keys) v.push_back(k.flag ? int32_t(p.*k.flag) : p.*k.field);
    return v;
}

struct FamilyCase {
    const char* name;
    const char* port;
    tsim::Family family;
    uint16_t code;
    // Indices into Form().Pages; Shown() reads the controls found on these pages.
    std::vector<int> pages;                                  // the family's parameter pages
    std::vector<std::pair<const char*, const char*>> edits;  // control, value: a set unlike the defaults
    // Object name of the family's factory-default button, looked up with findChild.
    const char* factoryButton;
    // Key names separated by single spaces, compared against the keys parsed from the saved file
    // joined the same way.
    const char* keyOrder;                                    // the file's key lines, in order
    // Reads the family's parameter record through its file key table, so the test can compare the
    // state before and after.
    std::function<std::vector<int32_t>(const AppState&)> record;
};

// Lets GoogleTest print a failing parameter by its family name.
std::ostream& operator<<(std::ostream& os, const FamilyCase& c) { return os << c.name; }

const FamilyCase kFamilies[] = {
    {"OPT", "SIM-OPT", tsim::Family::OPT, 0x0100, {1, 2, 3, 4},
     {{"RadioGroup6", "2"}, {"Edit1", "12"}, {"Edit2", "40"}, {"RadioGroup8", "1"}, {"Edit11", "300"},
      {"Edit12", "900"}, {"Edit13", "6"}, {"RadioGroup5", "0"}, {"Edit18", "50"}, {"Edit19", "20"},
      {"CheckBox1", "1"}},
     "Button4",
     "AUTOSTART TRIGGERZEIT TRIGGERFLANKE MITTELWERT MESSFREQUENZ ERRORMODE Q1SCHWELLE Q1BEREICH Q1HYSTERESE "
     "Q1AUSGANG Q2SCHWELLE Q2BEREICH Q2HYSTERESE Q2AUSGANG Q3SCHWELLE Q3BEREICH Q3HYSTERESE Q3AUSGANG "
     "ANALOG_20MA ANALOG_4MA",
     [](const AppState& s) { return KeyValues(s.OPTParameters, OPTFileKeys()); }},
    {"COIL", "SIM-COIL", tsim::Family::COIL, 0x0403, {6},
     {{"Edit25", "3"}, {"Edit30", "47"}, {"Edit35", "99"}, {"RadioGroup28", "0"}, {"CheckBox9", "1"},
      {"CheckBox10", "0"}, {"CheckBox13", "1"}, {"RadioGroup29", "0"}},
     "Button22",
     "LIN0 LIN10 LIN20 LIN30 LIN40 LIN50 LIN60 LIN70 LIN80 LIN90 LIN100 DAUERMESSUNG USERLINACTIVE OUTPUTRANGE "
     "FRCACTIVE FRCVALUE",
     [](const AppState& s) { return KeyValues(s.COILParameters, COILFileKeys()); }},
    {"PYR", "SIM-PYR", tsim::Family::PYR, 0x0501, {8, 10, 11, 12},
     // The offset mode with uncoupled outputs: Q1 and Q2 each keep values of their own.
     {{"RadioGroup20", "2"}, {"CheckBox4", "0"}, {"Edit40", "999"}, {"Edit41", "1200"}, {"RadioGroup12", "2"},
      {"RadioGroup13", "0"}, {"TrackBar1", "30"}, {"TrackBar2", "70"}, {"RadioGroup14", "3"}, {"RadioGroup15", "6"},
      {"RadioGroup17", "8"}, {"RadioGroup18", "1"}, {"RadioGroup10", "0"}, {"RadioGroup11", "1"}},
     "Button34",
     "BETRIEBSMODUS ANTIVALENT KON TEACHIN EINSCHALTFLANKE AUSSCHALTFLANKE MAXHINTERGRUNDTEMP ALARMFUNKTION "
     "Q1AUSGANG Q1EINSCHALTPUNKT Q1AUSSCHALTPUNKT Q1TEACHLEVEL Q1WARTEZEIT Q2AUSGANG Q2EINSCHALTPUNKT "
     "Q2AUSSCHALTPUNKT Q2TEACHLEVEL Q2WARTEZEIT",
     [](const AppState& s) { return KeyValues(s.PYRParameters, PYRFileKeys()); }},
    {"SPOT", "SIM-SPOT", tsim::Family::SPOT, 0x0101, {13, 14, 16},
     {{"Edit4", "150"}, {"Edit5", "250"}, {"Edit24", "15"}, {"RadioGroup25", "1"}, {"Edit39", "300"},
      {"TrackBar3", "3"}},
     "Button7",
     "ACCUMULATIONEXPO OVERSAMPLING BASESAMPLECOUNT SMOOTHING LEDCHANGEDELAY LEDPOWERMODE LEDPOWER Q1_ON Q1_OFF "
     "Q1_HYST Q1_NONC Q2_ON Q2_OFF Q2_HYST Q2_NONC QA_KBYTE QA_HIGH QA_LOW QO_OFFSET",
     [](const AppState& s) { return KeyValues(s.SPOTParameters, SPOTFileKeys()); }},
};

class FamilyFiles : public SimWindow, public ::testing::WithParamInterface<FamilyCase> {
protected:
    // What the family's pages show, control by control.
    QStringList Shown() {
        QStringList r;
        for (int page : GetParam().pages) {
            QWidget* w = Form().Pages[page];
            for (QLineEdit* e : w->findChildren<QLineEdit*>())
                if (!e->objectName().isEmpty() && !e->isReadOnly()) r << e->objectName() + "=" + e->text();
            for (TRadioGroup* g : w->findChildren<TRadioGroup*>())
                r << g->objectName() + "=" + QString::number(g->ItemIndex());
            for (QCheckBox* c : w->findChildren<QCheckBox*>())
                if (!c->objectName().isEmpty()) r << c->objectName() + "=" + QString::number(c->isChecked());
            for (QSlider* t : w->findChildren<QSlider*>()) r << t->objectName() + "=" + QString::number(t->value());
            for (QComboBox* c : w->findChildren<QComboBox*>())
                r << c->objectName() + "=" + QString::number(c->currentIndex());
            for (QListWidget* l : w->findChildren<QListWidget*>())
                r << l->objectName() + "=" + QString::number(l->currentRow());
        }
        return r;
    }

    void Edit(const char* name, const QString& value) {
        QObject* o = Form().findChild<QObject*>(name);
        // An ASSERT inside this helper returns only from Edit, not from the test that called it.
        ASSERT_NE(o, nullptr) << name;
        // Picks the setter by the control's actual type; every control except a line edit takes
        // the value parsed as an integer.
        if (auto* e = qobject_cast<QLineEdit*>(o)) e->setText(value);
        else if (auto* g = qobject_cast<TRadioGroup*>(o)) g->SetItemIndex(value.toInt());
        else if (auto* c = qobject_cast<QCheckBox*>(o)) c->setChecked(value.toInt() != 0);
        else if (auto* t = qobject_cast<QSlider*>(o)) t->setValue(value.toInt());
        else if (auto* b = qobject_cast<QComboBox*>(o)) b->setCurrentIndex(value.toInt());
        else if (auto* l = qobject_cast<QListWidget*>(o)) l->setCurrentRow(value.toInt());
        else FAIL() << name << " is no editable control";
    }

    FilePrompts fFiles;
    QTemporaryDir fDir;
};

TEST_P(FamilyFiles, SaveFactoryDefaultLoadTransmit) {
    const FamilyCase& c = GetParam();
    tsim::DeviceConfig config;
    config.family = c.family;
    config.productCode = c.code;
    StartOn(c.port, config);
    Form().SetPrompts(&fFiles);
    // Accepts the factory-default confirmation that the button asks for.
    fFiles.answer = true;
    Form().Connection->Edit20->setText("1");
    Form().Connection->Button29->click();
    ASSERT_EQ(Form().State().ProductCode, c.code);
    ASSERT_TRUE(Codes().empty());
    const std::vector<int32_t> defaults = c.record(Form().State());

    // A set unlike the defaults, into the device and back.
    for (const auto& [name, value] : c.edits) Edit(name, QString::fromLatin1(value));
    Form().PanelClick(Form().Panel8);
    ASSERT_TRUE(Codes().empty());
    Form().PanelClick(Form().Panel9);
    const QStringList shown = Shown();
    const std::vector<int32_t> record = c.record(Form().State());
    // If the edits did not change the record, the factory-default step could not be told apart
    // from the load.
    ASSERT_NE(record, defaults);

    const QString path = fDir.filePath("set.par");
    Sim().clearLog();
    fFiles.fileName = path;
    Form().Action("AcSaveParameter")->trigger();
    EXPECT_TRUE(fFiles.errors.isEmpty());
    EXPECT_TRUE(Sim().requestLog().empty());
    // The file: the section of the whole code, the family's keys in order, CR LF.
    const QList<QByteArray> lines = ReadAll(path).split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.first(), "[T" + QByteArray::number(c.code) + "]\r");
    QByteArrayList keys;
    for (int i = 1; i < lines.size() - 1; ++i) {
        EXPECT_TRUE(lines[i].endsWith('\r')) << i;
        keys << lines[i].left(lines[i].indexOf('='));
    }
    EXPECT_EQ(keys.join(' '), QByteArray(c.keyOrder));
    EXPECT_EQ(lines.last(), "");

    QPushButton* factory = Form().findChild<QPushButton*>(c.factoryButton);
    ASSERT_NE(factory, nullptr);
    factory->click();
    ASSERT_TRUE(Codes().empty());
    // The factory default must bring back exactly the record read at connect time, or the load
    // below would prove nothing.
    ASSERT_EQ(c.record(Form().State()), defaults);

    Sim().clearLog();
    fFiles.fileName = path;
    Form().Action("AcLoadParameter")->trigger();
    EXPECT_TRUE(fFiles.errors.isEmpty());
    EXPECT_TRUE(Sim().requestLog().empty());  // the pages only
    EXPECT_EQ(Shown(), shown);
    EXPECT_TRUE(Form().State().ParamsChanged);
    EXPECT_FALSE(Form().State().ParamsLoading);

    Form().PanelClick(Form().Panel8);
    EXPECT_TRUE(Codes().empty());
    Form().PanelClick(Form().Panel9);
    // After the load, a transmit and a receive, the device must give back the record captured
    // before the save.
    EXPECT_EQ(c.record(Form().State()), record);
    EXPECT_EQ(Shown(), shown);
}

// The name generator names each test after its family, for example
// "Families/FamilyFiles.SaveFactoryDefaultLoadTransmit/PYR".
INSTANTIATE_TEST_SUITE_P(Families, FamilyFiles, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<FamilyCase>& i) { return std::string(i.param.name); });

}  // namespace
