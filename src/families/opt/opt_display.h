#pragma once
// The operating display of the laser sensors (page OPT_BetriebsAnzeige5): the start button
// with its quality threshold, one display tick, the status lamp, the range markers and the
// stop command. The live display loop calls it through the family.

#include <QObject>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;
class TChart;
class TWindowFace;
class TOPTFamily;
class TOutputImage;
class TShape;
struct TOPTLive;

class TOPTDisplay : public QObject {
    Q_OBJECT
public:
    // Device messages kept in Memo1 while a fault lasts; older lines drop out.
    static constexpr int MemoLines = 500;

    TOPTDisplay(TWindowFace& form, TOPTFamily& family, QWidget* page);

    void Button5Click();
    void Button6Click();
    void CheckBox6Click();
    void CheckBox7Click();
    void CheckBox8Click();
    // One tick (AcOPTTimerExecute): shows the values the family read, in the order it read
    // them, and reports error 32 where a value was not answered.
    void AcOPTTimerExecute(const TOPTLive& live);
    // The page after the stop command: "OFF", blank symbols, lamp off, empty quality bar.
    void ResetAfterStop();
    void SetOPTLEDStatus();

    // Display state.
    uint8_t OPTLEDStatus = 1;
    uint16_t BlinkCounter = 0;
    uint16_t QualityLevel = 0;
    uint16_t QualityValue = 0;

    // Controls of the page.
    QScrollArea* ScrollBox6;
    QPushButton *Button5, *Button6;
    QLabel *Label6, *Label35, *Label36, *Label16, *Label17, *Label18, *Label34, *Label40;
    QLineEdit *Edit6, *Edit7;
    TShape* Shape4;
    TOutputImage *Image11, *Image12, *Image13;
    QProgressBar* Gauge1;
    QPlainTextEdit* Memo1;
    QCheckBox *CheckBox19, *CheckBox20;
    TChart* Chart1;

private:
    void BuildPage(QWidget* page);
    void SetMarkers(QCheckBox* box, int first, QLineEdit* startEdit, QLineEdit* endEdit);
    void SetValueColor(const QColor& color);

    TWindowFace& fForm;
    TOPTFamily& fFamily;
};
