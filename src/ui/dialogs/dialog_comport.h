#pragma once
// The interface dialog of TCOMPort: the port name from the ports the machine has (or typed),
// and, unless the component allows the port name only, baud rate, parity and stop bits.

#include "link/serial_io.h"

#include <QDialog>

class QComboBox;
class QFrame;
class QPushButton;
class TCOMPort;
class TNetworkPortEntry;
class TRadioGroup;

class TDialogCOMPort : public QDialog {
    Q_OBJECT
public:
    // folders: where the port list looks (tests hand in a fake tree).
    explicit TDialogCOMPort(QWidget* parent = nullptr, const SerialPortFolders& folders = SerialPortFolders());

    // The component the dialog edits; set before showing.
    TCOMPort* COMPort = nullptr;

    // 1 German, 2 English, 3 Italian.
    void SetLanguage(uint8_t language);
    // Fills the list and the controls from the component's stored settings.
    void FormShow();
    // OK: takes the controls into the component and stores its settings. A port name that is
    // empty or holds control characters is refused: the dialog stays open.
    void Button1Click();

    // Item data of the list: what a name stands for (shown beside it in the drop-down list).
    static constexpr int TargetRole = Qt::UserRole + 1;

    // A name the dialog accepts as a port name (a network name must be complete).
    static bool IsAcceptableName(const QString& name);

    QComboBox* ComboBox1;
    // Host and port of a sensor behind a device server or gateway.
    TNetworkPortEntry* NetworkEntry;
    TRadioGroup* RadioGroup1;
    TRadioGroup* RadioGroup2;
    TRadioGroup* RadioGroup3;
    QPushButton* Button1;
    QPushButton* Button2;
    QFrame* Bevel1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    SerialPortFolders fFolders;
};

// Installs both dialogs of the component (interface and register test) as its hooks.
void InstallPortDialogs(TCOMPort& port, const SerialPortFolders& folders = SerialPortFolders());
