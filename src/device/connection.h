#pragma once
// Connecting to one device on the bus: the "Sensor-Information" and "Slave-Adresse" boxes
// of the settings page, the serial bracket RSOpen/RSClose around every device operation,
// the progress message, address change, address search and boot loader.

#include <QObject>
#include <QString>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCOMPort;
class TMainForm;

class TConnection : public QObject {
    Q_OBJECT
public:
    TConnection(TMainForm& form, TCOMPort& port, QGroupBox* groupBox13, QGroupBox* groupBox14);

    // Opens the port, marks it busy and shows the hourglass. False after error 31 (the port
    // cannot be opened): the caller ends its operation there, with RSClose.
    bool RSOpen();
    // Closes the port, clears the busy mark, restores the cursor.
    void RSClose();
    // Marks the port busy before a device operation lets the first window event run, so
    // that a queued second click cannot start the operation again inside it. RSClose ends it.
    void HoldPort();
    // Takes back the busy cursor of the last RSOpen while the port stays open (a running
    // live display); RSClose then has no cursor left to restore.
    void RestoreCursor();
    void ShowProgress(const QString& aText);
    // The current address from Edit20 (checked 0..255) into the port's ModID. False when
    // the check reported an error: the address is left as it was, and the caller sends
    // nothing (a corrected "abc" would be 0, the broadcast address).
    bool AddressRefresh();
    // The address of "Aktuelle Adresse" checked; false (reported) when the text needed a
    // correction, and then nothing may be sent.
    bool CheckAddressOf(int* address) { return CheckAddress(Label32, Edit20, 255, address); }

    void Button29Click();  // connect
    void Button36Click();  // disconnect
    void Button30Click();  // set address
    void Button32Click();  // address search
    void Button2Click();   // boot loader
    void Button1Click();   // port settings
    void CheckBox3Click(bool checked);

    // The start-up check: open and close once, then show the stored address.
    void StartupPortCheck();

    // Controls.
    QLabel *Label78, *Label79, *Label80, *Label85, *Label19, *Label21, *Label23, *Label24, *Label25, *Label38,
        *Label72;
    QLabel *Label81, *Label82, *Label83, *Label84, *Label20, *Label22, *Label26, *Label27, *Label28, *Label39,
        *Label73;
    QPushButton *Button29, *Button36;
    QLabel *Label32, *Label30;
    QLineEdit *Edit20, *Edit21;
    QPushButton *Button32, *Button30;

private:
    // One register read through slot 0; false when the device did not answer.
    bool ReadRegister(uint16_t reg, uint16_t* value, uint16_t timeOut = 1000);
    bool WriteRegister(uint16_t reg, uint16_t value);
    // The connect steps 3..12; returns when a step ends the sequence.
    void ConnectSequence();
    // The identification labels back to "N.A.".
    void ClearIdentification();
    // CheckEdit that tells whether it had to report; *value is the corrected number.
    bool CheckAddress(QLabel* caption, QLineEdit* edit, int aMax, int* value);

    TMainForm& fForm;
    TCOMPort& fPort;
    int fCursorDepth = 0;
};
