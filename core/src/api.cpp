/*
 * Turns a path and its options into one HTTPS exchange under the configured origin, and the
 * outcome into a value or an exception. JSON calls go through send and uploads through
 * uploadParts; both build their request with makeRequest and meet in dispatch, which applies the
 * trust settings, watches for silence, sorts failures and returns answers below 400. request and
 * uploadParts then decode the body as a JSON object. The trust settings are fixed when an Api is
 * constructed, while the token, the known authority and the callbacks are looked at during each
 * exchange.
 */
#include "core/src/api.h"

#include "core/src/api_exception.h"
#include "core/src/json_values.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QFile>
#include <QSslCertificate>
#include <QSslCertificateExtension>
#include <QSslError>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace kit {
namespace {

const QString originMessage = QStringLiteral(
    "Set API_URL to the HTTPS origin of the Kelvorand server, for example https://api.kelvorand.example — without /api.");

// An exchange this long before the server closed it was cut for moving too slowly (the
// server's deadlines for a request are 5 s for its headers and 10 s for a body's first part).
constexpr std::chrono::milliseconds slowExchange { 10000 };

// dispatch resumes from within the reply's own finished signal, so the reply must outlive that
// call: deleteLater leaves the deletion to the event loop, where a plain delete would destroy the
// sender while it is still emitting.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

// The authority file named by DRELK_CA_FILE: its certificates, or why it gave none.
struct AuthorityFile {
    QString path; // empty when DRELK_CA_FILE is not set
    QList<QSslCertificate> certificates;
    QString problem; // why the file cannot be read; empty when it could
};

// Reads the environment and the file anew on each call. A file that fails is not an error here:
// the reason is logged and kept in `problem`, for untrustedMessage to show if a connection is
// later refused.
AuthorityFile authorityFile()
{
    AuthorityFile file { QString::fromLocal8Bit(qgetenv("DRELK_CA_FILE")), {}, {} };
    if (file.path.isEmpty())
        return file;
    QFile reading(file.path);
    if (!reading.exists())
        file.problem = QStringLiteral("there is no such file");
    else if (!reading.open(QIODevice::ReadOnly))
        file.problem = reading.errorString().toLower();
    else if ((file.certificates = QSslCertificate::fromData(reading.readAll(), QSsl::Pem)).isEmpty())
        file.problem = QStringLiteral("it holds no certificate");
    if (!file.problem.isEmpty())
        qWarning("DRELK_CA_FILE %s cannot be read: %s", qPrintable(file.path), qPrintable(file.problem));
    return file;
}

// A named file that gave no certificates adds an empty list, so the system's authorities still
// count and the handshake decides whether they are enough.
QSslConfiguration trustedConfiguration(const AuthorityFile& file)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Setting the list keeps the system's authorities and adds the local one.
    if (!file.path.isEmpty())
        configuration.setCaCertificates(QSslConfiguration::systemCaCertificates() + file.certificates);
    configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return configuration;
}

// What names the authority that signed a certificate: its authority key identifier, or
// the issuer's name where the certificate has none.
QByteArray authorityOf(const QSslCertificate& certificate)
{
    // An empty result means "unknown": noteAuthority ignores it, and untrustedMessage then makes
    // no claim that the authority changed.
    if (certificate.isNull())
        return {};
    for (const QSslCertificateExtension& extension : certificate.extensions()) {
        if (extension.oid() == QLatin1String("2.5.29.35")) {
            const QByteArray keyId = extension.value().toMap().value(QStringLiteral("keyid")).toByteArray();
            // An extension without a key identifier does not end the search; the issuer's name
            // below is the last resort.
            if (!keyId.isEmpty())
                return keyId;
        }
    }
    return certificate.issuerDisplayName().toUtf8();
}

// The charset parameter of a content type, lower-cased; empty when none is named.
QByteArray charsetOf(const QByteArray& contentType)
{
    // For `application/json; Charset="UTF-8"` the second part is trimmed, matched without regard
    // to case, cut after the 8 characters of "charset=" and stripped of its quotes, which gives
    // utf-8.
    for (QByteArray parameter : contentType.split(';')) {
        parameter = parameter.trimmed();
        if (parameter.toLower().startsWith("charset="))
            return parameter.mid(8).trimmed().replace('"', "").toLower();
    }
    return {};
}

// Decodes an answer as the content type's charset says, UTF-8 when it names none, and
// parses it; throws nlohmann's parse error for text that is not JSON, and a format
// error for JSON that is not an object.
Json decodeObject(const ApiResponse& response)
{
    const QByteArray charset = charsetOf(response.header("Content-Type"));
    QByteArray utf8 = response.body;
    // The parser takes UTF-8, so other charsets are converted first. A charset that Qt has no
    // decoder for leaves the bytes as they came, and the parser judges them.
    if (!charset.isEmpty() && charset != "utf-8" && charset != "utf8") {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            utf8 = QString(decoder.decode(response.body)).toUtf8();
    }
    Json value = Json::parse(utf8.constBegin(), utf8.constEnd());
    if (!value.is_object())
        throw JsonFormatError("answer", "object");
    return value;
}

// For failed answers, where the status matters more than the text: a body that is not JSON, such
// as an HTML error page, becomes {}, and messageFor falls back to its sentence for the status.
Json tryDecode(const ApiResponse& response)
{
    try {
        return decodeObject(response);
    } catch (const Json::parse_error&) {
        return Json::object();
    }
}

// For successful answers, whose content the caller needs. An empty body is not JSON either and
// throws here, which is why request deals with it beforehand; an upload answered with an empty
// body does end in this exception.
Json strictDecode(const ApiResponse& response)
{
    try {
        return decodeObject(response);
    } catch (const Json::parse_error&) {
        throw ApiException(QStringLiteral("The server returned an unreadable response (%1).").arg(response.status),
            response.status);
    }
}

// Nothing is returned when "errors" is absent or not an object, an empty list when it is {}. A
// lone value counts as a list of one: {"email": ["Taken", "Too long"], "name": "Missing"} gives
// two messages for email and one for name.
std::optional<FieldErrors> fieldErrors(const Json& map)
{
    const auto found = map.find("errors");
    if (found == map.end() || !found->is_object())
        return std::nullopt;
    FieldErrors errors;
    for (const auto& [key, value] : found->items()) {
        QStringList messages;
        if (value.is_array()) {
            for (const auto& element : value)
                messages << jsonText(element);
        } else {
            messages << jsonText(value);
        }
        errors.emplace_back(toQString(key), messages);
    }
    return errors;
}

// Takes the most specific sentence there is: the first message of the first field, then the
// answer's "message", then one chosen by status. A 422 with both a field message and a "message"
// shows the field's; a 500 with {} gives "The server answered with an error (500)."
QString messageFor(const Json& map, int status)
{
    const auto errors = fieldErrors(map);
    // A field can come with an empty array, so its list is checked as well before its front is
    // taken. Later fields are not searched.
    if (errors && !errors->empty() && !errors->front().second.isEmpty())
        return errors->front().second.front();
    if (const auto message = readString(map, "message"); message && !message->isEmpty())
        return *message;
    switch (status) {
    case 401: return QStringLiteral("Your session has ended. Sign in again.");
    case 403: return QStringLiteral("You do not have permission to do that.");
    case 404: return QStringLiteral("That record could not be found.");
    case 423: return QStringLiteral("That record is locked.");
    case 429: return QStringLiteral("Too many attempts. Wait a moment and try again.");
    default: return QStringLiteral("The server answered with an error (%1).").arg(status);
    }
}

// Qt also reports HTTP statuses of 400 and above as network errors, for example
// ContentNotFoundError for a 404. Those must give false here, or dispatch would call a refusal by
// the server a lost connection.
bool isConnectionFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// A bare quote in the name would end the filename parameter, and a line end would end the header
// line. The name a"b.png becomes "a%22b.png", outer quotes included.
QByteArray quotedFileName(const QString& name)
{
    QByteArray text = name.toUtf8();
    // As browsers write form data: quotes and line ends percent-encoded.
    text.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + text + '"';
}

} // namespace

QSslConfiguration serverTrust()
{
    // Reads the authority file again, so a change to it shows here at once, while an existing Api
    // keeps what it read when it was made.
    return trustedConfiguration(authorityFile());
}

QByteArray jsonBody(const Json& value)
{
    // dump writes compact text, and throws nlohmann's type_error when a string in the value is not
    // valid UTF-8.
    return QByteArray::fromStdString(value.dump());
}

ApiRequest jsonRequest(QByteArray method, const Json& body, bool authenticated)
{
    ApiRequest request;
    request.method = std::move(method);
    request.body = jsonBody(body);
    request.authenticated = authenticated;
    return request;
}

// When a header is repeated, the first one in the list wins. An absent header and one with an
// empty value look the same to the caller.
QByteArray ApiResponse::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString apiOrigin(const QString& text)
{
    // Strict parsing refuses malformed text, where the default mode would try to repair it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString path = url.path();
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()
        || url.hasQuery() || url.hasFragment() || !(path.isEmpty() || path == QLatin1String("/")))
        throw ApiException(originMessage);
    QUrl origin;
    origin.setScheme(url.scheme());
    origin.setHost(url.host());
    if (url.port() != -1 && url.port() != 443)
        origin.setPort(url.port());
    return origin.toString();
}

// Unlike apiOrigin this allows a path, a query and a fragment, and returns the address as parsed,
// port included.
std::optional<QUrl> secureServerAddress(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

// host_ is taken from origin_, not from the parameter, which has been moved from by then; this
// relies on origin_ being declared before host_.
Api::Api(QString origin, QNetworkAccessManager* client)
    : origin_(std::move(origin))
    , host_(QUrl(origin_).host())
    , client_(client)
{
    // Read once, so that the trust in ssl_ and the path and problem named in error messages
    // describe the same state of the file.
    const AuthorityFile file = authorityFile();
    ssl_ = trustedConfiguration(file);
    authorityPath_ = file.path;
    authorityProblem_ = file.problem;
    if (!client_) {
        client_ = new QNetworkAccessManager();
        ownsClient_ = true;
    }
}

Api::~Api()
{
    dispose();
}

// Can be called more than once, and the destructor calls it again. A borrowed client is only let
// go; and because client_ is a QPointer, one deleted elsewhere already reads as null.
void Api::dispose()
{
    if (ownsClient_ && client_)
        delete client_.data();
    client_ = nullptr;
    ownsClient_ = false;
}

QNetworkAccessManager& Api::client() const
{
    // A logic_error and not an ApiException: using the Api after dispose is a mistake in the
    // program, not a failure of the exchange.
    if (!client_)
        throw std::logic_error("the server client was closed");
    return *client_;
}

QNetworkRequest Api::makeRequest(const QString& path, bool json, bool authenticated) const
{
    // The path is appended as it stands and has to begin with a slash: "/notes" gives the origin
    // followed by /api/v1/notes.
    QNetworkRequest request(QUrl(origin_ + QStringLiteral("/api/v1") + path));
    request.setRawHeader("Accept", "application/json");
    // Uploads pass false, because Qt itself writes the multipart content type, with the boundary
    // that separates the parts, when none is set.
    if (json)
        request.setRawHeader("Content-Type", "application/json");
    // The token is read when the request is built, so a later change does not reach an exchange
    // under way. Without a token the request goes out with no Authorization header, and the
    // server's answer decides.
    if (authenticated && token)
        request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    return request;
}

QCoro::Task<ApiResponse> Api::send(QString path, ApiRequest options)
{
    QNetworkRequest request = makeRequest(path, true, options.authenticated);
    if (options.body)
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
    // Set last: setRawHeader replaces a header of the same name, so the caller's values win over
    // the defaults above.
    for (const auto& [name, value] : options.headers)
        request.setRawHeader(name, value);
    QByteArray body = options.body.value_or(QByteArray());
    auto answer = dispatch(std::move(request), options.method, std::move(body), nullptr, jsonTimeout, options.authenticated);
    ApiResponse response = co_await std::move(answer);
    co_return response;
}

QCoro::Task<Json> Api::request(QString path, ApiRequest options)
{
    auto answer = send(std::move(path), std::move(options));
    const ApiResponse response = co_await std::move(answer);
    // A 304 carries no body, and an empty success has nothing to decode; strictDecode would report
    // either as unreadable.
    if (response.status == 304 || response.body.isEmpty())
        co_return Json::object();
    co_return strictDecode(response);
}

QCoro::Task<Json> Api::upload(QString path, QByteArray bytes, QString fileName)
{
    QList<UploadFile> files;
    files.append(UploadFile { std::move(bytes), std::move(fileName) });
    auto sent = uploadParts(std::move(path), std::move(files), QByteArray("file"));
    Json answer = co_await std::move(sent);
    co_return answer;
}

QCoro::Task<Json> Api::uploadFiles(QString path, QList<UploadFile> files)
{
    auto sent = uploadParts(std::move(path), std::move(files), QByteArray("images[]"));
    Json answer = co_await std::move(sent);
    co_return answer;
}

QCoro::Task<Json> Api::uploadParts(QString path, QList<UploadFile> files, QByteArray partName)
{
    // Made on the heap because it must live as long as the upload. dispatch takes it over, also
    // when the request cannot be started.
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& file : files) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
            QByteArray("form-data; name=\"" + partName + "\"; filename=" + quotedFileName(file.fileName)));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/octet-stream"));
        part.setBody(file.bytes);
        multipart->append(part);
    }
    // The empty body is ignored when a multipart is given. The JSON content type is left out, and
    // uploads are sent as the signed-in user.
    auto answer = dispatch(makeRequest(path, false, true), QByteArray("POST"), QByteArray(), multipart, uploadTimeout, true);
    const ApiResponse response = co_await std::move(answer);
    co_return strictDecode(response);
}

// The new value is stored before the callback runs, so the callback sees the updated state and the
// same authority is not announced again by the next answer.
void Api::noteAuthority(const QByteArray& authority)
{
    if (authority.isEmpty() || authority == knownAuthority)
        return;
    knownAuthority = authority;
    if (onAuthority)
        onAuthority(authority);
}

// More than one cause may apply, so the order matters: trust problems come before a wrong name,
// and among them an unreadable file comes first, since it can explain the others. After that come
// a changed authority, no file at all, and a file with the wrong authority.
QString Api::untrustedMessage(const QList<QSslError>& errors, const QSslCertificate& peer) const
{
    const QString start = QStringLiteral("Could not make a secure connection to %1. ").arg(host_);
    const bool misnamed = std::any_of(errors.begin(), errors.end(),
        [](const QSslError& e) { return e.error() == QSslError::HostNameMismatch; });
    // A handshake can fail without a list of errors, which is treated as a trust problem. A lone
    // HostNameMismatch gives false and leads to the advice about the name; with a second,
    // different error it gives true.
    const bool unvouched = errors.isEmpty() || std::any_of(errors.begin(), errors.end(), [](const QSslError& e) {
        return e.error() != QSslError::HostNameMismatch;
    });
    // The connection may have no peer certificate after a failed handshake; the first error that
    // carries a certificate then supplies it.
    QSslCertificate leaf = peer;
    for (const QSslError& e : errors)
        if (leaf.isNull())
            leaf = e.certificate();
    const QByteArray authority = authorityOf(leaf);
    const QString port = QString::number(QUrl(origin_).port(443));
    if (unvouched) {
        if (!authorityProblem_.isEmpty())
            return start
                + QStringLiteral("The certificate authority file %1 (DRELK_CA_FILE) cannot be read: %2. Make it readable "
                                 "for this user, or name the server's ca.pem instead.")
                      .arg(authorityPath_, authorityProblem_);
        // Needs both sides: with no remembered authority, or none readable from the certificate, a
        // change cannot be claimed and the checks below choose the sentence.
        if (knownAuthority && !authority.isEmpty() && authority != *knownAuthority)
            return start
                + QStringLiteral("Its certificate authority has changed since this device last reached it: give this "
                                 "device the server's new ca.pem (DRELK_CA_FILE), or, if the server was moved, move its "
                                 "whole data folder, ca-key.pem included.");
        if (authorityPath_.isEmpty())
            return start
                + QStringLiteral("This device was given no certificate authority for it: start the program with "
                                 "DRELK_CA_FILE naming the ca.pem from the server's data folder.");
        return start
            + QStringLiteral("Its certificate was not signed by the authority in %1: give this device the ca.pem from "
                             "the data folder of the server at %2.")
                  .arg(authorityPath_, host_);
    }
    if (misnamed)
        return start
            + QStringLiteral("Its certificate does not name %1: start the server with --origin https://%1:%2 (or "
                             "--name %1).")
                  .arg(host_, port);
    return start + QStringLiteral("Its certificate is not trusted by this device.");
}

// Runs one exchange from sending to sorted outcome. It owns `multipart` from the call on. The
// order of the checks after the wait decides which exception a failure becomes.
QCoro::Task<ApiResponse> Api::dispatch(QNetworkRequest request, QByteArray method, QByteArray body,
    QHttpMultiPart* multipart, std::chrono::milliseconds timeout, bool authenticated)
{
    request.setSslConfiguration(ssl_);
    QNetworkReply* raw = nullptr;
    try {
        raw = multipart ? client().sendCustomRequest(request, method, multipart) : client().sendCustomRequest(request, method, body);
    } catch (...) {
        // No reply exists yet to own the parts. client() throws inside this block too, when the
        // Api was disposed.
        delete multipart;
        throw;
    }
    // The reply reads the parts while it sends, so they are tied to its lifetime and deleted with
    // it.
    if (multipart)
        multipart->setParent(raw);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);
    bool timedOut = false;
    bool untrusted = false;
    QList<QSslError> sslErrors;
    QTimer timer;
    timer.setSingleShot(true);
    // abort finishes the reply, which resumes the wait below; the flag tells this ending apart
    // from other errors.
    QObject::connect(&timer, &QTimer::timeout, raw, [&timedOut, raw] {
        timedOut = true;
        raw->abort();
    });
    // Only takes notes. Without a call to ignoreSslErrors Qt ends the exchange, so no answer is
    // read from a server that failed verification.
    QObject::connect(raw, &QNetworkReply::sslErrors, raw, [&untrusted, &sslErrors](const QList<QSslError>& errors) {
        untrusted = true;
        sslErrors = errors;
    });
    // The time-out is for silence: on a slow link an exchange whose bytes keep moving takes
    // as long as it needs, and one that stalls ends `timeout` after its last byte.
    const auto moved = [&timer, timeout](qint64, qint64) { timer.start(timeout); };
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, moved);
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, moved);
    // Measures the whole exchange, whereas the timer starts over with each progress signal.
    QElapsedTimer took;
    took.start();
    // Started by hand as well, since no progress is signalled while the connection is being made.
    timer.start(timeout);
    if (!raw->isFinished())
        co_await raw;
    timer.stop();
    // The handlers refer to locals of this coroutine, while the reply lives on until the event
    // loop deletes it; a late signal must not reach them.
    QObject::disconnect(raw, nullptr, nullptr, nullptr);
    // A close by the server after 12 s counts as too slow and one after 2 s as a lost connection.
    const auto cutAsTooSlow = [&took](QNetworkReply::NetworkError error) {
        return error == QNetworkReply::RemoteHostClosedError && took.elapsed() >= slowExchange.count();
    };
    // Not "offline": the server is there, and the status says why the sync cannot get through.
    const auto tooSlow = [&took, this] {
        return ApiException(QStringLiteral("The link to %1 is too slow: the server gave up on the exchange after %2 s. "
                                               "Sync again where the link is better.")
                                    .arg(host_)
                                    .arg(took.elapsed() / 1000));
    };

    const QVariant statusAttribute = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the status, because an exchange that stalls after its headers has a valid
    // status but only part of its body.
    if (timedOut)
        throw OfflineException(QStringLiteral("The server took too long to answer."));
    // Without a status no answer arrived, and the cases below find out why.
    if (!statusAttribute.isValid()) {
        const auto error = raw->error();
        if (untrusted || error == QNetworkReply::SslHandshakeFailedError)
            throw UntrustedServerException(untrustedMessage(sslErrors, raw->sslConfiguration().peerCertificate()));
        // A server closes an exchange that moves too slowly for it: the link is why.
        if (cutAsTooSlow(error))
            throw tooSlow();
        // RemoteHostClosedError gets this far only from exchanges shorter than slowExchange; the
        // longer ones were taken by the check above, which therefore has to come first.
        if (isConnectionFailure(error))
            throw OfflineException(QStringLiteral("Could not reach %1: %2").arg(host_, raw->errorString()));
        throw OfflineException(QStringLiteral("Could not reach %1. Check the connection and try again.").arg(host_));
    }

    // A connection that breaks after the headers leaves a cut body: that is the
    // network failing, not the server answering something unreadable.
    if (cutAsTooSlow(raw->error()))
        throw tooSlow();
    if (isConnectionFailure(raw->error()))
        throw OfflineException(QStringLiteral("Could not reach %1: %2").arg(host_, raw->errorString()));

    // Placed after the failure checks and before the status is judged: even a refusal such as a
    // 403 proves which authority the verified server has.
    noteAuthority(authorityOf(raw->sslConfiguration().peerCertificate()));

    ApiResponse response;
    response.status = statusAttribute.toInt();
    response.body = raw->readAll();
    response.headers = raw->rawHeaderPairs();
    if (response.status < 400)
        co_return response;

    // Shared, so that copies of the exception point to one decoded answer.
    auto decoded = std::make_shared<const Json>(tryDecode(response));
    const std::optional<QString> code = strictString(*decoded, "error");
    const QString message = messageFor(*decoded, response.status);
    // The callbacks run before the exception is thrown, so their effects are in place when the
    // caller catches it. A 401 to an exchange sent with `authenticated` false does not trigger
    // this one.
    if (response.status == 401 && authenticated && onUnauthorized)
        onUnauthorized();
    if (response.status == 403 && authenticated && code == QLatin1String("access_revoked") && onAccessRevoked)
        onAccessRevoked(message);
    // Worked out in its own statement, because the throw below moves `decoded` away and the order
    // in which arguments are evaluated is not fixed.
    auto errors = fieldErrors(*decoded);
    throw ApiException(message, response.status, code, std::move(errors), std::move(decoded));
}

} // namespace kit
