#pragma once
// The line made visible in the window: the traffic window (every frame, live, with the
// counters of the current address), and the compact health line of the main window.
//
// The list is a model over a ring of frames. Frames come in on the line's path and are only
// copied into the ring; the view learns of them in batches (a timer), so the live display
// keeps its pace with the window open.

#include "link/line_health.h"
#include "link/traffic.h"

#include <QAbstractTableModel>
#include <QLabel>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QPushButton;
class QTableView;
class QTimer;
class TCOMPort;

class TTrafficModel : public QAbstractTableModel, public ITrafficObserver {
    Q_OBJECT
public:
    enum Column { ColTime, ColDir, ColBytes, ColVerdict, ColDecoded, ColumnCount };

    explicit TTrafficModel(int capacity = TTrafficRecorder::kDefaultCapacity, QObject* parent = nullptr);

    void Frame(const TTrafficFrame& f) override;
    // Tells the views about the frames that came since the last call, in one batch each for
    // the rows that fell out of the ring and the new ones. True when the rows changed.
    bool Flush();
    void Clear();
    // While paused, frames are not taken.
    void SetPaused(bool paused) { fPaused = paused; }
    bool Paused() const { return fPaused; }
    const TTrafficFrame& FrameAt(int row) const { return fRing.At(fFirst + uint64_t(row)); }
    void SetLanguage(int language);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    TTrafficRecorder fRing;
    uint64_t fFirst = 0, fLast = 0;  // sequence numbers of the rows the views know
    bool fPaused = false;
    int fLanguage = 1;
};

// Only the frames with an error verdict.
class TTrafficErrorFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetErrorsOnly(bool on);
    bool ErrorsOnly() const { return fErrorsOnly; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool fErrorsOnly = false;
};

class TTrafficWindow : public QWidget {
    Q_OBJECT
public:
    // Listens to the port while it is shown. language: 1 German, 2 English.
    TTrafficWindow(TCOMPort& port, const THealthCounters& health, std::function<int()> language,
                   QWidget* parent = nullptr);
    ~TTrafficWindow() override;

    TTrafficModel& Model() { return *fModel; }
    // Writes the rows the list shows (all, or the errors only) as CSV; false when the file
    // cannot be written.
    bool SaveCsv(const QString& fileName) const;
    // Takes new frames into the list and refreshes the counters (the timer does this too).
    void Refresh();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void Retranslate();
    void SaveCsvAs();

    TCOMPort& fPort;
    // The main window deletes its port before the window and the diagnostics go.
    QPointer<TCOMPort> fPortAlive;
    const THealthCounters& fHealth;
    std::function<int()> fLanguageOf;
    int fLanguage = 0;
    TTrafficModel* fModel;
    TTrafficErrorFilter* fFilter;
    QTableView* fList;
    QLabel* fCounters;
    QCheckBox* fPause;
    QCheckBox* fErrorsOnly;
    QPushButton* fClear;
    QPushButton* fSave;
    QTimer* fTimer;
    bool fListening = false;
};

// What the main window needs of it: the health counters of its port, the health line and
// the traffic window.
class TLineDiagnostics : public QObject {
    Q_OBJECT
public:
    // deviceActive: a device is connected or measured (the health line shows only then).
    TLineDiagnostics(TCOMPort& port, std::function<int()> language, std::function<bool()> deviceActive,
                     QWidget* window);
    ~TLineDiagnostics() override;

    QLabel* HealthLine() const { return fHealthLine; }
    // The menu entry that opens the traffic window; its caption follows SetLanguage.
    void SetAction(QAction* action);
    void SetLanguage(int language);
    const THealthCounters& Health() const { return fHealth; }
    void ShowTrafficWindow();
    TTrafficWindow* TrafficWindow() const { return fTrafficWindow; }
    void RefreshHealthLine();

private:
    TCOMPort& fPort;
    QPointer<TCOMPort> fPortAlive;
    THealthCounters fHealth;
    std::function<int()> fLanguage;
    std::function<bool()> fDeviceActive;
    QWidget* fWindow;
    QLabel* fHealthLine;
    QPointer<QAction> fAction;
    QPointer<TTrafficWindow> fTrafficWindow;
};
