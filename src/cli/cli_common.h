#pragma once
// What every "tessaro" command shares: output streams, arguments, the port session, the
// device at an address, parameter files named on the command line and the signal guard.

#include "cli/cli.h"
#include "device/device_family.h"
#include "link/comport.h"
#include "link/line_health.h"
#include "store/app_state.h"
#include "store/catalogs.h"
#include "store/report.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTextStream>
#include <csignal>
#include <ctime>
#include <functional>
#include <memory>

struct TParamFileCheck;

namespace cli {

QTextStream& Out();
QTextStream& Err();

// A failure with its exit status; the message is one line for stderr.
struct TFailure {
    int status;
    QString message;
};

// The parsed command line of one command: "--name value" options, "--flag" switches and
// positional arguments.
struct TArgs {
    QHash<QString, QString> options;
    QStringList flags;
    QStringList positional;

    bool Has(const QString& name) const { return options.contains(name); }
    QString Value(const QString& name, const QString& fallback = QString()) const {
        return options.value(name, fallback);
    }
};

struct TCommand {
    QString name;
    QString usage;
    QStringList valueOptions; // take a value
    QStringList switches;     // take none
    std::function<int(const TArgs&)> run;
};

// The options of the line (port, baud, parity, stop bits) and their help text.
extern const QStringList kLineOptions;
extern const QString kLineHelp;

bool ParseArgs(const TCommand& c, const QStringList& in, TArgs* args, QString* error);

// A whole number within bounds, or a failure naming the option.
int IntOption(const TArgs& args, const QString& name, int fallback, int lo, int hi);

// Signals that end a command at the next safe point instead of in the middle of a transfer:
// blocked while the guard lives, looked at with Pending() and Wait().
class TSignalGuard {
public:
    TSignalGuard() {
        sigemptyset(&fSet);
        for (int s : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&fSet, s);
        sigprocmask(SIG_BLOCK, &fSet, &fOld);
    }
    ~TSignalGuard() {
        // A signal that came late is taken here, so that it does not end the program now.
        Pending();
        sigprocmask(SIG_SETMASK, &fOld, nullptr);
    }
    // A signal arrived (taken from the pending set).
    bool Pending() {
        const timespec zero = {0, 0};
        bool any = false;
        while (sigtimedwait(&fSet, nullptr, &zero) > 0)
            any = fCaught = true;
        if (fCaught) AnyCaught() = true;
        return any || fCaught;
    }
    // Waits up to ms milliseconds; true when a signal arrived.
    bool Wait(int64_t ms) {
        if (fCaught) return true;
        if (ms <= 0) return Pending();
        const timespec t = {time_t(ms / 1000), long(ms % 1000) * 1000000L};
        if (sigtimedwait(&fSet, nullptr, &t) > 0) fCaught = AnyCaught() = true;
        return fCaught;
    }
    bool Caught() const { return fCaught; }
    // Some guard of this process took a signal.
    static bool& AnyCaught() {
        static bool caught = false;
        return caught;
    }

private:
    sigset_t fSet, fOld;
    bool fCaught = false;
};

// A signal ended (or is ending) the command: the run exits 130.
bool Signalled();

// The port with the line settings of the window program's settings file, overridden by
// the options, opened. The address is set by the caller. While the session lives, Ctrl+C,
// SIGTERM and SIGHUP are held back and end the running transfer within a fraction of a
// second, unless the command made the port uninterruptible for a step that must not be cut.
// With --trace every frame goes to stderr as it passes.
class TPortSession {
public:
    explicit TPortSession(const TArgs& args);
    ~TPortSession();
    TCOMPort& Port() { return fPort; }
    // The line's counters, counting from the first call on.
    ::THealthCounters& Health();
    TSignalGuard& Guard() { return fGuard; }
    void SetInterruptible(bool on) { fInterruptible = on; }

private:
    TSignalGuard fGuard;
    bool fInterruptible = true;
    std::unique_ptr<ITrafficObserver> fTrace;
    std::unique_ptr<::THealthCounters> fHealth;
    TCOMPort fPort;
};

// Prints each frame on stderr (TrafficTraceLine), times counted from its creation.
class TTraceWriter : public ITrafficObserver {
public:
    TTraceWriter();
    void Frame(const TTrafficFrame& f) override;

private:
    int64_t fT0Us;
};

int Address(const TArgs& args);
// --address as a list: "1,3,5-8", in the given order, each once.
QList<int> Addresses(const TArgs& args);

// Reports of the core, kept for the command's own lines; texts of the English catalogue.
class TCliReporter : public IReporter {
public:
    TCliReporter() { fTexts.SetLanguage(2); }
    void ReportError(int code, const QString& detail) override { fReports.append({code, detail}); }
    void ClearMeldungen() override {}
    int Count() const { return int(fReports.size()); }
    QString Text(int i) const {
        const QString text = fTexts.Item(fReports[i].first);
        return fReports[i].second.isEmpty()
                   ? text
                   : text + QStringLiteral(" (") + fReports[i].second + QLatin1Char(')');
    }
    // The detail of the last report, for the one-line error of a failed transfer.
    QString LastDetail() const { return fReports.isEmpty() ? QString() : fReports.last().second; }
    void Clear() { fReports.clear(); }

private:
    TDlgErrors fTexts;
    QList<QPair<int, QString>> fReports;
};

QString CodeText(uint16_t code);

// The device at --address: its product code and family, in a state for its record.
struct TDevice {
    int address = 0;
    uint16_t code = 0;
    std::unique_ptr<TDeviceFamily> family;
};

TDevice OpenDevice(TPortSession& session, int address);

// Commands that move a parameter set through a file need the family's file keys.
void NeedFileKeys(const TDevice& d);

AppState StateFor(const TDevice& d);

// What the last failed transfer of the port means, one line: no answer, a damaged reply,
// an exception of the device with its register. Exception replies exit 4, the rest 3.
TFailure NoAnswer(TCOMPort& port, const TDevice& d, const TCliReporter& r, const QString& while_);
// The result code of a failed transaction as words.
QString ResultText(uint16_t code, uint16_t reg);

// A parameter file named on the command line: read once, before the port opens, into a
// private copy that is checked and later read, so that a file replaced meanwhile cannot
// bring other values than those checked.
struct TParameterFile {
    QString name;                          // as given, for messages
    std::shared_ptr<QTemporaryFile> copy;  // what was read
    QString Path() const;
};
TParameterFile ParameterFileArgument(const TArgs& args, TParamFileCheck* check);
// A parameter file named by an option: read once into a private copy and checked.
TParameterFile ReadParameterFileOnce(const QString& name, TParamFileCheck* check);

QString SectionsText(const QList<uint16_t>& codes);

// The record of the device's section; a file without it is of another device.
AppState ReadFileFor(const TDevice& d, const TParameterFile& file, const TParamFileCheck& check);

// Text from a device, a file or the user made safe for a terminal: control characters
// (C0, DEL, C1) shown as \xNN, a backslash as \\, so nothing forges a line or moves the cursor.
QString Printable(const QString& text);

// The commands, one entry each, in the order of the usage text.
TCommand ScanCommand();
TCommand InfoCommand();
TCommand ReadCommand();
TCommand WriteCommand();
TCommand DiffCommand();
TCommand WatchCommand();
TCommand ReportCommand();
TCommand DiagCommand();

} // namespace cli
