/*
 * Builds the information dialog: a logo, three address lines, phone and fax, and a two-column grid
 * of e-mail and web lines above an OK button. On each show the program itself makes, FormShow sets
 * the language-dependent texts and, when the AppState has branding active, replaces the logo and
 * the seven value lines from Info.ini in the program folder. The e-mail and web value labels only
 * look like links. The dialog filters their left-button releases and passes a mailto: or http
 * address to Run, which defaults to RunProgram.
 */
#include "widgets/dlg_info.h"

#include "store/app_state.h"
#include "widgets/artwork.h"
#include "store/settings.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The maker's own lines, shown unless a branding file replaces them.
const char* const kCompany = "Tessaro Sensorik GmbH";
const char* const kStreet = "Am Messpunkt 7";
const char* const kCity = "D-79100 Musterstadt";
const char* const kPhone = "+49 (0) 761 000 00-0";
const char* const kFax = "Fax: +49 (0) 761 000 00-99";
const char* const kMail = "info@tessaro.example";
const char* const kWebNational = "www.tessaro.example.de";
const char* const kWebInternational = "www.tessaro.example";

// Creates a child label with the given object name, plain-text format and an Arial font at the
// given pixel size, so every line gets the same look.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& text, int pixelSize) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    // Lines from a branding file are text, never markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(pixelSize);
    l->setFont(f);
    return l;
}

// Gives only the look of a link: an underline, blue window text and a pointing-hand cursor. The
// clicks themselves are caught by TDlgInfo::eventFilter.
void MakeLink(QLabel* l) {
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(p);
    l->setCursor(Qt::PointingHandCursor);
}

}  // namespace

TDlgInfo::TDlgInfo(const AppState& state, QWidget* parent) : QDialog(parent), fState(state) {
    setObjectName(QStringLiteral("DlgInfo"));
    setWindowTitle(QStringLiteral("Information"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    // Forwards all three arguments unchanged. Both link handlers call Run rather than RunProgram,
    // so assigning another callable to this member is enough to catch every link opened.
    Run = [](const QString& program, const QStringList& arguments, bool wait) {
        return RunProgram(program, arguments, wait);
    };

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setTextFormat(Qt::PlainText);
    Image1->setFixedSize(268, 105);
    Image1->setAlignment(Qt::AlignCenter);
    // The drawn logo fills the label's fixed box; FormShow may later replace it with a branding
    // image scaled into that same box.
    Image1->setPixmap(DrawLogo(QSize(268, 105)));

    Label1 = NewLabel(this, "Label1", QString::fromUtf8(kCompany), 18);
    Label2 = NewLabel(this, "Label2", QString::fromUtf8(kStreet), 18);
    Label3 = NewLabel(this, "Label3", QString::fromUtf8(kCity), 18);
    Label4 = NewLabel(this, "Label4", QStringLiteral("Telefon: ") + QString::fromUtf8(kPhone), 15);
    Label5 = NewLabel(this, "Label5", QString::fromUtf8(kFax), 15);
    Label8 = NewLabel(this, "Label8", QStringLiteral("E-Mail:"), 15);
    Label6 = NewLabel(this, "Label6", QString::fromUtf8(kMail), 15);
    Label9 = NewLabel(this, "Label9", QStringLiteral("Internet:"), 15);
    Label7 = NewLabel(this, "Label7", QString::fromUtf8(kWebNational), 15);
    // Only the value labels Label6 and Label7 get the link look and the filter; their captions
    // Label8 and Label9 stay plain.
    for (QLabel* l : {Label6, Label7}) {
        MakeLink(l);
        l->installEventFilter(this);
    }
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(40, 32, 40, 20);
    v->addWidget(Image1, 0, Qt::AlignHCenter);
    v->addSpacing(24);
    for (QLabel* l : {Label1, Label2, Label3}) v->addWidget(l, 0, Qt::AlignHCenter);
    v->addSpacing(16);
    for (QLabel* l : {Label4, Label5}) v->addWidget(l, 0, Qt::AlignHCenter);
    v->addSpacing(8);
    // Captions are right-aligned in column 0 and values left-aligned in column 1. The stretches on
    // both sides of linksRow centre the grid as one block instead of each cell.
    auto* links = new QGridLayout;
    links->addWidget(Label8, 0, 0, Qt::AlignRight);
    links->addWidget(Label6, 0, 1, Qt::AlignLeft);
    links->addWidget(Label9, 1, 0, Qt::AlignRight);
    links->addWidget(Label7, 1, 1, Qt::AlignLeft);
    auto* linksRow = new QHBoxLayout;
    linksRow->addStretch(1);
    linksRow->addLayout(links);
    linksRow->addStretch(1);
    v->addLayout(linksRow);
    // The stretch takes all spare height, so the OK button sits at the bottom of the fixed-size
    // dialog.
    v->addStretch(1);
    v->addWidget(Button1, 0, Qt::AlignHCenter);
    setFixedSize(475, 469);
}

void TDlgInfo::showEvent(QShowEvent* event) {
    // Spontaneous shows, such as a restore from the window system, skip FormShow, so Info.ini is
    // read again only when the program shows the dialog.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TDlgInfo::SetLanguage(int language) {
    // Language 2 selects the "Telephon" prefix and the international web address, and 1 selects
    // the national ones. Any other value leaves the current texts as they are.
    if (language == 2) {
        Label4->setText(QStringLiteral("Telephon: ") + QString::fromUtf8(kPhone));
        Label7->setText(QString::fromUtf8(kWebInternational));
    } else if (language == 1) {
        Label4->setText(QStringLiteral("Telefon: ") + QString::fromUtf8(kPhone));
        Label7->setText(QString::fromUtf8(kWebNational));
    }
}

void TDlgInfo::FormShow() {
    SetLanguage(fState.CurrentLanguage);
    // Without branding, the built-in texts and the drawn logo stay.
    if (!fState.BrandingActive) return;
    // The logo is replaced only when the path names an existing file that loads to a non-null
    // pixmap; otherwise the current logo stays. KeepAspectRatio fits the image inside the 268 x
    // 105 box, so a 536 x 105 image becomes 268 x 52.
    if (QFileInfo(fState.BrandingLogoPath).isFile()) {
        const QPixmap pm(fState.BrandingLogoPath);
        if (!pm.isNull()) Image1->setPixmap(pm.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    // The file's lines replace the laid-out ones completely, prefixes included; a missing
    // key empties its line.
    IniOpen(fState.ProgramFolder + QStringLiteral("Info.ini"));
    // Only the seven value labels are listed, so the captions "E-Mail:" and "Internet:" survive
    // branding. Each key is read from section "Default" with an empty default.
    const struct {
        QLabel* label;
        const char* key;
    } lines[] = {{Label1, "Firma"}, {Label2, "Strasse"}, {Label3, "Stadt"},   {Label4, "Telefon"},
                 {Label5, "Fax"},   {Label6, "Email"},   {Label7, "Internet"}};
    for (const auto& l : lines) l.label->setText(DecodeText(IniReadString("Default", l.key, QByteArray())));
    // Pairs with the IniOpen above; all reads happen between the two calls.
    IniClose();
}

void TDlgInfo::Label6Click() {
    // An empty address, for example from a branding file without an Email key, opens nothing.
    if (Label6->text().isEmpty()) return;
    // The address is given to the "Explorer" opener with a mailto: prefix and wait set to false.
    Run(QStringLiteral("Explorer"), {QStringLiteral("mailto:") + Label6->text()}, false);
}

void TDlgInfo::Label7Click() {
    // A branding file may give the address with its scheme; it is not prefixed twice.
    const QString web = Label7->text();
    if (web.isEmpty()) return;
    const bool hasScheme = web.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                           web.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    Run(QStringLiteral("Explorer"), {hasScheme ? web : QStringLiteral("http://") + web}, false);
}

bool TDlgInfo::eventFilter(QObject* watched, QEvent* event) {
    // Only a left-button release on one of the two link labels acts; presses and other buttons do
    // nothing here.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label6) Label6Click();
        if (watched == Label7) Label7Click();
    }
    return QDialog::eventFilter(watched, event);
}
