#pragma once
// The four parameter pages of the laser distance sensors and their transfer actions.

#include "families/family.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TWindowFace;
class TOPTDisplay;
class TRadioGroup;
struct TOPTParameters;

class TOPTFamily : public TFamily {
    Q_OBJECT
public:
    explicit TOPTFamily(TWindowFace& form);

    bool Handles(uint16_t productCode) const override;
    void Parameter2Dialog() override;
    void Dialog2Parameter() override;
    // Live display: the operating page does the work.
    bool StartMeasurement(TRegisterIO& io) override;
    void Timer(TRegisterIO& io) override;
    bool StopMeasurement(TRegisterIO& io) override;

    // Edge boxes: with neither edge on, the trigger time goes to 0.
    void CheckBox1Click();
    void CheckBox2Click();

    // OPT_BetriebsAnzeige5
    TOPTDisplay* Display;
    // OPT_BasisKonfig1
    QGroupBox* GroupBox10;
    TRadioGroup* RadioGroup6;
    QLabel* Label71;
    QGroupBox* GroupBox16;
    TRadioGroup* RadioGroup8;
    QGroupBox* GroupBox1;
    QLineEdit* Edit1;
    QGroupBox* GroupBox2;
    QLineEdit* Edit2;
    QPushButton* Button4;
    QPushButton* Button3;
    // OPT_Schaltaus2: start, end, hysteresis and contact type of Q1..Q3.
    QLineEdit *Edit8, *Edit9, *Edit10, *Edit11, *Edit12, *Edit13, *Edit14, *Edit15, *Edit16;
    TRadioGroup *RadioGroup3, *RadioGroup4, *RadioGroup5;
    // OPT_Analog3
    QLabel* Label44;
    QLineEdit* Edit17;
    QLineEdit* Edit18;
    // OPT_Trigger4
    QGroupBox* GroupBox11;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QLineEdit* Edit19;

private:
    TOPTParameters& Params();
    void BuildBasePage(QWidget* page);
    void BuildOutputsPage(QWidget* page);
    void BuildAnalogPage(QWidget* page);
    void BuildTriggerPage(QWidget* page);
    void EdgeClick();

};
