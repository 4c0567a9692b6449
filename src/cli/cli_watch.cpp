// tessaro watch: the measurement of one or several devices on the line, one line per reading,
// optionally published to an MQTT broker.

#include "cli/cli_common.h"
#include "cli/cli_output.h"
#include "cli/health_counters.h"
#include "cli/mqtt_sink.h"
#include "device/identify.h"
#include "device/register_io.h"
#include "store/settings.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <climits>
#include <cstdio>

namespace cli {

namespace {

// Prints the line's counters of each watched address on stderr however the watch ends.
struct TStatsAtEnd {
    const ::THealthCounters* health = nullptr;
    QList<int> addresses;
    ~TStatsAtEnd() {
        if (!health) return;
        QString text;
        for (const int a : addresses)
            text += QStringLiteral("line statistics, address %1:\n").arg(a) + LineStatsText(health->Address(uint8_t(a)));
        const QByteArray bytes = text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    }
};

// Pauses between the probes of a device that stopped answering: the line belongs to the
// others in between.
constexpr int kFirstRetryMs = 500;
constexpr int kLastRetryMs = 8000;
// A probe waits this long for an answer, not the full timeout of a transfer.
constexpr uint16_t kProbeTimeoutMs = 100;

struct TWatched {
    int address = 0;
    uint16_t code = 0;
    std::unique_ptr<TDeviceFamily> family;
    AppState state;
    bool present = false;  // answered and started
    bool startSent = false;  // a start command went out: the device may be measuring
    qint64 retryAt = 0;
    int retryMs = kFirstRetryMs;
    int lines = 0, unanswered = 0;
    THealthCounters health;
};

class TWatch {
public:
    TWatch(const TArgs& args, TPortSession& session, const QList<int>& addresses)
        : fSession(session), fIo(session.Port()), fMulti(addresses.size() > 1), fFormat(FormatOf(args)) {
        for (const int a : addresses) {
            TWatched w;
            w.address = a;
            fDevices.push_back(std::move(w));
        }
        fClock.start();
    }

    void SetSink(TMqttSink* sink, int healthMs) {
        fSink = sink;
        fHealthMs = healthMs;
        fNextHealth = healthMs;
    }

    // The devices found and started; with one device a failure ends the command as before.
    void Open() {
        for (TWatched& w : fDevices) {
            if (fMulti) {
                Find(w);
                continue;
            }
            const TDevice d = OpenDevice(fSession, w.address);
            w.code = d.code;
            w.family = MakeDeviceFamily(d.code);
            w.state = StateFor(d);
            if (!w.family->StartLive(fIo, fReporter, w.state)) {
                const TFailure f = NoAnswer(fSession.Port(), d, fReporter, QStringLiteral("starting the measurement"));
                // The start command may have arrived all the same; the stop goes out even after Ctrl+C.
                fSession.SetInterruptible(false);
                w.family->StopLive(fIo, fReporter);
                throw f;
            }
            w.present = true;
            Announce(w);
        }
    }

    // One round: every device once. False when the reader of the output went away.
    bool Round(TSignalGuard& guard) {
        for (TWatched& w : fDevices) {
            if (guard.Pending()) return true;
            const TReadingLine line = Poll(w);
            // A reading that Ctrl+C cut short is neither printed nor counted.
            if (!line.ok && Signalled()) return true;
            ++w.lines;
            if (!line.ok) ++w.unanswered;
            if (!Emit(line)) return false;
        }
        if (fSink && fClock.elapsed() >= fNextHealth) PublishHealth();
        return true;
    }

    void PublishHealth() {
        if (!fSink) return;
        fNextHealth = fClock.elapsed() + fHealthMs;
        for (const TWatched& w : fDevices) {
            QJsonObject h = w.health.Json();
            h.insert(QStringLiteral("address"), w.address);
            h.insert(QStringLiteral("present"), w.present);
            h.insert(QStringLiteral("mqttDropped"), qint64(fSink->Dropped()));
            fSink->Publish(QStringLiteral("%1/health").arg(w.address), JsonLine(h).trimmed().toUtf8());
        }
    }

    // The stop commands, to every device a start command went to, also one that is missing
    // now (it may have heard the start, or have failed only its last reading); the devices
    // that do not answer them, as one failure text.
    QStringList Stop() {
        QStringList failed;
        int pause = 0;
        for (TWatched& w : fDevices) {
            if (!w.present && !w.startSent) continue;
            fSession.Port().SetModID(uint8_t(w.address));
            if (w.family->SendStop(fIo, fReporter))
                pause = std::max(pause, w.family->StopPauseMs());
            else
                failed << QStringLiteral("address %1: %2 to the stop command")
                              .arg(w.address)
                              .arg(ResultText(fSession.Port().LastError(), fSession.Port().LastErrorRegister()));
        }
        // One pause after the last stop command serves every device stopped before it.
        if (pause) BusyWait(uint32_t(pause));
        return failed;
    }

    QStringList Unanswered() const {
        QStringList list;
        for (const TWatched& w : fDevices)
            if (w.unanswered)
                list << QStringLiteral("address %1: %2 of %3 readings got no answer")
                            .arg(w.address)
                            .arg(w.unanswered)
                            .arg(w.lines);
        return list;
    }

private:
    TReadingLine Poll(TWatched& w) {
        if (!w.present && fClock.elapsed() >= w.retryAt) Find(w);
        if (!w.present) {
            TReadingLine line = MakeReadingLine(w.address, w.family ? w.family->Name() : QString(),
                                                w.family ? w.family->LiveUnit() : QString(), false, TLiveReading());
            line.status = QStringLiteral("missing");
            return line;
        }
        fSession.Port().SetModID(uint8_t(w.address));
        TLiveReading r;
        QElapsedTimer t;
        t.start();
        const bool ok = w.family->ReadLive(fIo, fReporter, w.state, &r);
        fReporter.Clear();
        // A reading that Ctrl+C cut short says nothing about the device: not counted as a
        // failure in the health published at the end, and no reason to look for it again.
        if (!ok && Signalled()) return MakeReadingLine(w.address, w.family->Name(), w.family->LiveUnit(), false, r);
        w.health.Add(ok, double(t.nsecsElapsed()) / 1e6);
        QString why;
        if (!ok) {
            why = ResultText(fSession.Port().LastError(), fSession.Port().LastErrorRegister());
            Err() << "tessaro watch: address " << w.address << ": reading " << w.lines + 1 << ": " << why
                  << "; no value" << Qt::endl;
        }
        if (!ok && fMulti) {
            // Probed again later with a short timeout, so the others keep their pace.
            w.present = false;
            w.retryMs = kFirstRetryMs;
            w.retryAt = fClock.elapsed() + w.retryMs;
        }
        TReadingLine line = MakeReadingLine(w.address, w.family->Name(), w.family->LiveUnit(), ok, r);
        // A failed reading shows no value, only that it is missing and why.
        if (!ok) line.status = QStringLiteral("missing: ") + why;
        return line;
    }

    // Looks for a device that is missing: a short probe, then its start command.
    void Find(TWatched& w) {
        fSession.Port().SetModID(uint8_t(w.address));
        QElapsedTimer t;
        t.start();
        const uint16_t code = ProbeProductCode(fSession.Port(), kProbeTimeoutMs);
        bool found = code != 0;
        if (found && code != w.code) {
            // First seen, or another device in its place.
            w.code = code;
            w.family = MakeDeviceFamily(code);
            TDevice d;
            d.code = code;
            w.state = StateFor(d);
            if (!w.family) {
                Err() << "tessaro watch: address " << w.address << ": the " << FamilyName(code) << " family ("
                      << CodeText(code) << ") is not supported by this program" << Qt::endl;
                found = false;
            }
        }
        if (found && !w.family) found = false;
        if (found) {
            w.startSent = true;
            found = w.family->StartLive(fIo, fReporter, w.state);
        }
        fReporter.Clear();
        if (!found && Signalled()) return;
        w.health.Add(found, double(t.nsecsElapsed()) / 1e6);
        w.present = found;
        if (!found) {
            w.retryAt = fClock.elapsed() + w.retryMs;
            w.retryMs = std::min(w.retryMs * 2, kLastRetryMs);
            return;
        }
        w.retryMs = kFirstRetryMs;
        Announce(w);
    }

    // The identification, retained at the broker, whenever a device is found.
    void Announce(TWatched& w) {
        if (!fSink) return;
        fSession.Port().SetModID(uint8_t(w.address));
        TIdentification id;
        IdentifyDevice(fSession.Port(), id);
        if (!id.ProductCode) id.ProductCode = w.code;
        const bool fahrenheit = SettingsReadBool(QStringLiteral("TempFormat"), false);
        fSink->SetRetained(QStringLiteral("%1/info").arg(w.address),
                           JsonLine(InfoJson(InfoRows(w.address, id, fahrenheit))).trimmed().toUtf8());
    }

    bool Emit(const TReadingLine& line) {
        // The JSON line once, for the terminal and the broker alike.
        const QString json = fFormat == TFormat::Json || fSink ? JsonLine(ReadingJson(line)) : QString();
        QString text;
        switch (fFormat) {
        case TFormat::Text: text = ReadingText(line, fMulti); break;
        case TFormat::Csv: text = (fHeaderDone ? QString() : ReadingCsvHeader()) + ReadingCsv(line); break;
        case TFormat::Json: text = json; break;
        }
        fHeaderDone = true;
        if (fSink) fSink->Publish(QStringLiteral("%1/reading").arg(line.address), json.trimmed().toUtf8());
        const QByteArray bytes = text.toUtf8();
        return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size()) &&
               std::fflush(stdout) == 0;
    }

    TPortSession& fSession;
    TRegisterIO fIo;
    TCliReporter fReporter;
    const bool fMulti;
    const TFormat fFormat;
    std::vector<TWatched> fDevices;
    QElapsedTimer fClock;
    TMqttSink* fSink = nullptr;
    int fHealthMs = 10000;
    qint64 fNextHealth = 0;
    bool fHeaderDone = false;
};

int WatchCmd(const TArgs& args) {
    const QList<int> addresses = Addresses(args);
    if (!args.positional.isEmpty())
        throw TFailure{ExitBadInput,
                       QStringLiteral("unexpected argument \"%1\"").arg(args.positional.first())};
    const int interval = IntOption(args, QStringLiteral("--interval"), 100, 10, 3600000);
    const int count = IntOption(args, QStringLiteral("--count"), 0, 1, INT_MAX);
    FormatOf(args);
    const int qos = IntOption(args, QStringLiteral("--qos"), 0, 0, 1);
    const int queue = IntOption(args, QStringLiteral("--mqtt-queue"), 1000, 1, 1000000);
    const int healthS = IntOption(args, QStringLiteral("--health"), 10, 1, 86400);
    std::unique_ptr<TMqttSink> sink;
    if (args.Has(QStringLiteral("--mqtt"))) {
        TMqttTarget target;
        QString error;
        if (!ParseMqttUrl(args.Value(QStringLiteral("--mqtt")),
                          QProcessEnvironment::systemEnvironment().value(QStringLiteral("TESSARO_MQTT_PASSWORD")),
                          &target, &error))
            throw TFailure{ExitBadInput, error};
        target.qos = qos;
        sink = std::make_unique<TMqttSink>(target, queue);
    } else {
        for (const char* o : {"--qos", "--mqtt-queue", "--health"})
            if (args.Has(QLatin1String(o)))
                throw TFailure{ExitBadInput, QStringLiteral("%1 is an option of --mqtt").arg(QLatin1String(o))};
    }

    TPortSession session(args);
    TStatsAtEnd stats;
    if (args.flags.contains(QStringLiteral("--stats"))) {
        stats.health = &session.Health();
        stats.addresses = addresses;
    }
    TWatch watch(args, session, addresses);
    if (sink) {
        // Connects in the background while the devices are found.
        QString error;
        if (!sink->Start(&error)) throw TFailure{ExitBadInput, error};
        watch.SetSink(sink.get(), healthS * 1000);
    }
    watch.Open();
    // A reader that went away (a closed pipe) ends the watch like Ctrl+C, with the stop.
    std::signal(SIGPIPE, SIG_IGN);
    TSignalGuard& guard = session.Guard();
    int rounds = 0;
    bool outputGone = false;
    QElapsedTimer clock;
    clock.start();
    qint64 next = 0;
    while (!guard.Pending() && (count == 0 || rounds < count)) {
        if (!watch.Round(guard)) {
            outputGone = true;
            break;
        }
        ++rounds;
        if (count && rounds >= count) break;
        next += interval;
        const qint64 now = clock.elapsed();
        if (next < now) next = now; // a slow line: no catching up with a burst
        if (guard.Wait(next - now)) break;
    }
    // The stop goes out even after Ctrl+C; it is bounded like every transfer.
    session.SetInterruptible(false);
    const QStringList stopFailed = watch.Stop();
    if (sink) {
        watch.PublishHealth();  // the counters of the whole watch
        // After Ctrl+C a slow broker gets a short chance only: the command ends within a second.
        sink->Stop(Signalled() ? 200 : 2000);
        if (sink->Dropped())
            Err() << "tessaro watch: mqtt: " << sink->Dropped()
                  << " message(s) dropped while the broker was slow or unreachable" << Qt::endl;
    }
    if (!stopFailed.isEmpty()) throw TFailure{ExitNoAnswer, stopFailed.join(QStringLiteral("; "))};
    if (outputGone) return ExitOk;
    const QStringList unanswered = watch.Unanswered();
    if (!unanswered.isEmpty()) throw TFailure{ExitNoAnswer, unanswered.join(QStringLiteral("; "))};
    return ExitOk;
}

} // namespace

TCommand WatchCommand() {
    return TCommand{
        QStringLiteral("watch"),
        QStringLiteral(
            "tessaro watch --port P --address LIST [--interval MS] [--count N] [--format text|csv|json] [--stats]\n"
            "              [--mqtt mqtt://[USER[:PASSWORD]@]HOST[:PORT]/PREFIX [--qos 0|1]]\n"
            "Starts the measurement and prints one line time;value;status every MS\n"
            "milliseconds (default 100) until Ctrl+C or N rounds, then stops it.\n"
            "--address 1,3,5-8 polls several devices in turn, each line tagged with address and\n"
            "family; a device that stops answering is shown as missing and looked for again\n"
            "with growing pauses while the others go on.\n"
            "  --stats         the line's counters of each address on stderr at the end\n"
            "  --format F      text, csv (header, then time,address,family,value,unit,status,\n"
            "                  outputs,ok) or json (one object a line)\n"
            "  --mqtt URL      also publish each reading as JSON to PREFIX/<address>/reading, the\n"
            "                  identification (retained) to PREFIX/<address>/info, the health\n"
            "                  counters to PREFIX/<address>/health and online/offline (retained,\n"
            "                  with a last will) to PREFIX/state; the password may come from\n"
            "                  TESSARO_MQTT_PASSWORD instead\n"
            "  --qos Q         0 (default) or 1 for the readings\n"
            "  --health S      seconds between health messages (default 10)\n"
            "  --mqtt-queue N  messages kept while the broker is slow or away (default 1000);\n"
            "                  beyond that the oldest are dropped and counted\n") +
            kLineHelp,
        kLineOptions + QStringList{"--address", "--interval", "--count", "--format", "--mqtt", "--qos", "--health",
                                   "--mqtt-queue"},
        {"--stats"},
        WatchCmd};
}

} // namespace cli
