// Traffic window, its list model and the health line.

#include "display/traffic_window.h"

#include "link/comport.h"
#include "widgets/save_pos.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// How often the list takes the new frames: often enough to look live, rare enough that a
// busy line costs the view little.
constexpr int kRefreshMs = 500;

// Colour of the verdict column: grey for a request, green for Ok, orange for an exception, a
// discarded late reply or dropped noise. Every verdict without its own case shows red.
QColor VerdictColor(TVerdict v)
{
    switch (v) {
    case TVerdict::Request: return QColor(0x40, 0x40, 0x40);
    case TVerdict::Ok: return QColor(0x00, 0x80, 0x00);
    case TVerdict::Exception:
    case TVerdict::LateReplyDiscarded:
    case TVerdict::NoiseDropped: return QColor(0xC0, 0x70, 0x00);
    default: return QColor(0xD0, 0x00, 0x00);
    }
}

// Picks the German text for language 1 and the English one for any other value, 0 and 2 included.
// Both are read as UTF-8, so umlauts in the German strings survive.
QString Tr(int language, const char* german, const char* english)
{
    return QString::fromUtf8(language == 1 ? german : english);
}

}  // namespace

// --- Model -----------------------------------------------------------------------------------

TTrafficModel::TTrafficModel(int capacity, QObject* parent)
    : QAbstractTableModel(parent)
    , fRing(capacity)
{
}

// Called for each frame on the line's path. It only copies the frame into the ring and tells no
// view; views learn of it at the next Flush. While paused the frame is dropped, not held back, so
// frames that come during a pause never appear.
void TTrafficModel::Frame(const TTrafficFrame& f)
{
    if (!fPaused)
        fRing.Frame(f);
}

// Compares the ring's bounds with the range the views know, fFirst up to but not including fLast.
// Example: the views know 0..99 and the ring holds 30..149, so 30 rows are removed at the top and
// then rows 70 to 119 are inserted, 120 rows in all. If the ring has moved past everything shown,
// say to 250..299, all 100 rows are removed, both bounds jump to 250 and rows 0 to 49 are
// inserted.
bool TTrafficModel::Flush()
{
    const uint64_t first = fRing.First();
    const uint64_t total = fRing.Total();
    // Taken before the bounds are updated, so the caller learns of every change, removals
    // included.
    const bool changed = first != fFirst || total != fLast;
    if (first > fFirst) {
        // Capped at fLast: sequence numbers the views never saw were never inserted and must not
        // be removed.
        const uint64_t gone = std::min(first, fLast) - fFirst;
        if (gone > 0) {
            beginRemoveRows(QModelIndex(), 0, int(gone) - 1);
            fFirst += gone;
            endRemoveRows();
        }
        if (fFirst < first)  // none of the rows shown is left
            fFirst = fLast = first;
    }
    if (total > fLast) {
        // The begin and end calls around each bound change keep the view's row count equal to
        // rowCount() at every notification.
        beginInsertRows(QModelIndex(), int(fLast - fFirst), int(total - fFirst) - 1);
        fLast = total;
        endInsertRows();
    }
    return changed;
}

// A reset rather than row removals: ring and both bounds go back to zero in one step and the views
// reload.
void TTrafficModel::Clear()
{
    beginResetModel();
    fRing.Clear();
    fFirst = fLast = 0;
    endResetModel();
}

// Only the header texts depend on the language, since the cells are built without it, so only the
// header is told to reload.
void TTrafficModel::SetLanguage(int language)
{
    fLanguage = language;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

// Rows are the frames between fFirst and fLast, not everything in the ring: frames taken since the
// last Flush stay unseen until it runs. The table is flat, so a valid parent has no rows.
int TTrafficModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fLast - fFirst);
}

int TTrafficModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Row r is the frame with sequence number fFirst + r. The time cell shows the wall-clock
// milliseconds as local time down to the millisecond, e.g. 14:03:07.250. Only the verdict cell
// gets a colour.
QVariant TTrafficModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return QVariant();
    const TTrafficFrame& f = FrameAt(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case ColTime: return QDateTime::fromMSecsSinceEpoch(f.wallMs).toString(QStringLiteral("HH:mm:ss.zzz"));
        case ColDir: return f.dir == TTrafficDir::Tx ? QStringLiteral("TX") : QStringLiteral("RX");
        case ColBytes: return TrafficHex(f);
        case ColVerdict: return VerdictText(f);
        case ColDecoded: return DecodeFrame(f);
        default: return QVariant();
        }
    }
    if (role == Qt::ForegroundRole && index.column() == ColVerdict)
        return VerdictColor(f.verdict);
    return QVariant();
}

// Vertical headers and roles other than display fall back to the base class; the window hides the
// vertical header anyway.
QVariant TTrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColTime: return Tr(fLanguage, "Zeit", "Time");
    case ColDir: return Tr(fLanguage, "Richtung", "Direction");
    case ColBytes: return Tr(fLanguage, "Bytes", "Bytes");
    case ColVerdict: return Tr(fLanguage, "Ergebnis", "Verdict");
    case ColDecoded: return Tr(fLanguage, "Bedeutung", "Meaning");
    default: return QVariant();
    }
}

// invalidateFilter makes the proxy run filterAcceptsRow again for every source row, so switching
// shows or hides the existing rows at once.
void TTrafficErrorFilter::SetErrorsOnly(bool on)
{
    fErrorsOnly = on;
    invalidateFilter();
}

bool TTrafficErrorFilter::filterAcceptsRow(int sourceRow, const QModelIndex&) const
{
    // The source model must be a TTrafficModel, as the window sets it. With the switch off every
    // row passes; with it on, only frames whose IsError() holds pass.
    return !fErrorsOnly || static_cast<const TTrafficModel*>(sourceModel())->FrameAt(sourceRow).IsError();
}

// --- Window ----------------------------------------------------------------------------------

TTrafficWindow::TTrafficWindow(TCOMPort& port, const THealthCounters& health, std::function<int()> language,
                               QWidget* parent)
    : QWidget(parent, Qt::Window)
    , fPort(port)
    , fPortAlive(&port)
    , fHealth(health)
    , fLanguageOf(std::move(language))
{
    // The view sees the model only through the error filter, so view rows are proxy rows and must
    // be mapped to source rows before FrameAt, as SaveCsv does.
    setObjectName(QStringLiteral("TrafficWindow"));
    fModel = new TTrafficModel(TTrafficRecorder::kDefaultCapacity, this);
    fFilter = new TTrafficErrorFilter(this);
    fFilter->setSourceModel(fModel);

    auto* v = new QVBoxLayout(this);
    fCounters = new QLabel(this);
    fCounters->setObjectName(QStringLiteral("TrafficCounters"));
    fCounters->setTextFormat(Qt::PlainText);
    fCounters->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A line of counters wider than a small screen wraps instead of widening the window.
    fCounters->setWordWrap(true);
    v->addWidget(fCounters);

    auto* bar = new QHBoxLayout;
    fPause = new QCheckBox(this);
    fPause->setObjectName(QStringLiteral("TrafficPause"));
    fErrorsOnly = new QCheckBox(this);
    fErrorsOnly->setObjectName(QStringLiteral("TrafficErrorsOnly"));
    fClear = new QPushButton(this);
    fClear->setObjectName(QStringLiteral("TrafficClear"));
    fSave = new QPushButton(this);
    fSave->setObjectName(QStringLiteral("TrafficSaveCsv"));
    bar->addWidget(fPause);
    bar->addWidget(fErrorsOnly);
    bar->addStretch(1);
    bar->addWidget(fClear);
    bar->addWidget(fSave);
    v->addLayout(bar);

    fList = new QTableView(this);
    fList->setObjectName(QStringLiteral("TrafficList"));
    fList->setModel(fFilter);
    fList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fList->setWordWrap(false);
    fList->verticalHeader()->hide();
    // Fixed row heights: the view need not measure each new row.
    fList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fList->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    fList->horizontalHeader()->setStretchLastSection(true);
    QFont mono(QStringLiteral("Monospace"));
    mono.setStyleHint(QFont::TypeWriter);
    fList->setFont(mono);
    // Column widths are counted in widths of the digit 0 in the monospace font. The time column,
    // 12 characters as HH:mm:ss.zzz, gets 14. The decoded column gets no width and takes the rest
    // through the stretched last section.
    const int ch = QFontMetrics(mono).horizontalAdvance(QLatin1Char('0'));
    fList->setColumnWidth(TTrafficModel::ColTime, ch * 14);
    fList->setColumnWidth(TTrafficModel::ColDir, ch * 9);
    fList->setColumnWidth(TTrafficModel::ColBytes, ch * 30);
    fList->setColumnWidth(TTrafficModel::ColVerdict, ch * 18);
    v->addWidget(fList, 1);

    // Pause and Clear act on the model directly. Errors only acts on the proxy, so it never
    // removes frames from the ring.
    connect(fPause, &QCheckBox::toggled, this, [this](bool on) { fModel->SetPaused(on); });
    connect(fErrorsOnly, &QCheckBox::toggled, this, [this](bool on) { fFilter->SetErrorsOnly(on); });
    connect(fClear, &QPushButton::clicked, this, [this] { fModel->Clear(); });
    connect(fSave, &QPushButton::clicked, this, [this] { SaveCsvAs(); });

    // The timer is only created here; showEvent starts it and hideEvent stops it, so a hidden
    // window does no refresh work.
    fTimer = new QTimer(this);
    fTimer->setInterval(kRefreshMs);
    connect(fTimer, &QTimer::timeout, this, [this] { Refresh(); });
    resize(SizeWithinScreen(this, QSize(1000, 560)));
    // Fills fLanguage, which starts at 0, and all captions before the first show.
    Retranslate();
}

// fPortAlive turns null when the port object is deleted first; only a port that still exists is
// asked to drop the model from its traffic observers.
TTrafficWindow::~TTrafficWindow()
{
    if (fPortAlive)
        fPort.Traffic.Remove(fModel);
}

// fListening keeps a repeated show from adding the model to the port twice. Refresh runs at once,
// so the list and counters are current without waiting for the first 500 ms tick.
void TTrafficWindow::showEvent(QShowEvent* e)
{
    if (!fListening) {
        fPort.Traffic.Add(fModel);
        fListening = true;
    }
    fTimer->start();
    Refresh();
    QWidget::showEvent(e);
}

void TTrafficWindow::hideEvent(QHideEvent* e)
{
    // Closed, the window costs the line nothing.
    if (fPortAlive)
        fPort.Traffic.Remove(fModel);
    // Frames on the line while the window is hidden are not taken. Clearing fListening lets the
    // next show add the model again.
    fListening = false;
    fTimer->stop();
    QWidget::hideEvent(e);
}

// Each tick first checks the language source, so a language switch reaches the window within one
// tick without being passed in.
void TTrafficWindow::Refresh()
{
    if (fLanguageOf && fLanguageOf() != fLanguage)
        Retranslate();
    QScrollBar* sb = fList->verticalScrollBar();
    // Read before Flush: the list follows new rows only if it was already scrolled to the end, so
    // a user reading older rows is not pulled away.
    const bool atEnd = sb->value() >= sb->maximum();
    if (fModel->Flush() && atEnd)
        fList->scrollToBottom();
    const TLineStats& s = fHealth.Address(fPort.fID);
    const int lang = fLanguage;
    // Converts microseconds to milliseconds with one decimal, e.g. 12345 gives 12.3; a negative
    // value shows as -.
    auto ms = [](int64_t us) { return us < 0 ? QStringLiteral("-") : QString::number(double(us) / 1000.0, 'f', 1); };
    // Counters of the port's current address, fPort.fID, taken from the shared health counters.
    // The other-errors figure is the sum of wrong address, wrong function, wrong length, bad
    // echoes and overruns.
    QString text = Tr(lang, "Adresse %1: %2 Anfragen, %3 Antworten, %4 Timeouts, %5 CRC-Fehler, %6 Ausnahmen, "
                            "%7 andere Fehler, %8 späte Antworten verworfen, %9 Wiederholungen",
                      "Address %1: %2 requests, %3 answers, %4 timeouts, %5 CRC errors, %6 exceptions, "
                      "%7 other errors, %8 late replies discarded, %9 repeats")
                       .arg(fPort.fID)
                       .arg(s.requests)
                       .arg(s.answers)
                       .arg(s.timeouts)
                       .arg(s.crcErrors)
                       .arg(s.exceptions)
                       .arg(s.wrongAddress + s.wrongFunction + s.wrongLength + s.badEchoes + s.overruns)
                       .arg(s.lateDiscarded)
                       .arg(s.repeats);
    text += QLatin1Char('\n') +
            Tr(lang, "Antwortzeit min %1 / Median %2 / 95 % %3 / max %4 ms, %5 Bytes gesendet, %6 empfangen",
               "Response time min %1 / median %2 / 95th pct. %3 / max %4 ms, %5 bytes sent, %6 received")
                .arg(ms(s.minUs), ms(s.QuantileUs(0.5)), ms(s.QuantileUs(0.95)), ms(s.maxUs))
                .arg(s.bytesOut)
                .arg(s.bytesIn);
    // A third line appears only when LateReplyHint returns text.
    const QString hint = LateReplyHint(s, lang);
    if (!hint.isEmpty())
        text += QLatin1Char('\n') + hint;
    if (text != fCounters->text())
        fCounters->setText(text);
}

void TTrafficWindow::Retranslate()
{
    // Without a language source the window stays German (1).
    fLanguage = fLanguageOf ? fLanguageOf() : 1;
    setWindowTitle(Tr(fLanguage, "Datenverkehr", "Line traffic"));
    fPause->setText(Tr(fLanguage, "Anhalten", "Pause"));
    fErrorsOnly->setText(Tr(fLanguage, "Nur Fehler", "Errors only"));
    fClear->setText(Tr(fLanguage, "Leeren", "Clear"));
    fSave->setText(Tr(fLanguage, "Als CSV speichern...", "Save as CSV..."));
    // The model's column headers follow the new language too.
    fModel->SetLanguage(fLanguage);
}

// QSaveFile writes to a temporary file and replaces the target only at commit, so a failed save
// leaves an existing file as it was. Rows come from the proxy, so with Errors only the file holds
// only error frames. The whole text is built in memory and written in one call; a short write or a
// failed commit returns false.
bool TTrafficWindow::SaveCsv(const QString& fileName) const
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QByteArray out = TrafficCsvHeader().toUtf8() + '\n';
    for (int r = 0; r < fFilter->rowCount(); ++r) {
        const int source = fFilter->mapToSource(fFilter->index(r, 0)).row();
        out += TrafficCsvLine(fModel->FrameAt(source)).toUtf8() + '\n';
    }
    return file.write(out) == out.size() && file.commit();
}

// An empty name means the chooser was cancelled. The warning uses plain text, so the file name is
// shown literally.
void TTrafficWindow::SaveCsvAs()
{
    const QString name = QFileDialog::getSaveFileName(this, fSave->text(), QString(),
                                                      QStringLiteral("CSV (*.csv)"));
    if (name.isEmpty())
        return;
    if (!SaveCsv(name)) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        Tr(fLanguage, "Die Datei %1 kann nicht geschrieben werden.", "Cannot write the file %1.")
                            .arg(name),
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

// --- Main window's part ----------------------------------------------------------------------

TLineDiagnostics::TLineDiagnostics(TCOMPort& port, std::function<int()> language,
                                   std::function<bool()> deviceActive, QWidget* window)
    : QObject(window)
    , fPort(port)
    , fPortAlive(&port)
    , fLanguage(std::move(language))
    , fDeviceActive(std::move(deviceActive))
    , fWindow(window)
{
    // The health counters listen to the port for the whole life of this object, whether or not the
    // traffic window exists. The window gets a reference to them, so both show one count.
    setObjectName(QStringLiteral("LineDiagnostics"));
    fPort.Traffic.Add(&fHealth);
    fHealthLine = new QLabel(window);
    fHealthLine->setObjectName(QStringLiteral("HealthLine"));
    fHealthLine->setTextFormat(Qt::PlainText);
    // Hidden until a refresh finds a device active.
    fHealthLine->hide();
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { RefreshHealthLine(); });
    // The timer is parented to this object, so it goes with it; the line updates once a second.
    timer->start(1000);
}

// The traffic window holds a reference to fHealth, so it is deleted here in the body, before the
// members are destroyed; left to its parent window it could outlive fHealth. Deleting a null
// pointer does nothing.
TLineDiagnostics::~TLineDiagnostics()
{
    if (fPortAlive)
        fPort.Traffic.Remove(&fHealth);
    delete fTrafficWindow.data();
}

// Connects the menu entry and gives it its caption at once, from the language source, or German
// without one.
void TLineDiagnostics::SetAction(QAction* action)
{
    fAction = action;
    connect(action, &QAction::triggered, this, [this] { ShowTrafficWindow(); });
    SetLanguage(fLanguage ? fLanguage() : 1);
}

// The argument sets only the menu caption. The open window and the health line read the language
// source themselves, so that source must already return the new language.
void TLineDiagnostics::SetLanguage(int language)
{
    if (fAction)
        fAction->setText(Tr(language, "Datenverkehr...", "Line traffic..."));
    if (fTrafficWindow)
        fTrafficWindow->Refresh();
    RefreshHealthLine();
}

// Created on first use and then kept. The QPointer turns null if the window is deleted elsewhere,
// and the next call makes a new one. raise and activateWindow bring an already open window to the
// front.
void TLineDiagnostics::ShowTrafficWindow()
{
    if (!fTrafficWindow)
        fTrafficWindow = new TTrafficWindow(fPort, fHealth, fLanguage, fWindow);
    fTrafficWindow->show();
    fTrafficWindow->raise();
    fTrafficWindow->activateWindow();
}

// Without a device-active callback the line stays hidden. The text is rebuilt only while a device
// is active; a hidden line keeps its last text.
void TLineDiagnostics::RefreshHealthLine()
{
    const bool active = fDeviceActive && fDeviceActive();
    if (active)
        fHealthLine->setText(HealthLineText(fHealth.Address(fPort.fID), fLanguage ? fLanguage() : 1));
    fHealthLine->setVisible(active);
}
