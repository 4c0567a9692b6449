// The window's "Mit Datei vergleichen…" and "Bericht erstellen…": the compare table against a
// sensor whose registers were changed with tessaro-sim --set, the file handed to the pages
// and to a report, and the report with the live chart.

#include "cli/cli_test_util.h"
#include "e2e/sim_fixture.h"
#include "report_test_util.h"

#include "app/report_actions.h"
#include "device/connection.h"
#include "families/opt/opt_display.h"
#include "families/opt/opt_pages.h"
#include "ui/dialogs/dialog_compare.h"
#include "ui/radio_group.h"
#include "widgets/chart.h"

#include <QAction>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace reporttest;

namespace {

class ReportWindow : public SimWindow {
protected:
    void SetUp() override {
        StartOn("SIM-OPT", tsim::DeviceConfig());
        Connect(QStringLiteral("1"));
    }
    void Connect(const QString& address) {
        Form().Connection->Edit20->setText(address);
        Form().Connection->Button29->click();
        ASSERT_EQ(Form().State().ProductCode, 0x0100) << ::testing::PrintToString(Codes());
    }
    // A file menu action as the user takes it, the dialogs answered with path.
    void Trigger(const char* action, const QString& path) {
        Prompts().fileName = path;
        QAction* a = Form().Action(QString::fromLatin1(action));
        ASSERT_TRUE(a);
        ASSERT_TRUE(a->isEnabled()) << action;
        a->trigger();
    }
    TDlgCompare* CompareDialog() { return Form().findChild<TDlgCompare*>(QStringLiteral("DlgCompare")); }
    // Column 1 caption, 2 file, 3 device, 4 unit of the row of key.
    QStringList Row(TDlgCompare* dlg, const QString& key) {
        QTableWidget* t = dlg->CompareTable;
        for (int i = 0; i < t->rowCount(); ++i)
            if (t->item(i, 5)->text() == key)
                return {t->item(i, 1)->text(), t->item(i, 2)->text(), t->item(i, 3)->text(), t->item(i, 4)->text()};
        return {};
    }

    QTemporaryDir fDir;
};

TEST_F(ReportWindow, CompareTableMarksExactlyTheKeysSetInTheSimulator) {
    // The reference: the factory set as the window saves it.
    const QString ref = fDir.filePath("reference.par");
    Trigger("AcSaveParameter", ref);
    ASSERT_TRUE(QFileInfo::exists(ref));

    // A sensor with two registers changed: the average (112) and the 20 mA distance (242/243).
    clitest::TSim sim({"--family", "opt", "--address", "17", "--set", "112=7", "--set", "243=15000", "-v"});
    ASSERT_FALSE(sim.Path().isEmpty());
    SettingsWriteString("COMPort1_Port", sim.Path());  // the port is opened by its stored name
    Connect(QStringLiteral("17"));
    ASSERT_EQ(Form().OPTFamily->Edit1->text(), "7");

    Trigger("AcCompareFile", ref);
    TDlgCompare* dlg = CompareDialog();
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->CompareTable->rowCount(), 20);
    EXPECT_EQ(dlg->MarkedKeys(), (QStringList{"Mittelwert", "Analog_20mA"}));
    EXPECT_EQ(Row(dlg, "Mittelwert"), (QStringList{"Mittelwertbildung", "1", "7", ""}));
    EXPECT_EQ(Row(dlg, "Analog_20mA"), (QStringList{"Distanz für 20 mA", "1200.0", "1500.0", "mm"}));
    EXPECT_EQ(Row(dlg, "Q1Ausgang"), (QStringList{"Q1 Ausgang", "1 (Schliesser)", "1 (Schliesser)", ""}));
    EXPECT_TRUE(dlg->Label1->text().contains("2 von 20")) << dlg->Label1->text().toStdString();
    EXPECT_TRUE(Codes().empty());

    // A report with the file as reference names the same two keys as differences.
    const QString pdf = fDir.filePath("report.pdf");
    Prompts().fileName = pdf;
    Prompts().answer = false;  // not opened in a viewer
    dlg->ButtonReport->click();
    const QString text = PdfText(pdf);
    const QString diff = Section(text, "Abweichungen zur Referenzdatei", "Parameter").join('\n');
    EXPECT_FALSE(LineWith(diff, {"Mittelwertbildung", "7", "1"}).isEmpty()) << text.toStdString();
    EXPECT_FALSE(LineWith(diff, {"Distanz für 20 mA", "1500.0 mm", "1200.0 mm"}).isEmpty());
    EXPECT_FALSE(diff.contains("Q1Ausgang"));

    // The file into the pages; the normal transmit would write it from there.
    dlg->ButtonLoad->click();
    EXPECT_EQ(Form().OPTFamily->Edit1->text(), "1");
    EXPECT_TRUE(Form().State().ParamsChanged);
    const QString log = sim.TakeOutput();
    EXPECT_TRUE(log.contains("fn 3")) << "the request log of tessaro-sim -v";
    EXPECT_FALSE(log.contains("fn 6")) << "neither compare nor report nor load writes";
}

TEST_F(ReportWindow, ReportFromTheFileMenuWithTheLiveChart) {
    const QString pdf = fDir.filePath("report.pdf");
    Prompts().answer = false;
    Trigger("AcReport", pdf);
    EXPECT_TRUE(Prompts().asked.join('\n').contains("Jetzt öffnen?"));
    QString text = PdfText(pdf);
    const QString serial = Form().Connection->Label22->text();
    ASSERT_TRUE(serial.startsWith('P'));
    EXPECT_FALSE(LineWith(text, {"Seriennummer", serial}).isEmpty()) << text.toStdString();
    EXPECT_FALSE(LineWith(text, {"Schnittstelle", "SIM-OPT"}).isEmpty());
    EXPECT_FALSE(text.contains("Messkurve")) << "no measurement ran";
    EXPECT_FALSE(text.contains("Abweichungen"));
    EXPECT_TRUE(LiveChartPicture(Form()).isNull());

    // Values in the operating page's chart: the report carries its picture.
    TChart* chart = Form().OPTFamily->Display->Chart1;
    for (const double v : {1000.0, 1040.0, 1010.0}) chart->AddData(v);
    EXPECT_FALSE(LiveChartPicture(Form()).isNull());
    Trigger("AcReport", pdf);
    text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Messkurve"));
    const QString images = RunTool("pdfimages", {"-list", pdf});
    EXPECT_GE(images.split('\n', Qt::SkipEmptyParts).size(), 3) << images.toStdString();

    // In English, the window's report is English.
    // The language switch disconnects, as it always does.
    Form().RadioGroup1->SetItemIndex(1);
    ASSERT_EQ(Form().State().CurrentLanguage, 2);
    Connect(QStringLiteral("1"));
    for (const double v : {1000.0, 1040.0}) chart->AddData(v);
    EXPECT_EQ(Form().Action("AcReport")->text(), QString::fromUtf8("Create report…"));
    Trigger("AcReport", pdf);
    text = PdfText(pdf);
    EXPECT_TRUE(text.contains("Service report"));
    EXPECT_TRUE(text.contains("Live chart"));
}

// A file without this device's section: the error box, no dialog, nothing read.
TEST_F(ReportWindow, CompareWithAFileOfAnotherDevice) {
    const QString other = fDir.filePath("coil.par");
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[T1027]\r\nLIN0=0\r\n");
    f.close();
    Sim().clearLog();
    Trigger("AcCompareFile", other);
    EXPECT_FALSE(CompareDialog());
    EXPECT_FALSE(Prompts().asked.isEmpty());
    EXPECT_TRUE(Sim().requestLog().empty());
}

}  // namespace
