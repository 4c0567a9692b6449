// tessaro watch: the measurement, one line per reading.

#include "cli/cli_common.h"
#include "device/register_io.h"

#include <QDateTime>
#include <climits>
#include <cstdio>

namespace cli {

namespace {

// Prints the line's counters on stderr however the watch ends.
struct TStatsAtEnd {
    const THealthCounters* health = nullptr;
    int address = 0;
    ~TStatsAtEnd() {
        if (!health) return;
        const QByteArray text = (QStringLiteral("line statistics, address %1:\n").arg(address) +
                                 LineStatsText(health->Address(uint8_t(address))))
                                    .toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    }
};

int WatchCmd(const TArgs& args) {
    const int address = Address(args);
    if (!args.positional.isEmpty())
        throw TFailure{ExitBadInput,
                       QStringLiteral("unexpected argument \"%1\"").arg(args.positional.first())};
    const int interval = IntOption(args, QStringLiteral("--interval"), 100, 10, 3600000);
    const int count = IntOption(args, QStringLiteral("--count"), 0, 1, INT_MAX);
    TPortSession session(args);
    TStatsAtEnd stats;
    if (args.flags.contains(QStringLiteral("--stats"))) {
        stats.health = &session.Health();
        stats.address = address;
    }
    const TDevice d = OpenDevice(session, address);
    const AppState s = StateFor(d);
    TCliReporter reporter;
    TRegisterIO io(session.Port());
    // A reader that went away (a closed pipe) ends the watch like Ctrl+C, with the stop.
    std::signal(SIGPIPE, SIG_IGN);
    TSignalGuard guard;
    if (!d.family->StartLive(io, reporter, s)) {
        // The start command may have arrived all the same.
        d.family->StopLive(io, reporter);
        throw TFailure{ExitNoAnswer,
                       QStringLiteral("address %1: no answer to the start of the measurement").arg(address)};
    }
    int lines = 0, unanswered = 0;
    bool outputGone = false;
    QDateTime next = QDateTime::currentDateTime();
    while (!guard.Pending() && (count == 0 || lines < count)) {
        TLiveReading r;
        const bool ok = d.family->ReadLive(io, reporter, s, &r);
        if (!ok) ++unanswered;
        const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(';') +
                             (ok && r.hasValue ? CsvField(r.value) : QString()) + QLatin1Char(';') +
                             (ok ? CsvField(r.status) : QStringLiteral("no answer")) + QLatin1Char('\n');
        const QByteArray bytes = line.toUtf8();
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
            std::fflush(stdout) != 0) {
            outputGone = true;
            break;
        }
        ++lines;
        if (count && lines >= count) break;
        next = next.addMSecs(interval);
        const QDateTime now = QDateTime::currentDateTime();
        if (next < now) next = now; // a slow line: no catching up with a burst
        if (guard.Wait(now.msecsTo(next))) break;
    }
    const bool stopped = d.family->StopLive(io, reporter);
    if (!stopped)
        throw TFailure{ExitNoAnswer,
                       QStringLiteral("address %1: no answer to the stop command").arg(address)};
    if (outputGone) return ExitOk;
    if (unanswered)
        throw TFailure{ExitNoAnswer, QStringLiteral("address %1: %2 of %3 readings got no answer")
                                         .arg(address)
                                         .arg(unanswered)
                                         .arg(lines)};
    return ExitOk;
}

} // namespace

TCommand WatchCommand() {
    return TCommand{QStringLiteral("watch"),
                    QStringLiteral("tessaro watch --port P --address A [--interval MS] [--count N] [--stats]\n"
                                   "Starts the measurement and prints one line time;value;status every MS\n"
                                   "milliseconds (default 100) until Ctrl+C or N lines, then stops it.\n"
                                   "--stats: the line's counters on stderr at the end.\n") +
                        kLineHelp,
                    kLineOptions + QStringList{"--address", "--interval", "--count"},
                    {"--stats"},
                    WatchCmd};
}

} // namespace cli
