// tessaro watch: the measurement, one line per reading.

#include "cli/cli_common.h"
#include "device/register_io.h"

#include <QDateTime>
#include <climits>
#include <cstdio>

namespace cli {

namespace {

int WatchCmd(const TArgs& args) {
    const int address = Address(args);
    if (!args.positional.isEmpty())
        throw TFailure{ExitBadInput,
                       QStringLiteral("unexpected argument \"%1\"").arg(args.positional.first())};
    const int interval = IntOption(args, QStringLiteral("--interval"), 100, 10, 3600000);
    const int count = IntOption(args, QStringLiteral("--count"), 0, 1, INT_MAX);
    TPortSession session(args);
    const TDevice d = OpenDevice(session, address);
    const AppState s = StateFor(d);
    TCliReporter reporter;
    TRegisterIO io(session.Port());
    // A reader that went away (a closed pipe) ends the watch like Ctrl+C, with the stop.
    std::signal(SIGPIPE, SIG_IGN);
    TSignalGuard& guard = session.Guard();
    if (!d.family->StartLive(io, reporter, s)) {
        const TFailure f = NoAnswer(session.Port(), d, reporter, QStringLiteral("starting the measurement"));
        // The start command may have arrived all the same; the stop goes out even after Ctrl+C.
        session.SetInterruptible(false);
        d.family->StopLive(io, reporter);
        throw f;
    }
    int lines = 0, unanswered = 0;
    bool outputGone = false;
    QDateTime next = QDateTime::currentDateTime();
    while (!guard.Pending() && (count == 0 || lines < count)) {
        TLiveReading r;
        const bool ok = d.family->ReadLive(io, reporter, s, &r);
        // A reading that Ctrl+C cut short is neither printed nor counted.
        if (!ok && Signalled()) break;
        QString why;
        if (!ok) {
            ++unanswered;
            why = ResultText(session.Port().LastError(), session.Port().LastErrorRegister());
            Err() << "tessaro watch: address " << address << ": reading " << lines + 1 << ": " << why
                  << "; no value" << Qt::endl;
        }
        // A failed reading shows no value, only that it is missing.
        const QString line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(';') +
                             (ok && r.hasValue ? CsvField(r.value) : QString()) + QLatin1Char(';') +
                             (ok ? CsvField(r.status) : QStringLiteral("missing: ") + CsvField(why)) +
                             QLatin1Char('\n');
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
    // The stop goes out even after Ctrl+C; it is bounded like every transfer.
    session.SetInterruptible(false);
    const bool stopped = d.family->StopLive(io, reporter);
    if (!stopped)
        throw TFailure{ExitNoAnswer,
                       QStringLiteral("address %1: %2 to the stop command")
                           .arg(address)
                           .arg(ResultText(session.Port().LastError(), session.Port().LastErrorRegister()))};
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
                    QStringLiteral("tessaro watch --port P --address A [--interval MS] [--count N]\n"
                                   "Starts the measurement and prints one line time;value;status every MS\n"
                                   "milliseconds (default 100) until Ctrl+C or N lines, then stops it.\n") +
                        kLineHelp,
                    kLineOptions + QStringList{"--address", "--interval", "--count"},
                    {},
                    WatchCmd};
}

} // namespace cli
