/*
 * Plays the network inside the process: createRequest turns a Qt request into a SimRequest, gets
 * the handler's answer at once and wraps it in a SimReply. The reply shows nothing of that answer
 * until complete runs, called by a zero timer or by releaseHeld. After complete or abort a reply
 * stays as it is, whichever came first.
 */
#include "tests/app/simulation/sim_network.h"

#include <QTimer>
#include <algorithm>
#include <cstring>

namespace drelk::simulation {

SimReply::SimReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, SimAnswer answer,
                   QObject* parent)
    : QNetworkReply(parent)
    , answer_(std::move(answer))
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    open(QIODevice::ReadOnly);
}

void SimReply::abort()
{
    if (completed_)
        return;
    // The answer is dropped, so nothing can be read after an abort, and a later complete from the
    // timer or releaseHeld returns at once.
    answer_ = SimAnswer{};
    completed_ = true;
    setError(OperationCanceledError, QStringLiteral("Operation canceled"));
    setFinished(true);
    emit errorOccurred(OperationCanceledError);
    emit finished();
}

qint64 SimReply::bytesAvailable() const
{
    return (completed_ && answer_.status ? answer_.body.size() - offset_ : 0) + QIODevice::bytesAvailable();
}

qint64 SimReply::readData(char* data, qint64 maxSize)
{
    // Zero means that more may come, -1 that the data has ended; a reply still waiting with a body
    // to give must not look ended.
    if (!completed_ || !answer_.status)
        return offset_ < answer_.body.size() ? 0 : -1;
    const qint64 count = std::min(maxSize, answer_.body.size() - offset_);
    if (count <= 0)
        return -1;
    std::memcpy(data, answer_.body.constData() + offset_, static_cast<size_t>(count));
    offset_ += count;
    return count;
}

void SimReply::complete()
{
    if (completed_)
        return;
    completed_ = true;
    // No status is a lost connection: the reply finishes with an error and without a status
    // attribute.
    if (!answer_.status) {
        setError(RemoteHostClosedError, QStringLiteral("Connection closed"));
        setFinished(true);
        emit errorOccurred(RemoteHostClosedError);
        emit finished();
        return;
    }
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, *answer_.status);
    for (const auto& [name, value] : answer_.headers)
        setRawHeader(name, value);
    if (*answer_.status >= 400)
        setError(ProtocolInvalidOperationError, QStringLiteral("HTTP %1").arg(*answer_.status));
    emit metaDataChanged();
    emit downloadProgress(answer_.body.size(), answer_.body.size());
    setFinished(true);
    emit readyRead();
    emit finished();
}

int SimNetwork::inFlight() const
{
    return static_cast<int>(std::count_if(made_.begin(), made_.end(),
                                          [](const QPointer<SimReply>& reply) { return reply && !reply->isFinished(); }));
}

void SimNetwork::releaseHeld()
{
    // The list is emptied before any reply completes, because a slot run by a completion may make
    // a new request and append to held_ during the loop.
    const auto held = std::exchange(held_, {});
    for (const auto& reply : held)
        if (reply)
            reply->complete();
}

QNetworkReply* SimNetwork::createRequest(Operation operation, const QNetworkRequest& request, QIODevice* outgoingData)
{
    SimRequest sent;
    switch (operation) {
    case GetOperation: sent.method = "GET"; break;
    case PutOperation: sent.method = "PUT"; break;
    case PostOperation: sent.method = "POST"; break;
    case DeleteOperation: sent.method = "DELETE"; break;
    case HeadOperation: sent.method = "HEAD"; break;
    default: sent.method = request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray(); break;
    }
    const QUrl url = request.url();
    sent.target = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery())
        sent.target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    for (const QByteArray& name : request.rawHeaderList())
        sent.headers.append({name, request.rawHeader(name)});
    if (outgoingData)
        sent.body = outgoingData->readAll();
    // The handler runs here, so the server has dealt with the request even while its reply is
    // held. Without a handler the connection counts as lost.
    SimAnswer answer = handler ? handler(sent) : SimAnswer{};
    std::erase_if(made_, [](const QPointer<SimReply>& reply) { return !reply || reply->isFinished(); });
    auto* reply = new SimReply(operation, request, std::move(answer), this);
    made_.emplace_back(reply);
    // A reply does not complete within this call, so the caller has time to connect to its
    // signals. The reply is also the timer's context: if it is deleted first, the timer does
    // nothing.
    if (holding)
        held_.emplace_back(reply);
    else
        QTimer::singleShot(0, reply, [reply] { reply->complete(); });
    return reply;
}

} // namespace drelk::simulation
