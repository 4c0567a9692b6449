#pragma once
// The base page of the inductive distance sensors (linearisation, output range, range
// check), its teach and command buttons, and the family's transfer actions.

#include "families/family.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCOILDisplay;
class TWindowFace;
class TRadioGroup;
struct TCOILParameters;

class TCOILFamily : public TFamily {
    Q_OBJECT
public:
    explicit TCOILFamily(TWindowFace& form);

    bool Handles(uint16_t productCode) const override;
    void Parameter2Dialog() override;
    // The page fill, then the chart scale of the variant.
    void ShowReceived() override;
    void Dialog2Parameter() override;

    // Live display: the operating page does the work.
    void Timer(TRegisterIO& io) override;
    bool StopMeasurement(TRegisterIO& io) override;

    // Teach one point: the device's current position into the point's edit, nothing written.
    // index 0 is the 0 % point (Button19), 10 the 100 % point (Button9).
    void TeachPoint(int index);
    void Button9Click() { TeachPoint(10); }
    void Button10Click() { TeachPoint(9); }
    void Button11Click() { TeachPoint(8); }
    void Button12Click() { TeachPoint(7); }
    void Button13Click() { TeachPoint(6); }
    void Button14Click() { TeachPoint(5); }
    void Button15Click() { TeachPoint(4); }
    void Button16Click() { TeachPoint(3); }
    void Button17Click() { TeachPoint(2); }
    void Button18Click() { TeachPoint(1); }
    void Button19Click() { TeachPoint(0); }
    // Range limitation: the device takes its current position as the upper (100) or lower
    // (0) end; then the whole set is read again.
    void RangeLimitation(int value);
    void Button37Click() { RangeLimitation(100); }
    void Button38Click() { RangeLimitation(0); }
    // Factory default after confirmation, then the whole set is read again.
    void Button22Click();

    // The edit of a point, index 0 (0 %, Edit35) to 10 (100 %, Edit25).
    QLineEdit* PointEdit(int index) const;

    TCOILDisplay* Display = nullptr;

    // COIL_BasisKonfig6
    QPushButton* Button22;
    QCheckBox* CheckBox10;
    TRadioGroup* RadioGroup28;
    QGroupBox* GroupBox3;
    QCheckBox* CheckBox13;
    TRadioGroup* RadioGroup29;
    QGroupBox* GroupBox5;
    QCheckBox* CheckBox9;
    QGroupBox* GroupBox12;
    QPushButton *Button37, *Button38;
    QLabel *Label76, *Label47;
    QGroupBox* GroupBox17;
    // Points 100 % down to 0 %.
    QLineEdit *Edit25, *Edit26, *Edit27, *Edit28, *Edit29, *Edit30, *Edit31, *Edit32, *Edit33, *Edit34, *Edit35;
    QPushButton *Button9, *Button10, *Button11, *Button12, *Button13, *Button14, *Button15, *Button16, *Button17,
        *Button18, *Button19;

private:
    TCOILParameters& Params();
    void BuildBasePage(QWidget* page);

};
