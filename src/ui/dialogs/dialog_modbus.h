#pragma once
// The register test dialog of TCOMPort: one hand-made Modbus RTU or ASCII checksum command
// and its answer.

#include <QDialog>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TCOMPort;
class TRadioGroup;

class TDialogModbus : public QDialog {
    Q_OBJECT
public:
    explicit TDialogModbus(QWidget* parent = nullptr);

    // The component the dialog works on; set before showing.
    TCOMPort* COMPort = nullptr;

    void FormShow();
    void RadioGroup1Click();
    void RadioGroup2Click();
    void Edit1Change();
    void Button1Click();
    // "Testen": stores the settings, opens the port, sends the command, shows the result,
    // closes the port. Inputs outside their bounds send nothing (see the .cpp).
    void Button2Click();

    TRadioGroup* RadioGroup1;
    TRadioGroup* RadioGroup2;
    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8;
    QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5;
    QPushButton *Button1, *Button2, *Button3;
    QFrame* Bevel1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Edit5 after a request that was not sent.
    void Refuse(const QString& result, QLineEdit* field);
    void TestRTU();
    void TestASCII();
};
