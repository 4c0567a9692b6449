#include "display/display_loop.h"

#include "ui/window_face.h"
#include "store/settings.h"
#include "device/connection.h"
#include "device/register_io.h"
#include "device/transfer.h"
#include "display/big_screen.h"
#include "display/protocol_dialog.h"
#include "families/family.h"
#include "link/comport.h"
#include "widgets/chart.h"
#include "widgets/colors.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {
const char* const kStartButtons[] = {"Button5", "Button23", "Button26", "Button31"};
const char* const kStopButtons[] = {"Button6", "Button24", "Button27", "Button39"};
const char* const kLogOptions[] = {"CheckBox15", "CheckBox16", "CheckBox20"};
const char* const kKeepOptions[] = {"CheckBox17", "CheckBox18", "CheckBox19"};
}  // namespace

TDisplayLoop::TDisplayLoop(TWindowFace& form) : QObject(form.Widget()), fForm(form) {
    setObjectName(QStringLiteral("DisplayLoop"));
    AnzeigeTimer = new QTimer(this);
    AnzeigeTimer->setObjectName(QStringLiteral("AnzeigeTimer"));
    // Armed again only when a tick has finished, so ticks never overlap and the next one
    // comes a full interval after the last one ended.
    AnzeigeTimer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the pause is a lower bound.
    AnzeigeTimer->setTimerType(Qt::PreciseTimer);
    AnzeigeTimer->setInterval(Interval);
    connect(AnzeigeTimer, &QTimer::timeout, this, [this] { AnzeigeTimerTimer(); });
    fBigScreen = new TDlgBigScreen(form.Widget());
    fBigScreen->hide();

    connect(form.Action(QStringLiteral("AcRefreshButtons")), &QAction::triggered, this,
            [this] { AcRefreshButtonsExecute(); });
    connect(form.Action(QStringLiteral("AcProtocoll")), &QAction::triggered, this, [this] { AcProtocollExecute(); });
    connect(form.Action(QStringLiteral("AcProtocollStart")), &QAction::triggered, this,
            [this] { AcProtocollStartExecute(); });
    connect(form.Action(QStringLiteral("AcProtocollStop")), &QAction::triggered, this,
            [this] { AcProtocollStopExecute(); });
}

TDisplayLoop::~TDisplayLoop() = default;

// --- Start and stop --------------------------------------------------------------------------

bool TDisplayLoop::MessungStart() {
    AppState& s = fForm.State();
    if (s.MeasurementRunning) return false;
    // A stopped measurement whose last tick is still due ends now, before the port is reused.
    FinishMeasurement();
    TConnection& c = *fForm.Connection;
    TCOMPort& port = *fForm.COMPort1;
    // A new start is the user's answer to a log failure of the last measurement.
    fForm.DismissLastingError();
    fForm.ClearMeldungen();
    // An address that fails its check starts nothing (it would be the broadcast address 0).
    int address = 0;
    if (!c.CheckAddressOf(&address)) return false;
    port.SetModID(uint8_t(address));
    fForm.Transfer->AcCheckGeaendertExecute();
    c.RSOpen();
    if (!port.PortOk()) {
        // Error 31 is reported; no tick may run on a port that is not open.
        c.RSClose();
        return false;
    }
    // Opening reloads the stored address: every request of the measurement goes to the one
    // the user sees.
    port.SetModID(uint8_t(address));
    AcProtocollStartExecute();
    c.RestoreCursor();
    if (!s.ChartDontClear)
        for (const char* name : {"Chart1", "Chart2", "Chart3"})
            if (auto* chart = fForm.Widget()->findChild<TChart*>(QString::fromLatin1(name))) chart->ClearData();
    fFamily = fForm.Transfer->CurrentFamily();
    if (fFamily) {
        TRegisterIO io(port);
        if (!fFamily->StartMeasurement(io)) {
            fFamily = nullptr;
            AcProtocollStopExecute();
            c.RSClose();
            return false;
        }
    }
    s.DisplayBusy = false;
    s.MeasurementRunning = true;
    fActive = true;
    ShowBigScreen(true);
    AnzeigeTimer->start();
    AcRefreshButtonsExecute();
    return true;
}

void TDisplayLoop::MessungStop() {
    ShowBigScreen(false);
    fForm.State().MeasurementRunning = false;
    AcRefreshButtonsExecute();
}

void TDisplayLoop::FinishMeasurement() {
    AppState& s = fForm.State();
    if (!fActive) {
        s.MeasurementRunning = false;
        return;
    }
    MessungStop();
    // Inside a tick the port is in use: the tick's end leaves the stop to the next one.
    if (s.DisplayBusy) return;
    StopPath();
}

void TDisplayLoop::ShowBigScreen(bool on) {
    if (!fForm.BigScreenWanted()) return;
    if (on) fBigScreen->show();
    else fBigScreen->hide();
}

void TDisplayLoop::AnzeigeTimerTimer() {
    AppState& s = fForm.State();
    if (s.DisplayBusy || !fActive) return;
    AnzeigeTimer->stop();
    s.DisplayBusy = true;
    if (s.MeasurementRunning) {
        const int next = fForm.Progress() + 10;
        fForm.SetProgress(next > 1000 ? 0 : next);
        if (fFamily) {
            TRegisterIO io(*fForm.COMPort1);
            fFamily->Timer(io);
        }
        s.DisplayBusy = false;
        if (fActive) AnzeigeTimer->start();
        Q_EMIT tickDone();
        return;
    }
    StopPath();
}

void TDisplayLoop::StopPath() {
    AppState& s = fForm.State();
    AnzeigeTimer->stop();
    s.DisplayBusy = true;
    if (fFamily) {
        TRegisterIO io(*fForm.COMPort1);
        // A stop command without an answer is reported; the measurement still ends here.
        fFamily->StopMeasurement(io);
    }
    fFamily = nullptr;
    fForm.SetProgress(0);
    fForm.Connection->RSClose();
    s.DisplayBusy = false;
    AcProtocollStopExecute();
    fActive = false;
    Q_EMIT stopped();
    if (fCloseWhenStopped) {
        fCloseWhenStopped = false;
        QTimer::singleShot(0, fForm.Widget(), [this] { fForm.CloseWindow(); });
    }
}

void TDisplayLoop::AcRefreshButtonsExecute() {
    const bool r = fForm.State().MeasurementRunning;
    auto enable = [this](const char* name, bool on) {
        if (auto* w = fForm.Widget()->findChild<QWidget*>(QString::fromLatin1(name))) w->setEnabled(on);
    };
    for (const char* n : kStartButtons) enable(n, !r);
    for (const char* n : kStopButtons) enable(n, r);
    for (const char* n : kLogOptions) enable(n, !r);
    for (const char* n : kKeepOptions) enable(n, !r);
    enable("Button35", !r);
}

void TDisplayLoop::BindOptions() {
    auto bind = [this](const char* name, bool AppState::*flag) {
        auto* box = fForm.Widget()->findChild<QCheckBox*>(QString::fromLatin1(name));
        if (!box || box->property("tessaroOptionBound").toBool()) return;
        box->setProperty("tessaroOptionBound", true);
        connect(box, &QCheckBox::toggled, this, [this, flag](bool on) {
            fForm.State().*flag = on;
            // Logging switched on again: the user saw the log failure.
            if (on && flag == &AppState::UseProtocoll) fForm.DismissLastingError();
        });
    };
    for (const char* n : kLogOptions) bind(n, &AppState::UseProtocoll);
    for (const char* n : kKeepOptions) bind(n, &AppState::ChartDontClear);
}

// --- For the family live actions ---------------------------------------------------------------

void TDisplayLoop::ShowBigValue(const QString& text) {
    if (fForm.BigScreenWanted()) fBigScreen->SetValueText(text);
}

void TDisplayLoop::ZeichneOeffner(TOutputImage* aCanvas) {
    if (aCanvas) aCanvas->SetSymbol(TOutputImage::Open);
}

void TDisplayLoop::ZeichneSchliesser(TOutputImage* aCanvas) {
    if (aCanvas) aCanvas->SetSymbol(TOutputImage::Closed, ColorFromBGR(fForm.State().Colors.HausGelb));
}

void TDisplayLoop::ZeichneNichts(TOutputImage* aCanvas) {
    if (aCanvas) aCanvas->SetSymbol(TOutputImage::Blank);
}

// --- Measurement log --------------------------------------------------------------------------

TProtocolSettings TDisplayLoop::ProtocolSettings(bool withFileName) const {
    const AppState& s = fForm.State();
    TProtocolSettings p;
    if (withFileName) p.FileName = TProtocolLog::ResolvedName(s.ProtocollFileName, PersonalFolder());
    p.Date = s.ProtocollDate;
    p.Time = s.ProtocollTime;
    p.Append = s.ProtocollAppend;
    p.Separator = s.ProtocollSeparator;
    return p;
}

void TDisplayLoop::AcProtocollExecute() {
    TDlgProtokoll dlg(fForm);
    dlg.exec();
}

void TDisplayLoop::AcProtocollStartExecute() {
    AppState& s = fForm.State();
    if (!s.UseProtocoll || s.LogOpen) return;
    if (!fLog.Start(ProtocolSettings(true))) {
        // The ticks clear the panel; the reason stays until the user acts.
        fForm.ReportLastingError(30, fLog.Reason());
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        BusyWait(1000);
        s.LogOpen = false;
        return;
    }
    s.LogOpen = true;
}

void TDisplayLoop::ProtocollWrite(const QString& Param1) {
    AppState& s = fForm.State();
    if (!s.LogOpen) return;
    if (!fLog.Write(ProtocolSettings(), Param1, QDateTime::currentDateTime())) {
        // Disk full or file gone: the log ends, the measurement goes on, and the failure
        // stays on the panel with "Protokollieren" unticked, so no one takes the file for
        // complete.
        s.LogOpen = false;
        for (const char* name : kLogOptions)
            if (auto* box = fForm.Widget()->findChild<QCheckBox*>(QString::fromLatin1(name))) box->setChecked(false);
        s.UseProtocoll = false;
        fForm.ReportLastingError(30, fLog.Reason());
    }
}

void TDisplayLoop::AcProtocollStopExecute() {
    AppState& s = fForm.State();
    if (!s.LogOpen) return;
    fLog.Stop();
    s.LogOpen = false;
}
