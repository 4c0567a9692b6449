#pragma once
// The operating display of the infrared distance sensors (page SPOT_Betriebsanzeige15):
// distance text and chart with the switching distances as markers, the Q1/Q2 contact
// symbols, the quality gauge and the status list; its tick runs in the live display loop.

#include <QObject>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class TChart;
class TWindowFace;
class TOutputImage;
struct TSPOTLive;

class TSPOTDisplay : public QObject {
    Q_OBJECT
public:
    TSPOTDisplay(TWindowFace& form, QWidget* page, QObject* parent);

    // One tick on the open port: status, temperature, distance and quality as the status
    // word asks for them. A read that fails adds nothing invented to the page, the chart or
    // the log, and its error stays visible.
    void AcSPOTTimerExecute(const TSPOTLive& live);
    // Markers 0..3 of Chart3 at the switching distances of the record.
    void AcSPOTRefreshMarkerExecute();
    // The stop path of the loop: "OFF" and blank symbols.
    void ResetAfterStop();

    // "Aktivieren": the live display (pending parameter changes written first), then the
    // markers from the record as the start left it.
    void Button31Click();
    // "Stopp": the display ends at its next tick; the status list is emptied now.
    void Button39Click();

    QCheckBox* CheckBox15;
    QCheckBox* CheckBox17;
    QPushButton* Button31;
    QPushButton* Button39;
    QLabel *Label45, *Label92, *Label93, *Label96, *Label94, *Label95;
    TOutputImage *Image17, *Image18;
    QLineEdit* Edit3;
    QProgressBar* Gauge2;
    QListWidget* ListBox2;
    TChart* Chart3;

private:
    TWindowFace& fForm;
};
