/*
 * Sends readings to an MQTT broker from a thread of its own. ParseMqttUrl first turns the
 * command-line URL into a TMqttTarget. Start creates the libmosquitto client, sets its callbacks
 * and the retained "offline" will, then starts the thread that runs Run. Publish and SetRetained
 * may be called from other threads: they only touch the queue and the retained map under fMutex.
 * Run connects with a doubling pause, hands queued messages to the library through SendQueued and
 * turns mosquitto_loop, where the callbacks update the counters. Stop sets fStopping and waits on
 * fDone for fFinished, then joins the thread or detaches it.
 */
#include "cli/mqtt_sink.h"

#include <QUrl>

#include <mosquitto.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace cli {

namespace {

// The library's pause between reconnects grows to this and restarts after a connect.
constexpr int kFirstRetryMs = 250;
// The pause doubles after each failure and is capped here: 250, 500, 1000, 2000, 4000, then 5000
// ms for every further attempt.
constexpr int kLastRetryMs = 5000;
// Messages handed to the library and not yet out: more would only queue there, unbounded.
constexpr int kMaxOutstanding = 64;

// Under the prefix this is the topic that carries "online", and "offline" either as the will or
// from a clean end, always retained.
const QByteArray kStateTopic = "state";

} // namespace

bool ParseMqttUrl(const QString& text, const QString& passwordFromEnv, TMqttTarget* t, QString* error) {
    const QUrl url(text, QUrl::StrictMode);
    // "#" would start a fragment and "?" a query: both would cut the prefix silently.
    if (!url.isValid() || url.scheme() != QLatin1String("mqtt") || url.host().isEmpty() || url.hasFragment() ||
        url.hasQuery()) {
        *error = QStringLiteral("--mqtt needs mqtt://[USER[:PASSWORD]@]HOST[:PORT]/PREFIX");
        return false;
    }
    t->host = url.host();
    t->port = url.port(1883);
    t->user = url.userName(QUrl::FullyDecoded);
    t->password = url.password(QUrl::FullyDecoded);
    // The environment password is used only when the URL names a user but no password; an empty
    // one stays empty, and Start then passes no password at all.
    if (!t->user.isEmpty() && t->password.isEmpty()) t->password = passwordFromEnv;
    if (t->user.isEmpty() && !url.password().isEmpty()) {
        *error = QStringLiteral("--mqtt: a password needs a user name");
        return false;
    }
    QString prefix = url.path(QUrl::FullyDecoded);
    while (prefix.startsWith(QLatin1Char('/'))) prefix.remove(0, 1);
    while (prefix.endsWith(QLatin1Char('/'))) prefix.chop(1);
    // "+" and "#" are MQTT wildcards, which a published topic may not contain, and "a//b" would
    // have an empty topic level.
    if (prefix.isEmpty() || prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')) ||
        prefix.contains(QLatin1String("//"))) {
        *error = QStringLiteral("--mqtt: the topic prefix after the host must be given, without + or #");
        return false;
    }
    for (const QChar ch : prefix)
        if (ch.unicode() < 0x20 || ch.unicode() == 0x7F) {
            *error = QStringLiteral("--mqtt: the topic prefix contains control characters");
            return false;
        }
    t->prefix = prefix;
    return true;
}

// A queueLimit below 1 becomes 1, so Publish always keeps at least the newest message.
TMqttSink::TMqttSink(const TMqttTarget& target, int queueLimit)
    : fTarget(target), fQueueLimit(size_t(std::max(1, queueLimit))) {}

// Stop returns at once when no thread was started or it was already joined, so this is harmless
// after a normal Stop or a failed Start.
TMqttSink::~TMqttSink() {
    // Only a command that failed (or was interrupted) gets here with the thread running.
    Stop(200);
    // A thread still stuck in a name lookup is left to the end of the program, with its client.
    if (fDetached) return;
    // Skipped when detached, because the thread may still be using the client.
    if (fMosq) mosquitto_destroy(fMosq);
}

bool TMqttSink::Start(QString* error) {
    // The function-local static makes mosquitto_lib_init run once per process, however many sinks
    // are started.
    static const int init = mosquitto_lib_init();
    (void)init;
    // The buffer is zeroed and one byte is held back, so the name stays terminated even if
    // gethostname truncates it; the id "tessaro-HOST-PID" is cut to 64 characters.
    char host[64] = {};
    gethostname(host, sizeof host - 1);
    const QByteArray id = QStringLiteral("tessaro-%1-%2").arg(QString::fromLocal8Bit(host)).arg(getpid()).left(64).toUtf8();
    // Clean session; `this` comes back as the self argument of each callback.
    fMosq = mosquitto_new(id.constData(), true, this);
    if (!fMosq) {
        *error = QStringLiteral("mqtt: cannot create the client");
        return false;
    }
    mosquitto_connect_callback_set(fMosq, OnConnect);
    mosquitto_disconnect_callback_set(fMosq, OnDisconnect);
    mosquitto_publish_callback_set(fMosq, OnPublish);
    if (!fTarget.user.isEmpty() &&
        mosquitto_username_pw_set(fMosq, fTarget.user.toUtf8().constData(),
                                  fTarget.password.isEmpty() ? nullptr : fTarget.password.toUtf8().constData()) !=
            MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("mqtt: the user name is not accepted");
        return false;
    }
    // The broker says "offline" for us when we vanish without a word.
    const QByteArray will = Topic(QString::fromLatin1(kStateTopic)).toUtf8();
    // 7 is the length of "offline"; QoS 1, retained.
    if (mosquitto_will_set(fMosq, will.constData(), 7, "offline", 1, true) != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("mqtt: the topic prefix is not accepted");
        return false;
    }
    // The thread is started last: after any earlier failure there is no thread, and the
    // destructor's Stop returns at once.
    fThread = std::thread([this] { Run(); });
    return true;
}

// Example: with a limit of 3 and A, B, C queued, D drops A and Dropped() becomes 1. After Stop has
// begun, messages are ignored and not counted.
void TMqttSink::Publish(const QString& topic, const QByteArray& payload, bool retain) {
    std::lock_guard<std::mutex> lock(fMutex);
    if (fStopping) return;
    if (fQueue.size() >= fQueueLimit) {
        // The newest readings are worth more than the oldest.
        fQueue.pop_front();
        ++fDropped;
    }
    fQueue.push_back({Topic(topic).toUtf8(), payload, retain});
}

// The map is keyed by the full topic, so a second call replaces the payload that is sent again
// after each reconnect; the message is also queued once now.
void TMqttSink::SetRetained(const QString& topic, const QByteArray& payload) {
    {
        std::lock_guard<std::mutex> lock(fMutex);
        fRetained[Topic(topic).toUtf8()] = payload;
    }
    Publish(topic, payload, true);
}

// The wait is waitMs plus 500 ms, because Run may flush for up to waitMs and then wait up to 300
// ms more for "offline". A thread that does not finish in that time is detached, and fDetached
// keeps the destructor from destroying its client.
void TMqttSink::Stop(int waitMs) {
    std::unique_lock<std::mutex> lock(fMutex);
    if (!fThread.joinable()) return;
    fStopping = true;
    fStopWaitMs = waitMs;
    if (fDone.wait_for(lock, std::chrono::milliseconds(waitMs + 500), [this] { return fFinished; })) {
        lock.unlock();
        fThread.join();
    } else {
        lock.unlock();
        fThread.detach();
        fDetached = true;
    }
}

// These callbacks run on the sink thread, inside mosquitto_loop. On a refusal, fConnected stays
// false and nothing is announced.
void TMqttSink::OnConnect(mosquitto*, void* self, int rc) {
    auto* s = static_cast<TMqttSink*>(self);
    if (rc != 0) {
        std::fprintf(stderr, "tessaro watch: mqtt: the broker refused the connection (%s)\n",
                     mosquitto_connack_string(rc));
        return;
    }
    s->fConnected = true;
    s->fAnnounce = true;
    ++s->fConnects;
}

void TMqttSink::OnDisconnect(mosquitto*, void* self, int) {
    auto* s = static_cast<TMqttSink*>(self);
    s->fConnected = false;
}

// The state and retained messages of SendQueued are not counted when handed over but are counted
// here too, so the guard keeps the count from going below zero.
void TMqttSink::OnPublish(mosquitto*, void* self, int) {
    auto* s = static_cast<TMqttSink*>(self);
    ++s->fSent;
    if (s->fOutstanding > 0) --s->fOutstanding;
}

void TMqttSink::SendQueued() {
    if (fAnnounce) {
        // A new connection: our state and the retained messages before anything else.
        fAnnounce = false;
        const QByteArray state = Topic(QString::fromLatin1(kStateTopic)).toUtf8();
        // 6 is the length of "online".
        mosquitto_publish(fMosq, nullptr, state.constData(), 6, "online", 1, true);
        // The map is copied under the lock so that the library calls run without fMutex held and a
        // caller of Publish never waits on them.
        std::map<QByteArray, QByteArray> retained;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            retained = fRetained;
        }
        for (const auto& r : retained)
            mosquitto_publish(fMosq, nullptr, r.first.constData(), int(r.second.size()), r.second.constData(), 1,
                              true);
    }
    // At most 64 messages are in flight at a time; the rest stay in fQueue, where the limit and
    // the dropping apply.
    while (fConnected && fOutstanding < kMaxOutstanding) {
        TMessage m;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            if (fQueue.empty()) return;
            m = fQueue.front();
            fQueue.pop_front();
        }
        int mid = 0;
        const int rc = mosquitto_publish(fMosq, &mid, m.topic.constData(), int(m.payload.size()),
                                         m.payload.constData(), m.retain ? 1 : fTarget.qos, m.retain);
        if (rc == MOSQ_ERR_SUCCESS) {
            ++fOutstanding;
            continue;
        }
        // Not taken (the connection went): back to the front, unless newer ones filled the queue.
        std::lock_guard<std::mutex> lock(fMutex);
        // Example: with a limit of 3, when two messages came in while the queue held one, m would
        // make four, so it is counted as dropped instead.
        if (fQueue.size() < fQueueLimit)
            fQueue.push_front(m);
        else
            ++fDropped;
        return;
    }
}

void TMqttSink::Run() {
    using Clock = std::chrono::steady_clock;
    const QByteArray host = fTarget.host.toUtf8();
    int retryMs = kFirstRetryMs;
    Clock::time_point nextAttempt = Clock::now();
    bool socket = false, everConnected = false, reported = false;
    int stopWaitMs = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            if (fStopping) {
                stopWaitMs = fStopWaitMs;
                break;
            }
        }
        // The first attempt gives host, port and a 30 s keepalive; every later attempt uses
        // mosquitto_reconnect_async.
        if (!socket && Clock::now() >= nextAttempt) {
            const int rc = everConnected ? mosquitto_reconnect_async(fMosq)
                                         : mosquitto_connect_async(fMosq, host.constData(), fTarget.port, 30);
            everConnected = true;
            if (rc == MOSQ_ERR_SUCCESS) {
                socket = true;
            } else {
                // reported keeps a broker that stays unreachable down to one message, until a
                // connection succeeds.
                if (!reported)
                    std::fprintf(stderr, "tessaro watch: mqtt: cannot reach %s:%d (%s); retrying\n", host.constData(),
                                 fTarget.port, rc == MOSQ_ERR_ERRNO ? "connection failed" : mosquitto_strerror(rc));
                reported = true;
                nextAttempt = Clock::now() + std::chrono::milliseconds(retryMs);
                retryMs = std::min(retryMs * 2, kLastRetryMs);
            }
        }
        if (!socket) {
            // Until the next attempt, awake now and then for the end.
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt - Clock::now());
            // Example: with 4000 ms to the next attempt, the loop sleeps 100 ms at a time, so a
            // Stop is noticed within about 100 ms; it never sleeps less than 5 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp<long>(long(wait.count()), 5, 100)));
            continue;
        }
        // OnConnect sets fConnected during mosquitto_loop, so comparing with this value detects a
        // connection made in that turn.
        const bool wasConnected = fConnected;
        SendQueued();
        // A reading waits at most this long for the next turn; fewer wake-ups cost less.
        const int rc = mosquitto_loop(fMosq, 100, 1);
        if (fConnected && !wasConnected) {
            retryMs = kFirstRetryMs;
            // The first connection is silent unless a failure was printed; fConnects above 1 means
            // a reconnect.
            if (reported || fConnects > 1)
                std::fprintf(stderr, "tessaro watch: mqtt: connected to %s:%d\n", host.constData(), fTarget.port);
            reported = false;
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            if (wasConnected && !reported)
                std::fprintf(stderr, "tessaro watch: mqtt: connection to %s:%d lost; retrying\n", host.constData(),
                             fTarget.port);
            reported = true;
            fConnected = false;
            // The in-flight count starts from zero for the next connection, so the window of 64
            // opens again.
            fOutstanding = 0;
            socket = false;
            nextAttempt = Clock::now() + std::chrono::milliseconds(retryMs);
            retryMs = std::min(retryMs * 2, kLastRetryMs);
        }
    }
    // Without a connection, nothing is sent and the broker's will says "offline".
    if (socket && fConnected) {
        // A clean end: what is queued, then "offline" in place of the will.
        const Clock::time_point end = Clock::now() + std::chrono::milliseconds(stopWaitMs);
        for (;;) {
            SendQueued();
            bool empty;
            {
                std::lock_guard<std::mutex> lock(fMutex);
                empty = fQueue.empty();
            }
            // The flush ends when all is out, the connection is gone, or waitMs has passed.
            if ((empty && fOutstanding == 0) || !fConnected || Clock::now() >= end) break;
            if (mosquitto_loop(fMosq, 20, 1) != MOSQ_ERR_SUCCESS) break;
        }
        const QByteArray state = Topic(QString::fromLatin1(kStateTopic)).toUtf8();
        int mid = 0;
        if (fConnected && mosquitto_publish(fMosq, &mid, state.constData(), 7, "offline", 1, true) == MOSQ_ERR_SUCCESS) {
            ++fOutstanding;
            // Example: with stopWaitMs 200, "offline" gets until 200 ms after the flush deadline;
            // with 1000 ms, until 300 ms after it.
            const auto offlineWait = std::chrono::milliseconds(std::min(300, stopWaitMs));
            while (fOutstanding > 0 && fConnected && Clock::now() < end + offlineWait)
                if (mosquitto_loop(fMosq, 20, 1) != MOSQ_ERR_SUCCESS) break;
        }
        mosquitto_disconnect(fMosq);
        // One more loop turn sends the disconnect.
        mosquitto_loop(fMosq, 20, 1);
    }
    {
        std::lock_guard<std::mutex> lock(fMutex);
        // What could not go out before the end is lost like any other drop.
        fDropped += fQueue.size();
        fQueue.clear();
        // fFinished is set under the lock before notify_all, so the predicate in Stop cannot miss
        // it.
        fFinished = true;
    }
    fDone.notify_all();
}

} // namespace cli
