// The main window against a private settings folder: first start, shut-down order, second
// start, colours, service mode, error reporting, Esc and the signal-driven close.

#include "app/main_window.h"
#include "ui/page_layout.h"
#include "ui/prompts.h"
#include "store/settings.h"
#include "link/comport.h"
#include "device/connection.h"
#include "families/opt/opt_pages.h"
#include "link/serial_io.h"
#include "sim/sim_ports.h"
#include "support/modal.h"
#include "support/temp_home.h"
#include "ui/dialogs/dialog_comport.h"
#include "ui/dialogs/dialog_compare.h"
#include "display/traffic_window.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "widgets/colors.h"
#include "widgets/fit_label.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTimer>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QThread>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QList<QByteArray> KeyNames(const QByteArray& ini) {
    QList<QByteArray> keys;
    for (const QByteArray& line : ini.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0) keys << line.left(eq);
    }
    return keys;
}

// Stands in for every "COMn" port, so a window test never opens the machine's real serial
// ports: it opens, accepts what is sent and never answers. Records the names opened.
class QuietPort : public ISerialIO {
public:
    static QStringList& Opened() {
        static QStringList names;
        return names;
    }
    bool open(const QString& name, const SerialLineSettings&) override {
        Opened() << name;
        fOpen = true;
        return true;
    }
    bool isOpen() const override { return fOpen; }
    void close() override { fOpen = false; }
    SerialStatus status() override { return {}; }
    int read(uint8_t*, int) override { return 0; }
    int write(const uint8_t*, int len) override { return len; }
    void drain() override {}
    void waitForInput(int timeoutMs) override { QThread::msleep(qMax(0, timeoutMs)); }

private:
    bool fOpen = false;
};

// Answers every question as told and records what was asked.
class RecordingPrompts : public IPrompts {
public:
    QStringList messages, errors;
    bool Confirm(const QString& text) override {
        messages << text;
        return false;
    }
    void ShowMessage(const QString& text) override { messages << text; }
    void ShowError(const QString& text) override { errors << text; }
    QString OpenFileName(const QString&, const QString&) override { return QString(); }
    QString SaveFileName(const QString&, const QString&, const QString&) override { return QString(); }
};

class MainWindow : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<TMainForm> form;

    static void SetUpTestSuite() {
        static bool registered = false;
        if (registered) return;
        registered = true;
        RegisterSimulatorPorts();
        RegisterSerialProvider({"COM", [] { return QStringList(); }, [] { return std::make_unique<QuietPort>(); }});
    }
    // Every window of these tests talks to the simulated laser sensor (a test of the very
    // first start removes the file again and meets the quiet stand-in of COM1).
    void SetUp() override {
        TakeSettingsFailure(nullptr, nullptr);  // nothing left over from an earlier test
        SettingsWriteString("COMPort1_Port", "SIM-OPT");
    }
    // No test ever waits on a real modal box.
    RecordingPrompts prompts;
    TMainForm& Start(const QStringList& args = {}) {
        form = std::make_unique<TMainForm>(args);
        form->SetPrompts(&prompts);
        form->show();
        QApplication::processEvents();
        return *form;
    }
    void Stop() {
        form->close();
        form.reset();
    }
    QString Settings() const { return SettingsFileName(); }
};

TEST_F(MainWindow, FrameHasTheNamedControlsAndActions) {
    TMainForm& f = Start();
    EXPECT_EQ(f.windowTitle(), "Tessaro One");
    for (const char* n : {"TopPanel", "Image1", "Label48", "VersionLabel1", "Image8", "Meldungen", "ProgressBar1",
                          "LeftPanel", "Panel3", "PageControl", "Einstellungen0", "ScrollBox1", "Button1",
                          "RadioGroup1", "CheckBox3", "CheckBox14", "CheckBox5", "CheckBox11", "Button2", "Button20",
                          "Button21", "Button25", "Button46", "GroupBox13", "GroupBox14"})
        EXPECT_NE(f.findChild<QWidget*>(n), nullptr) << n;
    EXPECT_EQ(f.Label48->text(), "");  // "DEVICE" until start-up sets up the no-device state
    EXPECT_EQ(f.PageControl->currentIndex(), 0);
    EXPECT_EQ(f.PageControl->currentWidget(), f.ScrollBox1);
    EXPECT_EQ(f.ScrollBox1->widget(), f.Einstellungen0);
    EXPECT_EQ(f.ProgressBar1->maximum(), 1000);
    EXPECT_EQ(f.Button1->toolTip(), "Serielle Schnittstelle einstellen (19200 Baud,8,E,1)");
    EXPECT_EQ(f.Action("AcClose")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    EXPECT_EQ(f.Action("AcProtocoll")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // Hidden outside the service mode.
    for (QWidget* w : {static_cast<QWidget*>(f.CheckBox5), static_cast<QWidget*>(f.Button2),
                       static_cast<QWidget*>(f.Button46)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    Stop();
}

TEST_F(MainWindow, FirstStartDefaultsAndShutDownOrder) {
    ASSERT_TRUE(QFile::remove(Settings()));
    QuietPort::Opened().clear();
    TMainForm& f = Start();
    const AppState& s = f.State();
    EXPECT_EQ(s.CurrentLanguage, 1);
    EXPECT_FALSE(s.UseFahrenheit);
    EXPECT_EQ(f.RadioGroup2->ItemIndex(), 1);
    EXPECT_TRUE(f.CheckBox6->isChecked() && f.CheckBox7->isChecked() && f.CheckBox8->isChecked());
    EXPECT_FALSE(f.CheckBox14->isChecked());
    EXPECT_FALSE(s.VirtualKeyboard);
    EXPECT_TRUE(f.CheckBox5->isChecked());
    EXPECT_EQ(s.ProtocollSeparator, QChar('\t'));
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), 0);
    EXPECT_EQ(s.Colors.HausGelb, 61695u);
    EXPECT_EQ(s.Colors.HausSchrift, 0u);
    // The default port COM1 was opened through the stand-in, not the machine's /dev/ttyS0;
    // it opened, so the panel shows the first-start colours as they are.
    EXPECT_EQ(QuietPort::Opened().count("COM1"), 1);
    EXPECT_EQ(f.Meldungen->BackgroundColor(), 61695u);
    EXPECT_EQ(f.Meldungen->TextColor(), 0u);
    EXPECT_EQ(f.Meldungen->text(), "");
    EXPECT_EQ(s.ProductCode, 0);
    Stop();

    const QByteArray ini = ReadAll(Settings());
    EXPECT_TRUE(ini.startsWith("[DEFAULT]\r\n"));
    EXPECT_FALSE(ini.contains("\r\n\r\n"));
    EXPECT_TRUE(ini.endsWith("\r\n"));
    EXPECT_EQ(ini.count('\n'), ini.count("\r\n"));
    const QList<QByteArray> expected = {"LANGUAGE",     "TEMPFORMAT",        "OPTFUNCTION",       "GRAPHICACCELERATOR",
                                        "Q1SHOWRANGE",  "Q2SHOWRANGE",       "Q3SHOWRANGE",       "VIRTUALKEYBOARD",
                                        "CHARTDONTCLEAR", "USEPROTOCOLL",    "PROTOCOLLFILENAME", "PROTOCOLLDATE",
                                        "PROTOCOLLTIME", "PROTOCOLLAPPEND",  "PROTOCOLLSEPARATOR", "MAINFORMSTATE",
                                        "MAINFORMTOP",  "MAINFORMLEFT",      "MAINFORMWIDTH",     "MAINFORMHEIGHT"};
    EXPECT_EQ(KeyNames(ini), expected);
    EXPECT_TRUE(ini.contains("\r\nLANGUAGE=1\r\nTEMPFORMAT=0\r\nOPTFUNCTION=1\r\nGRAPHICACCELERATOR=1\r\n"
                             "Q1SHOWRANGE=1\r\nQ2SHOWRANGE=1\r\nQ3SHOWRANGE=1\r\nVIRTUALKEYBOARD=0\r\n"
                             "CHARTDONTCLEAR=0\r\nUSEPROTOCOLL=0\r\nPROTOCOLLFILENAME=\r\nPROTOCOLLDATE=0\r\n"
                             "PROTOCOLLTIME=0\r\nPROTOCOLLAPPEND=0\r\nPROTOCOLLSEPARATOR=\t\r\nMAINFORMSTATE=0\r\n"))
        << ini.constData();
}

TEST_F(MainWindow, SecondStartReadsTheSettingsBack) {
    SettingsWriteInteger("Language", 2);
    SettingsWriteBool("TempFormat", true);
    SettingsWriteInteger("OPTFunction", 2);
    SettingsWriteBool("Q2ShowRange", false);
    SettingsWriteBool("VirtualKeyboard", true);
    SettingsWriteString("ProtocollSeparator", ";");
    SettingsWriteString("ProtocollFileName", "/tmp/log.txt");
    SettingsWriteInteger("MainFormLeft", 33);
    SettingsWriteInteger("MainFormTop", 44);
    SettingsWriteInteger("MainFormWidth", 700);
    SettingsWriteInteger("MainFormHeight", 500);
    TMainForm& f = Start();
    const AppState& s = f.State();
    EXPECT_EQ(s.CurrentLanguage, 2);
    EXPECT_EQ(f.RadioGroup1->ItemIndex(), 1);
    EXPECT_EQ(f.DlgErrors()->Item(0), "Error");
    EXPECT_EQ(f.CatalogText(13), "Basic configuration");
    EXPECT_TRUE(s.UseFahrenheit && f.CheckBox3->isChecked());
    EXPECT_EQ(f.RadioGroup2->ItemIndex(), 2);
    EXPECT_FALSE(f.CheckBox7->isChecked());
    EXPECT_TRUE(s.VirtualKeyboard);
    EXPECT_EQ(s.ProtocollSeparator, QChar(';'));
    EXPECT_EQ(s.ProtocollFileName, "/tmp/log.txt");
    EXPECT_EQ(f.size(), QSize(700, 500));
    EXPECT_EQ(f.pos(), QPoint(33, 44));
    Stop();
    const QByteArray ini = ReadAll(Settings());
    EXPECT_TRUE(ini.contains("LANGUAGE=2\r\nTEMPFORMAT=1\r\nOPTFUNCTION=2\r\n")) << ini.constData();
    EXPECT_TRUE(ini.contains("PROTOCOLLSEPARATOR=;\r\n"));
    EXPECT_TRUE(ini.contains("MAINFORMWIDTH=700\r\n"));
}

TEST_F(MainWindow, StoredTextColourGivesWayToTheBrightnessRule) {
    SettingsWriteInteger("HausGelb", 8388608);  // dark blue
    SettingsWriteInteger("HausSchrift", 255);
    TMainForm& f = Start();
    EXPECT_EQ(f.State().Colors.HausSchrift, 16777215u);
    f.ClearMeldungen();  // past a possible port error of the start
    EXPECT_EQ(f.Meldungen->BackgroundColor(), 8388608u);
    EXPECT_EQ(f.Meldungen->TextColor(), 16777215u);
    Stop();
    // Colours are read, never written.
    EXPECT_TRUE(ReadAll(Settings()).contains("HAUSSCHRIFT=255\r\n"));
}

TEST_F(MainWindow, BrandingFileReplacesColourAndLogo) {
    QTemporaryDir program;
    QPixmap logo(40, 20);
    logo.fill(Qt::green);
    ASSERT_TRUE(logo.save(program.filePath("brand.png")));
    QFile info(program.filePath("Info.ini"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write("[Default]\r\nLogo=brand.png\r\nColor=8388608\r\n");
    info.close();

    form = std::make_unique<TMainForm>();
    form->SetPrompts(&prompts);
    form->State().ProgramFolder = program.path() + "/";
    form->show();
    QApplication::processEvents();
    EXPECT_TRUE(form->State().BrandingActive);
    EXPECT_EQ(form->State().BrandingLogoPath, program.path() + "/brand.png");
    EXPECT_EQ(form->State().Colors.HausGelb, 8388608u);
    form->ClearMeldungen();
    EXPECT_EQ(form->Meldungen->TextColor(), 16777215u);
    const QImage shown = form->Image1->pixmap().toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::green));
    Stop();
}

TEST_F(MainWindow, ServiceModeShowsTheServiceControls) {
    TMainForm& f = Start({"/exprt"});
    EXPECT_TRUE(f.State().ServiceMode);
    for (QWidget* w : {static_cast<QWidget*>(f.CheckBox5), static_cast<QWidget*>(f.CheckBox11),
                       static_cast<QWidget*>(f.Button2), static_cast<QWidget*>(f.Button20),
                       static_cast<QWidget*>(f.Button21), static_cast<QWidget*>(f.Button25),
                       static_cast<QWidget*>(f.Button46)})
        EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
    Stop();
    TMainForm& g = Start({"/EXPRT", "second"});
    EXPECT_FALSE(g.State().ServiceMode);
    EXPECT_FALSE(g.Button2->isVisible());
    Stop();
}

// In the service mode the port dialog's line settings are open and "Erkennen" finds the
// device; the address it found becomes the current one. Outside it both stay closed.
TEST_F(MainWindow, ServiceModeDetectsTheLineSettingsInThePortDialog) {
    tsim::DeviceConfig config;
    config.address = 5;
    ResetSimulatorPort("SIM-OPT", config);
    SettingsWriteInteger("COMPort1_ID", 33);
    for (const bool service : {false, true}) {
        SCOPED_TRACE(service);
        TMainForm& f = Start(service ? QStringList{"/EXPRT"} : QStringList{});
        bool detected = false;
        auto seen = OnModal<TDialogCOMPort>([&](TDialogCOMPort& d) {
            EXPECT_EQ(d.RadioGroup2->isEnabled(), service);
            EXPECT_EQ(d.Button3->isVisible(), service);
            if (service) detected = d.Button3Click();
            d.Button1->click();
        });
        f.Button1->click();
        EXPECT_TRUE(*seen);
        EXPECT_EQ(detected, service);
        EXPECT_EQ(f.Connection->Edit20->text(), service ? "5" : "33");
        Stop();
    }
    ResetSimulatorPorts();
}

TEST_F(MainWindow, MaximisedCloseKeepsTheNormalBounds) {
    SettingsWriteInteger("MainFormTop", 5);
    SettingsWriteInteger("MainFormLeft", 6);
    SettingsWriteInteger("MainFormWidth", 800);
    SettingsWriteInteger("MainFormHeight", 600);
    TMainForm& f = Start();
    f.setWindowState(Qt::WindowMaximized);
    QApplication::processEvents();
    Stop();
    const QByteArray ini = ReadAll(Settings());
    EXPECT_TRUE(ini.contains("MAINFORMSTATE=2\r\n"));
    EXPECT_TRUE(ini.contains("MAINFORMTOP=5\r\n"));
    EXPECT_TRUE(ini.contains("MAINFORMLEFT=6\r\n"));
    EXPECT_TRUE(ini.contains("MAINFORMWIDTH=800\r\n"));
    EXPECT_TRUE(ini.contains("MAINFORMHEIGHT=600\r\n"));
    // And it opens maximised next time.
    TMainForm& g = Start();
    EXPECT_TRUE(g.windowState() & Qt::WindowMaximized);
    Stop();
}

TEST_F(MainWindow, ReportErrorOnThePanel) {
    TMainForm& f = Start();
    f.ReportError(32);
    EXPECT_EQ(f.Meldungen->text(), "Fehler 32 : Timeout. Sensor antwortet nicht !");
    EXPECT_EQ(f.Meldungen->BackgroundColor(), 255u);
    EXPECT_EQ(f.Meldungen->TextColor(), 16777215u);
    EXPECT_TRUE(f.State().ErrorOccurred);

    EXPECT_EQ(f.CheckEdit("Q1 ON", "abc", 1, 50), 1);
    EXPECT_EQ(f.Meldungen->text(),
              QString::fromUtf8("Fehler 34 : Parameter ausserhalb des zulässigen Bereichs ! -> Q1 ON <-"));

    // A double click clears the panel back to yellow.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(f.Meldungen, &dbl);
    EXPECT_EQ(f.Meldungen->text(), "");
    EXPECT_EQ(f.Meldungen->BackgroundColor(), f.State().Colors.HausGelb);

    // Switching the language disconnects, which clears the panel; new messages are English.
    f.ReportError(31);
    f.RadioGroup1->SetItemIndex(1);
    EXPECT_EQ(f.Meldungen->text(), "");
    f.ReportError(32);
    EXPECT_EQ(f.Meldungen->text(), "Error 32 : Timeout. Device not responding !");

    // Code 40 and codes outside the catalogue neither crash nor touch the list.
    f.ReportError(40);
    EXPECT_EQ(f.Meldungen->text(), "Error 32 : Timeout. Device not responding !");
    f.ReportError(99);
    f.ReportError(-5);
    EXPECT_EQ(f.Meldungen->text(), "Error -5");
    EXPECT_EQ(f.State().DeviceMessageCount, 1);  // 99 counts as a device message, though no list exists yet
    Stop();
}

// A typed value in a message is shown as typed, on the panel and in its hint (a hint reads
// whatever looks like a tag as markup).
TEST_F(MainWindow, MessageHintShowsTypedTextAsItIs) {
    TMainForm& f = Start();
    const QString typed = QStringLiteral("<b>1</b><img src=\"x.png\"> & 2");
    f.ReportError(39, typed);
    EXPECT_TRUE(f.Meldungen->text().endsWith(QStringLiteral(" -> ") + typed + QStringLiteral(" <-")));
    const QString hint = f.Meldungen->toolTip();
    ASSERT_TRUE(Qt::mightBeRichText(hint));
    QTextDocument shown;
    shown.setHtml(hint);
    EXPECT_EQ(shown.toPlainText(), f.Meldungen->text());
    f.ClearMeldungen();
    EXPECT_EQ(f.Meldungen->toolTip(), QString());
    Stop();
}

TEST_F(MainWindow, DeviceMessagesGoToTheListWithNumberAndTime) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TMainForm& f = Start();
    // The list lives on the OPT operating page.
    QPlainTextEdit* memo = f.Memo1;
    ASSERT_NE(memo, nullptr);
    f.ReportError(32);
    const QString panel = f.Meldungen->text();
    f.ReportError(41);
    f.ReportError(44);
    EXPECT_EQ(f.Meldungen->text(), panel);
    const QStringList lines = memo->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression re(
        QString::fromUtf8("^1 - \\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d : Fehler 41 : Sensor ausgefallen !$"));
    EXPECT_TRUE(re.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("2 - "));
    EXPECT_TRUE(lines[1].endsWith(QString::fromUtf8(" : Fehler 44 : Sensor startet neu !")));
    Stop();
    QLocale::setDefault(QLocale::c());
}

TEST_F(MainWindow, ReportingAfterShutDownDoesNothing) {
    TMainForm& f = Start();
    f.close();
    EXPECT_EQ(f.DlgErrors(), nullptr);
    f.State().ErrorOccurred = false;
    const QString before = f.Meldungen->text();
    f.ReportError(32);
    EXPECT_TRUE(f.State().ErrorOccurred);
    EXPECT_EQ(f.Meldungen->text(), before);
    form.reset();
}

TEST_F(MainWindow, EscAnywhereSetsEscapePressed) {
    TMainForm& f = Start();
    EXPECT_FALSE(f.State().EscapePressed);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f.CheckBox3, &esc);
    EXPECT_TRUE(f.State().EscapePressed);
    Stop();
}

TEST_F(MainWindow, ClicksAndKeysWaitWhileThePortIsBusy) {
    TMainForm& f = Start();
    // Button1 opens the interface dialog: answered at once, so no modal window waits here.
    f.COMPort1->PortDialog = [](TCOMPort&) { return false; };
    int clicks = 0;
    QObject::connect(f.Button1, &QPushButton::clicked, [&clicks] { ++clicks; });
    auto click = [&f] {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, f.Button1->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, f.Button1->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.Button1, &press);
        QApplication::sendEvent(f.Button1, &release);
    };
    f.State().PortBusy = true;
    click();
    EXPECT_EQ(clicks, 0);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(f.Button1, &esc);
    EXPECT_TRUE(f.State().EscapePressed);  // Esc still ends an address search
    // A running live display holds the port too and must stay operable.
    f.State().MeasurementRunning = true;
    click();
    EXPECT_EQ(clicks, 1);
    f.State().MeasurementRunning = false;
    f.State().PortBusy = false;
    click();
    EXPECT_EQ(clicks, 2);
    Stop();
}

// The compare dialog stays open beside the window; its "Create report" reads the device. While
// another operation holds the port, a click there must not start that inside the operation's
// event processing. A modal box the operation asks with still takes its answer.
TEST_F(MainWindow, OwnWindowsWaitWhileThePortIsBusyButModalBoxesAnswer) {
    TMainForm& f = Start();
    auto click = [](QWidget* button) {
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(button, &press);
        QApplication::sendEvent(button, &release);
    };
    auto* compare = new TDlgCompare({}, QStringLiteral("/tmp/a.par"), 1, &f);
    compare->show();
    int reports = 0;
    QObject::connect(compare, &TDlgCompare::reportRequested, [&reports] { ++reports; });
    auto* modal = new QDialog(&f);
    modal->setModal(true);
    auto* answer = new QPushButton(QStringLiteral("OK"), modal);
    int answers = 0;
    QObject::connect(answer, &QPushButton::clicked, [&answers] { ++answers; });

    f.State().PortBusy = true;
    click(compare->ButtonReport);
    EXPECT_EQ(reports, 0);
    f.LineDiagnostics->ShowTrafficWindow();
    auto* pause = f.LineDiagnostics->TrafficWindow()->findChild<QCheckBox*>(QStringLiteral("TrafficPause"));
    ASSERT_NE(pause, nullptr);
    click(pause);
    EXPECT_FALSE(pause->isChecked());
    modal->show();
    click(answer);
    EXPECT_EQ(answers, 1);
    modal->hide();

    f.State().PortBusy = false;
    click(compare->ButtonReport);
    EXPECT_EQ(reports, 1);
    click(pause);
    EXPECT_TRUE(pause->isChecked());
    delete compare;
    Stop();
}

TEST_F(MainWindow, CloseIsRefusedOnceWhileThePortIsBusy) {
    TMainForm& f = Start();
    f.State().PortBusy = true;
    f.State().MeasurementRunning = true;
    EXPECT_FALSE(f.close());
    EXPECT_TRUE(f.isVisible());
    EXPECT_FALSE(f.State().MeasurementRunning);
    EXPECT_NE(f.DlgErrors(), nullptr);
    f.State().PortBusy = false;  // the display loop released the port
    EXPECT_TRUE(f.close());
    form.reset();
    EXPECT_TRUE(ReadAll(Settings()).contains("LANGUAGE=1"));
}

// A close that arrives while start-up processes events (the °F box disconnects, which
// clears the message panel) waits until every setting was read: the stored ones survive.
TEST_F(MainWindow, CloseDuringStartUpKeepsTheStoredSettings) {
    SettingsWriteInteger("Language", 2);
    SettingsWriteBool("TempFormat", true);
    SettingsWriteBool("Q1ShowRange", false);
    SettingsWriteBool("UseProtocoll", true);
    SettingsWriteString("ProtocollFileName", "/data/log.txt");
    SettingsWriteBool("ProtocollAppend", true);
    SettingsWriteString("ProtocollSeparator", ";");
    form = std::make_unique<TMainForm>();
    form->SetPrompts(&prompts);
    QMetaObject::invokeMethod(form.get(), "close", Qt::QueuedConnection);
    form->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_FALSE(form->isVisible()) << "the close was not carried out after start-up";
    EXPECT_TRUE(form->State().UseFahrenheit);
    form.reset();
    const QByteArray ini = ReadAll(Settings());
    for (const char* line : {"LANGUAGE=2\r\n", "TEMPFORMAT=1\r\n", "Q1SHOWRANGE=0\r\n", "USEPROTOCOLL=1\r\n",
                             "PROTOCOLLFILENAME=/data/log.txt\r\n", "PROTOCOLLAPPEND=1\r\n", "PROTOCOLLSEPARATOR=;\r\n"})
        EXPECT_TRUE(ini.contains(line)) << line << " missing in\n" << ini.constData();
}

// A folder where the settings file should be: the user is told once, with the file's name
// and the reason; the program runs on defaults and leaves the folder alone.
TEST_F(MainWindow, UnreadableSettingsFileIsToldOnce) {
    ASSERT_TRUE(QFile::remove(Settings()));
    ASSERT_TRUE(QDir().mkpath(Settings()));
    form = std::make_unique<TMainForm>();
    form->SetPrompts(&prompts);
    form->show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors[0].contains(Settings())) << prompts.errors[0].toStdString();
    EXPECT_TRUE(prompts.errors[0].contains(QString::fromLocal8Bit(strerror(EISDIR))))
        << prompts.errors[0].toStdString();
    EXPECT_EQ(form->State().CurrentLanguage, 1);
    form->close();
    form.reset();
    EXPECT_EQ(prompts.errors.size(), 1) << "told again at close";
    EXPECT_TRUE(QFileInfo(Settings()).isDir());
}

// A log file name longer than 255 bytes of UTF-8 comes back whole; a name with a line break
// is not written at all (it would turn into a key of its own), the other settings are.
TEST_F(MainWindow, LongAndBrokenLogFileNames) {
    const QString longName = "/data/" + QString(150, QChar(0x00FC)) + ".txt";  // 300 bytes of "ü"
    SettingsWriteString("ProtocollFileName", longName);
    TMainForm& f = Start();
    EXPECT_EQ(f.State().ProtocollFileName, longName);
    Stop();
    EXPECT_TRUE(ReadAll(Settings()).contains("PROTOCOLLFILENAME=" + longName.toUtf8() + "\r\n"));

    TMainForm& g = Start();
    g.State().ProtocollFileName = "/tmp/a\nCOMPORT1_PORT=/dev/ttyS0";
    g.State().ProtocollSeparator = ';';
    Stop();
    const QByteArray ini = ReadAll(Settings());
    EXPECT_FALSE(ini.contains("/dev/ttyS0")) << ini.constData();
    EXPECT_TRUE(ini.contains("PROTOCOLLFILENAME=" + longName.toUtf8() + "\r\n"));
    EXPECT_TRUE(ini.contains("PROTOCOLLSEPARATOR=;\r\n"));
    EXPECT_EQ(SettingsReadString("COMPort1_Port", ""), "SIM-OPT");
}

TEST_F(MainWindow, PositionFromAnotherMonitorLayoutComesBackOnScreen) {
    SettingsWriteInteger("MainFormLeft", 5000);
    SettingsWriteInteger("MainFormTop", -3000);
    SettingsWriteInteger("MainFormWidth", 640);
    SettingsWriteInteger("MainFormHeight", 480);
    TMainForm& f = Start();
    const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect r = f.frameGeometry();
    EXPECT_TRUE(avail.contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " in "
                                   << avail.width() << "x" << avail.height();
    EXPECT_EQ(f.size(), QSize(640, 480));
    Stop();
    // A window larger than the screen is made to fit it.
    SettingsWriteInteger("MainFormWidth", avail.width() + 500);
    TMainForm& g = Start();
    EXPECT_LE(g.width(), avail.width());
    Stop();
}

// The factory-default question: a warning with OK and Cancel in the interface language,
// Cancel the default.
TEST(Prompts, FactoryDefaultQuestionIsAWarningInTheInterfaceLanguage) {
    for (int language : {1, 2}) {
        TDialogPrompts prompts(nullptr, [language] { return language; });
        for (bool pressOk : {false, true}) {
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QStringList buttons;
            QString defaultButton;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                icon = box->icon();
                for (QAbstractButton* b : box->buttons()) buttons << b->text();
                defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
                for (QAbstractButton* b : box->buttons())
                    if ((b->text() == "OK") == pressOk) {
                        b->click();
                        break;
                    }
            });
            const bool answer = prompts.Confirm(QString::fromUtf8("Werkseinstellung wirklich wiederherstellen ?"));
            EXPECT_EQ(answer, pressOk);
            EXPECT_EQ(icon, QMessageBox::Warning);
            const QString cancel = language == 1 ? "Abbrechen" : "Cancel";
            EXPECT_EQ(buttons, (QStringList{"OK", cancel})) << language;
            EXPECT_EQ(defaultButton, cancel);
        }
    }
}

// The end of the function check: a question whose only button is "Ja" / "Yes"; closing
// the box answers it too.
TEST(Prompts, AcknowledgeIsAQuestionWithASingleYes) {
    for (int language : {1, 2}) {
        for (bool byEscape : {false, true}) {
            TDialogPrompts prompts(nullptr, [language] { return language; });
            QMessageBox::Icon icon = QMessageBox::NoIcon;
            QStringList buttons;
            QString text;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                icon = box->icon();
                text = box->text();
                for (QAbstractButton* b : box->buttons()) buttons << b->text();
                if (byEscape) {
                    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(box, &esc);
                } else {
                    box->buttons().value(0)->click();
                }
            });
            prompts.Acknowledge("Funktionskontrolle beenden ?");
            EXPECT_EQ(icon, QMessageBox::Question);
            EXPECT_EQ(text, "Funktionskontrolle beenden ?");
            EXPECT_EQ(buttons, QStringList{language == 1 ? "Ja" : "Yes"});
        }
    }
}

// At 800 x 600 every page scrolls instead of squeezing: edits show their longest values and
// buttons side by side keep a gap.
TEST_F(MainWindow, UsableAt800x600) {
    TMainForm& f = Start({"/EXPRT"});
    f.resize(800, 600);
    QApplication::processEvents();
    for (int i = 0; i < TMainForm::PageCount; ++i) {
        ASSERT_NE(f.Pages[i], nullptr);
        EXPECT_EQ(f.PageScrollBoxes[i]->widget(), f.Pages[i]) << i;
        EXPECT_EQ(f.PageControl->widget(i), f.PageScrollBoxes[i]) << i;
        EXPECT_EQ(f.PageScrollBoxes[i]->objectName(), QString("ScrollBox%1").arg(i + 1));
    }
    auto gap = [](QWidget* a, QWidget* b) { return b->mapTo(b->window(), QPoint(0, 0)).x() -
                                                   (a->mapTo(a->window(), QPoint(0, 0)).x() + a->width()); };
    EXPECT_GE(gap(f.Connection->Button29, f.Connection->Button36), 4);
    EXPECT_GE(gap(f.Button20, f.Button21), 4);
    EXPECT_GE(gap(f.Button25, f.Button46), 4);
    EXPECT_GE(f.RadioGroup1->geometry().top() - f.Button1->geometry().bottom(), 4);

    // Fits: the text area of the edit holds the text.
    auto fits = [](QLineEdit* e, const QString& text) {
        const int room = e->contentsRect().width() - e->textMargins().left() - e->textMargins().right() - 4;
        return e->fontMetrics().horizontalAdvance(text) <= room;
    };
    EXPECT_TRUE(fits(f.Connection->Edit20, "255"));
    f.Button20->click();  // the laser family's pages
    QApplication::processEvents();
    TOPTFamily& opt = *f.OPTFamily;
    for (int page = 1; page <= 4; ++page) {
        f.PageControl->setCurrentIndex(page);
        QApplication::processEvents();
    }
    for (QLineEdit* e : {opt.Edit8, opt.Edit9, opt.Edit10, opt.Edit14, opt.Edit16, opt.Edit17, opt.Edit18})
        EXPECT_TRUE(fits(e, "-500000")) << e->objectName().toStdString() << " " << e->width();
    EXPECT_TRUE(fits(opt.Edit19, "60000"));
    EXPECT_TRUE(fits(opt.Edit2, "100"));
    Stop();
}

// The traffic window and the compare dialog open no larger than the screen (the test screen
// is 800 pixels wide), so their right-hand buttons stay within reach.
TEST_F(MainWindow, OwnWindowsOpenWithinTheScreen) {
    TMainForm& f = Start();
    f.LineDiagnostics->ShowTrafficWindow();
    auto* compare = new TDlgCompare({}, QStringLiteral("/tmp/a.par"), 2, &f);
    compare->show();
    QApplication::processEvents();
    for (QWidget* w : {static_cast<QWidget*>(f.LineDiagnostics->TrafficWindow()), static_cast<QWidget*>(compare)}) {
        const QRect avail = w->screen()->availableGeometry();
        EXPECT_LE(w->frameGeometry().width(), avail.width()) << w->objectName().toStdString();
        EXPECT_LE(w->frameGeometry().height(), avail.height()) << w->objectName().toStdString();
    }
    delete compare;
    Stop();
}

// Every page of every family, German and English, with and without the service mode's
// controls: at the default 1024 x 768 a page needs no scroll bar; at 800 x 600 it may
// scroll, but no control is squeezed below its minimum size or cut off by the page.
TEST_F(MainWindow, PagesFit1024x768AndScrollWholeAt800x600) {
  for (const QStringList& args : {QStringList{}, QStringList{"/EXPRT"}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    TMainForm& f = Start(args);
    // Named controls of a page that are shown, with their rectangle on the page.
    auto controls = [](QWidget* page) {
        std::vector<std::pair<QWidget*, QRect>> r;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w->objectName().isEmpty() || w->objectName().startsWith("qt_") || !w->isVisibleTo(page)) continue;
            r.emplace_back(w, QRect(w->mapTo(page, QPoint(0, 0)), w->size()));
        }
        return r;
    };
    const struct {
        QSize window;
        bool mustFit;
    } sizes[] = {{QSize(1024, 768), true}, {QSize(800, 600), false}};
    for (int language : {1, 2}) {
        f.RadioGroup1->SetItemIndex(language - 1);
        for (const auto& size : sizes) {
            f.resize(size.window);
            for (int i = 0; i < TMainForm::PageCount; ++i) {
                QScrollArea* box = f.PageScrollBoxes[i];
                QWidget* page = f.Pages[i];
                f.PageControl->setCurrentWidget(box);
                QApplication::processEvents();
                SCOPED_TRACE(QString("%1 at %2x%3, language %4")
                                 .arg(page->objectName())
                                 .arg(size.window.width())
                                 .arg(size.window.height())
                                 .arg(language)
                                 .toStdString());
                ASSERT_EQ(f.size(), size.window);
                const QSize need = page->minimumSizeHint();
                if (size.mustFit) {
                    EXPECT_LE(need.width(), box->width());
                    EXPECT_LE(need.height(), box->height());
                    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
                    EXPECT_FALSE(box->verticalScrollBar()->isVisible());
                }
                // Scrolling shows the whole page: it is never smaller than it needs.
                EXPECT_GE(page->width(), need.width());
                EXPECT_GE(page->height(), need.height());
                for (const auto& [w, rect] : controls(page)) {
                    const QString name = QString::fromLatin1(w->metaObject()->className()) + " " + w->objectName();
                    EXPECT_TRUE(page->rect().contains(rect)) << name.toStdString() << " cut by the page";
                    const QSize min = w->minimumSizeHint().expandedTo(w->minimumSize());
                    if (min.isValid() && w->sizePolicy().horizontalPolicy() != QSizePolicy::Ignored) {
                        EXPECT_GE(w->width(), min.width()) << name.toStdString() << " squeezed";
                        EXPECT_GE(w->height(), min.height()) << name.toStdString() << " squeezed";
                    }
                }
            }
        }
    }
    Stop();
  }
}

// A long device name gives way in the top panel instead of widening the window: at 800 x 600
// the window keeps its width for every family and language and the name still shows whole; at
// 1024 x 768 it keeps its full size.
TEST_F(MainWindow, TheDeviceNameShrinksRatherThanWidenTheWindow) {
    TMainForm& f = Start({"/EXPRT"});
    auto* title = qobject_cast<TFitLabel*>(f.Label48);
    ASSERT_NE(title, nullptr);
    const struct {
        QSize window;
        int pixelSize;  // 0: whatever fits
    } sizes[] = {{QSize(800, 600), 0}, {QSize(1024, 768), 32}};
    for (int language : {1, 2}) {
        f.RadioGroup1->SetItemIndex(language - 1);
        for (QPushButton* family : {f.Button20, f.Button21, f.Button25, f.Button46}) {
            family->click();
            for (const auto& size : sizes) {
                f.resize(size.window);
                QApplication::processEvents();
                SCOPED_TRACE(QString("%1 at %2x%3").arg(title->text()).arg(size.window.width()).arg(size.window.height())
                                 .toStdString());
                ASSERT_FALSE(title->text().isEmpty());
                EXPECT_EQ(f.size(), size.window);
                EXPECT_EQ(title->ShownText(), title->text()) << "the name is cut";
                EXPECT_LE(QFontMetrics(title->ShownFont()).horizontalAdvance(title->text()),
                          title->contentsRect().width());
                EXPECT_GE(title->ShownFont().pixelSize(), 18);
                if (size.pixelSize) {
                    EXPECT_EQ(title->ShownFont().pixelSize(), size.pixelSize);
                }
            }
        }
    }
    Stop();
}

// The parameter-file actions follow the device: enabled while a laser sensor is connected,
// disabled again after the disconnect.
TEST_F(MainWindow, FileActionsFollowTheConnectedDevice) {
    SettingsWriteInteger("COMPort1_ID", 1);
    TMainForm& f = Start();
    EXPECT_FALSE(f.Action("AcSaveParameter")->isEnabled());
    f.Connection->Edit20->setText("1");
    f.Connection->Button29->click();
    ASSERT_EQ(f.State().ProductCode, 0x0100);
    EXPECT_TRUE(f.Action("AcSaveParameter")->isEnabled());
    EXPECT_TRUE(f.Action("AcLoadParameter")->isEnabled());
    f.Connection->Button36->click();
    EXPECT_FALSE(f.Action("AcSaveParameter")->isEnabled());
    EXPECT_FALSE(f.Action("AcLoadParameter")->isEnabled());
    Stop();
}

// The real program, ended by SIGTERM as a desktop session would, writes its settings.
TEST(Program, SigtermClosesTheNormalWay) {
    TempHome home;
    SettingsWriteString("COMPort1_Port", "SIM-OPT");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(TESSARO_ONE_BIN, {});
    ASSERT_TRUE(p.waitForStarted(5000));
    // Wait until the window is up: its first start reads the settings file.
    QThread::msleep(1500);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray ini = ReadAll(home.Config() + "/tessaro-one.ini");
    EXPECT_TRUE(ini.startsWith("[DEFAULT]\r\nCOMPORT1_PORT=SIM-OPT\r\nLANGUAGE=1\r\n")) << ini.constData();
    EXPECT_TRUE(ini.contains("MAINFORMSTATE=0\r\n"));
}

}  // namespace
