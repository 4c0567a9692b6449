#pragma once
// What the window's controllers (connection, transfer, live loop) and the family pages may
// ask of the window: reports, the application state, questions, catalogue texts, the status
// line and progress, the keypad, the live display. The main window is built on it: it owns
// the state and the shared controls here and wires its parts together; nothing below
// src/app knows the main window itself. The page refresh after a device change goes the
// other way, as a signal of the connection.

#include "store/app_state.h"
#include "store/catalogs.h"
#include "store/report.h"

#include <QHash>
#include <QMetaObject>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>

class IPrompts;
class QAction;
class QCheckBox;
class QPlainTextEdit;
class QProgressBar;
class QScrollArea;
class QWidget;
class TCOMPort;
class TConnection;
class TDisplayLoop;
class TDlgKeyboard;
class TPanel;
class TRadioGroup;
class TTransfer;

// The live display as the window's parts see it; the display loop implements it.
class ILiveDisplay {
public:
    virtual ~ILiveDisplay() = default;
    // false when it did not start.
    virtual bool MessungStart() = 0;
    // The stop buttons: clears the running flag; the display loop stops at its next tick.
    virtual void MessungStop() = 0;
    // A measurement that holds the port is ended now (the stop command of its family, port
    // and log closed). Nothing while idle.
    virtual void FinishMeasurement() = 0;
};

// Passes every report on to whoever listens (the window's own signal, a transfer).
class TReportTap : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void reported(int code, const QString& detail);
};

class TWindowFace : public IReporter {
public:
    static constexpr int PageCount = 17;

    explicit TWindowFace(QWidget* window);
    ~TWindowFace() override;

    AppState& State() { return fState; }
    const AppState& State() const { return fState; }
    // Modal questions and file dialogs.
    IPrompts& Prompts() { return *fPrompts; }

    // IReporter
    void ReportError(int code, const QString& detail = QString()) override;
    void ClearMeldungen() override;
    // An error that must not vanish with the next ClearMeldungen (a failure during a
    // measurement whose ticks clear the panel): the panel returns to it until the user
    // double-clicks the panel or DismissLastingError() runs.
    void ReportLastingError(int code, const QString& detail = QString());
    void DismissLastingError();
    QString LastingError() const { return fLastingError; }
    // Shows the reports of one operation together, as ReportError shows one: each code's
    // text once with all its details. Nothing is reported anew.
    void ShowReports(const QVector<QPair<int, QString>>& reports);
    // Calls listener with every report from now until the connection is disconnected.
    QMetaObject::Connection ListenToReports(QObject* context, std::function<void(int, const QString&)> listener);
    // CheckEdit of the store, reporting to this window.
    int CheckEdit(const QString& aInfo, const QString& aValue, int aMin, int aMax);
    QString CatalogText(int index) const;
    // Null before start-up and after shut-down.
    TDlgErrors* DlgErrors() const { return fDlgErrors.get(); }
    TDlgTranslation* DlgTranslation() const { return fDlgTranslation.get(); }

    // The window's action of that object name, or null.
    QAction* Action(const QString& name) const { return fActions.value(name); }
    // The window as parent of dialogs and owner of the parts.
    QWidget* Widget() const { return fWindow; }
    void CloseWindow();
    // The caption after a transfer (no changed mark).
    void ResetTitle();

    // The status line and the progress bar.
    void ShowStatus(const QString& text);
    void ShowStatus(const QString& text, uint32_t background, uint32_t textColor);
    int Progress() const;
    void SetProgress(int value);
    // The large display option of the settings page.
    bool BigScreenWanted() const;
    // The page and caption of the fifth navigation panel, which a family may change with
    // its output mode.
    void SetPanel5(int page, const QString& caption);
    // The keypad goes (only while the option is on).
    void AcHideKeyboardExecute();

    // Live display (the loop does the work). Every device operation first calls
    // FinishMeasurement.
    bool MessungStart() { return Live->MessungStart(); }
    void MessungStop() { Live->MessungStop(); }
    void FinishMeasurement() { Live->FinishMeasurement(); }

    // The window's parts, set by the window as it builds them; null before.
    ILiveDisplay* Live = nullptr;
    TCOMPort* COMPort1 = nullptr;
    TConnection* Connection = nullptr;
    TTransfer* Transfer = nullptr;
    TDisplayLoop* DisplayLoop = nullptr;
    // Pages by index: 0 Einstellungen0, 1 OPT_BasisKonfig1, ... 16 SPOT_Analogausgang16.
    // Each lies in its own scroll box (PageScrollBoxes[i], named "ScrollBox<i+1>"), which is
    // the page control's entry; a family lays out its page directly on Pages[i].
    QWidget* Pages[PageCount] = {};
    QScrollArea* PageScrollBoxes[PageCount] = {};
    TPanel* Meldungen = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    TPanel* Panel5 = nullptr;
    int PageOfPanel5 = -1;
    QCheckBox* CheckBox11 = nullptr;
    // Options of the OPT operating display. They are stored with the window's settings, so
    // they exist from the start; the operating page places them in its layout.
    TRadioGroup* RadioGroup2 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    // The device-message list of the OPT operating page; null until that page exists.
    QPlainTextEdit* Memo1 = nullptr;

protected:
    void SetMeldungen(const QString& text, uint32_t background, uint32_t textColor);
    QString fLastingError;

    QWidget* fWindow;
    AppState fState;
    std::unique_ptr<TDlgErrors> fDlgErrors;
    std::unique_ptr<TDlgTranslation> fDlgTranslation;
    IPrompts* fPrompts = nullptr;
    QPointer<TDlgKeyboard> fKeyboard;
    QHash<QString, QAction*> fActions;
    TReportTap fReportTap;
};
