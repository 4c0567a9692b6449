#include "app/main_window.h"

#include "widgets/artwork.h"
#include "store/locale_format.h"
#include "ui/page_kit.h"
#include "ui/page_layout.h"
#include "ui/prompts.h"
#include "app/report_actions.h"
#include "widgets/fit_label.h"
#include "widgets/save_pos.h"
#include "store/settings.h"
#include "device/connection.h"
#include "device/transfer.h"
#include "display/display_loop.h"
#include "display/traffic_window.h"
#include "families/coil/coil_pages.h"
#include "families/opt/opt_pages.h"
#include "families/pyr/pyr_pages.h"
#include "families/spot/spot_pages.h"
#include "link/comport.h"
#include "ui/dialogs/dialog_comport.h"
#include "ui/panel.h"
#include "ui/radio_group.h"
#include "widgets/chart.h"
#include "widgets/colors.h"
#include "widgets/dlg_info.h"
#include "widgets/dlg_keyboard.h"
#include "widgets/version_label.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
const char* const kServiceControls[] = {"Label24", "Label25", "Label27",  "Label28",  "Label38",  "Label39",
                                        "Label35", "Edit7",   "Button2",  "Button20", "Button21", "Button25",
                                        "Button46", "CheckBox5", "CheckBox11"};
}  // namespace

TMainForm::TMainForm(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent), TWindowFace(this), fArguments(arguments) {
    setObjectName(QStringLiteral("MainForm"));
    connect(&fReportTap, &TReportTap::reported, this, &TMainForm::errorReported);
    setWindowTitle(QStringLiteral("Tessaro One"));
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(13);
    setFont(f);
    InstallLayoutStyle();

    // FormCreate: the catalogues live as long as the window.
    fDlgErrors = std::make_unique<TDlgErrors>();
    fDlgTranslation = std::make_unique<TDlgTranslation>();
    fOwnPrompts = std::make_unique<TDialogPrompts>(this, [this] { return fState.CurrentLanguage; });
    fPrompts = fOwnPrompts.get();
    fState.ProgramFolder = ProgramFolder();

    COMPort1 = new TCOMPort(this);
    COMPort1->setObjectName(QStringLiteral("COMPort1"));
    COMPort1->SetOnlyCOMPort(true);
    COMPort1->SetModID(33);
    COMPort1->SetModErrorRepeat(1);
    COMPort1->ShowMessage = [this](const QString& text) { fPrompts->ShowMessage(text); };
    // A detection in the port dialog found the device at this address: it is the current one.
    InstallPortDialogs(*COMPort1, SerialPortFolders(), [this](int address) {
        if (Connection) Connection->Edit20->setText(QString::number(address));
    });

    OpenDialog1 = new TFileDialogSetup(QStringLiteral("OpenDialog1"),
                                       QStringLiteral("Alle Dateien(*.*)|*.*|Parameter Dateien(*.par)|*.par"),
                                       QStringLiteral("par"), this);
    SaveDialog1 = new TFileDialogSetup(QStringLiteral("SaveDialog1"), OpenDialog1->Filter, QStringLiteral("par"), this);

    BuildActions();
    BuildMenu();
    BuildFrame();
    LineDiagnostics = new TLineDiagnostics(
        *COMPort1, [this] { return fState.CurrentLanguage; }, [this] { return fState.ProductCode != 0; }, this);
    static_cast<QHBoxLayout*>(TopPanel->layout())->insertWidget(3, LineDiagnostics->HealthLine());
    LineDiagnostics->SetAction(fActions["AcTraffic"]);
    DisplayLoop = new TDisplayLoop(*this);
    Live = DisplayLoop;
    Connection = new TConnection(*this, *COMPort1, GroupBox13, GroupBox14);
    connect(Connection, &TConnection::deviceChanged, this, [this] { AcChangeDeviceExecute(); });
    connect(Button2, &QPushButton::clicked, Connection, [this] { Connection->Button2Click(); });
    connect(Button1, &QPushButton::clicked, Connection, [this] { Connection->Button1Click(); });
    connect(CheckBox3, &QCheckBox::toggled, Connection, [this](bool on) { Connection->CheckBox3Click(on); });
    SetEditWidthFor(Connection->Edit20, QStringLiteral("255"));
    SetEditWidthFor(Connection->Edit21, QStringLiteral("255"));
    Transfer = new TTransfer(*this);
    OPTFamily = new TOPTFamily(*this);
    Transfer->AddFamily(OPTFamily);
    COILFamily = new TCOILFamily(*this);
    Transfer->AddFamily(COILFamily);
    PYRFamily = new TPYRFamily(*this);
    Transfer->AddFamily(PYRFamily);
    SPOTFamily = new TSPOTFamily(*this);
    Transfer->AddFamily(SPOTFamily);
    resize(1264, 752 + menuBar()->sizeHint().height());

    // Esc is seen before the focused control handles it.
    qApp->installEventFilter(this);
    SavePos1 = new TSavePos(this, [this] { FormShow(); });
}

TMainForm::~TMainForm() {
    qApp->removeEventFilter(this);
    // The window position is written while the window still exists as a whole.
    delete SavePos1;
    SavePos1 = nullptr;
}

void TMainForm::SetPrompts(IPrompts* prompts) { fPrompts = prompts ? prompts : fOwnPrompts.get(); }

QAction* TMainForm::AddAction(const QString& name, const QString& category, const QString& caption) {
    auto* a = new QAction(caption.isEmpty() ? name : caption, this);
    a->setObjectName(name);
    a->setProperty("category", category);
    fActions.insert(name, a);
    fActionOrder << name;
    return a;
}

void TMainForm::BuildActions() {
    AddAction("AcClose", "Datei", "&Beenden")->setToolTip("Beenden");
    fActions["AcClose"]->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
    AddAction("AcLoadParameter", "Datei", "Parameter laden...");
    AddAction("AcSaveParameter", "Datei", "Parameter speichern...");
    AddAction("AcCompareFile", "Datei", QString::fromUtf8("Mit Datei vergleichen…"));
    AddAction("AcReport", "Datei", QString::fromUtf8("Bericht erstellen…"));
    AddAction("AcInfo", "Info", QString::fromUtf8("Über..."));
    AddAction("AcProtocoll", "Einstellungen", "Protokoll...")->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    AddAction("AcTraffic", "Einstellungen", "Datenverkehr...");
    for (const char* n : {"AcSetColors", "AcSetPanel", "AcResetPanel", "AcLeaveAll", "AcChangeDevice",
                          "AcRefreshButtons", "AcReceiveParameter", "AcTransmitParameter", "AcCheckGeaendert",
                          "AcGeaendert", "AcProtocollStart", "AcProtocollStop"})
        AddAction(n, "Intern");
    AddAction("AcOPTFactoryDefault", "OPT", "Parameter Reset")->setToolTip("Setzt alle Parameter auf Werkseinstellung");
    AddAction("AcOPTReset", "OPT", "Sensor Neustart")->setToolTip("Startet den Sensor neu");
    for (const char* n : {"AcOPTReceiveParameter", "AcOPTTransmitParameter", "AcOPTDialog2Parameter",
                          "AcOPTParameter2Dialog", "AcOPTTimer"})
        AddAction(n, "OPT");
    for (const char* n : {"AcCOILTimer", "AcCOILReceiveParameter", "AcCOILTransmitParameter",
                          "AcCOILParameter2Dialog", "AcCOILDialog2Parameter", "AcCOILRefreshChart"})
        AddAction(n, "COIL");
    for (const char* n : {"AcPYRReceiveParameter", "AcPYRParameter2Dialog", "AcPYRDialog2Parameter",
                          "AcPYRTransmitParameter", "AcPYRRefreshTempValues", "AcPYRTimer", "AcPYRRefreshMarker"})
        AddAction(n, "PYR");
    for (const char* n : {"AcSPOTParameter2Dialog", "AcSPOTDialog2Parameter", "AcSPOTReceiveParameter",
                          "AcSPOTTransmitParameter", "AcSPOTCalcFrame", "AcSPOTTimer", "AcSPOTRefreshMarker"})
        AddAction(n, "SPOT");
    AddAction("AcShowKeyboard", "VirtualKeyboard");
    AddAction("AcHideKeyboard", "VirtualKeyboard");

    connect(fActions["AcClose"], &QAction::triggered, this, [this] { AcCloseExecute(); });
    connect(fActions["AcSetColors"], &QAction::triggered, this, [this] { AcSetColorsExecute(); });
    connect(fActions["AcSaveParameter"], &QAction::triggered, this, [this] { AcSaveParameterExecute(); });
    connect(fActions["AcLoadParameter"], &QAction::triggered, this, [this] { AcLoadParameterExecute(); });
    connect(fActions["AcCompareFile"], &QAction::triggered, this, [this] { AcCompareFileExecute(*this); });
    connect(fActions["AcReport"], &QAction::triggered, this, [this] { AcReportExecute(*this); });
    connect(fActions["AcInfo"], &QAction::triggered, this, [this] { AcInfoExecute(); });
    connect(fActions["AcShowKeyboard"], &QAction::triggered, this, [this] { AcShowKeyboardExecute(nullptr); });
    connect(fActions["AcHideKeyboard"], &QAction::triggered, this, [this] { AcHideKeyboardExecute(); });
    // The parameter files wait for a device (the device change enables them).
    for (const char* n : {"AcLoadParameter", "AcSaveParameter", "AcCompareFile", "AcReport"})
        fActions[n]->setEnabled(false);
}

void TMainForm::BuildMenu() {
    QMenuBar* mb = menuBar();
    QMenu* datei = mb->addMenu(QStringLiteral("&Datei"));
    datei->setObjectName(QStringLiteral("Datei1"));
    datei->addAction(fActions["AcLoadParameter"]);
    datei->addAction(fActions["AcSaveParameter"]);
    datei->addAction(fActions["AcCompareFile"]);
    datei->addAction(fActions["AcReport"]);
    datei->addSeparator();
    datei->addAction(fActions["AcClose"]);
    QMenu* einst = mb->addMenu(QStringLiteral("&Einstellungen"));
    einst->setObjectName(QStringLiteral("Einstellungen1"));
    einst->addAction(fActions["AcProtocoll"]);
    einst->addAction(fActions["AcTraffic"]);
    QMenu* info = mb->addMenu(QStringLiteral("&Info"));
    info->setObjectName(QStringLiteral("Info1"));
    info->addAction(fActions["AcInfo"]);
}

void TMainForm::BuildFrame() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainClient"));
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    TopPanel = new QWidget(central);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    TopPanel->setFixedHeight(73);
    TopPanel->setAutoFillBackground(true);
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(0, 0, 8, 0);
    Image1 = new QLabel(TopPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(146, 73);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(DrawLogo(QSize(146, 73)));
    top->addWidget(Image1);
    // The device's name shrinks to 18 px rather than widen the window past an 800-pixel screen.
    Label48 = new TFitLabel(QStringLiteral("DEVICE"), 18, TopPanel);
    Label48->setObjectName(QStringLiteral("Label48"));
    QFont lf(QStringLiteral("Arial"));
    lf.setPixelSize(32);
    lf.setBold(true);
    Label48->setFont(lf);
    Label48->setStyleSheet(QStringLiteral("color: #808080"));
    top->addSpacing(16);
    top->addWidget(Label48, 1);
    Image8 = new QLabel(TopPanel);
    Image8->setObjectName(QStringLiteral("Image8"));
    Image8->setPixmap(DrawSensorDot(QSize(48, 48)));
    Image8->hide();
    top->addWidget(Image8);
    VersionLabel1 = new TVersionLabel(TopPanel);
    top->addWidget(VersionLabel1);
    v->addWidget(TopPanel);

    Meldungen = new TPanel(QStringLiteral("Meldungen"), central);
    Meldungen->setFixedHeight(28);
    Meldungen->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Meldungen->setIndent(8);
    QFont mf(QStringLiteral("Calibri"));
    mf.setPixelSize(16);
    Meldungen->setFont(mf);
    connect(Meldungen, &TPanel::doubleClicked, this, [this] { MeldungenDblClick(); });
    v->addWidget(Meldungen);

    ProgressBar1 = new QProgressBar(central);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setFixedHeight(8);
    ProgressBar1->setRange(0, 1000);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    v->addWidget(ProgressBar1);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    LeftPanel = new QWidget(central);
    LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
    LeftPanel->setFixedWidth(185);
    LeftPanelLayout = new QVBoxLayout(LeftPanel);
    LeftPanelLayout->setContentsMargins(0, 0, 0, 0);
    LeftPanelLayout->setSpacing(1);
    body->addWidget(LeftPanel);

    PageControl = new QStackedWidget(central);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    body->addWidget(PageControl, 1);
    v->addLayout(body, 1);
    setCentralWidget(central);

    BuildPages();
    BuildSettingsPage();
    BuildNavigation();
}

void TMainForm::BuildPages() {
    // Every page lies in a scroll box of its own ("ScrollBox1" for page 0, "ScrollBox2" for
    // page 1, ...): a page larger than the window scrolls instead of squeezing its controls.
    // Pages[i] is the page itself; a family lays its controls out directly on it.
    static const char* const kPageNames[PageCount] = {
        "Einstellungen0",       "OPT_BasisKonfig1", "OPT_Schaltaus2",         "OPT_Analog3",
        "OPT_Trigger4",         "OPT_BetriebsAnzeige5", "COIL_BasisKonfig6",  "COIL_Betriebsanzeige7",
        "PYR_BasisKonfig8",     "PYR_Betriebsanzeige9", "PYR_Versatz10",      "PYR_Flanke11",
        "PYR_Normal12",         "SPOT_BasisKonfig13", "SPOT_Schaltaus14",     "SPOT_Betriebsanzeige15",
        "SPOT_Analogausgang16"};
    for (int i = 0; i < PageCount; ++i) {
        auto* scroll = new QScrollArea(PageControl);
        scroll->setObjectName(QStringLiteral("ScrollBox%1").arg(i + 1));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        Pages[i] = new QWidget;
        Pages[i]->setObjectName(QString::fromLatin1(kPageNames[i]));
        scroll->setWidget(Pages[i]);
        PageControl->addWidget(scroll);
        PageScrollBoxes[i] = scroll;
    }
    Einstellungen0 = Pages[0];
    ScrollBox1 = PageScrollBoxes[0];
}

void TMainForm::BuildSettingsPage() {
    QWidget* content = Einstellungen0;
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    Button1 = NewButton("Button1", "Schnittstelle", content);
    Button1->setToolTip("Serielle Schnittstelle einstellen (19200 Baud,8,E,1)");
    left->addWidget(Button1);
    RadioGroup1 = new TRadioGroup("RadioGroup1", "Sprache", {"Deutsch", "English"}, content);
    connect(RadioGroup1, &TRadioGroup::clicked, this, [this] { RadioGroup1Click(); });
    left->addWidget(RadioGroup1);
    CheckBox3 = NewCheckBox("CheckBox3", QString::fromUtf8("Temperaturen in °F"), content);
    left->addWidget(CheckBox3);
    CheckBox14 = NewCheckBox("CheckBox14", "Aktiviere Bildschirmtastatur", content);
    connect(CheckBox14, &QCheckBox::toggled, this, [this](bool on) { CheckBox14Click(on); });
    left->addWidget(CheckBox14);
    // Qt draws every widget double-buffered; the box is kept as a stored option of the service mode.
    CheckBox5 = NewCheckBox("CheckBox5", "Grafikbeschleuniger", content);
    left->addWidget(CheckBox5);
    CheckBox11 = NewCheckBox("CheckBox11", QString::fromUtf8("Großanzeige"), content);
    left->addWidget(CheckBox11);
    Button2 = NewButton("Button2", "Boot-Loader starten", content);
    left->addWidget(Button2);
    left->addStretch(1);
    grid->addLayout(left, 0, 0);

    GroupBox13 = new QGroupBox(QStringLiteral("Sensor-Information"), content);
    GroupBox13->setObjectName(QStringLiteral("GroupBox13"));
    GroupBox13->setMinimumWidth(300);
    grid->addWidget(GroupBox13, 0, 1);
    GroupBox14 = new QGroupBox(QStringLiteral("Slave-Adresse"), content);
    GroupBox14->setObjectName(QStringLiteral("GroupBox14"));
    // No explicit minimum: one below what its texts need lets a narrow window squeeze them.
    grid->addWidget(GroupBox14, 0, 2);

    auto* service = new QHBoxLayout;
    service->setSpacing(6);
    Button20 = NewButton("Button20", "Laser Distanzmessung", content);
    Button21 = NewButton("Button21", "Induktive Distanzmessung", content);
    Button25 = NewButton("Button25", "PYR Alpha", content);
    Button46 = NewButton("Button46", "SPOT Alpha", content);
    for (QPushButton* b : {Button20, Button21, Button25, Button46}) service->addWidget(b);
    service->addStretch(1);
    grid->addLayout(service, 1, 0, 1, 3);
    grid->setRowStretch(2, 1);
    grid->setColumnStretch(3, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{CheckBox5, CheckBox11, Button2, Button20, Button21, Button25,
                                                       Button46})
        w->hide();

    // Options of the OPT operating display, kept here until its page takes them.
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("OPTDisplayOptions"));
    holder->hide();
    RadioGroup2 = new TRadioGroup("RadioGroup2", "Funktion Betriebsanzeige",
                                  {"Extern-Trigger", "Dauerdistanzmessung", "Kontinuierliches Tracking"}, holder);
    CheckBox6 = NewCheckBox("CheckBox6", "Q1 Bereich einblenden", holder);
    CheckBox7 = NewCheckBox("CheckBox7", "Q2 Bereich einblenden", holder);
    CheckBox8 = NewCheckBox("CheckBox8", "Q3 Bereich einblenden", holder);
}

// --- Start-up and shut-down --------------------------------------------------------------

void TMainForm::FormShow() {
    if (fClosed || fStarting) return;
    // Start-up processes window events on its way (the disconnect of the °F box and of the
    // language switch clears the message panel). A close that arrives then waits until
    // every setting has been read, or it would write half-read settings back.
    fStarting = true;
    RunStartup();
    fStarting = false;
    fStarted = true;
    // The one message about an unreadable settings file, after start-up and outside the show.
    QTimer::singleShot(0, this, [this] { TellSettingsFailure(); });
    if (fCloseRequested) QTimer::singleShot(0, this, [this] { close(); });
}

void TMainForm::RunStartup() {
    AppState& s = fState;
    // 1. Language.
    s.CurrentLanguage = SettingsReadInteger("Language", 1);
    SetLanguage(s.CurrentLanguage);

    // 2. Options, in the order of the stored keys; a changed box runs its handler.
    CheckBox3->setChecked(SettingsReadBool("TempFormat", false));
    s.UseFahrenheit = CheckBox3->isChecked();
    CheckBox5->setChecked(SettingsReadBool("GraphicAccelerator", true));
    RadioGroup2->SetItemIndex(SettingsReadInteger("OPTFunction", 1));
    CheckBox6->setChecked(SettingsReadBool("Q1ShowRange", true));
    CheckBox7->setChecked(SettingsReadBool("Q2ShowRange", true));
    CheckBox8->setChecked(SettingsReadBool("Q3ShowRange", true));
    CheckBox14->setChecked(SettingsReadBool("VirtualKeyboard", false));
    s.VirtualKeyboard = CheckBox14->isChecked();
    s.ChartDontClear = SettingsReadBool("ChartDontClear", false);
    s.UseProtocoll = SettingsReadBool("UseProtocoll", false);
    s.ProtocollFileName = SettingsReadPath("ProtocollFileName", QString());
    s.ProtocollDate = SettingsReadBool("ProtocollDate", false);
    s.ProtocollTime = SettingsReadBool("ProtocollTime", false);
    s.ProtocollAppend = SettingsReadBool("ProtocollAppend", false);
    // An empty stored separator would write logs without columns: keep the tab then.
    const QString sep = SettingsReadString("ProtocollSeparator", QStringLiteral("\t"));
    s.ProtocollSeparator = sep.isEmpty() ? QChar('\t') : sep.at(0);

    // 3. The operating pages' copies of the log options (present once those pages exist).
    s.LogOpen = false;
    DisplayLoop->BindOptions();
    DisplayLoop->AcRefreshButtonsExecute();
    for (const char* n : {"CheckBox15", "CheckBox16", "CheckBox20"})
        if (auto* c = findChild<QCheckBox*>(n)) c->setChecked(s.UseProtocoll);
    for (const char* n : {"CheckBox17", "CheckBox18", "CheckBox19"})
        if (auto* c = findChild<QCheckBox*>(n)) c->setChecked(s.ChartDontClear);

    // 4. Resizable; hints stay for 10 s.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    for (QWidget* w : findChildren<QWidget*>()) w->setToolTipDuration(10000);

    // 5. Colours.
    s.Colors.HausGelb = uint32_t(SettingsReadInteger("HausGelb", 61695));
    s.Colors.HausGrau = uint32_t(SettingsReadInteger("HausGrau", 16119285));
    s.Colors.HausWeiss = uint32_t(SettingsReadInteger("HausWeiss", 16777215));
    s.Colors.HausRot = uint32_t(SettingsReadInteger("HausRot", 255));
    s.Colors.HausSchwarz = uint32_t(SettingsReadInteger("HausSchwarz", 0));
    s.Colors.HausSchrift = uint32_t(SettingsReadInteger("HausSchrift", 0));

    // 6. Branding file beside the program.
    ReadBranding();

    // 7. Brightness rule: the stored text colour is always replaced.
    s.Colors.HausSchrift = BrightnessTextColor(s.Colors.HausGelb);

    // 8.
    AcSetColorsExecute();

    // 9.
    s.ProductCode = 0;

    // 10. Clearing and then setting the selection runs the language switch once.
    RadioGroup1->SetItemIndex(-1);
    RadioGroup1->SetItemIndex(s.CurrentLanguage - 1);

    // 11.
    COMPort1->SetLanguage(uint8_t(s.CurrentLanguage));

    // 12. Service mode.
    s.ServiceMode = IsServiceSwitch(fArguments);
    if (s.ServiceMode) ApplyServiceMode();

    // 13. The settings page through its navigation panel, then the no-device set-up.
    PanelMouseEnter(Panel3);
    PanelClick(Panel3);
    AcChangeDeviceExecute();

    // 14.
    s.MeasurementRunning = false;
    s.DisplayBusy = false;
    s.ParamsLoading = false;
    s.PortBusy = false;
    s.ParamsChanged = false;

    // 15.
    Button1->setFocus();
    ClearMeldungen();
    // 16., 17. Open and close the port once (error 31 when it cannot be opened); show the address.
    Connection->StartupPortCheck();
}

void TMainForm::ReadBranding() {
    AppState& s = fState;
    s.BrandingActive = false;
    const QString info = s.ProgramFolder + QStringLiteral("Info.ini");
    if (!QFileInfo::exists(info)) return;
    IniOpen(info);
    s.BrandingLogoPath = s.ProgramFolder + DecodeText(IniReadString("Default", "Logo", QByteArray()));
    const QFileInfo logo(s.BrandingLogoPath);
    if (logo.isFile()) {
        QPixmap pm(s.BrandingLogoPath);
        if (!pm.isNull())
            Image1->setPixmap(pm.scaled(Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    s.Colors.HausGelb = uint32_t(IniReadInteger("Default", "Color", 61695));
    s.BrandingActive = true;
    IniClose();
}

void TMainForm::ApplyServiceMode() {
    for (const char* n : kServiceControls)
        if (auto* w = findChild<QWidget*>(n)) w->show();
    // The service technician may set and detect the line settings in the port dialog.
    COMPort1->SetOnlyCOMPort(false);
}

void TMainForm::FormClose() {
    if (fClosed) return;
    fClosed = true;
    // Settings that start-up never read are not written back over the stored ones.
    if (fStarted) WriteSettings();
    fDlgErrors.reset();
    fDlgTranslation.reset();
}

void TMainForm::TellSettingsFailure() {
    QString file, reason;
    if (!TakeSettingsFailure(&file, &reason) || fSettingsFailureShown) return;
    fSettingsFailureShown = true;
    const bool english = fState.CurrentLanguage == 2;
    const QString text = (english ? QStringLiteral("The settings file\n%1\ncannot be used: %2.\n"
                                                   "Settings changed now will not be kept.")
                                  : QString::fromUtf8("Die Einstellungsdatei\n%1\nist nicht nutzbar: %2.\n"
                                                      "Jetzt geänderte Einstellungen bleiben nicht erhalten."))
                             .arg(file, reason);
    fPrompts->ShowError(text);
}

void TMainForm::WriteSettings() {
    const AppState& s = fState;
    SettingsWriteInteger("Language", s.CurrentLanguage);
    SettingsWriteBool("TempFormat", s.UseFahrenheit);
    SettingsWriteInteger("OPTFunction", RadioGroup2->ItemIndex());
    SettingsWriteBool("GraphicAccelerator", CheckBox5->isChecked());
    SettingsWriteBool("Q1ShowRange", CheckBox6->isChecked());
    SettingsWriteBool("Q2ShowRange", CheckBox7->isChecked());
    SettingsWriteBool("Q3ShowRange", CheckBox8->isChecked());
    SettingsWriteBool("VirtualKeyboard", CheckBox14->isChecked());
    SettingsWriteBool("ChartDontClear", s.ChartDontClear);
    SettingsWriteBool("UseProtocoll", s.UseProtocoll);
    SettingsWriteString("ProtocollFileName", s.ProtocollFileName);
    SettingsWriteBool("ProtocollDate", s.ProtocollDate);
    SettingsWriteBool("ProtocollTime", s.ProtocollTime);
    SettingsWriteBool("ProtocollAppend", s.ProtocollAppend);
    SettingsWriteString("ProtocollSeparator", QString(s.ProtocollSeparator));
    TellSettingsFailure();
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (fStarting) {
        fCloseRequested = true;
        event->ignore();
        return;
    }
    // FormCloseQuery: a live display between its ticks ends now, with its stop command, and
    // the window closes. While a tick or another operation holds the port, the close is
    // refused and the display asked to stop; a display closes the window once it stopped.
    if (DisplayLoop->Active() && !fState.DisplayBusy) DisplayLoop->FinishMeasurement();
    if (fState.PortBusy) {
        if (DisplayLoop->Active()) DisplayLoop->CloseWhenStopped();
        MessungStop();
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

bool TMainForm::OwnNonModalWindow(const QWidget* top) const {
    if (top == this || (fKeyboard && top == fKeyboard)) return true;
    if (top->isModal()) return false;
    for (const QWidget* p = top->parentWidget(); p; p = p->parentWidget())
        if (p == this) return true;
    return false;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == this) fState.EscapePressed = true;
        return QMainWindow::eventFilter(watched, event);
    }
    // While a device operation holds the port, the window events it lets through (progress
    // text, address search) must not start a second operation inside the first: clicks and
    // keys other than Esc are dropped, as the hourglass promises. That holds for the window's
    // own non-modal windows too (compare dialog, traffic window, keypad): their buttons start
    // operations or modal dialogs. A modal box the operation itself asks with stays usable. A
    // running live display also holds the port, and must stay stoppable.
    const bool display = fState.MeasurementRunning || DisplayLoop->Active();
    if (fState.PortBusy && !display && (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease ||
                            t == QEvent::MouseButtonDblClick || t == QEvent::KeyPress ||
                            t == QEvent::KeyRelease || t == QEvent::Wheel || t == QEvent::ShortcutOverride)) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && OwnNonModalWindow(w->window())) return true;
    }
    // A click into one of the keypad's edit fields, whichever page made it and whenever.
    if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (edit && edit->window() == this && edit->isEnabled() && KeyboardEditNames().contains(edit->objectName()))
            AcShowKeyboardExecute(edit);
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Information window and on-screen keypad -------------------------------------------

void TMainForm::AcInfoExecute() {
    TDlgInfo dialog(fState, this);
    dialog.exec();
}

TDlgKeyboard* TMainForm::DlgKeyboard() const { return fKeyboard; }

const QStringList& TMainForm::KeyboardEditNames() {
    static const QStringList names = [] {
        QStringList n = {"Edit20", "Edit21", "Edit1", "Edit2", "Edit9", "Edit8"};
        for (int i = 10; i <= 19; ++i) n << QStringLiteral("Edit%1").arg(i);
        for (int i = 25; i <= 35; ++i) n << QStringLiteral("Edit%1").arg(i);
        n << "Edit40" << "Edit41" << "LabeledEdit2" << "Edit42" << "Edit4" << "Edit5" << "Edit22" << "Edit23"
          << "Edit24" << "Edit37" << "Edit39" << "Edit43";
        return n;
    }();
    return names;
}

void TMainForm::AcShowKeyboardExecute(QObject* sender) {
    if (!fState.VirtualKeyboard) return;
    bool ownSize = false;
    if (!fKeyboard) {
        fKeyboard = new TDlgKeyboard(fState, this);
        // Without a stored size the window would come up at the default size of a main
        // window; it takes its own laid-out size instead.
        ownSize = SettingsReadInteger(fKeyboard->objectName() + QStringLiteral("Width"), -1) < 0;
        TDlgKeyboard* created = fKeyboard;
        connect(created, &TDlgKeyboard::closed, this, [this, created] {
            if (fKeyboard == created) fKeyboard = nullptr;
        });
        fKeyboard->show();
    }
    fKeyboard->setWindowState(fKeyboard->windowState() & ~Qt::WindowMinimized);
    if (ownSize)
        fKeyboard->resize(TDlgKeyboard::LaidOutWidth, TDlgKeyboard::LaidOutHeight);
    fKeyboard->MoveOntoScreen();
    // The labelled edit is not a plain edit field: the keypad opens without a target there.
    auto* edit = qobject_cast<QLineEdit*>(sender);
    fKeyboard->SetTarget(edit && edit->objectName() != QLatin1String("LabeledEdit2") ? edit : nullptr);
    fKeyboard->raise();
}

void TMainForm::CheckBox14Click(bool checked) {
    fState.VirtualKeyboard = checked;
    // Switched off, the keypad goes too: it would otherwise keep writing into its edit.
    if (!checked && fKeyboard) fKeyboard->close();
}

void TMainForm::AcCloseExecute() { close(); }

void TMainForm::AcRefreshButtonsExecute() { DisplayLoop->AcRefreshButtonsExecute(); }

void TMainForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        ShowHelp();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TMainForm::AcSetColorsExecute() {
    const HouseColors& c = fState.Colors;
    auto back = [](QWidget* w, uint32_t color) {
        if (!w) return;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, ColorFromBGR(color));
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    back(this, c.HausGrau);
    back(centralWidget(), c.HausGrau);
    Meldungen->SetColors(c.HausGelb, c.HausSchrift);
    back(TopPanel, c.HausWeiss);
    // The pages' scroll boxes (ScrollBox1 to ScrollBox6 and the rest alike).
    for (QScrollArea* sb : PageScrollBoxes) {
        back(sb, c.HausGrau);
        back(sb->viewport(), c.HausGrau);
        if (sb->widget()) back(sb->widget(), c.HausGrau);
    }
    // The chart of the OPT operating page takes HausGrau as its work colour when it exists.
    if (auto* chart = findChild<TChart*>(QStringLiteral("Chart1"))) chart->SetWorkColor(c.HausGrau);
    for (TPanel* p : LeftPanel->findChildren<TPanel*>())
        if (p->BackgroundColor() != c.HausGrau) p->SetColors(c.HausWeiss, c.HausSchwarz);
}

void TMainForm::RadioGroup1Click() {
    Connection->Button36Click();
    fState.CurrentLanguage = RadioGroup1->ItemIndex() + 1;
    SetLanguage(fState.CurrentLanguage);
    if (fDlgErrors) fDlgErrors->SetLanguage(fState.CurrentLanguage);
    if (fDlgTranslation) fDlgTranslation->SetLanguage(fState.CurrentLanguage);
    COMPort1->SetLanguage(uint8_t(fState.CurrentLanguage));
}

void TMainForm::MeldungenDblClick() {
    DismissLastingError();
    ClearMeldungen();
}
