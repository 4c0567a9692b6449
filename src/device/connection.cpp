/*
 * Builds and runs the device-connection part of the settings page. The constructor lays out the
 * identification labels, the address fields and buttons in the two group boxes, and wires these
 * buttons and the form's Button1, Button2 and CheckBox3 to the handlers here. Each handler
 * brackets its work on the serial port with RSOpen and RSClose. The usual order is
 * FinishMeasurement, HoldPort, ClearMeldungen, RSOpen, AddressRefresh, the register traffic,
 * RSClose. State is shared through the form's AppState: PortBusy, ProductCode, EscapePressed and
 * UseFahrenheit. fCursorDepth counts the wait cursors pushed, so that RSClose and RestoreCursor
 * restore each one only once.
 */
#include "device/connection.h"

#include "app/main_window.h"
#include "store/settings.h"
#include "device/conversions.h"
#include "device/identify.h"
#include "link/comport.h"
#include "ui/panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// Shown wherever a value was not read.
const QString kNA = QStringLiteral("N.A.");

// Device texts are shown as they are: markup in an identification object is no markup.
QLabel* NewLabel(const char* name, const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Without PlainText, Qt would guess rich text from what a device sends.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Passes reports on and remembers that there was one.
class TNoticingReporter : public IReporter {
public:
    // Reports are forwarded unchanged; only the flag is added.
    explicit TNoticingReporter(IReporter& to) : fTo(to) {}
    void ReportError(int code, const QString& detail) override {
        fReported = true;
        fTo.ReportError(code, detail);
    }
    void ClearMeldungen() override { fTo.ClearMeldungen(); }
    bool Reported() const { return fReported; }

private:
    IReporter& fTo;
    bool fReported = false;
};
}  // namespace

// The form is the QObject parent, so this object is deleted with it.
TConnection::TConnection(TMainForm& form, TCOMPort& port, QGroupBox* box13, QGroupBox* box14)
    : QObject(&form), fForm(form), fPort(port) {
    setObjectName(QStringLiteral("Connection"));
    auto* g = new QGridLayout(box13);
    g->setHorizontalSpacing(12);
    int row = 0;
    // Each call adds one caption/value row and advances row, which the lambda captures by
    // reference.
    auto pair = [&](QLabel*& caption, const char* cname, const QString& ctext, QLabel*& value, const char* vname) {
        caption = NewLabel(cname, ctext, box13);
        value = NewLabel(vname, kNA, box13);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        g->addWidget(caption, row, 0);
        g->addWidget(value, row, 1);
        ++row;
    };
    pair(Label78, "Label78", QStringLiteral("Hersteller:"), Label81, "Label81");
    pair(Label79, "Label79", QStringLiteral("Typ / Bezeichnung:"), Label82, "Label82");
    pair(Label80, "Label80", QStringLiteral("Artikel-Nr:"), Label83, "Label83");
    pair(Label85, "Label85", QStringLiteral("Messbereich:"), Label84, "Label84");
    pair(Label19, "Label19", QStringLiteral("Software-Version:"), Label20, "Label20");
    pair(Label21, "Label21", QStringLiteral("Seriennummer:"), Label22, "Label22");
    pair(Label23, "Label23", QStringLiteral("Interne Temperatur:"), Label26, "Label26");
    pair(Label24, "Label24", QStringLiteral("Max. Temperatur:"), Label27, "Label27");
    pair(Label25, "Label25", QStringLiteral("Min. Temperatur:"), Label28, "Label28");
    pair(Label38, "Label38", QString::fromUtf8("Qualitätslevel:"), Label39, "Label39");
    pair(Label72, "Label72", QStringLiteral("Ausgang:"), Label73, "Label73");
    // Service-mode information.
    for (QLabel* l : {Label24, Label25, Label27, Label28, Label38, Label39}) l->hide();
    auto* buttons = new QHBoxLayout;
    Button29 = new QPushButton(QStringLiteral("Verbinden"), box13);
    Button29->setObjectName(QStringLiteral("Button29"));
    Button36 = new QPushButton(QStringLiteral("Trennen"), box13);
    Button36->setObjectName(QStringLiteral("Button36"));
    buttons->addWidget(Button29);
    buttons->addWidget(Button36);
    // The buttons span both columns, and the empty stretched row below keeps the grid at the top.
    g->addLayout(buttons, row++, 0, 1, 2);
    g->setColumnStretch(1, 1);
    g->setRowStretch(row, 1);

    auto* a = new QGridLayout(box14);
    Label32 = NewLabel("Label32", QStringLiteral("Aktuelle Adresse"), box14);
    // Both fields are replaced by the stored address in StartupPortCheck.
    Edit20 = new QLineEdit(QStringLiteral("0"), box14);
    Edit20->setObjectName(QStringLiteral("Edit20"));
    Button32 = new QPushButton(QStringLiteral("Suchen..."), box14);
    Button32->setObjectName(QStringLiteral("Button32"));
    Button32->setToolTip(QStringLiteral("Suchen ab \"Aktuelle-Adresse\"/ESC=Abbruch"));
    Label30 = NewLabel("Label30", QStringLiteral("Neue Adresse"), box14);
    Edit21 = new QLineEdit(QStringLiteral("1"), box14);
    Edit21->setObjectName(QStringLiteral("Edit21"));
    Edit21->setToolTip(QStringLiteral("Erlaubt ist eine Adresse von 1...253"));
    Button30 = new QPushButton(QStringLiteral("Setzen"), box14);
    Button30->setObjectName(QStringLiteral("Button30"));
    a->addWidget(Label32, 0, 0);
    a->addWidget(Edit20, 0, 1);
    a->addWidget(Button32, 0, 2);
    a->addWidget(Label30, 1, 0);
    a->addWidget(Edit21, 1, 1);
    a->addWidget(Button30, 1, 2);
    a->setRowStretch(2, 1);

    connect(Button29, &QPushButton::clicked, this, [this] { Button29Click(); });
    connect(Button36, &QPushButton::clicked, this, [this] { Button36Click(); });
    connect(Button30, &QPushButton::clicked, this, [this] { Button30Click(); });
    connect(Button32, &QPushButton::clicked, this, [this] { Button32Click(); });
    connect(fForm.Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(fForm.Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(fForm.CheckBox3, &QCheckBox::toggled, this, [this](bool on) { CheckBox3Click(on); });
}

// --- The serial bracket ------------------------------------------------------------------

bool TConnection::RSOpen() {
    // No operation may reopen the port under a running live display.
    fForm.FinishMeasurement();
    // Busy mark and cursor are set even when opening fails, so the caller must still call RSClose.
    const bool ok = fPort.Open();
    // The reason (permission, in use, missing) tells the technician what to do about it.
    if (!ok) fForm.ReportError(31, fPort.OpenErrorText());
    fForm.State().PortBusy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ++fCursorDepth;
    return ok;
}

void TConnection::HoldPort() { fForm.State().PortBusy = true; }

// The cursor is restored only while one is pushed. Nested brackets each take back their own: the
// address search's RSOpen gives depth 1, the Button29Click inside it 2, and the two RSClose calls
// bring it back to 0.
void TConnection::RSClose() {
    fPort.Close();
    fForm.State().PortBusy = false;
    RestoreCursor();
}

void TConnection::RestoreCursor() {
    if (fCursorDepth > 0) {
        --fCursorDepth;
        QApplication::restoreOverrideCursor();
    }
}

void TConnection::ShowProgress(const QString& aText) {
    fForm.Meldungen->setText(aText);
    QCoreApplication::processEvents();
    BusyWait(300);
}

// CheckEdit checks the text against 0..aMax and reports under the caption's text. Example: "abc"
// is corrected and reported, and the result is false.
bool TConnection::CheckAddress(QLabel* caption, QLineEdit* edit, int aMax, int* value) {
    TNoticingReporter reporter(fForm);
    *value = CheckEdit(reporter, caption->text(), edit->text(), 0, aMax);
    return !reporter.Reported();
}

bool TConnection::AddressRefresh() {
    int address = 0;
    if (!CheckAddress(Label32, Edit20, 255, &address)) {
        // Nothing may reach the line after a failed check (a made-up 0 is the broadcast
        // address every device obeys): a caller that goes on finds the port closed.
        fPort.Close();
        return false;
    }
    // The check above keeps the value within 0..255, so the cast cannot truncate.
    fPort.SetModID(uint8_t(address));
    return true;
}

// The open/close pair reports error 31 when the port cannot be used at start; the edits then show
// the port's current ModID.
void TConnection::StartupPortCheck() {
    RSOpen();
    RSClose();
    Edit20->setText(QString::number(fPort.ModID()));
    Edit21->setText(QString::number(fPort.ModID()));
}

bool TConnection::ReadRegister(uint16_t reg, uint16_t* value, uint16_t timeOut) {
    // Function code 3 reads holding registers; the value comes back in data slot 0.
    if (!fPort.SendRTU(3, reg, 1, timeOut)) return false;
    *value = fPort.GetData(0);
    return true;
}

bool TConnection::WriteRegister(uint16_t reg, uint16_t value) {
    // Function code 6 writes the single register with the value placed in data slot 0 first.
    fPort.SetData(0, value);
    return fPort.SendRTU(6, reg, 1, 1000);
}

// --- Connect and disconnect -------------------------------------------------------------

void TConnection::ClearIdentification() {
    for (QLabel* l : {Label20, Label22, Label26, Label27, Label28, Label39, Label73, Label81, Label82, Label83, Label84})
        l->setText(kNA);
}

void TConnection::Button29Click() {
    AppState& s = fForm.State();
    fForm.FinishMeasurement();
    HoldPort();
    fForm.ClearMeldungen();
    s.ProductCode = 0;
    // The form is switched to ProductCode 0 before the new connect, and switched again after a
    // fully successful one.
    fForm.AcChangeDeviceExecute();
    // Nothing of a previous device stays on screen when this connect fails.
    ClearIdentification();
    ConnectSequence();
    // Every path ends here.
    s.ParamsChanged = false;
    RSClose();
}

void TConnection::ConnectSequence() {
    AppState& s = fForm.State();
    // On either failure, Button29Click's RSClose closes the bracket.
    if (!RSOpen() || !AddressRefresh()) return;
    // The sequence the command line runs too; this only shows what it read.
    TIdentification id;
    const int result = IdentifyDevice(fPort, id);
    // 0 after no answer or an unknown code; a family code also when the sequence stopped later.
    s.ProductCode = id.ProductCode;
    if (id.ProductCode) {
        const std::pair<const QString*, QLabel*> objects[] = {
            {&id.Vendor, Label81}, {&id.Product, Label82}, {&id.Article, Label83}, {&id.Range, Label84}};
        for (const auto& o : objects) o.second->setText(o.first->isEmpty() ? kNA : *o.first);
        if (id.HasVersion) {
            Label20->setText(id.Version());
            Label22->setText(id.HasSerial ? id.SerialNumber() : kNA);
        }
        const std::pair<int32_t, QLabel*> temperatures[] = {
            {id.Temperature, Label26}, {id.TemperatureMax, Label27}, {id.TemperatureMin, Label28}};
        // TemperaturesRead counts, in order, the current, maximum and minimum temperature; with 2
        // only Label26 and Label27 are filled.
        for (int i = 0; i < id.TemperaturesRead; ++i)
            temperatures[i].second->setText(FormatTemperature(QString(), temperatures[i].first, s.UseFahrenheit));
        // The quality level is shown only when the whole sequence succeeded.
        if (result == 0) Label39->setText(id.HasQuality ? QString::number(id.QualityLevel) : kNA);
    }
    if (result != 0) {
        fForm.ReportError(result);
        return;
    }
    fForm.AcChangeDeviceExecute();
}

// Disconnect never touches the port: it clears the product, the labels and the messages.
void TConnection::Button36Click() {
    fForm.FinishMeasurement();
    fForm.State().ProductCode = 0;
    fForm.AcChangeDeviceExecute();
    ClearIdentification();
    fForm.ClearMeldungen();
}

// --- Address --------------------------------------------------------------------------------

void TConnection::Button30Click() {
    fForm.FinishMeasurement();
    HoldPort();
    fForm.ClearMeldungen();
    // The hint says 1...253, the device takes 0...254. A new address that had to be
    // corrected is not what the user meant: nothing is written.
    int address = 0;
    // AddressRefresh comes first, so the write goes to the device at its current address. Example:
    // "300" in Edit21 is corrected and reported, and nothing is written.
    if (!RSOpen() || !AddressRefresh() || !CheckAddress(Label30, Edit21, 254, &address)) {
        RSClose();
        return;
    }
    // Register 3 takes the new address; after that the device answers only there, so the port,
    // Edit20 and the stored settings follow it.
    if (WriteRegister(3, uint16_t(address))) {
        fPort.SetModID(uint8_t(address));
        Edit20->setText(QString::number(address));
        fPort.WriteToIni();
    } else {
        fForm.ReportError(32);
    }
    RSClose();
}

void TConnection::Button32Click() {
    AppState& s = fForm.State();
    s.EscapePressed = false;
    fForm.FinishMeasurement();
    HoldPort();
    fForm.ClearMeldungen();
    int counter = 0;
    if (!RSOpen() || !CheckAddress(Label32, Edit20, 255, &counter)) {
        RSClose();
        return;
    }
    bool found = false;
    do {
        // Example: from 250 the search tries 250..255 and then, at counter 256, address 0. A
        // device found at that last step is not stored: error 36 is reported instead.
        const int address = counter % 256;
        fPort.SetModID(uint8_t(address));
        Edit20->setText(QString::number(address));
        // Paints the address and delivers an Esc key press.
        QCoreApplication::processEvents();
        s.ProductCode = 0;
        uint16_t v = 0;
        // 100 ms per address keeps the search short; the value of register 8 counts as found only
        // when it is a known product.
        if (ReadRegister(8, &v, 100)) {
            s.ProductCode = v;
            found = IsKnownProduct(v);
        }
        if (found) break;
        // Esc sets counter to 256, and the increment then reaches 257, so the search ends with
        // found false and error 36.
        if (s.EscapePressed) counter = 256;
        ++counter;
    } while (counter != 257);
    if (found && counter < 256) fPort.WriteToIni();
    else fForm.ReportError(36);
    // Connects at the address left in Edit20, the found one or the last one tried, inside this
    // handler's still open bracket.
    Button29Click();
    RSClose();
}

// --- Device commands -----------------------------------------------------------------------

void TConnection::Button2Click() {
    if (!RSOpen()) {
        RSClose();
        return;
    }
    WriteRegister(5614, 5614);  // unlocks the boot loader; its answer does not matter
    // Error 32 is reported when register 21 does not take the value.
    if (!WriteRegister(21, 2)) fForm.ReportError(32);
    RSClose();
}

void TConnection::Button1Click() {
    fForm.FinishMeasurement();
    fForm.ClearMeldungen();
    fForm.AcHideKeyboardExecute();
    // The dialog's own check does not count: the port is checked once more and reported.
    fPort.Execute();
    RSOpen();
    RSClose();
}

void TConnection::CheckBox3Click(bool checked) {
    // The flag is set first, so the next connect formats temperatures in the new unit.
    fForm.State().UseFahrenheit = checked;
    // No temperature stays on screen in the old unit.
    Button36Click();
}
