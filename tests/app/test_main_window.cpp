// The main window against a private settings folder: first start, shut-down order, second
// start, colours, service mode, error reporting, Esc and the signal-driven close.

#include "app/main_window.h"
#include "app/settings.h"
#include "link/comport.h"
#include "support/temp_home.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "widgets/colors.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QThread>
#include <gtest/gtest.h>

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

class MainWindow : public ::testing::Test {
protected:
    TempHome home;
    std::unique_ptr<TMainForm> form;

    // Keeps the tests off the machine's real serial ports (a test of the very first start
    // removes the file again).
    void SetUp() override { SettingsWriteString("COMPort1_Port", "/nonexistent/tty"); }
    TMainForm& Start(const QStringList& args = {}) {
        form = std::make_unique<TMainForm>(args);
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
    EXPECT_EQ(f.PageControl->currentWidget(), f.Einstellungen0);
    EXPECT_EQ(f.ProgressBar1->maximum(), 1000);
    EXPECT_EQ(f.Button1->toolTip(), "Serielle Schnittstelle einstellen (19200 Baud,8,E,1)");
    EXPECT_EQ(f.Action("AcClose")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
    EXPECT_EQ(f.Action("AcProtocoll")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(f.ActionNames().size(), 46);
    for (const QString& n : f.ActionNames()) EXPECT_EQ(f.Action(n)->objectName(), n);
    // Hidden outside the service mode.
    for (QWidget* w : {static_cast<QWidget*>(f.CheckBox5), static_cast<QWidget*>(f.Button2),
                       static_cast<QWidget*>(f.Button46)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    Stop();
}

TEST_F(MainWindow, FirstStartDefaultsAndShutDownOrder) {
    ASSERT_TRUE(QFile::remove(Settings()));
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
    // The start-up port check may have reported 31 (no COM1 on this machine); cleared, the
    // panel is yellow with black text.
    f.ClearMeldungen();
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
    SettingsWriteInteger("MainFormWidth", 900);
    SettingsWriteInteger("MainFormHeight", 700);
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
    EXPECT_EQ(f.size(), QSize(900, 700));
    EXPECT_EQ(f.pos(), QPoint(33, 44));
    Stop();
    const QByteArray ini = ReadAll(Settings());
    EXPECT_TRUE(ini.contains("LANGUAGE=2\r\nTEMPFORMAT=1\r\nOPTFUNCTION=2\r\n")) << ini.constData();
    EXPECT_TRUE(ini.contains("PROTOCOLLSEPARATOR=;\r\n"));
    EXPECT_TRUE(ini.contains("MAINFORMWIDTH=900\r\n"));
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

// The real program, ended by SIGTERM as a desktop session would, writes its settings.
TEST(Program, SigtermClosesTheNormalWay) {
    TempHome home;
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
    EXPECT_TRUE(ini.startsWith("[DEFAULT]\r\nLANGUAGE=1\r\n")) << ini.constData();
    EXPECT_TRUE(ini.contains("MAINFORMSTATE=0\r\n"));
}

}  // namespace
