#pragma once
// The operating display of the hot-metal detectors (page PYR_Betriebsanzeige9): the bar meter
// with its threshold markers, the contact symbols of Q1/Q2, the status texts, and the
// device's function check. The live display loop calls it through the family.

#include <QObject>
#include <cstdint>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class TOutputImage;
class TPYRFamily;
class TVUMeter;
class TWindowFace;
struct TPYRLive;

class TPYRDisplay : public QObject {
    Q_OBJECT
public:
    TPYRDisplay(TWindowFace& form, TPYRFamily& family, QWidget* page);

    // Shows one tick's values as the family read them; error 32 where one was not answered.
    void AcPYRTimerExecute(const TPYRLive& live);
    // The bar meter's markers from the switching points chosen on the pages.
    void AcPYRRefreshMarkerExecute();
    // The page after the measurement ended: blank symbols, the pointer at rest, no status.
    void ResetAfterStop();
    void Button26Click();
    void Button27Click();
    void Button35Click();  // function check

    // PYR_Betriebsanzeige9
    QPushButton* Button26;
    QPushButton* Button27;
    QLabel *Label69, *Label50, *Label51, *Label65;
    TOutputImage* Image9;
    TOutputImage* Image10;
    QListWidget* ListBox1;
    QPushButton* Button35;
    TVUMeter* VUMeter1;

private:
    void BuildPage(QWidget* page);
    // The contact symbols of Q1 and Q2 from bits 0 and 1 of the status word.
    void DrawOutputs(uint16_t status);

    TWindowFace& fForm;
    TPYRFamily& fFamily;
};
