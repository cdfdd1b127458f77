/*
 * Carries a file to the storage in three steps: a request to the Api announces it, a PUT sends the
 * bytes to the address in the answer, and a second request commits it. Each step throws on
 * failure, so a failed PUT is not committed. Uploads and downloads share finish(), which waits for
 * the reply and notes in Transfer why it was cut short; the callers read those flags before the
 * HTTP status. A failed download gives nothing where a failed upload throws.
 */
#include "core/src/sync/media_uploader.h"

#include "core/src/api_exception.h"
#include "core/src/json_values.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <memory>
#include <nlohmann/json.hpp>

namespace kit {

namespace {

// The same trust as the API client: the system's authorities plus DRELK_CA_FILE.
QSslConfiguration storageTrust()
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    const QByteArray caFile = qgetenv("DRELK_CA_FILE");
    if (!caFile.isEmpty())
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates()
                                        + QSslCertificate::fromPath(QString::fromLocal8Bit(caFile), QSsl::Pem));
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

// A reply may still be in use by Qt's pending events, so it is deleted from the event loop and not
// on the spot.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// Owns the reply and keeps the reason for an abort, since abort() itself leaves the same error
// whether the time-out or the size bound called it.
struct Transfer {
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
    bool stalled = false;
    bool tooLarge = false;
};

QNetworkRequest storageRequest(const QUrl& url, const TransferLimits& limits)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(storageTrust());
    request.setTransferTimeout(static_cast<int>(limits.idleTimeout.count()));
    // A redirect is not followed, so the bytes and headers go to no address but the checked one; a
    // 302 reaches the callers as a plain status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

// Waits for the reply under the connect time-out (until the first bytes move) and the
// size bound; the idle time-out is the request's transfer time-out.
QCoro::Task<void> finish(Transfer& transfer, const TransferLimits& limits)
{
    QNetworkReply* raw = transfer.reply.get();
    QTimer connect;
    connect.setSingleShot(true);
    // The handlers hold references to the caller's transfer and limits and to the local timer.
    // That works because the caller awaits finish() and the connections are cut before it ends.
    QObject::connect(&connect, &QTimer::timeout, raw, [&transfer, raw] {
        transfer.stalled = true;
        raw->abort();
    });
    auto moved = [&connect](qint64 bytes, qint64) {
        if (bytes > 0)
            connect.stop();
    };
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, moved);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [&connect] { connect.stop(); });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [&transfer, raw, &limits](qint64 received, qint64 total) {
        // total is -1 when the length is not announced, so the bytes received are tested too. With
        // the default bound of 67108864, an announced 67108865 stops the transfer before the body
        // is read in.
        if (received > limits.maxDownloadBytes || total > limits.maxDownloadBytes) {
            transfer.tooLarge = true;
            raw->abort();
        }
    });
    connect.start(limits.connectTimeout);
    // A reply that has already ended would not signal again, so it is not waited for.
    if (!raw->isFinished())
        co_await raw;
    connect.stop();
    // The reply can outlive this coroutine until its deferred deletion; a late signal must not
    // reach the timer or the transfer.
    QObject::disconnect(raw, nullptr, nullptr, nullptr);
    // The reply ends inside a signal of the reply, its manager or the timer above. Go on
    // from the event loop, so that callers may destroy all three once this returns.
    auto leaving = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(leaving);
    // Qt's own transfer time-out aborts with this same error and sets no flag here, so a cancel
    // not caused by the size bound is counted as a stall.
    if (raw->error() == QNetworkReply::OperationCanceledError && !transfer.tooLarge)
        transfer.stalled = true;
}

} // namespace

QCoro::Task<void> putToStorage(QNetworkAccessManager& client, QString address, QByteArray bytes, Headers headers,
                               TransferLimits limits)
{
    const auto url = secureServerAddress(address);
    if (!url)
        throw OfflineException(QStringLiteral("The server gave a storage address that is not secure."));
    QNetworkRequest request = storageRequest(*url, limits);
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    Transfer transfer{std::unique_ptr<QNetworkReply, ReplyDeleter>(client.put(request, bytes))};
    auto step0 = finish(transfer, limits);
    co_await std::move(step0);
    QNetworkReply& reply = *transfer.reply;
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status, because a transfer can stall after the status line has arrived.
    if (transfer.stalled)
        throw OfflineException(QStringLiteral("The storage took too long to answer."));
    if (!status.isValid())
        throw OfflineException(QStringLiteral("Could not reach %1: %2").arg(url->host(), reply.errorString()));
    // Also refuses redirects, as they are not followed: 204 passes, 302 throws.
    if (status.toInt() > 299)
        throw ApiException(QStringLiteral("Storage refused the upload (%1).").arg(status.toInt()), status.toInt());
}

QCoro::Task<std::optional<QByteArray>> fetchFromStorage(QNetworkAccessManager& client, QString address,
                                                        TransferLimits limits)
{
    const auto url = secureServerAddress(address);
    if (!url)
        co_return std::nullopt;
    Transfer transfer{std::unique_ptr<QNetworkReply, ReplyDeleter>(client.get(storageRequest(*url, limits)))};
    auto step1 = finish(transfer, limits);
    co_await std::move(step1);
    QNetworkReply& reply = *transfer.reply;
    // Without an HTTP answer the attribute is invalid and toInt() gives 0, which fails the test
    // like any other status.
    if (transfer.stalled || transfer.tooLarge || reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        co_return std::nullopt;
    QByteArray body = reply.readAll();
    // Holds the bound on the body itself, also when the reply had finished before the progress
    // handler was connected.
    if (body.size() > limits.maxDownloadBytes)
        co_return std::nullopt;
    co_return body;
}

MediaUploader::MediaUploader(Api& api, QNetworkAccessManager& client) : api_(api), client_(client) {}

QCoro::Task<Json> MediaUploader::upload(QByteArray bytes, Json fields, QString subjectUuid, QString mimeType)
{
    Json announce = Json::object();
    announce["subject_type"] = "geo_subsurface_locations";
    announce["subject_uuid"] = toStdString(subjectUuid);
    announce["mime_type"] = toStdString(mimeType);
    announce["size"] = static_cast<long long>(bytes.size());
    auto announced = api_.request(QStringLiteral("/media/uploads"), jsonRequest("POST", announce));
    const Json answer = co_await std::move(announced);

    auto urlIt = answer.find("upload_url");
    if (urlIt == answer.end() || !urlIt->is_string())
        throw ApiException(QStringLiteral("The server gave no address for the upload."));
    // The server chooses the headers of the PUT; a value that is not a string is sent as its JSON
    // text. A missing or odd "headers" leaves the list empty.
    Headers headers;
    if (auto it = answer.find("headers"); it != answer.end() && it->is_object())
        for (const auto& [name, value] : it->items())
            headers.append({QByteArray::fromStdString(name),
                            (value.is_string() ? toQString(value.get<std::string>()) : jsonText(value)).toUtf8()});
    auto put = putToStorage(client_, toQString(urlIt->get<std::string>()), bytes, headers, limits);
    co_await std::move(put);

    auto uuidIt = answer.find("upload_uuid");
    const QString uploadUuid = uuidIt != answer.end() && uuidIt->is_string() ? toQString(uuidIt->get<std::string>())
                               : uuidIt != answer.end()                      ? jsonText(*uuidIt)
                                                                             : QString();
    Json commit = Json::object();
    commit["subject_type"] = "geo_subsurface_locations";
    commit["subject_uuid"] = toStdString(subjectUuid);
    commit["mime_type"] = toStdString(mimeType);
    // Laid on last, so a field named like one set above replaces it: a "mime_type" in fields wins
    // over the argument in the commit, though not in the announcement.
    if (fields.is_object())
        for (const auto& [key, value] : fields.items())
            commit[key] = value;
    // Encoding keeps the uuid one path segment: "a/b" would become "a%2Fb".
    const QString commitPath =
        QStringLiteral("/media/uploads/%1/commit").arg(QString::fromLatin1(QUrl::toPercentEncoding(uploadUuid)));
    auto committed = api_.request(commitPath, jsonRequest("POST", commit));
    Json stored = co_await std::move(committed);
    co_return stored;
}

} // namespace kit
