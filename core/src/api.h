#pragma once
// The one client through which the program talks to the server: JSON exchanges under
// "/api/v1" of one HTTPS origin with a bearer token, and multipart uploads. Every
// failure becomes an `OfflineException` (no answer) or an `ApiException` (a refusal or
// an unreadable answer) with a sentence for the user.
//
// Trust: the system's certificate authorities, plus the one in the PEM file named by
// the environment variable DRELK_CA_FILE when it is set (the local server's CA in tests
// and the run script). Verification is never turned off.
#include "core/src/json_fwd.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QCoroTask>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;
class QHttpMultiPart;
class QSslCertificate;
class QSslError;

namespace kit {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Named arguments of `Api::request` and `Api::send`.
struct ApiRequest {
    QByteArray method = "GET";
    std::optional<QByteArray> body; // JSON text in UTF-8, made with `jsonBody`
    Headers headers;                // added after the defaults, replacing one of the same name
    bool authenticated = true;
};

// A JSON value as a request body (UTF-8 JSON text).
QByteArray jsonBody(const Json& value);
// A request of `method` with `body` as its JSON body.
ApiRequest jsonRequest(QByteArray method, const Json& body, bool authenticated = true);

// The raw answer of `Api::send`.
struct ApiResponse {
    int status = 0;
    QByteArray body;
    Headers headers;
    // The value of a header (case-insensitive name), empty when absent.
    QByteArray header(const QByteArray& name) const;
};

struct UploadFile {
    QByteArray bytes;
    QString fileName;
};

// Checks a configured server origin: "https", a host, no user information, query or
// fragment, a path that is empty or "/". Gives scheme, host and port only; anything else
// throws `ApiException` with status 0.
QString apiOrigin(const QString& text);

// A storage or media address handed out by the server, for plain uploads and
// downloads outside the API: accepted only as https with a host and no user information
// (the local server of tests and the run script is https as well); nothing otherwise.
std::optional<QUrl> secureServerAddress(const QString& text);

// The trust every client of the server uses: the system's authorities plus DRELK_CA_FILE.
QSslConfiguration serverTrust();

class Api {
public:
    // `client` is used when given (and not owned); otherwise the Api makes its own.
    explicit Api(QString origin, QNetworkAccessManager* client = nullptr);
    ~Api();
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    const QString& origin() const { return origin_; }

    // The bearer token of the signed-in user; set and cleared by the session only.
    std::optional<QString> token;
    // Called on a 401 answer to an authenticated exchange.
    std::function<void()> onUnauthorized;
    // Called on a 403 "access_revoked" answer to an authenticated exchange, with the
    // answer's message.
    std::function<void(const QString&)> onAccessRevoked;

    // The authority that signed the server's certificate when this device last reached
    // it (its key identifier): a certificate of another one later is told apart from a
    // missing or wrong authority file. The session keeps it across runs.
    std::optional<QByteArray> knownAuthority;
    // Called when a verified answer comes under another authority than `knownAuthority`
    // (after it is taken over), so that it can be kept.
    std::function<void(const QByteArray&)> onAuthority;

    // Fixed at 30 s and 300 s; tests shorten them.
    std::chrono::milliseconds jsonTimeout { 30000 };
    std::chrono::milliseconds uploadTimeout { 300000 };

    // The decoded JSON object of the answer; {} for 304 or an empty body.
    QCoro::Task<Json> request(QString path, ApiRequest options = {});
    // The raw answer, whose status is below 400.
    QCoro::Task<ApiResponse> send(QString path, ApiRequest options = {});
    // One file part named "file".
    QCoro::Task<Json> upload(QString path, QByteArray bytes, QString fileName);
    // One file part named "images[]" per file, in order.
    QCoro::Task<Json> uploadFiles(QString path, QList<UploadFile> files);

    // Closes the HTTP client; no exchange is possible afterwards.
    void dispose();

private:
    QNetworkRequest makeRequest(const QString& path, bool json, bool authenticated) const;
    QCoro::Task<ApiResponse> dispatch(QNetworkRequest request, QByteArray method, QByteArray body,
        QHttpMultiPart* multipart, std::chrono::milliseconds timeout, bool authenticated);
    QCoro::Task<Json> uploadParts(QString path, QList<UploadFile> files, QByteArray partName);
    QNetworkAccessManager& client() const;
    void noteAuthority(const QByteArray& authority);
    // The sentence for a certificate this device cannot trust, saying what to do.
    QString untrustedMessage(const QList<QSslError>& errors, const QSslCertificate& peer) const;

    QString origin_;
    QString host_;
    QPointer<QNetworkAccessManager> client_;
    bool ownsClient_ = false;
    QSslConfiguration ssl_;
    QString authorityPath_;    // DRELK_CA_FILE, empty when not set
    QString authorityProblem_; // why that file cannot be read; empty when it could
};

} // namespace kit
