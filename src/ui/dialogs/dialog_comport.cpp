#include "ui/dialogs/dialog_comport.h"

#include "link/comport.h"
#include "link/serial_io_tcp.h"
#include "ui/dialogs/dialog_modbus.h"
#include "ui/dialogs/network_port_entry.h"
#include "ui/radio_group.h"

#include <QAbstractItemView>
#include <QComboBox>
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
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString target = index.data(TDialogCOMPort::TargetRole).toString();
        if (!target.isEmpty()) option->text += QStringLiteral("  \u2192  ") + target;
    }
};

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
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->setItemDelegate(new PortItemDelegate(ComboBox1));
    // Long by-id names keep their ends (adapter serial, port, device) in view.
    ComboBox1->view()->setTextElideMode(Qt::ElideMiddle);
    // Control characters cannot be typed or pasted into the name.
    ComboBox1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^\\x00-\\x1F\\x7F-\\x9F]*")), ComboBox1));

    NetworkEntry = new TNetworkPortEntry(this);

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
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    v->addLayout(buttons);
    setFixedSize(411, 324);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ComboBox1, &QComboBox::editTextChanged, this, [this](const QString& text) {
        Button1->setEnabled(IsAcceptableName(text));
        NetworkEntry->ShowName(text);
    });
    connect(NetworkEntry, &TNetworkPortEntry::nameEdited, ComboBox1, &QComboBox::setEditText);
}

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
    if (language < 1 || language > 3) return;
    const Texts& t = kTexts[language - 1];
    setWindowTitle(QString::fromUtf8(t.caption));
    Button2->setText(QString::fromUtf8(t.cancel));
    RadioGroup2->setTitle(QString::fromUtf8(t.parity));
    const int index = RadioGroup2->ItemIndex();
    RadioGroup2->SetItems({QString::fromUtf8(t.items[0]), QString::fromUtf8(t.items[1]), QString::fromUtf8(t.items[2])});
    RadioGroup2->SetItemIndex(index);
    NetworkEntry->SetLanguage(language);
}

void TDialogCOMPort::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TDialogCOMPort::FormShow() {
    if (!COMPort) return;
    SetLanguage(COMPort->Language());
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
    COMPort->ReadFromIni();
    RadioGroup1->SetItemIndex(COMPort->CurBaudrate);
    RadioGroup2->SetItemIndex(COMPort->CurParity);
    RadioGroup3->SetItemIndex(COMPort->CurStopBits);
    // The stored name is shown even when the machine does not have that port (now).
    const int found = ComboBox1->findText(COMPort->CurCOMPort);
    if (found >= 0) ComboBox1->setCurrentIndex(found);
    ComboBox1->setEditText(COMPort->CurCOMPort);
    Button1->setEnabled(IsAcceptableName(ComboBox1->currentText()));
    const bool lineSettings = !COMPort->OnlyCOMPort();
    RadioGroup1->setEnabled(lineSettings);
    RadioGroup2->setEnabled(lineSettings);
    RadioGroup3->setEnabled(lineSettings);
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
        return group->isEnabled() && group->ItemIndex() >= 0 ? uint8_t(group->ItemIndex()) : stored;
    };
    COMPort->CurBaudrate = take(RadioGroup1, COMPort->CurBaudrate);
    COMPort->CurParity = take(RadioGroup2, COMPort->CurParity);
    COMPort->CurStopBits = take(RadioGroup3, COMPort->CurStopBits);
    COMPort->WriteToIni();
    TNetworkPortEntry::Remember(COMPort->objectName(), name);
    accept();
}

void InstallPortDialogs(TCOMPort& port, const SerialPortFolders& folders) {
    port.PortDialog = [folders](TCOMPort& p) {
        TDialogCOMPort dialog(nullptr, folders);
        dialog.COMPort = &p;
        return dialog.exec() == QDialog::Accepted;
    };
    port.ModbusDialog = [](TCOMPort& p) {
        TDialogModbus dialog;
        dialog.COMPort = &p;
        dialog.exec();
    };
}
