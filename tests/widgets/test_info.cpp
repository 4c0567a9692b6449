// The version label and the information window: version parts, languages, the branding
// file's lines as plain text, and the links.

#include "store/app_state.h"
#include "app/main_window.h"
#include "store/settings.h"
#include "support/modal.h"
#include "support/temp_home.h"
#include "widgets/dlg_info.h"
#include "widgets/version_label.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(VersionLabel, ShowsTheFourPartsOfTheVersion) {
    const struct {
        const char *version, *shown;
    } cases[] = {
        {"1.2.3.4", "1.2.3.4"},   {"1.0.0.1", "1.0.0.1"},   {"2.5", "2.5.0.0"},
        {"", "x.x.x.x"},          {"1.2.3.4.5", "x.x.x.x"}, {"1.a.3.4", "x.x.x.x"},
        {"70000.1.1.1", "x.x.x.x"}, {"1..3.4", "x.x.x.x"},  {"-1.2.3.4", "x.x.x.x"},
    };
    for (const auto& c : cases) {
        // Both text() and VersionText() are checked, so the painted caption and the accessor
        // cannot drift apart.
        TVersionLabel label(nullptr, QString::fromLatin1(c.version));
        EXPECT_EQ(label.text(), c.shown) << c.version;
        EXPECT_EQ(label.VersionText(), c.shown);
    }
    // The program's own label shows the version of the build.
    TVersionLabel built;
    EXPECT_EQ(built.text(), TVersionLabel::VersionParts(TESSARO_VERSION).join('.'));
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(built.text()).hasMatch()) << built.text().toStdString();
    EXPECT_EQ(built.objectName(), "VersionLabel1");
}

// grab() forces a paint after setText has overwritten the caption. Painting must put the version
// text back, so other text set on the label does not survive.
TEST(VersionLabel, PaintKeepsTheVersionAsCaption) {
    TVersionLabel label(nullptr, "1.2.3.4");
    label.setText("something else");
    label.resize(100, 20);
    label.grab();
    EXPECT_EQ(label.text(), "1.2.3.4");
}

class InfoWindow : public ::testing::Test {
protected:
    // The trailing slash matters because WriteBranding places Info.ini directly in this folder,
    // where the dialog is expected to find it.
    void SetUp() override { state.ProgramFolder = dir.path() + "/"; }
    // The QFile closes when it leaves scope, so the bytes are on disk before any dialog is built.
    // A failed ASSERT here returns only from this helper, not from the test.
    void WriteBranding(const QByteArray& bytes) {
        QFile f(dir.path() + "/Info.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        state.BrandingActive = true;
    }
    // The seven labels are read in screen order, which matches the branding keys Firma, Strasse,
    // Stadt, Telefon, a fax line, Email and Internet.
    QStringList Lines(const TDlgInfo& d) const {
        QStringList out;
        for (QLabel* l : {d.Label1, d.Label2, d.Label3, d.Label4, d.Label5, d.Label6, d.Label7}) out << l->text();
        return out;
    }
    TempHome home;
    QTemporaryDir dir;
    AppState state;
};

// Without branding, the default language lays out German captions and a fixed 475x469 window.
// Calling FormShow again after changing CurrentLanguage re-lays out the texts, so Label7 must
// differ from its first value.
TEST_F(InfoWindow, LaidOutTextsByLanguage) {
    TDlgInfo d(state);
    d.FormShow();
    EXPECT_EQ(d.windowTitle(), "Information");
    EXPECT_EQ(d.size(), QSize(475, 469));
    EXPECT_TRUE(d.Label4->text().startsWith("Telefon: "));
    EXPECT_TRUE(d.Label5->text().startsWith("Fax: "));
    EXPECT_EQ(d.Label8->text(), "E-Mail:");
    EXPECT_EQ(d.Label9->text(), "Internet:");
    const QString national = d.Label7->text();
    state.CurrentLanguage = 2;
    d.FormShow();
    EXPECT_TRUE(d.Label4->text().startsWith("Telephon: "));
    EXPECT_NE(d.Label7->text(), national);
    EXPECT_FALSE(d.Label7->text().isEmpty());
    EXPECT_FALSE(d.Image1->pixmap().isNull());
}

TEST_F(InfoWindow, BrandingLinesAreShownAsPlainTextInEveryLanguage) {
    // Markup in the file stays text; a missing key empties its line; bytes of the old
    // platform's code page are read as such.
    WriteBranding("[Default]\r\n"
                  "Firma=<b>Evil</b> <img src=\"x.png\"> & Co\r\n"
                  "Strasse=<a href=\"http://evil.example\">Klick</a>\r\n"
                  "Stadt=M\xfcnchen\r\n"
                  "Telefon=+1 555 0100\r\n"
                  "Email=service@brand.example\r\n"
                  "Internet=brand.example\r\n");
    // Both languages are checked because branding text must replace the built-in text whichever
    // language is active.
    for (int language : {1, 2}) {
        state.CurrentLanguage = language;
        TDlgInfo d(state);
        d.FormShow();
        // The fifth entry is empty because the file has no fax key.
        EXPECT_EQ(Lines(d), QStringList({"<b>Evil</b> <img src=\"x.png\"> & Co",
                                         "<a href=\"http://evil.example\">Klick</a>", QString::fromUtf8("München"),
                                         "+1 555 0100", "", "service@brand.example", "brand.example"}));
        // Every label, not only the branded ones, must be plain text, so the tags and the link
        // appear literally.
        for (QLabel* l : d.findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
        EXPECT_FALSE(d.Label2->openExternalLinks());
    }
}

TEST_F(InfoWindow, BrandingLogoReplacesThePicture) {
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(dir.path() + "/brand.png"));
    WriteBranding("[Default]\nFirma=Brand\n");
    state.BrandingLogoPath = dir.path() + "/brand.png";
    TDlgInfo d(state);
    d.FormShow();
    const QImage shown = d.Image1->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // The logo is solid red, so its centre pixel stays red even if the picture is scaled.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    EXPECT_EQ(d.Label1->text(), "Brand");
}

TEST_F(InfoWindow, LinksOpenWithTheDesktopOpener) {
    struct Call {
        QString program;
        QStringList arguments;
        bool wait;
    };
    const struct {
        const char *mail, *web, *mailArg, *webArg;
    } cases[] = {
        {"service@brand.example", "brand.example", "mailto:service@brand.example", "http://brand.example"},
        {"a@b.example", "https://secure.example/x", "mailto:a@b.example", "https://secure.example/x"},
        {"", "", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        WriteBranding(QByteArray("[Default]\nEmail=") + c.mail + "\nInternet=" + c.web + "\n");
        TDlgInfo d(state);
        QList<Call> calls;
        // Run is replaced before FormShow, so clicks are recorded rather than starting a program.
        d.Run = [&calls](const QString& p, const QStringList& a, bool w) {
            calls << Call{p, a, w};
            return true;
        };
        d.FormShow();
        // A left-button release alone is sent to each link label, in mail-then-web order, which
        // fixes the order of the recorded calls.
        for (QLabel* l : {d.Label6, d.Label7}) {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), l->mapToGlobal(QPointF(2, 2)),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(l, &release);
        }
        // A null mailArg marks the empty case.
        if (!c.mailArg) {
            EXPECT_TRUE(calls.isEmpty());
            continue;
        }
        ASSERT_EQ(calls.size(), 2);
        EXPECT_EQ(calls[0].program, "Explorer");
        EXPECT_EQ(calls[0].arguments, QStringList({c.mailArg}));
        EXPECT_FALSE(calls[0].wait);
        EXPECT_EQ(calls[1].arguments, QStringList({c.webArg}));
        EXPECT_EQ(d.Label6->cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST_F(InfoWindow, MenuEntryShowsTheWindowModally) {
    SettingsWriteString("COMPort1_Port", "/nonexistent/tty");
    TMainForm form;
    form.show();
    QApplication::processEvents();
    QAction* info = form.Action("AcInfo");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->isEnabled());
    EXPECT_EQ(form.VersionLabel1->text(), TVersionLabel::VersionParts(TESSARO_VERSION).join('.'));
    // OnModal runs the callback while the dialog is shown modally. Clicking Button1 closes the
    // dialog so that trigger() can return, and seen reports whether the callback ran.
    auto seen = OnModal<TDlgInfo>([](TDlgInfo& d) {
        EXPECT_TRUE(d.Label4->text().startsWith("Telefon: "));
        d.Button1->click();
    });
    info->trigger();
    EXPECT_TRUE(*seen);
    EXPECT_EQ(form.findChild<TDlgInfo*>(), nullptr);  // released after closing
    form.close();
}

}  // namespace
