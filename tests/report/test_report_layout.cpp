// The report's pages as a reader turns them: wherever the page breaks fall (a note of 0 to
// 70 lines moves them through the whole parameter set), a heading stands on the page of its
// table, and a value that takes two lines is not parted from its row.

#include "report_test_util.h"

#include "device/device_family.h"
#include "device/identify.h"
#include "report/service_report.h"
#include "store/app_state.h"

#include <QTemporaryDir>

using namespace reporttest;

namespace {

// The page (0-based) of the first line that is exactly text, -1 when none is.
int PageOfLine(const QStringList& pages, const QString& text) {
    for (int i = 0; i < pages.size(); ++i)
        for (const QString& line : pages[i].split(QLatin1Char('\n')))
            if (line.trimmed() == text) return i;
    return -1;
}

// The page (0-based) of the first line that holds all parts, -1 when none does.
int PageOf(const QStringList& pages, const QStringList& parts) {
    for (int i = 0; i < pages.size(); ++i)
        if (!LineWith(pages[i], parts).isEmpty()) return i;
    return -1;
}

TEST(ReportLayout, PageBreaksPartNeitherHeadingsNorRows) {
    const uint16_t code = 0x0100;
    const auto family = MakeDeviceFamily(code);
    ASSERT_TRUE(family);
    AppState device;
    device.ProductCode = code;
    device.CurrentLanguage = 1;
    // The longest choice of the family: its text takes two lines of the value column.
    device.OPTParameters.ErrorMode = 2;
    TIdentification id;
    id.ProductCode = code;
    id.Vendor = QStringLiteral("Tessaro");
    id.HasSerial = true;
    id.Serial = 4711;

    QTemporaryDir dir;
    const QString pdf = dir.filePath("layout.pdf");
    int breaksSeen = 0;
    for (int lines = 0; lines <= 70; ++lines) {
        SCOPED_TRACE(lines);
        QStringList note;
        for (int i = 0; i < lines; ++i) note << QStringLiteral("Zeile %1").arg(i + 1);
        TReportSource src;
        src.language = 1;
        src.note = note.join('\n');
        src.port = QStringLiteral("/dev/ttyUSB0");
        src.address = 17;
        src.identification = &id;
        src.family = family.get();
        src.device = &device;
        QString why;
        ASSERT_TRUE(WriteServiceReport(pdf, BuildReportContent(src), &why)) << why.toStdString();
        const QStringList pages = PdfText(pdf).split(QLatin1Char('\f'));

        // The long value: both of its lines on the page of its row.
        const int row = PageOf(pages, {"Fehlermodus", "ErrorMode"});
        ASSERT_GE(row, 0);
        EXPECT_EQ(PageOf(pages, {"21 mA)"}), row);
        // Every row whole: caption and key on one line.
        for (const TParamCaption& c : family->Captions(1))
            EXPECT_GE(PageOf(pages, {c.caption, c.key}), 0) << c.key.toStdString();
        // Each page caption of the family on the page of its first row.
        QString lastPage;
        for (const TParamCaption& c : family->Captions(1)) {
            if (c.page == lastPage) continue;
            lastPage = c.page;
            const int heading = PageOfLine(pages, c.page);
            EXPECT_GE(heading, 0) << c.page.toStdString();
            EXPECT_EQ(heading, PageOf(pages, {c.caption, c.key})) << c.page.toStdString();
        }
        for (const QString& p : pages.mid(1))
            if (p.contains(QStringLiteral("ErrorMode")) || p.contains(QStringLiteral("Q3Ausgang"))) ++breaksSeen;
    }
    // The note really moved the parameter table across a page break.
    EXPECT_GT(breaksSeen, 0);
}

// A target that cannot take the report: a reason, and false.
TEST(ReportLayout, RefusesTargetsThatCannotTakeIt) {
    QTemporaryDir dir;
    TReportContent content;
    QString why;
    EXPECT_FALSE(WriteServiceReport(dir.filePath("missing/report.pdf"), content, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(WriteServiceReport(dir.path(), content, &why));
    EXPECT_EQ(why, "not a regular file");
}

}  // namespace
