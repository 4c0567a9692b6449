#pragma once
// The live display loop: start and stop of a measurement, the display timer whose every
// tick calls the connected family's live action, the measurement log around it, the
// output symbols and the large display.
//
// A measurement holds the serial port from its start until the tick that ends it. Any
// other device operation first calls FinishMeasurement(), which runs that ending at once
// (the stop command of the family that started, page reset, port and log closed).

#include "display/output_symbols.h"
#include "display/protocol_log.h"
#include "ui/window_face.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

class QCheckBox;
class QTimer;
class TDlgBigScreen;
class TFamily;
class TWindowFace;

class TDisplayLoop : public QObject, public ILiveDisplay {
    Q_OBJECT
public:
    static constexpr int Interval = 100;  // ms from the end of one tick to the next

    explicit TDisplayLoop(TWindowFace& form);
    ~TDisplayLoop() override;

    // Starts a measurement at the address of Edit20. False when it did not start (the
    // error is reported once; port and log are closed again).
    bool MessungStart() override;
    // The stop buttons: clears the running flag; the next tick ends the measurement.
    void MessungStop() override;
    // Ends a measurement that holds the port now, synchronously. Does nothing while idle.
    void FinishMeasurement() override;
    // The port is held by a measurement (running, or stopped and waiting for its last tick).
    bool Active() const { return fActive; }
    // The display tick.
    void AnzeigeTimerTimer();
    // Start controls enabled while idle, stop controls while running; controls of family
    // pages that do not exist are skipped.
    void AcRefreshButtonsExecute();

    // For the family live actions.
    // One log line with the value text, if the log is open.
    void ProtocollWrite(const QString& Param1);
    // The value text on the large display while "Großanzeige" is ticked.
    void ShowBigValue(const QString& text);
    void ZeichneOeffner(TOutputImage* aCanvas);
    void ZeichneSchliesser(TOutputImage* aCanvas);
    void ZeichneNichts(TOutputImage* aCanvas);

    // Measurement log.
    void AcProtocollExecute();
    void AcProtocollStartExecute();
    void AcProtocollStopExecute();
    // The log's columns as set now; the file name only for the start (a line per tick needs
    // none, and finding the documents folder reads the desktop's folder list).
    TProtocolSettings ProtocolSettings(bool withFileName = false) const;

    // The display options of the live pages ("Protokollieren", "Anzeige nicht löschen")
    // get their handlers; boxes already bound are skipped. Run once the pages exist.
    void BindOptions();

    TDlgBigScreen* DlgBigScreen() const { return fBigScreen; }
    QTimer* AnzeigeTimer = nullptr;

Q_SIGNALS:
    // After each tick, and after the stop path closed the port.
    void tickDone();
    void stopped();

private:
    // The end of a measurement: family stop, progress 0, port and log closed.
    void StopPath();
    void ShowBigScreen(bool on);

    TWindowFace& fForm;
    TDlgBigScreen* fBigScreen = nullptr;
    TProtocolLog fLog;
    QPointer<TFamily> fFamily;  // the family that started the measurement
    bool fActive = false;
    bool fCloseWhenStopped = false;

public:
    // The window asked to close while a tick ran: it closes once the measurement ended.
    void CloseWhenStopped() { fCloseWhenStopped = true; }
};
