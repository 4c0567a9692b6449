#pragma once
// The hot-metal detectors: their four configuration pages, the temperature lists of the
// measuring ranges, the mode-dependent enabling, the Q1/Q2 coupling, teach-in and factory
// default; the operating display with its bar meter and function check is TPYRDisplay
// (pyr_display.h).

#include "families/family.h"

#include <QString>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class TWindowFace;
class TPYRDisplay;
class TRadioGroup;
struct TPYRParameters;
struct TPYRRange;

class TPYRFamily : public TFamily {
    Q_OBJECT
public:
    explicit TPYRFamily(TWindowFace& form);

    bool Handles(uint16_t productCode) const override;
    void Parameter2Dialog() override;
    // Parameter2Dialog, the mode, coupling and threshold handlers, Parameter2Dialog again.
    void ShowReceived() override;
    // A parameter file fills the pages the same way.
    void ShowLoaded() override { ShowReceived(); }
    void Dialog2Parameter() override;
    void Timer(TRegisterIO& io) override;
    // The end of a measurement: both contact symbols blank.
    bool StopMeasurement(TRegisterIO& io) override;

    // Temperature lists.
    void AcPYRRefreshTempValuesExecute();
    void Add100_600();
    void Add250_900();
    void Add400_1200();
    void Add250_600();
    void AddAlarm100_600();
    void AddAlarm250_900();
    void AddAlarm400_1200();
    void AddAlarm250_600();
    // Fills the lists and the bar-meter scale from a range.
    void AddRange(const TPYRRange& range);
    void AddAlarmRange(const TPYRRange& range);
    // The default range of every device change (Add250_900); it marks nothing changed.
    void DefaultRange();

    // Handlers.
    void RadioGroup20Click();
    void RadioGroup7Click();
    void RadioGroup21Click();
    void CheckBox4Click();
    void RadioGroup10Click();
    void RadioGroup12Click();
    void RadioGroup14Click();
    void RadioGroup15Click();
    void Edit40Change();
    void Button28Click();  // Teach Q1
    void Button33Click();  // Teach Q2
    void Button34Click();  // factory default

    // The operating display (PYR_Betriebsanzeige9).
    TPYRDisplay* Display;

    // Help context of PYR_Normal12, switched by the mode.
    int NormalHelpContext() const { return fNormalHelpContext; }

    // PYR_BasisKonfig8
    TRadioGroup* RadioGroup20;
    TRadioGroup* RadioGroup19;
    TRadioGroup* RadioGroup10;
    TRadioGroup* RadioGroup11;
    QCheckBox* CheckBox4;
    QPushButton* Button34;
    // PYR_Normal12
    QGroupBox* GroupBox6;
    TRadioGroup* RadioGroup7;
    TRadioGroup* RadioGroup12;
    QPushButton* Button28;
    QGroupBox* GroupBox7;
    TRadioGroup* RadioGroup9;
    TRadioGroup* RadioGroup13;
    QPushButton* Button33;
    TRadioGroup* RadioGroup21;
    // PYR_Versatz10
    QGroupBox* GroupBox8;
    TRadioGroup* RadioGroup14;
    TRadioGroup* RadioGroup15;
    QLabel* Label66;
    QLineEdit* Edit40;
    QGroupBox* GroupBox9;
    TRadioGroup* RadioGroup17;
    TRadioGroup* RadioGroup18;
    QLabel* Label67;
    QLineEdit* Edit41;
    // PYR_Flanke11
    QLabel *Label68, *Label63, *Label74, *Label70, *Label64, *Label75;
    QSlider* TrackBar1;
    QSlider* TrackBar2;
    TRadioGroup* RadioGroup16;

private:
    TPYRParameters& Params();
    void BuildBasePage(QWidget* page);
    void BuildNormalPage(QWidget* page);
    void BuildOffsetPage(QWidget* page);
    void BuildEdgePage(QWidget* page);
    void Changed();
    void ApplyAlarmSource();
    void Teach(int output);

    int fNormalHelpContext = 4;
    int fQuiet = 0;  // > 0: the handlers do not mark the pages changed
};
