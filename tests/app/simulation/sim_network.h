#pragma once
// The network of the simulation: an HTTP client whose requests never leave the process.
// Each request goes to a handler the simulation gives, which answers it (or loses it) at
// once; the reply completes on the next turn of the event loop, or stays held until the
// simulation lets it go, so that a device can work while its request is on the way.
#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

namespace drelk::simulation {

struct SimRequest {
    QByteArray method;
    QByteArray target; // path with its query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

// No status: the connection failed and nothing was answered.
struct SimAnswer {
    std::optional<int> status;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

class SimReply final : public QNetworkReply {
    Q_OBJECT
public:
    SimReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, SimAnswer answer,
             QObject* parent);
    void abort() override;
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;
    // Ends the reply with its answer (once).
    void complete();

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    SimAnswer answer_;
    qint64 offset_ = 0;
    bool completed_ = false;
};

class SimNetwork final : public QNetworkAccessManager {
    Q_OBJECT
public:
    std::function<SimAnswer(const SimRequest&)> handler;
    // While set, replies are held instead of completing on their own.
    bool holding = false;
    // Replies made and not yet completed.
    int inFlight() const;
    int held() const { return static_cast<int>(held_.size()); }
    // Completes the held replies, in the order they were made.
    void releaseHeld();

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoingData) override;

private:
    std::vector<QPointer<SimReply>> held_;
    std::vector<QPointer<SimReply>> made_;
};

} // namespace drelk::simulation
