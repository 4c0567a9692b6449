// tessaro diag: the line test. Reads the identification register again and again and
// prints the line's counters and a histogram of the response times.

#include "cli/cli_common.h"
#include "cli/cli_output.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>

namespace cli {

namespace {

// The one register each read of the line test asks for, one word with function 3; the word of the
// first read that answers is printed as the product code.
constexpr uint16_t kIdentRegister = 8;

// Histogram classes in ms, 1-2-5 steps; the last one is open.
constexpr int64_t kEdgesMs[] = {0, 1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
// There are as many classes as edges, 14 here. Each class runs from its own edge to the next one,
// and the last class, from 10000 ms, has no upper edge.
constexpr int kClasses = int(std::size(kEdgesMs));

// The stats count in microseconds, so the millisecond edges are scaled by 1000. For example, i = 3
// asks CountBetween for 5000 to 10000 µs. The last class, i = 13, asks for 10,000,000 µs up to
// INT64_MAX, so every slower response lands there.
uint64_t ClassCount(const TLineStats& s, int i) {
    const int64_t lo = kEdgesMs[i] * 1000;
    const int64_t hi = i + 1 < kClasses ? kEdgesMs[i + 1] * 1000 : INT64_MAX;
    return s.CountBetween(lo, hi);
}

// The label follows the same edges as ClassCount. For example, i = 3 gives "5-10 ms" and i = 13
// gives ">= 10000 ms".
QString ClassName(int i) {
    if (i + 1 >= kClasses) return QStringLiteral(">= %1 ms").arg(kEdgesMs[i]);
    return QStringLiteral("%1-%2 ms").arg(kEdgesMs[i]).arg(kEdgesMs[i + 1]);
}

// Microseconds to milliseconds, so 1500 µs gives 1.5. Any negative input comes out as -1.0 rather
// than scaled.
double Ms(int64_t us) { return us < 0 ? -1.0 : double(us) / 1000.0; }

// Copies each line counter of the address into one JSON object, some under other names (badEchoes
// as wrongEcho, overruns as transactionOverruns). Each is cast to qint64 because that is the
// integer type QJsonValue takes.
QJsonObject Json(const TLineStats& s) {
    QJsonObject c;
    c["requests"] = qint64(s.requests);
    c["repeats"] = qint64(s.repeats);
    c["answers"] = qint64(s.answers);
    c["timeouts"] = qint64(s.timeouts);
    c["crcErrors"] = qint64(s.crcErrors);
    c["wrongAddress"] = qint64(s.wrongAddress);
    c["wrongFunction"] = qint64(s.wrongFunction);
    c["wrongLength"] = qint64(s.wrongLength);
    c["exceptions"] = qint64(s.exceptions);
    c["wrongEcho"] = qint64(s.badEchoes);
    c["lateRepliesDiscarded"] = qint64(s.lateDiscarded);
    // The lateness only counts when at least one late reply was discarded; with none, 0.0 is
    // written instead of the stored value.
    c["maxLatenessMs"] = s.lateDiscarded ? Ms(s.maxLatenessUs) : 0.0;
    c["noiseDropped"] = qint64(s.noiseDropped);
    c["noiseBytes"] = qint64(s.noiseBytes);
    c["transactionOverruns"] = qint64(s.overruns);
    c["bytesSent"] = qint64(s.bytesOut);
    c["bytesReceived"] = qint64(s.bytesIn);
    // The same Errors() total that DiagCmd uses at the end to decide the exit status.
    c["errors"] = qint64(s.Errors());
    return c;
}

// Reads the register count times at a steady pace, stopping early on a signal. It then reports the
// session's counters for this address as JSON or text, and turns a short, silent or faulty run
// into a thrown failure.
int DiagCmd(const TArgs& args) {
    const int address = Address(args);
    if (!args.positional.isEmpty())
        throw TFailure{ExitBadInput,
                       QStringLiteral("unexpected argument \"%1\"").arg(args.positional.first())};
    // IntOption takes a default and bounds. The count defaults to 100 within 1..1,000,000, the
    // interval to 50 ms within 0..3,600,000, and the timeout to 1000 ms within 10..1000, so its
    // default is also its maximum.
    const int count = IntOption(args, QStringLiteral("--count"), 100, 1, 1000000);
    const int interval = IntOption(args, QStringLiteral("--interval"), 50, 0, 3600000);
    const int timeout = IntOption(args, QStringLiteral("--timeout"), 1000, 10, 1000);
    const bool json = args.flags.contains(QStringLiteral("--json"));
    TPortSession session(args);
    TCOMPort& port = session.Port();
    // Every SendRTU below goes to this address, and the health counters read after the loop are
    // the ones kept for it.
    port.SetModID(uint8_t(address));
    const ::THealthCounters& health = session.Health();
    // The session's guard: a signal the port's wait takes must end this loop too.
    TSignalGuard& guard = session.Guard();
    // done counts reads made, answered or not; the pass/fail checks compare it with the count of
    // answers.
    int done = 0;
    uint16_t code = 0;
    bool haveCode = false;
    // The schedule is kept in absolute times, so the time a read takes counts against the
    // interval. With an interval of 50 ms and a read of 30 ms, the wait is 20 ms.
    qint64 next = QDateTime::currentMSecsSinceEpoch();
    while (done < count && !guard.Pending()) {
        // A failed read still counts in the health counters. Only the first read that answers sets
        // the product code; later answers leave it.
        if (port.SendRTU(3, kIdentRegister, 1, uint16_t(timeout)) && !haveCode) {
            code = port.GetData(0);
            haveCode = true;
        }
        ++done;
        // Ends the loop right after the last read, so no interval is waited after it.
        if (done >= count) break;
        next += interval;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // A read that overran its slot restarts the schedule from now instead of bursting reads to
        // catch up. With interval 50 and a read of 70 ms, the wait is 0.
        if (next < now) next = now;
        // A true return means a signal ended the wait; done already includes the read just made.
        if (guard.Wait(next - now)) break;
    }
    const TLineStats& s = health.Address(uint8_t(address));

    if (json) {
        QJsonObject o;
        o["port"] = args.Value(QStringLiteral("--port"));
        o["address"] = address;
        o["reads"] = done;
        o["register"] = kIdentRegister;
        o["timeoutMs"] = timeout;
        // null when no read answered.
        o["productCode"] = haveCode ? QJsonValue(CodeText(code)) : QJsonValue();
        o["counters"] = Json(s);
        QJsonObject rt;
        rt["minMs"] = Ms(s.minUs);
        rt["medianMs"] = Ms(s.QuantileUs(0.5));
        rt["p95Ms"] = Ms(s.QuantileUs(0.95));
        rt["maxMs"] = Ms(s.maxUs);
        // null when the stats timed no response, so no min, median, p95 or max is given.
        o["responseTime"] = s.timed ? QJsonValue(rt) : QJsonValue();
        QJsonArray h;
        // Only classes with responses are listed. The open last class has a null upper edge.
        for (int i = 0; i < kClasses; ++i) {
            const uint64_t n = ClassCount(s, i);
            if (!n) continue;
            QJsonObject b;
            b["fromMs"] = qint64(kEdgesMs[i]);
            b["toMs"] = i + 1 < kClasses ? QJsonValue(qint64(kEdgesMs[i + 1])) : QJsonValue();
            b["count"] = qint64(n);
            h.append(b);
        }
        o["histogram"] = h;
        const QString hint = LateReplyHint(s, 2);
        o["hint"] = hint.isEmpty() ? QJsonValue() : QJsonValue(hint);
        Out() << JsonText(QJsonDocument(o), QJsonDocument::Indented) << Qt::flush;
    } else {
        QTextStream& o = Out();
        o << "Line test: address " << address << ", " << done << " reads of register " << kIdentRegister
          << " (timeout " << timeout << " ms)";
        if (haveCode) o << ", product code " << CodeText(code);
        o << "\n" << LineStatsText(s);
        // Finds the first and last non-empty classes and the largest count. Every class between
        // first and last is printed, empty ones too, so gaps stay visible.
        int first = -1, last = -1;
        uint64_t most = 0;
        for (int i = 0; i < kClasses; ++i) {
            const uint64_t n = ClassCount(s, i);
            if (!n) continue;
            if (first < 0) first = i;
            last = i;
            most = std::max(most, n);
        }
        if (first >= 0) {
            o << "response time histogram:\n";
            for (int i = first; i <= last; ++i) {
                const uint64_t n = ClassCount(s, i);
                // Rounds up n*40/most, so the fullest class gets 40 '#' and any non-empty class at
                // least one. For example, most = 100 and n = 3 give (120+99)/100 = 2; n = 0 gives
                // 0.
                const int bar = int((n * 40 + most - 1) / most);
                o << "  " << ClassName(i).leftJustified(13) << QString::number(n).rightJustified(7) << "  "
                  << QString(bar, QLatin1Char('#')) << "\n";
            }
        }
        const QString hint = LateReplyHint(s, 2);
        if (!hint.isEmpty()) o << hint << "\n";
        o << Qt::flush;
    }
    // Fewer reads than asked for are no passed test, whatever they gave.
    if (guard.Caught() && done < count)
        throw TFailure{130, QStringLiteral("interrupted after %1 of %2 reads").arg(done).arg(count)};
    // With not a single answer the status is ExitNoAnswer.
    if (done > 0 && s.answers == 0)
        throw TFailure{ExitNoAnswer, QStringLiteral("address %1: no answer to any of %2 reads").arg(address).arg(done)};
    // Any counted error also fails the test, with the same status. The message counts every read
    // without an answer as failed.
    if (s.Errors() > 0)
        throw TFailure{ExitNoAnswer, QStringLiteral("address %1: %2 of %3 reads failed")
                                         .arg(address)
                                         .arg(done - qint64(s.answers))
                                         .arg(done)};
    return ExitOk;
}

} // namespace

// Registers the command: its name, help text, value options (the line options plus four of its
// own), the flag --json, and DiagCmd as the handler.
TCommand DiagCommand() {
    return TCommand{QStringLiteral("diag"),
                    QStringLiteral("tessaro diag --port P --address A [--count N] [--interval MS] [--timeout MS] [--json]\n"
                                   "The line test: reads the identification register N times (default 100), one\n"
                                   "read every MS milliseconds (default 50), and prints the line's counters and a\n"
                                   "histogram of the response times. Each read waits up to --timeout ms (at most and\n"
                                   "by default 1000) for its answer. Exit status 3 when any read failed.\n"
                                   "Ctrl+C ends the test early: the counters so far are printed, the exit status is 130.\n") +
                        kLineHelp,
                    kLineOptions + QStringList{"--address", "--count", "--interval", "--timeout"},
                    {"--json"},
                    DiagCmd};
}

} // namespace cli
