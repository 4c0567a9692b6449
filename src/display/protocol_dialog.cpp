/*
 * Builds and runs the log settings dialog: a grid with the file name edit and its chooser button,
 * two column check boxes, the separator and mode radio groups and an OK button. Every show reloads
 * the controls from the application state, so a dialog closed without OK leaves the state
 * untouched. OK writes the controls back and accepts. Captions are English for language 2 and
 * German otherwise. The chooser starts from the file the log itself would write.
 */
#include "display/protocol_dialog.h"

#include "ui/window_face.h"
#include "ui/prompts.h"
#include "store/settings.h"
#include "display/protocol_log.h"
#include "ui/radio_group.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TDlgProtokoll::TDlgProtokoll(TWindowFace& form) : QDialog(form.Widget()), fForm(form) {
    setObjectName(QStringLiteral("DlgProtokoll"));
    resize(614, 271);
    auto* g = new QGridLayout(this);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    g->addWidget(Label1, 0, 0, 1, 3);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    g->addWidget(Edit1, 1, 0, 1, 2);
    Button1 = new QPushButton(QStringLiteral("..."), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    g->addWidget(Button1, 1, 2);
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    auto* boxes = new QVBoxLayout;
    boxes->addWidget(CheckBox1);
    boxes->addWidget(CheckBox2);
    boxes->addStretch(1);
    g->addLayout(boxes, 2, 0);
    // Both groups get two empty items and no title; SetLanguage fills these texts, so it must run
    // before the dialog is shown.
    RadioGroup2 = new TRadioGroup("RadioGroup2", QString(), {QString(), QString()}, this);
    g->addWidget(RadioGroup2, 2, 1);
    RadioGroup1 = new TRadioGroup("RadioGroup1", QString(), {QString(), QString()}, this);
    g->addWidget(RadioGroup1, 2, 2);
    Button2 = new QPushButton(QStringLiteral("&Ok"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);
    g->addWidget(Button2, 3, 2);
    g->setColumnStretch(0, 1);
    g->setColumnStretch(1, 1);
    // Clicks call the public handlers, which can also be called directly without a click.
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Captions are set once here; showEvent sets them again on every show, so a later language
    // change is picked up.
    SetLanguage(fForm.State().CurrentLanguage);
}

void TDlgProtokoll::SetLanguage(int language) {
    // Language 2 gives English; every other value gives German.
    const bool en = language == 2;
    setWindowTitle(en ? QStringLiteral("Protocoll Settings") : QStringLiteral("Protokoll Einstellungen"));
    Label1->setText(en ? QStringLiteral("Protocoll file") : QStringLiteral("Protokoll Datei"));
    CheckBox1->setText(en ? QStringLiteral("Date") : QStringLiteral("Datum"));
    CheckBox2->setText(en ? QStringLiteral("Time") : QStringLiteral("Uhrzeit"));
    RadioGroup2->setTitle(en ? QStringLiteral("Separator") : QStringLiteral("Trennzeichen"));
    RadioGroup2->Button(0)->setText(en ? QStringLiteral("Tab stop") : QStringLiteral("Tabulator"));
    RadioGroup2->Button(1)->setText(en ? QStringLiteral("Semicolon") : QStringLiteral("Semikolon"));
    RadioGroup1->setTitle(en ? QStringLiteral("Mode") : QStringLiteral("Modus"));
    RadioGroup1->Button(0)->setText(en ? QStringLiteral("New") : QStringLiteral("Neu"));
    RadioGroup1->Button(1)->setText(en ? QStringLiteral("Append") : QString::fromUtf8("Anhängen"));
}

// FormShow runs before the base handler, so the controls hold the current state before the dialog
// appears; edits from a show that ended without OK are overwritten.
void TDlgProtokoll::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TDlgProtokoll::FormShow() {
    const AppState& s = fForm.State();
    SetLanguage(s.CurrentLanguage);
    Edit1->setText(s.ProtocollFileName);
    CheckBox1->setChecked(s.ProtocollDate);
    CheckBox2->setChecked(s.ProtocollTime);
    // Index 1 is the Append button, 0 the New button.
    RadioGroup1->SetItemIndex(s.ProtocollAppend ? 1 : 0);
    // Only ';' selects Semikolon; any other stored separator, tab included, shows as Tabulator.
    RadioGroup2->SetItemIndex(s.ProtocollSeparator == QLatin1Char(';') ? 1 : 0);
}

void TDlgProtokoll::Button1Click() {
    const bool en = fForm.State().CurrentLanguage == 2;
    const QString filter = en ? QStringLiteral("All files(*.*)|*.*|CSV files(*.csv)|*.csv")
                              : QStringLiteral("Alle Dateien(*.*)|*.*|CSV Dateien(*.csv)|*.csv");
    // The chooser starts at the file the log would write: a name without a folder part
    // lies in the documents folder, as the log start takes it.
    const QFileInfo file(TProtocolLog::ResolvedName(fForm.State().ProtocollFileName, PersonalFolder()));
    TFileDialogRequest request;
    // An empty stored name resolves to an empty name, so the chooser then opens in the documents
    // folder.
    request.folder = file.fileName().isEmpty() ? PersonalFolder() : file.absolutePath();
    request.fileName = file.fileName();
    request.filters = QtFileFilters(filter);
    request.selectedFilter = 1;  // CSV
    request.defaultSuffix = QStringLiteral("csv");
    const QString chosen = fForm.Prompts().SaveFile(request);
    // The chosen name is stored absolute; a cancelled chooser returns an empty name and leaves the
    // edit as it was.
    if (!chosen.isEmpty()) Edit1->setText(QFileInfo(chosen).absoluteFilePath());
}

void TDlgProtokoll::Button2Click() {
    AppState& s = fForm.State();
    // The name is taken as typed, neither resolved nor checked here.
    s.ProtocollFileName = Edit1->text();
    s.ProtocollDate = CheckBox1->isChecked();
    s.ProtocollTime = CheckBox2->isChecked();
    s.ProtocollAppend = RadioGroup1->ItemIndex() == 1;
    // An index other than 0 or 1 leaves the stored separator as it was.
    if (RadioGroup2->ItemIndex() == 0) s.ProtocollSeparator = QLatin1Char('\t');
    else if (RadioGroup2->ItemIndex() == 1) s.ProtocollSeparator = QLatin1Char(';');
    // The dialog closes with a positive result only after the state is written.
    accept();
}
