#pragma once
// What the window's controllers (connection, transfer, live loop) and the family pages may
// ask of the window: reports, the application state, questions, the status line and
// progress, the page refresh after a device change, the keypad. The main window implements
// it and wires the parts together; nothing below src/app knows the main window itself.

#include "store/app_state.h"
#include "store/report.h"

#include <QMetaObject>
#include <QPair>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>

class IPrompts;
class QAction;
class QCheckBox;
class QObject;
class QPlainTextEdit;
class QScrollArea;
class QWidget;
class TCOMPort;
class TConnection;
class TDisplayLoop;
class TRadioGroup;
class TTransfer;

class IWindow : public IReporter {
public:
    static constexpr int PageCount = 17;

    virtual AppState& State() = 0;
    // Modal questions and file dialogs.
    virtual IPrompts& Prompts() = 0;
    virtual QString CatalogText(int index) const = 0;
    // CheckEdit of the store, reporting to this window.
    virtual int CheckEdit(const QString& aInfo, const QString& aValue, int aMin, int aMax) = 0;
    // The reports of one operation shown together (see TMainForm::ShowReports).
    virtual void ShowReports(const QVector<QPair<int, QString>>& reports) = 0;
    // Calls listener with every report from now until the connection is disconnected.
    virtual QMetaObject::Connection ListenToReports(QObject* context,
                                                    std::function<void(int, const QString&)> listener) = 0;
    // The window's action of that object name, or null.
    virtual QAction* Action(const QString& name) const = 0;
    // The window as parent of dialogs and owner of the parts.
    virtual QWidget* Widget() = 0;
    virtual void CloseWindow() = 0;
    // The caption after a transfer (no changed mark).
    virtual void ResetTitle() = 0;

    // The status line and the progress bar.
    virtual void ShowStatus(const QString& text) = 0;
    virtual void ShowStatus(const QString& text, uint32_t background, uint32_t textColor) = 0;
    virtual int Progress() const = 0;
    virtual void SetProgress(int value) = 0;

    // Measurements (the live loop does the work).
    virtual bool MessungStart() = 0;
    virtual void MessungStop() = 0;
    // Every device operation first calls this.
    virtual void FinishMeasurement() = 0;
    // The large display option of the settings page.
    virtual bool BigScreenWanted() const = 0;

    // Pages: the navigation and pages after the device changed; the page and caption of
    // the fifth navigation panel, which a family may change with its output mode.
    virtual void AcChangeDeviceExecute() = 0;
    virtual void SetPanel5(int page, const QString& caption) = 0;
    // The keypad.
    virtual void AcHideKeyboardExecute() = 0;

    // The window's parts, set by the window as it builds them; null before.
    TCOMPort* COMPort1 = nullptr;
    TConnection* Connection = nullptr;
    TTransfer* Transfer = nullptr;
    TDisplayLoop* DisplayLoop = nullptr;
    // Pages by index: 0 Einstellungen0, 1 OPT_BasisKonfig1, ... 16 SPOT_Analogausgang16.
    // Each lies in its own scroll box (PageScrollBoxes[i], named "ScrollBox<i+1>"), which is
    // the page control's entry; a family lays out its page directly on Pages[i].
    QWidget* Pages[PageCount] = {};
    QScrollArea* PageScrollBoxes[PageCount] = {};
    // Options of the OPT operating display. They are stored with the window's settings, so
    // they exist from the start; the operating page places them in its layout.
    TRadioGroup* RadioGroup2 = nullptr;
    QCheckBox* CheckBox6 = nullptr;
    QCheckBox* CheckBox7 = nullptr;
    QCheckBox* CheckBox8 = nullptr;
    // The device-message list of the OPT operating page; null until that page exists.
    QPlainTextEdit* Memo1 = nullptr;
};
