/*
 * Turns a TReportContent into an A4 PDF. ServiceReportHtml writes the body as HTML, which a
 * QTextDocument lays out in the PDF's pixel units with a strip reserved for the footer.
 * KeepHeadingsWithText then moves headings that would sit at the bottom of a page onto the next
 * one. WriteServiceReport paints the document one page slice at a time, draws each footer itself,
 * and replaces the target file only once every step has succeeded.
 */
#include "report/service_report.h"

#include "store/app_state.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QUrl>

#include <cmath>

namespace {

// All sizes in the layout, page width, heights and font metrics, are pixels at this resolution.
constexpr int kResolution = 300;  // dots per inch of the PDF's layout
// Names under which WriteServiceReport registers the images as document resources; the HTML's img
// tags refer to them.
const char kLogoUrl[] = "report://logo";
const char kChartUrl[] = "report://chart";

// The colour is stored with red in the lowest byte: 0x00332211 gives red 0x11, green 0x22, blue
// 0x33.
QColor FromBGR(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Text from a device, a file or the user: control characters become visible escapes, then
// the text is made safe for HTML. Line breaks of the note are kept by the caller.
QString Plain(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const ushort u = ch.unicode();
        // C0 controls, DEL and the C1 range are escaped, e.g. a tab becomes "\x09". Escaping comes
        // before the HTML escaping, which leaves backslashes alone.
        if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0))
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else
            out += ch;
    }
    return out.toHtmlEscaped();
}

QString NoteHtml(const QString& note) {
    QStringList lines;
    // Carriage returns are dropped, so a note with CRLF line ends gives one break per line, not
    // two.
    for (const QString& line : note.split(QLatin1Char('\n'))) lines << Plain(QString(line).remove(QLatin1Char('\r')));
    return lines.join(QStringLiteral("<br>"));
}

// The logo as the report shows it: the branding picture, else the program's word mark on the
// brand colour.
QImage Logo(const TReportContent& c) {
    // Returns a null image when there is no path, the file is missing, or it cannot be read; the
    // HTML then prints the word mark in its place.
    if (!c.logoPath.isEmpty() && QFileInfo(c.logoPath).isFile()) {
        QImageReader reader(c.logoPath);
        const QImage image = reader.read();
        if (!image.isNull()) return image;
    }
    return QImage();
}

QString Row(const QString& a, const QString& b) {
    return QStringLiteral("<tr><td class=\"c\" width=\"32%\">%1</td><td>%2</td></tr>").arg(a, b);
}

QString Block(const QString& heading, const QString& body) {
    return QStringLiteral("<h2>%1</h2>%2").arg(heading, body);
}

// A heading close to the end of a page goes to the next page, so that it stands above what it
// heads. QTextDocument knows no "keep with next"; a page break before the heading does it.
void KeepHeadingsWithText(QTextDocument& doc, double pageHeight, double keep) {
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat f = b.blockFormat();
        // Only h2 and deeper headings are checked: plain blocks have level 0, and the h1 sits
        // inside the header table, which is skipped like list items.
        if (f.headingLevel() < 2 || b.textList() || QTextCursor(b).currentTable()) continue;
        const double top = layout->blockBoundingRect(b).top();
        // left is the space remaining on the heading's page: with a page height of 1000 and top
        // 2950, left is 50, and a keep of 100 forces the break.
        const double left = pageHeight - std::fmod(top, pageHeight);
        // The first block on the first page (top 0) never gets a break.
        if (top > 0 && left < keep) {
            f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(b).setBlockFormat(f);
        }
    }
}

// The report's body (everything but the page footers) as HTML for QTextDocument.
QString ServiceReportHtml(const TReportContent& c, double pageWidth) {
    const TReportTexts t = ReportTexts(c.language);
    const QColor brand = FromBGR(c.brandColor);
    const QColor onBrand = FromBGR(BrightnessTextColor(c.brandColor));
    // German dates are written day first, English ones ISO-like.
    const QString when = c.created.toString(c.language == 2 ? QStringLiteral("yyyy-MM-dd HH:mm")
                                                             : QStringLiteral("dd.MM.yyyy HH:mm"));

    QString h;
    // All cells of a table row in one font size: QTextDocument breaks pages cell by cell, line
    // by line, so only rows whose cells have equal line heights move to the next page whole.
    h += QStringLiteral(
        "<html><head><style>"
        "body { color: #202020; }"
        "h1 { font-size: 17pt; margin: 0; }"
        "h2 { font-size: 12pt; margin-top: 14px; margin-bottom: 4px; }"
        "h3 { font-size: 10pt; margin-top: 8px; margin-bottom: 2px; color: #404040; }"
        "td { padding: 3px 6px; }"
        "td.c { color: #404040; }"
        "td.k { color: #808080; }"
        "th { background-color: #e8e8e8; text-align: left; padding: 3px 6px; }"

        "</style></head><body>");

    // Header: logo, title, date and the brand colour as a band.
    const bool haveLogo = !Logo(c).isNull();
    h += QStringLiteral("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"8\" bgcolor=\"%1\"><tr>")
             .arg(brand.name());
    if (haveLogo)
        h += QStringLiteral("<td width=\"30%\"><img src=\"%1\" height=\"%2\"></td>")
                 .arg(QLatin1String(kLogoUrl))
                 .arg(int(pageWidth * 0.09));
    else
        h += QStringLiteral("<td width=\"30%\"><span style=\"font-size: 15pt; font-weight: bold; color: %1;\">"
                            "Tessaro One</span></td>")
                 .arg(onBrand.name());
    QStringList subject;
    // An empty type or serial is left out, and the rest are joined with a middle dot.
    for (const QString& s : {c.type, c.serial})
        if (!s.isEmpty()) subject << Plain(s);
    h += QStringLiteral("<td><span style=\"color: %1;\"><h1>%2</h1>%3%4: %5</span></td></tr></table>")
             .arg(onBrand.name(), t.title.toHtmlEscaped(),
                  subject.isEmpty() ? QString() : subject.join(QStringLiteral(" · ")) + QStringLiteral("<br>"),
                  t.created, when.toHtmlEscaped());

    // Device and identification.
    h += QStringLiteral("<h2>%1</h2><table width=\"100%\" cellspacing=\"0\">").arg(t.device);
    h += Row(t.family, Plain(c.familyText.isEmpty() ? c.family : c.family + QStringLiteral(" – ") + c.familyText));
    // Always four hex digits: product code 0x1A prints as "0x001a".
    h += Row(t.productCode, QStringLiteral("0x%1").arg(c.productCode, 4, 16, QLatin1Char('0')));
    h += Row(t.port, Plain(c.port));
    h += Row(t.address, QString::number(c.address));
    for (const TReportField& f : c.identification) h += Row(Plain(f.caption), Plain(f.value));
    h += QStringLiteral("</table>");

    // A note that is only whitespace adds no section at all.
    if (!c.note.trimmed().isEmpty()) h += Block(t.note, QStringLiteral("<p>%1</p>").arg(NoteHtml(c.note.trimmed())));

    // The differences first: they are what the reader looks for when a reference was given.
    if (c.hasReference) {
        // Only the file name is printed; the directory part of the path is left out.
        const QString file = QStringLiteral("<p>%1: %2</p>").arg(t.reference, Plain(QFileInfo(c.referenceFile).fileName()));
        QString rows;
        for (const TParamComparison& p : c.parameters) {
            if (!p.differs()) continue;
            // One line per cell, as in the parameter tables.
            rows += QStringLiteral("<tr><td class=\"c\">%1</td><td><b>%2</b></td><td>%3</td><td class=\"k\">%4</td></tr>")
                        .arg(Plain(p.caption), Plain(p.deviceFull), Plain(p.referenceFull), Plain(p.key));
        }
        // Without differing rows, the section still names the file and says that the values match.
        if (rows.isEmpty())
            h += Block(t.differences, file + QStringLiteral("<p>%1</p>").arg(t.noDifferences));
        else
            h += QStringLiteral("<h2>%1</h2>%2<table width=\"100%\" cellspacing=\"0\" border=\"0\"><thead><tr>"
                                "<th width=\"44%\">%3</th><th width=\"19%\">%4</th><th width=\"19%\">%5</th>"
                                "<th>%6</th></tr></thead>%7</table>")
                     .arg(t.differences, file, t.parameters, t.deviceValue, t.fileValue, t.key, rows);
    }

    // The whole parameter set, page by page.
    h += QStringLiteral("<h2>%1</h2>").arg(t.parameters);
    QString page;
    bool open = false;
    int n = 0;
    for (const TParamComparison& p : c.parameters) {
        // Rows arrive grouped by page from CompareParameters; each change of page caption closes
        // the table and opens a new one. A page that came back later would get a second heading.
        if (!open || p.page != page) {
            if (open) h += QStringLiteral("</table>");
            page = p.page;
            // The column heads come again where the table goes on over a page break.
            h += QStringLiteral("<h3>%1</h3><table width=\"100%\" cellspacing=\"0\"><thead>"
                                "<tr><th width=\"46%\">%2</th><th width=\"31%\">%3</th><th>%4</th></tr></thead>")
                     .arg(Plain(page), t.parameters, t.value, t.key);
            open = true;
            // Shading restarts with each table: its first row is plain, the second grey, and so
            // on.
            n = 0;
        }
        const QString shade = (n++ % 2) ? QStringLiteral(" bgcolor=\"#f4f4f4\"") : QString();
        // The mark appears only when a reference was given, since without one nothing can differ.
        const QString mark = c.hasReference && p.differs() ? QStringLiteral(" ≠") : QString();
        h += QStringLiteral("<tr%1><td class=\"c\">%2</td><td>%3%4</td><td class=\"k\">%5</td></tr>")
                 .arg(shade, Plain(p.caption), Plain(p.deviceFull), mark, Plain(p.key));
    }
    if (open) h += QStringLiteral("</table>");

    if (!c.chart.isNull()) {
        // The chart is scaled to the full text width.
        h += QStringLiteral("<h2>%1</h2><p><img src=\"%2\" width=\"%3\"></p>")
                 .arg(t.chart, QLatin1String(kChartUrl))
                 .arg(int(pageWidth));
    }

    // Both the flag and at least one row are needed for the counter table; otherwise the
    // explanatory sentence is printed.
    if (c.hasHealth && !c.health.isEmpty()) {
        QString rows;
        for (const TReportField& f : c.health) rows += Row(Plain(f.caption), Plain(f.value));
        h += Block(t.health, QStringLiteral("<table cellspacing=\"0\">%1</table>").arg(rows));
    } else {
        h += Block(t.health, QStringLiteral("<p>%1</p>").arg(t.noHealth));
    }
    h += QStringLiteral("</body></html>");
    return h;
}

}  // namespace

bool WriteServiceReport(const QString& fileName, const TReportContent& c, QString* error) {
    const auto fail = [error](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QFileInfo info(fileName);
    // An existing path that is a directory or another non-file is refused before anything is
    // opened.
    if (info.exists() && !info.isFile()) return fail(QStringLiteral("not a regular file"));
    // QSaveFile writes to a temporary file and replaces the target only on commit, so any early
    // return leaves an existing report as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());

    const TReportTexts t = ReportTexts(c.language);
    QPdfWriter pdf(&file);
    pdf.setResolution(kResolution);
    // A4 portrait with margins of 18 mm left and right, 15 mm top and bottom.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(18, 15, 18, 15), QPageLayout::Millimeter));
    pdf.setTitle(QStringLiteral("%1 %2 %3").arg(t.title, c.family, c.created.toString(Qt::ISODate)));
    pdf.setCreator(QStringLiteral("Tessaro One %1").arg(c.version));

    QPainter painter;
    if (!painter.begin(&pdf)) return fail(QStringLiteral("the PDF cannot be started"));
    const QRectF area = pdf.pageLayout().paintRectPixels(kResolution);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(9);
    // Metrics taken on the PDF device, so the footer height is in the same pixels as the page
    // rectangle.
    const QFontMetricsF fm(font, &pdf);
    // Two and a half text lines are kept free at the bottom of each page for the footer.
    const double footer = fm.height() * 2.5;

    QTextDocument doc;
    // Without the PDF as paint device, the layout would use the screen's resolution and the font
    // sizes would not match the page.
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    // The text area is the printable page minus the footer strip.
    doc.setPageSize(QSizeF(area.width(), area.height() - footer));
    const QImage logo = Logo(c);
    // Resources are added before setHtml, so the img tags resolve to these images when the HTML is
    // laid out.
    if (!logo.isNull()) doc.addResource(QTextDocument::ImageResource, QUrl(QLatin1String(kLogoUrl)), logo);
    if (!c.chart.isNull()) doc.addResource(QTextDocument::ImageResource, QUrl(QLatin1String(kChartUrl)), c.chart);
    doc.setHtml(ServiceReportHtml(c, area.width()));
    // A heading needs room for about seven lines below it, or it moves to the next page.
    KeepHeadingsWithText(doc, doc.pageSize().height(), fm.height() * 7);

    // The page count is read after the forced breaks, which can add pages.
    const int pages = doc.pageCount();
    const double pageHeight = doc.pageSize().height();
    // A zero product code leaves its field in the footer empty.
    const QString leftFooter = QStringLiteral("Tessaro One %1 · %2 %3 · %4 %5")
                                   .arg(c.version, c.family, c.productCode ? QStringLiteral("0x%1").arg(c.productCode, 4, 16, QLatin1Char('0')) : QString(),
                                        t.title, c.created.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    for (int i = 0; i < pages; ++i) {
        // The first page exists once the painter has begun; each further page must be opened
        // explicitly.
        if (i > 0 && !pdf.newPage()) return fail(QStringLiteral("a new page cannot be started"));
        painter.save();
        painter.translate(0, -i * pageHeight);
        // Page i shows the slice i·pageHeight to (i+1)·pageHeight, shifted to the top. With a page
        // height of 3000, page 2 draws the document from 6000 to 9000 at 0 to 3000.
        doc.drawContents(&painter, QRectF(0, i * pageHeight, area.width(), pageHeight));
        painter.restore();
        // Footer: a thin line, the program and the page number.
        painter.save();
        painter.setFont(font);
        painter.setPen(QPen(QColor(0x80, 0x80, 0x80), 2));
        // The footer line sits just below the text area, inside the reserved strip.
        const double y = area.height() - footer + fm.height() * 0.8;
        painter.drawLine(QPointF(0, y), QPointF(area.width(), y));
        const QRectF line(0, y + fm.height() * 0.3, area.width(), fm.height() * 1.2);
        painter.setPen(QColor(0x40, 0x40, 0x40));
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, leftFooter);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1 %2 %3 %4").arg(t.page).arg(i + 1).arg(t.of).arg(pages));
        painter.restore();
    }
    // The PDF is finished before the commit, so the file that replaces the target is complete.
    if (!painter.end()) return fail(QStringLiteral("the PDF cannot be finished"));
    if (!file.commit()) return fail(file.errorString());
    return true;
}
