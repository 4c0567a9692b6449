#include "ui/dialogs/dialog_modbus.h"

#include "link/comport.h"
#include "ui/radio_group.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The whole text as a decimal number within [lo, hi].
bool NumberIn(const QString& text, int lo, int hi, int* out) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok || v < lo || v > hi) return false;
    *out = v;
    return true;
}

// Characters that can go into an ASCII frame as they are.
bool PrintableAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

QString ResultCode(uint16_t code) {
    return QStringLiteral("$") + QStringLiteral("%1").arg(code, 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

TDialogModbus::TDialogModbus(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("DialogModbus"));
    setWindowTitle(QStringLiteral("Einstellungen Modbus"));

    auto label = [this](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto edit = [this](const char* name, const char* text) {
        auto* e = new QLineEdit(QString::fromLatin1(text), this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };
    auto button = [this](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };

    Button1 = button("Button1", "Schnittstelle");
    RadioGroup1 = new TRadioGroup(QStringLiteral("RadioGroup1"), QStringLiteral("Protokoll"),
                                  {QStringLiteral("RTU"), QStringLiteral("ASCII-Omega")}, this);
    RadioGroup2 = new TRadioGroup(QStringLiteral("RadioGroup2"), QStringLiteral("Daten"),
                                  {QStringLiteral("Little-Endian"), QStringLiteral("Big-Endian")}, this);
    Label1 = label("Label1", "ID");
    Label2 = label("Label2", "Funktion");
    Label3 = label("Label3", "Adresse");
    Label4 = label("Label4", "Anzahl Register");
    Label5 = label("Label5", "Rueckgabe");
    Label6 = label("Label6", "Type");
    Label7 = label("Label7", "Parameter");
    Label8 = label("Label8", "Data");
    Edit1 = edit("Edit1", "1");
    Edit2 = edit("Edit2", "R");
    Edit3 = edit("Edit3", "0");
    Edit4 = edit("Edit4", "1");
    Edit5 = edit("Edit5", "");
    Button2 = button("Button2", "Testen");
    Button3 = button("Button3", "&Ok");
    Button3->setDefault(true);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    // The ASCII labels take the places of the RTU ones.
    for (QLabel* l : {Label6, Label7, Label8}) l->hide();

    auto* left = new QVBoxLayout;
    left->addWidget(RadioGroup1);
    left->addWidget(RadioGroup2);
    left->addWidget(Button1);
    left->addStretch(1);
    auto* fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Edit1, 0, 1);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(Label6, 1, 0);
    fields->addWidget(Edit2, 1, 1);
    fields->addWidget(Label3, 2, 0);
    fields->addWidget(Label7, 2, 0);
    fields->addWidget(Edit3, 2, 1);
    fields->addWidget(Label4, 3, 0);
    fields->addWidget(Label8, 3, 0);
    fields->addWidget(Edit4, 3, 1);
    fields->addWidget(Button2, 4, 1);
    fields->addWidget(Label5, 5, 0);
    fields->addWidget(Edit5, 5, 1);
    fields->setRowStretch(6, 1);
    auto* body = new QHBoxLayout;
    body->addLayout(left);
    body->addSpacing(16);
    body->addLayout(fields, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(Button3);
    auto* v = new QVBoxLayout(this);
    v->addLayout(body, 1);
    v->addWidget(Bevel1);
    v->addLayout(bottom);
    setFixedSize(417, 285);

    connect(RadioGroup1, &TRadioGroup::clicked, this, [this] { RadioGroup1Click(); });
    connect(RadioGroup2, &TRadioGroup::clicked, this, [this] { RadioGroup2Click(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { Edit1Change(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
}

void TDialogModbus::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TDialogModbus::FormShow() {
    if (!COMPort) return;
    Edit1->setText(QString::number(COMPort->ModID()));
    // Both groups start without a selection, so the first assignment always runs the
    // handler and the fields match the protocol shown.
    RadioGroup1->SetItemIndex(COMPort->ModProtocoll());
    RadioGroup2->SetItemIndex(COMPort->ModByteOrder());
}

void TDialogModbus::RadioGroup1Click() {
    if (!COMPort || RadioGroup1->ItemIndex() < 0) return;
    COMPort->SetModProtocoll(TMBProtocoll(RadioGroup1->ItemIndex()));
    const bool rtu = RadioGroup1->ItemIndex() == mpRTU;
    for (QLabel* l : {Label2, Label3, Label4}) l->setVisible(rtu);
    for (QLabel* l : {Label6, Label7, Label8}) l->setVisible(!rtu);
    Edit2->setText(rtu ? QStringLiteral("3") : QStringLiteral("W"));
    Edit3->setText(rtu ? QStringLiteral("0") : QStringLiteral("10"));
    Edit4->setText(rtu ? QStringLiteral("1") : QStringLiteral("300"));
}

void TDialogModbus::RadioGroup2Click() {
    if (!COMPort || RadioGroup2->ItemIndex() < 0) return;
    COMPort->SetModByteOrder(TMBByteOrder(RadioGroup2->ItemIndex()));
}

void TDialogModbus::Edit1Change() {
    if (!COMPort) return;
    bool ok = false;
    const int id = Edit1->text().toInt(&ok);
    // An address outside 0..255 is not cut down to another device's address.
    if (!ok)
        COMPort->SetModID(1);
    else if (id >= 0 && id <= 255)
        COMPort->SetModID(uint8_t(id));
}

void TDialogModbus::Button1Click() {
    if (COMPort) COMPort->Execute();
}

void TDialogModbus::Refuse(const QString& result, QLineEdit* field) {
    if (field != Edit5) Edit5->setText(result);
    field->setFocus();
    field->selectAll();
}

void TDialogModbus::Button2Click() {
    if (!COMPort) return;
    if (COMPort->ModProtocoll() == mpASCIIOmega)
        TestASCII();
    else
        TestRTU();
}

// Every input is checked before anything is stored, opened or sent: a number outside its
// range would otherwise be cut to 8 or 16 bits and reach another device or register. The
// refused field gets the focus; Edit5 shows the master's code where it has one (function
// $0003, register count $0004), else it is emptied.
void TDialogModbus::TestRTU() {
    int id = 0, function = 0, start = 0, count = 0, value = 0;
    if (!NumberIn(Edit1->text(), 0, 255, &id)) return Refuse(QString(), Edit1);
    if (!NumberIn(Edit2->text(), 0, 255, &function)) return Refuse(ResultCode(3), Edit2);
    if (!NumberIn(Edit3->text(), 0, 65535, &start)) return Refuse(QString(), Edit3);
    if (!NumberIn(Edit4->text(), 1, 123, &count)) return Refuse(ResultCode(4), Edit4);
    // A write sends the value in Edit5: after a read that is the value read, so writing it
    // back needs no typing; an error code left there is never written as a value.
    const bool write = function == 6 || function == 16;
    if (write && !NumberIn(Edit5->text(), 0, 65535, &value)) return Refuse(QString(), Edit5);

    COMPort->SetModID(uint8_t(id));
    COMPort->WriteToIni();
    COMPort->Open();
    if (write) COMPort->SetData(0, uint16_t(value));
    if (COMPort->SendRTU(uint8_t(function), uint16_t(start), uint16_t(count), 200))
        Edit5->setText(QString::number(COMPort->GetData(0)));
    else
        Edit5->setText(ResultCode(COMPort->GetData(0)));
    COMPort->Close();
}

// An empty type has no command to send: nothing is sent and the result stays empty, as for
// a command without a valid answer.
void TDialogModbus::TestASCII() {
    int id = 0, value = 300;
    if (!NumberIn(Edit1->text(), 0, 255, &id)) return Refuse(QString(), Edit1);
    const QString type = Edit2->text();
    if (type.isEmpty() || !PrintableAscii(type)) return Refuse(QString(), Edit2);
    if (!PrintableAscii(Edit3->text())) return Refuse(QString(), Edit3);
    bool ok = false;
    const int typed = Edit4->text().toInt(&ok);
    if (ok) {
        if (typed < -32768 || typed > 32767) return Refuse(QString(), Edit4);
        value = typed;
    }

    COMPort->SetModID(uint8_t(id));
    COMPort->WriteToIni();
    COMPort->Open();
    Edit5->setText(COMPort->SendOmegaASCII(type.at(0), Edit3->text(), int16_t(value)));
    COMPort->Close();
}
