#pragma once
// The interface dialog of TCOMPort: the port name from the ports the machine has (or typed),
// and, unless the component allows the port name only, baud rate, parity and stop bits.

#include "link/serial_io.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QFrame;
class QHBoxLayout;
class QVBoxLayout;
class QLabel;
class QProgressBar;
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

    // --- Detection (only where the line settings may be edited) ---------------------------
    // "Erkennen": looks for the device on the port named in the list, the stored address at
    // every usual rate and parity first, then the addresses 1..247; shows the progress, ESC
    // (or "Abbruch") cancels. What it finds is shown and stored at once (port, line settings,
    // address), and Detected is told the address. True when a device was found.
    bool Button3Click();
    bool Detecting() const { return fDetecting; }
    QPushButton* Button3;
    QProgressBar* ProgressBar1;
    QLabel* Label1;
    std::function<void(int address)> Detected;

    // While a detection runs, closing the dialog cancels the detection instead.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildDetection(QVBoxLayout* layout, QHBoxLayout* buttons);
    void ShowDetection(bool visible);
    void SetDetectionText(const char* german, const char* english, const QString& arg1 = QString(),
                          const QString& arg2 = QString());
    SerialPortFolders fFolders;
    uint8_t fLanguage = 1;
    bool fDetecting = false;
    bool fCancelDetection = false;
};

// Installs both dialogs of the component (interface and register test) as its hooks.
// detected: told the address that a detection in the interface dialog found and stored.
void InstallPortDialogs(TCOMPort& port, const SerialPortFolders& folders = SerialPortFolders(),
                        std::function<void(int address)> detected = {});
