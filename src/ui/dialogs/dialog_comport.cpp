/*
 * Lets the user choose a serial or network port name and its line settings (baud rate, parity,
 * stop bits) for a TCOMPort, and optionally detects a device's line settings and address on that
 * port. The caller assigns COMPort, and optionally Detected, before showing the dialog. FormShow
 * runs on each non-spontaneous show: it fills the port list, loads the stored settings through
 * ReadFromIni, and decides whether the line settings and detection are offered. Ok writes the
 * chosen values back and accepts; Detect sweeps candidate settings and addresses on a separate
 * probe port while window events keep flowing, and writes the component only when a device is
 * found. During a sweep, reject, Escape and closing only set fCancelDetection, which the progress
 * callback returns to stop the sweep.
 */
#include "ui/dialogs/dialog_comport.h"

#include "device/line_detect.h"
#include "link/comport.h"
#include "link/serial_io_tcp.h"
#include "ui/dialogs/dialog_modbus.h"
#include "ui/dialogs/network_port_entry.h"
#include "ui/radio_group.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The drop-down list shows what a name stands for ("COM1   /dev/ttyS0", a by-id link with
// the device it points to); the edit field takes the bare name, which is what is stored.
class PortItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The arrow and target from TargetRole are appended only to the drawn text. The item's own
    // text, which findText and the edit field use, stays the bare name.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString target = index.data(TDialogCOMPort::TargetRole).toString();
        // An empty target, as for the network ports FormShow adds without TargetRole data, leaves
        // just the name.
        if (!target.isEmpty()) option->text += QStringLiteral("  \u2192  ") + target;
    }
};

// QChar::Other_Control covers the same C0 and C1 ranges the validator excludes. This check also
// catches text that reaches the field without passing the validator, such as a stored name set
// with setEditText.
bool HasControlCharacters(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

}  // namespace

TDialogCOMPort::TDialogCOMPort(QWidget* parent, const SerialPortFolders& folders)
    : QDialog(parent), fFolders(folders) {
    setObjectName(QStringLiteral("DialogCOMPort"));
    setWindowTitle(QStringLiteral("Einstellungen serielle Schnittstelle"));
    QFont f(QStringLiteral("MS Sans Serif"));
    f.setPixelSize(11);
    setFont(f);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(true);
    // Typing a name and pressing Enter does not add it to the list; the list stays what FormShow
    // built.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setItemDelegate(new PortItemDelegate(ComboBox1));
    // Long by-id names keep their ends (adapter serial, port, device) in view.
    ComboBox1->view()->setTextElideMode(Qt::ElideMiddle);
    // Control characters cannot be typed or pasted into the name.
    ComboBox1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\x00-\\x1F\\x7F-\\x9F]*")), ComboBox1));

    NetworkEntry = new TNetworkPortEntry(this);

    // The selected item index itself is stored as CurBaudrate and restored from it in FormShow, so
    // reordering these items changes the meaning of stored values.
    RadioGroup1 = new TRadioGroup(QStringLiteral("RadioGroup1"), QStringLiteral("Baudrate"),
                                  {QStringLiteral("&600"), QStringLiteral("120&0"), QStringLiteral("&2400"),
                                   QStringLiteral("&4800"), QStringLiteral("&9600"), QStringLiteral("1&9200"),
                                   QStringLiteral("&38400"), QStringLiteral("&57600"), QStringLiteral("&115200")},
                                  this, 3);
    RadioGroup2 = new TRadioGroup(QStringLiteral("RadioGroup2"), QString::fromUtf8("Parität"),
                                  {QStringLiteral("Keine (N)"), QStringLiteral("Ungerade (O)"),
                                   QStringLiteral("Gerade (E)")},
                                  this);
    RadioGroup3 = new TRadioGroup(QStringLiteral("RadioGroup3"), QStringLiteral("Stop-Bits"),
                                  {QStringLiteral("1 Stop-Bit"), QStringLiteral("1.5 Stop-Bits"),
                                   QStringLiteral("2 Stop-Bits")},
                                  this);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Button1 = new QPushButton(QStringLiteral("&Ok"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("&Abbruch"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->addWidget(ComboBox1);
    v->addWidget(NetworkEntry);
    v->addWidget(RadioGroup1);
    auto* line = new QHBoxLayout;
    line->addWidget(RadioGroup2);
    line->addWidget(RadioGroup3);
    v->addLayout(line);
    v->addStretch(1);
    v->addWidget(Bevel1);
    auto* buttons = new QHBoxLayout;
    BuildDetection(v, buttons);
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    v->addLayout(buttons);
    setFixedSize(411, 324);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    // The fDetecting check keeps Detect disabled during a sweep even if the text changes
    // meanwhile.
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
        Button1->setEnabled(IsAcceptableName(text));
        NetworkEntry->ShowName(text);
        // Our line settings mean nothing to a network port: nothing to detect there.
        if (!fDetecting) Button3->setEnabled(!IsNetworkPortName(text));
    });
    // Names edited in the network entry go through the same editTextChanged path, so the Ok and
    // Detect states follow them.
    connect(NetworkEntry, &TNetworkPortEntry::nameEdited, ComboBox1, &QComboBox::setEditText);
}

// Only the form of the name is checked, never whether the port exists. A network name must parse
// completely; any other name need only be non-empty and free of control characters.
bool TDialogCOMPort::IsAcceptableName(const QString& name) {
    if (IsNetworkPortName(name)) {
        TNetworkPortName parsed;
        return ParseNetworkPortName(name, &parsed);
    }
    return !name.isEmpty() && !HasControlCharacters(name);
}

void TDialogCOMPort::SetLanguage(uint8_t language) {
    struct Texts {
        const char* caption;
        const char* cancel;
        const char* parity;
        const char* items[3];
    };
    static const Texts kTexts[] = {
        {"Einstellungen serielle Schnittstelle", "&Abbruch", "Parität", {"Keine (N)", "Ungerade (O)", "Gerade (E)"}},
        {"Serial interface settings", "&Cancel", "Parity", {"None (N)", "Odd (O)", "Even (E)"}},
        {"Gestione UART", "&Annulla", "Parità", {"Non (N)", "Dispari (O)", "Pari (E)"}},
    };
    // Values 1, 2 and 3 select the German, English and Italian rows; any other value leaves every
    // text unchanged. SetDetectionText uses German only for 1, so Italian falls back to the
    // English detection messages.
    if (language < 1 || language > 3) return;
    fLanguage = language;
    static const char* const kDetect[] = {"&Erkennen", "&Detect", "&Rileva"};
    static const char* const kDetectHint[] = {
        "Baudrate, Parität und Adresse des Sensors suchen und speichern (ESC = Abbruch)",
        "Find and store the device's baud rate, parity and address (ESC = cancel)",
        "Cerca e memorizza baud rate, parità e indirizzo del sensore (ESC = annulla)"};
    Button3->setText(QString::fromUtf8(kDetect[language - 1]));
    Button3->setToolTip(QString::fromUtf8(kDetectHint[language - 1]));
    const Texts& t = kTexts[language - 1];
    setWindowTitle(QString::fromUtf8(t.caption));
    Button2->setText(QString::fromUtf8(t.cancel));
    RadioGroup2->setTitle(QString::fromUtf8(t.parity));
    // The index is read before SetItems and set again afterwards, so relabelling keeps the user's
    // parity choice.
    const int index = RadioGroup2->ItemIndex();
    RadioGroup2->SetItems({QString::fromUtf8(t.items[0]), QString::fromUtf8(t.items[1]), QString::fromUtf8(t.items[2])});
    RadioGroup2->SetItemIndex(index);
    NetworkEntry->SetLanguage(language);
}

void TDialogCOMPort::showEvent(QShowEvent* event) {
    // A spontaneous show, such as restoring a minimised window, does not reload and so does not
    // overwrite what the user has entered.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TDialogCOMPort::FormShow() {
    // Without COMPort the dialog stays empty; InstallPortDialogs assigns it before exec.
    if (!COMPort) return;
    SetLanguage(COMPort->Language());
    // The list is rebuilt on every show, so ports added since the last show appear.
    ComboBox1->clear();
    for (const QString& name : ListSerialPorts(fFolders)) {
        ComboBox1->addItem(name);
        const QString target = SerialPortTarget(name, fFolders);
        const int i = ComboBox1->count() - 1;
        ComboBox1->setItemData(i, target, TDialogCOMPort::TargetRole);
        ComboBox1->setItemData(i, target.isEmpty() ? name : name + QStringLiteral(" \u2192 ") + target, Qt::ToolTipRole);
    }
    // The network ports used last follow the machine's own.
    for (const QString& name : TNetworkPortEntry::Recent(COMPort->objectName())) {
        ComboBox1->addItem(name);
        ComboBox1->setItemData(ComboBox1->count() - 1, name, Qt::ToolTipRole);
    }
    // Reads before the Cur fields are used, so the dialog shows the stored settings rather than
    // values left over from earlier.
    COMPort->ReadFromIni();
    RadioGroup1->SetItemIndex(COMPort->CurBaudrate);
    RadioGroup2->SetItemIndex(COMPort->CurParity);
    RadioGroup3->SetItemIndex(COMPort->CurStopBits);
    // The stored name is shown even when the machine does not have that port (now).
    const int found = ComboBox1->findText(COMPort->CurCOMPort);
    // When the name is not in the list, setEditText alone puts the stored text into the field.
    if (found >= 0) ComboBox1->setCurrentIndex(found);
    ComboBox1->setEditText(COMPort->CurCOMPort);
    // This is set explicitly because setEditText emits no editTextChanged when the text is
    // unchanged, and the handler would then never run.
    Button1->setEnabled(IsAcceptableName(ComboBox1->currentText()));
    // When only the port name may be chosen, the groups are disabled and detection is hidden;
    // Button1Click then keeps the stored line values.
    const bool lineSettings = !COMPort->OnlyCOMPort();
    RadioGroup1->setEnabled(lineSettings);
    RadioGroup2->setEnabled(lineSettings);
    RadioGroup3->setEnabled(lineSettings);
    ShowDetection(lineSettings);
}

void TDialogCOMPort::Button1Click() {
    if (!COMPort) return;
    const QString name = ComboBox1->currentText();
    if (!IsAcceptableName(name)) {
        ComboBox1->setFocus();
        return;
    }
    COMPort->CurCOMPort = name;
    // Disabled groups (port name only) keep the stored values exactly, also ones outside
    // the items (a stored baud index above the table keeps the port's own rate).
    auto take = [](TRadioGroup* group, uint8_t stored) {
        // For example, a disabled baud group with a stored value of 9 keeps 9; an enabled group
        // with nothing selected (index -1) also keeps the stored value.
        return group->isEnabled() && group->ItemIndex() >= 0 ? uint8_t(group->ItemIndex()) : stored;
    };
    COMPort->CurBaudrate = take(RadioGroup1, COMPort->CurBaudrate);
    COMPort->CurParity = take(RadioGroup2, COMPort->CurParity);
    COMPort->CurStopBits = take(RadioGroup3, COMPort->CurStopBits);
    COMPort->WriteToIni();
    TNetworkPortEntry::Remember(COMPort->objectName(), name);
    accept();
}

// PortDialog shows a parentless modal dialog on the stack and returns true only when Ok is
// pressed. folders and detected are captured by value, so the callbacks can run after this call
// has returned.
void InstallPortDialogs(TCOMPort& port, const SerialPortFolders& folders, std::function<void(int)> detected) {
    port.PortDialog = [folders, detected](TCOMPort& p) {
        TDialogCOMPort dialog(nullptr, folders);
        dialog.COMPort = &p;
        dialog.Detected = detected;
        return dialog.exec() == QDialog::Accepted;
    };
    port.ModbusDialog = [](TCOMPort& p) {
        TDialogModbus dialog;
        dialog.COMPort = &p;
        dialog.exec();
    };
}

// --- Detection ---------------------------------------------------------------------------

void TDialogCOMPort::BuildDetection(QVBoxLayout* layout, QHBoxLayout* buttons) {
    Button3 = new QPushButton(QStringLiteral("&Erkennen"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    // This stops Detect from becoming the Enter button when it has focus; Enter stays with Ok.
    Button3->setAutoDefault(false);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(12);
    // Port names and open errors are shown as they are.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    // Above the separator line, below the line settings.
    const int at = layout->indexOf(Bevel1);
    layout->insertWidget(at, ProgressBar1);
    layout->insertWidget(at, Label1);
    buttons->addWidget(Button3);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    // Detection stays hidden until FormShow decides whether line settings apply.
    ShowDetection(false);
}

void TDialogCOMPort::ShowDetection(bool visible) {
    Button3->setVisible(visible);
    ProgressBar1->setVisible(visible);
    Label1->setVisible(visible);
    // Room for the progress line below the line settings.
    setFixedSize(411, visible ? 360 : 324);
}

void TDialogCOMPort::SetDetectionText(const char* german, const char* english, const QString& arg1,
                                      const QString& arg2) {
    QString text = QString::fromUtf8(fLanguage == 1 ? german : english);
    // A default (null) QString leaves its placeholder untouched, so messages without arguments
    // such as "Search cancelled" can go through here; an empty but non-null argument would replace
    // its placeholder with nothing.
    if (!arg1.isNull()) text = text.arg(arg1);
    if (!arg2.isNull()) text = text.arg(arg2);
    Label1->setText(text);
}

// Abbruch (Button2) is not locked during a sweep, so through this it acts as the sweep's cancel
// button instead of closing the dialog.
void TDialogCOMPort::reject() {
    if (fDetecting) {
        fCancelDetection = true;
        return;
    }
    QDialog::reject();
}

void TDialogCOMPort::keyPressEvent(QKeyEvent* event) {
    // QDialog would turn Escape into reject; during a sweep it is handled here and only requests
    // cancellation.
    if (fDetecting && event->key() == Qt::Key_Escape) {
        fCancelDetection = true;
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TDialogCOMPort::closeEvent(QCloseEvent* event) {
    if (fDetecting) {
        fCancelDetection = true;
        // The window stays open; the sweep sees the flag at its next progress callback and stops.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TDialogCOMPort::Button3Click() {
    if (!COMPort || fDetecting) return false;
    const QString name = ComboBox1->currentText();
    // Returns false without probing for an unacceptable name or a network name.
    if (!IsAcceptableName(name) || IsNetworkPortName(name)) return false;
    fDetecting = true;
    fCancelDetection = false;
    // Nothing else may start while the sweep lets window events through.
    QWidget* const locked[] = {ComboBox1, RadioGroup1, RadioGroup2, RadioGroup3, Button1, Button3};
    for (QWidget* w : locked) w->setEnabled(false);

    // A port of its own: the component's settings change only when something was found.
    TCOMPort probe;
    probe.setObjectName(COMPort->objectName());
    probe.fINI.clear();
    probe.CurCOMPort = name;
    probe.SetModErrorRepeat(1);
    const QList<TLineSetting> candidates = DetectCandidates(DetectBaudrates(false), DetectParities(), -1);
    const int stored = COMPort->ModID();
    // Addresses 1 to 247 are probed. A stored address outside that range gets no first pass, and
    // rest then holds all 247; otherwise rest leaves out the stored address, so no address is
    // probed twice.
    const bool storedFirst = stored >= 1 && stored <= 247;
    QList<int> rest;
    for (int a = 1; a <= 247; ++a)
        if (a != stored) rest << a;
    // For example, with 10 candidates and a stored address of 5, the total is 10 * (1 + 246) =
    // 2470; with no valid stored address it is 10 * 247.
    const int total = int(candidates.size()) * ((storedFirst ? 1 : 0) + int(rest.size()));
    ProgressBar1->setRange(0, total);
    ProgressBar1->setValue(0);
    int offset = 0;
    // offset is captured by reference and read at each call, so setting it after the first pass
    // moves the second pass's progress past the first. Returning false stops DetectLine.
    const auto progress = [&](const TDetectProgress& p) {
        ProgressBar1->setValue(offset + p.Done);
        SetDetectionText("Suche %1, Adresse %2 ... (ESC = Abbruch)", "Searching %1, address %2 ... (ESC = cancel)",
                         LineSettingText(p.Setting), QString::number(p.Address));
        // Paints the progress and delivers ESC.
        QCoreApplication::processEvents();
        return !fCancelDetection;
    };
    TDetectResult r;
    if (storedFirst) {
        // Most often only the line settings are unknown: the stored address with the
        // window search's 100 ms at each setting first.
        TDetectOptions o;
        o.Candidates = candidates;
        o.Passes = {{stored}};
        o.TimeOut = 100;
        o.StopAtFirst = true;
        o.Progress = progress;
        r = DetectLine(probe, o);
        // The first pass probes one address per candidate, so its progress ends at the number of
        // candidates.
        offset = int(candidates.size());
    }
    // There is no full sweep after a cancel or when the port could not be opened.
    if (r.Devices.isEmpty() && !r.Cancelled && !r.OpenFailed) {
        // All addresses: wire-timed probes, late answers are looked at again.
        TDetectOptions o;
        o.Candidates = candidates;
        o.Passes = {rest};
        o.Fast = true;
        o.StopAtFirst = true;
        o.Progress = progress;
        r = DetectLine(probe, o);
    }
    const QString openError = probe.OpenErrorText();
    probe.Close();
    fDetecting = false;
    for (QWidget* w : locked) w->setEnabled(true);
    // The blanket re-enable above would switch on Ok even for an unacceptable name; this restores
    // the name rule.
    Button1->setEnabled(IsAcceptableName(ComboBox1->currentText()));

    if (r.Devices.isEmpty()) {
        if (r.OpenFailed) {
            SetDetectionText("%1 lässt sich nicht öffnen: %2", "%1 cannot be opened: %2", name,
                             openError.isEmpty() ? QStringLiteral("?") : openError);
        } else if (r.Cancelled) {
            SetDetectionText("Suche abgebrochen", "Search cancelled");
        } else {
            // The bar is filled only when the search ran to its end; after an open failure or a
            // cancel it stays where the search stopped.
            ProgressBar1->setValue(total);
            SetDetectionText("Kein Sensor gefunden", "No device found");
        }
        return false;
    }
    // The search stops at the first device found, and only the first entry is used.
    const TDetectedDevice& d = r.Devices.first();
    ProgressBar1->setValue(total);
    RadioGroup1->SetItemIndex(d.Setting.Baudrate);
    RadioGroup2->SetItemIndex(d.Setting.Parity);
    RadioGroup3->SetItemIndex(d.Setting.StopBits);
    // The component is changed and written only on success, so the found settings are stored even
    // if the user then leaves with Abbruch.
    COMPort->CurCOMPort = name;
    COMPort->CurBaudrate = d.Setting.Baudrate;
    COMPort->CurParity = d.Setting.Parity;
    COMPort->CurStopBits = d.Setting.StopBits;
    // The address found lies in 1 to 247, so it fits in uint8_t.
    COMPort->SetModID(uint8_t(d.Address));
    COMPort->WriteToIni();
    SetDetectionText("Gefunden: Adresse %1, %2 (gespeichert)", "Found: address %1, %2 (stored)",
                     QString::number(d.Address), LineSettingText(d.Setting));
    if (Detected) Detected(d.Address);
    return true;
}
