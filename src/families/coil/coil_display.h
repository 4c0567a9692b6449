#pragma once
// The operating display of the inductive distance sensors: the output value live as text
// and on Chart2, the internal temperature, and the start and stop of the measurement.

#include <QObject>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TChart;
class TWindowFace;
struct TCOILLive;

class TCOILDisplay : public QObject {
    Q_OBJECT
public:
    TCOILDisplay(TWindowFace& form, QObject* parent);

    // One display tick: shows the output (register 12), then the temperature (4), as the
    // family read them; error 32 where one was not answered.
    void AcCOILTimerExecute(const TCOILLive& live);
    // The fixed chart scale of the connected variant.
    void AcCOILRefreshChartExecute();
    // The page after the measurement ended.
    void ResetPage();

    // Start, then the chart scale of the variant; stop at the next tick.
    void Button23Click();
    void Button24Click();

    // COIL_Betriebsanzeige7
    QPushButton* Button23;
    QPushButton* Button24;
    QLabel* Label46;
    QLineEdit* Edit36;
    QLabel* Label53;
    QLineEdit* Edit38;
    QCheckBox* CheckBox16;
    QCheckBox* CheckBox18;
    TChart* Chart2;

private:
    void BuildPage(QWidget* page);

    TWindowFace& fForm;
};
