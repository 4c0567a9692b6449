// The navigation column and the family set-up of the main window.

#include "app/main_window.h"

#include "store/data_files.h"
#include "store/settings.h"
#include "device/param_file.h"
#include "device/transfer.h"
#include "families/pyr/pyr_pages.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "widgets/chart.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
// Help topic for each page index of PageControl, read by HelpContext: page 3 gives 18 and page 5
// gives 11, and the pages listed as 0 get no topic of their own.
const int kHelpContexts[TMainForm::PageCount] = {2, 9, 15, 18, 12, 11, 3, 4, 3, 8, 7, 5, 4, 0, 0, 0, 0};
}

void TMainForm::BuildNavigation() {
    // Builds one navigation panel in the left column with a fixed height of 41 and the resting
    // colours. Its click, enter and leave signals are routed to PanelClick, PanelMouseEnter and
    // PanelMouseLeave with the panel itself as the argument.
    auto panel = [this](const char* name, const QString& caption) {
        auto* p = new TPanel(QString::fromLatin1(name), LeftPanel);
        p->setText(caption);
        p->setAlignment(Qt::AlignCenter);
        p->setWordWrap(true);
        p->setFixedHeight(41);
        p->SetColors(fState.Colors.HausWeiss, fState.Colors.HausSchwarz);
        LeftPanelLayout->addWidget(p);
        connect(p, &TPanel::clicked, this, [this, p] { PanelClick(p); });
        connect(p, &TPanel::mouseEntered, this, [this, p] { PanelMouseEnter(p); });
        connect(p, &TPanel::mouseLeft, this, [this, p] { PanelMouseLeave(p); });
        return p;
    };
    Panel3 = panel("Panel3", QStringLiteral("Einstellungen"));
    Panel4 = panel("Panel4", QStringLiteral("Basis"));
    Panel5 = panel("Panel5", QStringLiteral("Zusatz 1"));
    Panel6 = panel("Panel6", QStringLiteral("Zusatz 2"));
    Panel7 = panel("Panel7", QStringLiteral("Zusatz 3"));
    Panel10 = panel("Panel10", QStringLiteral("Betriebsanzeige"));
    Panel8 = panel("Panel8", QString::fromUtf8("Parameter übertragen"));
    Panel9 = panel("Panel9", QStringLiteral("Parameter auslesen"));
    LeftPanelLayout->addStretch(1);
    // Only Panel3 (settings) is visible at start. AcChangeDeviceExecute shows the family's panels
    // once a product code is set.
    for (TPanel* p : {Panel4, Panel5, Panel6, Panel7, Panel10, Panel8, Panel9}) p->hide();

    // Each service button stores a fixed product code and runs the device change as if that device
    // had been detected.
    auto service = [this](QPushButton* b, uint16_t code) {
        connect(b, &QPushButton::clicked, this, [this, code] {
            fState.ProductCode = code;
            AcChangeDeviceExecute();
        });
    };
    service(Button20, 0x0100);
    service(Button21, 0x0403);
    service(Button25, 0x0501);
    service(Button46, 0x0101);
    connect(fActions["AcChangeDevice"], &QAction::triggered, this, [this] { AcChangeDeviceExecute(); });
    connect(fActions["AcLeaveAll"], &QAction::triggered, this, [this] { AcLeaveAllExecute(); });
}

// Panel3 always maps to page 0. The family panels return the fields that AcChangeDeviceExecute
// fills, so they give -1 until a family has assigned them a page.
int TMainForm::PageOfPanel(const TPanel* panel) const {
    if (panel == Panel3) return 0;
    if (panel == Panel4) return PageOfPanel4;
    if (panel == Panel5) return PageOfPanel5;
    if (panel == Panel6) return PageOfPanel6;
    if (panel == Panel7) return PageOfPanel7;
    if (panel == Panel10) return PageOfPanel10;
    return -1;
}

// Highlight colours, used both for hovering and for marking the panel of the current page.
void TMainForm::AcSetPanelExecute(TPanel* sender) {
    if (sender) sender->SetColors(fState.Colors.HausGrau, fState.Colors.HausRot);
}

void TMainForm::AcResetPanelExecute(TPanel* sender) {
    if (sender) sender->SetColors(fState.Colors.HausWeiss, fState.Colors.HausSchwarz);
}

// Panel8 and Panel9 run a transfer instead of opening a page.
void TMainForm::PanelClick(TPanel* panel) {
    if (panel == Panel8) {
        Transfer->AcTransmitParameterExecute();
        return;
    }
    if (panel == Panel9) {
        // Read, then show the family's base page.
        Transfer->AcReceiveParameterExecute();
        // Highlighting Panel4 before clicking it keeps it marked. The later AcLeaveAllExecute
        // resets only panels whose page is not the current one.
        PanelMouseEnter(Panel4);
        PanelClick(Panel4);
        return;
    }
    const int page = PageOfPanel(panel);
    // A page index of -1 leaves the page control without a page, as a tabless page
    // control does; panels without a page are hidden, so this is not reached by a click.
    PageControl->setCurrentIndex(page);
    // Stops a running measurement, resets every other panel to the resting colours and hides the
    // keypad. This comes after the page switch so that the newly shown page's panel keeps its
    // highlight.
    AcLeaveAllExecute();
}

void TMainForm::PanelMouseEnter(TPanel* panel) { AcSetPanelExecute(panel); }

void TMainForm::PanelMouseLeave(TPanel* panel) {
    // A panel stays highlighted only while its page is the current one. Panel8 and Panel9 have no
    // page, so they are always reset when the mouse leaves.
    if (panel == Panel8 || panel == Panel9 || PageControl->currentIndex() != PageOfPanel(panel))
        AcResetPanelExecute(panel);
}

void TMainForm::AcLeaveAllExecute() {
    // Leaving or switching pages always ends a running measurement.
    if (fState.MeasurementRunning) MessungStop();
    for (TPanel* p : {Panel3, Panel4, Panel5, Panel6, Panel7, Panel8, Panel9, Panel10}) PanelMouseLeave(p);
    AcHideKeyboardExecute();
}

int TMainForm::HelpContext() const {
    const int page = PageControl->currentIndex();
    // The PYR mode switches the help of its standard/alarm page.
    if (page == 12 && PYRFamily) return PYRFamily->NormalHelpContext();
    // An index outside the table, including -1 for no page, gives topic 0.
    return page >= 0 && page < PageCount ? kHelpContexts[page] : 0;
}

void TMainForm::ShowHelp() {
    // The help file name stays empty until a device change has picked a family, so F1 does nothing
    // before that.
    if (fHelpFile.isEmpty()) return;
    // The file is searched for from the program folder. If it is not found, the opener is not
    // started.
    const QString path = FindDataFile(fHelpFile, fState.ProgramFolder);
    // The desktop's opener cannot jump to a topic; it opens the family's file.
    if (!path.isEmpty()) RunProgram(QStringLiteral("Explorer"), {path}, false);
}

void TMainForm::AcChangeDeviceExecute() {
    AppState& s = fState;
    const uint16_t code = s.ProductCode;
    const bool english = s.CurrentLanguage == 2;
    // 1. Help file of the family in the current language.
    if (IsOPT(code)) fHelpFile = english ? "OPTX_EN.CHM" : "OPTX_DE.CHM";
    else if (IsSPOT(code)) fHelpFile = english ? "SPOT_EN.CHM" : "SPOT_DE.CHM";
    else if (IsPYR(code)) fHelpFile = english ? "PYR_EN.CHM" : "PYR_DE.CHM";
    else if (IsCOIL(code)) fHelpFile = english ? "COILX_EN.CHM" : "COILX_DE.CHM";

    // 2. Nothing of a family is shown.
    for (TPanel* p : {Panel4, Panel5, Panel6, Panel7, Panel8, Panel9, Panel10}) p->hide();
    // Everything family-specific is hidden or disabled first, so nothing from the previous device
    // survives when the new code matches fewer panels.
    RadioGroup2->hide();
    Image8->hide();
    fActions["AcSaveParameter"]->setEnabled(false);
    fActions["AcLoadParameter"]->setEnabled(false);
    fActions["AcCompareFile"]->setEnabled(false);
    fActions["AcReport"]->setEnabled(false);
    // Resetting to -1 keeps a panel from the previous family mapping to a page that the new family
    // does not use.
    PageOfPanel4 = PageOfPanel5 = PageOfPanel6 = PageOfPanel7 = PageOfPanel10 = -1;
    Label48->setText(QString());
    // These labels belong to a family page and may not exist, so every use below checks for null.
    QLabel* label72 = findChild<QLabel*>(QStringLiteral("Label72"));
    QLabel* label73 = findChild<QLabel*>(QStringLiteral("Label73"));
    if (label72) label72->hide();
    if (label73) label73->hide();

    // 3. The PYR temperature lists get their default range, whatever the family.
    if (PYRFamily) PYRFamily->DefaultRange();

    // 4. The family's column.
    auto show = [this](TPanel* p, int page, int text, int* pageOf) {
        *pageOf = page;
        // A text of -1 keeps the panel's current caption: Panel10 keeps the one set in
        // BuildNavigation.
        if (text >= 0) p->setText(CatalogText(text));
        p->show();
    };
    // The family tests below are separate ifs rather than else-if. For a given code, each one
    // assigns only the panels it names; the others stay hidden with page -1.
    const bool known = IsKnownProduct(code);
    if (IsOPT(code)) {
        show(Panel4, 1, 13, &PageOfPanel4);
        show(Panel5, 2, 10, &PageOfPanel5);
        show(Panel6, 3, 11, &PageOfPanel6);
        show(Panel7, 4, 12, &PageOfPanel7);
        show(Panel10, 5, -1, &PageOfPanel10);
        Label48->setText(CatalogText(15));
        if (label72) label72->show();
        if (label73) {
            label73->setText(QStringLiteral("4...20 mA"));
            label73->show();
        }
        RadioGroup2->show();
        Image8->show();
    }
    if (IsSPOT(code)) {
        show(Panel4, 13, 13, &PageOfPanel4);
        show(Panel5, 14, 10, &PageOfPanel5);
        show(Panel6, 16, 11, &PageOfPanel6);
        show(Panel10, 15, -1, &PageOfPanel10);
        Label48->setText(CatalogText(27));
    }
    if (IsCOIL(code)) {
        show(Panel4, 6, 13, &PageOfPanel4);
        show(Panel10, 7, -1, &PageOfPanel10);
        Label48->setText(CatalogText(14));
        if (label72) label72->show();
        if (label73) label73->show();
        ApplyCOILVariant();
    }
    if (IsPYR(code)) {
        show(Panel4, 8, 13, &PageOfPanel4);
        show(Panel5, 12, 7, &PageOfPanel5);
        show(Panel10, 9, -1, &PageOfPanel10);
        Label48->setText(CatalogText(16));
        ApplyPYRVariant();
    }
    // Transmit and read are offered for every known product. The file actions also need a current
    // family in Transfer and file keys for the code, and otherwise stay disabled from step 2.
    if (known) {
        Panel8->show();
        Panel9->show();
        // Parameter files for the families whose pages and file keys exist.
        const bool files = Transfer->CurrentFamily() && HasParameterFileKeys(code);
        fActions["AcSaveParameter"]->setEnabled(files);
        fActions["AcLoadParameter"]->setEnabled(files);
        fActions["AcCompareFile"]->setEnabled(files);
        fActions["AcReport"]->setEnabled(files);
    }

    // 5. The device's parameters into the family's pages.
    Transfer->AcReceiveParameterExecute();

    // 6.
    AcLeaveAllExecute();
}

// Controls of the family pages are looked up by name: they belong to the family that builds
// them, the rule of which variant shows what belongs to the device change.
void TMainForm::ApplyCOILVariant() {
    // The low byte of the product code selects the variant. For example, 0x0401 gives 1 and 0x0403
    // gives 3. Any value other than 1, 2 or 3 leaves these controls as the previous device left
    // them.
    const int low = fState.ProductCode & 0xFF;
    auto* label46 = findChild<QLabel*>(QStringLiteral("Label46"));
    auto* chart2 = findChild<TChart*>(QStringLiteral("Chart2"));
    auto* range = findChild<TRadioGroup*>(QStringLiteral("RadioGroup28"));
    auto* test = findChild<TRadioGroup*>(QStringLiteral("RadioGroup29"));
    auto* label73 = findChild<QLabel*>(QStringLiteral("Label73"));
    // In variant 1, the range and test choices are locked and the test choice is forced to item 1.
    if (low == 1) {
        if (label46) label46->setText(CatalogText(3));
        if (chart2) chart2->SetYCaption(CatalogText(3));
        if (range) range->setEnabled(false);
        if (test) {
            test->setEnabled(false);
            test->SetItemIndex(1);
        }
        if (label73) label73->setText(QStringLiteral("0...10 V"));
    } else if (low == 2 || low == 3) {
        if (label46) label46->setText(CatalogText(4));
        if (chart2) chart2->SetYCaption(CatalogText(4));
        if (range) range->setEnabled(true);
        if (test) test->setEnabled(true);
        // The output label follows the stored COIL output range: a nonzero value gives the 4...20
        // mA text and zero gives the 0...20 mA text.
        if (label73)
            label73->setText(fState.COILParameters.OutputRange != 0 ? QStringLiteral("4...20 mA")
                                                                    : QStringLiteral("0...20 mA"));
    }
}

void TMainForm::ApplyPYRVariant() {
    const int low = fState.ProductCode & 0xFF;
    // A low byte of 8 or 11 shows the input choice RadioGroup19 and disables mode items 1 to 3.
    // Every other low byte hides that input and enables those items again.
    const bool functionInput = low == 8 || low == 11;
    if (auto* input = findChild<QWidget*>(QStringLiteral("RadioGroup19"))) input->setVisible(functionInput);
    if (auto* mode = findChild<TRadioGroup*>(QStringLiteral("RadioGroup20")))
        for (int i = 1; i <= 3; ++i)
            if (QRadioButton* b = mode->Button(i)) b->setEnabled(!functionInput);
}
