#pragma once
// Readings to an MQTT broker (libmosquitto) from a thread of its own: the line never waits
// for the network. Messages wait in a bounded queue; when it is full the oldest is dropped
// and counted. The connection is retried with a growing pause while the line is polled on.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

struct mosquitto;

namespace cli {

// mqtt://[USER[:PASSWORD]@]HOST[:PORT]/PREFIX
struct TMqttTarget {
    QString host;
    int port = 1883;
    QString user;
    QString password;
    QString prefix;
    int qos = 0;
};

// The target of a URL; a missing password is taken from passwordFromEnv (may be empty).
// False with a one-line reason for anything else.
bool ParseMqttUrl(const QString& url, const QString& passwordFromEnv, TMqttTarget* target, QString* error);

class TMqttSink {
public:
    TMqttSink(const TMqttTarget& target, int queueLimit);
    ~TMqttSink();
    TMqttSink(const TMqttSink&) = delete;
    TMqttSink& operator=(const TMqttSink&) = delete;

    // Sets the client up and starts the thread; the first connect happens there.
    bool Start(QString* error);
    // Never blocks on the network. topic is below the prefix, e.g. "3/reading".
    void Publish(const QString& topic, const QByteArray& payload, bool retain = false);
    // A retained message that is sent again after every reconnect (e.g. the identification).
    void SetRetained(const QString& topic, const QByteArray& payload);
    // Says "offline", sends what is queued within waitMs and disconnects.
    void Stop(int waitMs);

    uint64_t Dropped() const { return fDropped; }
    uint64_t Sent() const { return fSent; }
    int Connects() const { return fConnects; }
    bool Connected() const { return fConnected; }
    QString Topic(const QString& sub) const { return fTarget.prefix + QLatin1Char('/') + sub; }

private:
    struct TMessage {
        QByteArray topic, payload;
        bool retain = false;
    };
    void Run();
    void SendQueued();
    static void OnConnect(mosquitto*, void* self, int rc);
    static void OnDisconnect(mosquitto*, void* self, int rc);
    static void OnPublish(mosquitto*, void* self, int mid);

    TMqttTarget fTarget;
    const size_t fQueueLimit;
    mosquitto* fMosq = nullptr;
    std::thread fThread;

    std::mutex fMutex;
    std::condition_variable fDone;
    std::deque<TMessage> fQueue;
    std::map<QByteArray, QByteArray> fRetained;
    bool fStopping = false;
    bool fFinished = false;
    bool fDetached = false;
    int fStopWaitMs = 0;

    std::atomic<bool> fConnected{false};
    std::atomic<uint64_t> fDropped{0};
    std::atomic<uint64_t> fSent{0};
    std::atomic<int> fConnects{0};
    std::atomic<int> fOutstanding{0};  // handed to the library, not yet out
    bool fAnnounce = false;            // a new connection: state and retained messages first
};

} // namespace cli
