#pragma once
// The three parameter pages of the infrared distance sensors, their transfer actions, the
// measurement-rate display, the LED automatic, the seven teach buttons, restart and
// factory default. The operating display is TSPOTDisplay (spot_display.h).

#include "families/family.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TWindowFace;
class TRadioGroup;
class TSPOTDisplay;
struct TSPOTParameters;
struct TSPOTTeach;

class TSPOTFamily : public TFamily {
    Q_OBJECT
public:
    explicit TSPOTFamily(TWindowFace& form);

    bool Handles(uint16_t productCode) const override;
    void Parameter2Dialog() override;
    // The page fill, then the rate of the received settings (shown only, no change mark).
    void ShowReceived() override;
    // After a parameter file: the rate from the loaded pages.
    void AfterLoad() override { AcSPOTCalcFrameExecute(); }
    void Dialog2Parameter() override;
    void Timer(TRegisterIO& io) override;
    bool StopMeasurement(TRegisterIO& io) override;

    // Rate slider or oversampling list moved: record, rate display, change mark.
    void AcSPOTCalcFrameExecute();
    // "LED Automatik": the fixed power list only without it.
    void CheckBox12Click();
    // One of the seven teach buttons (Button40..45, Button47).
    void TeachClick(const TSPOTTeach& teach);
    // "Werkseinstellung": confirm, write the factory-default key, read the set back.
    void Button7Click();

    TSPOTDisplay* Display = nullptr;

    // SPOT_BasisKonfig13
    QPushButton* Button7;
    QPushButton* Button8;
    TRadioGroup* RadioGroup27;
    QCheckBox* CheckBox12;
    TRadioGroup* RadioGroup24;
    QLineEdit* LabeledEdit2;
    QLabel* LabeledEdit2Label;
    TRadioGroup* RadioGroup23;
    QLabel *Label99, *Label100;
    QLineEdit* Edit42;
    QPushButton* Button47;
    QLabel *Label109, *Label107, *Label108, *Label98, *Label97;
    QSlider* TrackBar5;
    QLabel *Label104, *Label105, *Label106;
    QSlider* TrackBar4;
    QLabel *Label101, *Label102, *Label103;
    QSlider* TrackBar3;
    // SPOT_Schaltaus14: Q1 then Q2.
    QLabel *Label29, *Label31;
    QPushButton *Button40, *Button41, *Button42, *Button43;
    QLineEdit *Edit4, *Edit5, *Edit24, *Edit22, *Edit23, *Edit37;
    QLabel *Label1, *Label2;
    TRadioGroup *RadioGroup25, *RadioGroup26;
    // SPOT_Analogausgang16
    QLabel *Label33, *Label37, *Label52;
    QLineEdit *Edit39, *Edit43;
    QPushButton *Button44, *Button45;

private:
    TSPOTParameters& Params();
    void BuildBasePage(QWidget* page);
    void BuildOutputsPage(QWidget* page);
    void BuildAnalogPage(QWidget* page);
    QPushButton* NewTeachButton(const char* name, QWidget* parent);
    QSlider* NewStepSlider(const char* name, int min, int max, QWidget* parent);
    // The rate of the slider and the oversampling list on Label98 and Label97.
    void ShowRate();
    // Ends a running measurement before a device operation of this page.
    void FinishMeasurement();

};
