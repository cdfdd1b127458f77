#include "app/desktop/updater/update_service.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"
#include "core/src/ui/detached_task.h"

#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// A failure of the download, its text for the user.
struct DownloadFailure {
    QString text;
};

QString requiredText(const kit::Json& map, const char* key)
{
    std::optional<QString> value = kit::strictString(map, key);
    if (!value)
        throw kit::JsonFormatError(key, "text");
    return *value;
}


bool insideFolder(const QString& path, const QString& folder)
{
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    return !parent.isEmpty() && parent == QFileInfo(folder).canonicalFilePath();
}

} // namespace

AppUpdate AppUpdate::fromFeed(const kit::Json& latest, bool isRequired)
{
    AppUpdate update;
    update.version = requiredText(latest, "version");
    kit::strictNumber(latest, "build");
    update.url = requiredText(latest, "url");
    update.sha256 = requiredText(latest, "sha256").toLower();
    if (const std::optional<double> size = kit::strictNumber(latest, "size_bytes"))
        update.sizeBytes = qint64(*size);
    update.notes = kit::strictString(latest, "notes").value_or(QString());
    update.required = isRequired;
    return update;
}

QString AppUpdate::fileName() const
{
    const QStringList segments = QUrl(url).path(QUrl::FullyEncoded).split(u'/', Qt::SkipEmptyParts);
    const QString last = segments.isEmpty() ? QString() : QUrl::fromPercentEncoding(segments.last().toUtf8());
    QString safe;
    for (const QChar c : last)
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'_'
            || c == u'-')
            safe += c;
    return safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String("..") ? QStringLiteral("update") : safe;
}

int compareVersions(const QString& a, const QString& b)
{
    const auto parts = [](const QString& version) {
        const QString numbers = version.section(QRegularExpression(QStringLiteral("[-+]")), 0, 0);
        const QStringList pieces = numbers.split(u'.');
        std::array<qlonglong, 4> values{};
        for (int i = 0; i < 4 && i < pieces.size(); ++i) {
            bool ok = false;
            const qlonglong value = pieces[i].toLongLong(&ok);
            values[i] = ok ? value : 0;
        }
        return values;
    };
    const auto left = parts(a), right = parts(b);
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}

UpdateService::UpdateService(QString currentVersion, Fetch fetch, UpdateInstaller& installer, kit::Clock& clock,
    QNetworkAccessManager* client)
    : current_(std::move(currentVersion)), fetch_(std::move(fetch)), installer_(installer), clock_(clock),
      client_(client)
{
    if (!client_) {
        ownClient_ = std::make_unique<QNetworkAccessManager>();
        client_ = ownClient_.get();
    }
}

UpdateService::~UpdateService() = default;

std::optional<QString> UpdateService::downloadedFile() const
{
    return downloaded_ ? std::optional(downloaded_->path) : std::nullopt;
}

QString UpdateService::query() const
{
    return QStringLiteral("platform=") + platform + QStringLiteral("&channel=") + channel + QStringLiteral("&current=")
           + QString::fromLatin1(QUrl::toPercentEncoding(current_));
}

void UpdateService::setState(UpdateState state, std::optional<QString> error)
{
    state_ = state;
    error_ = std::move(error);
    emit changed();
}

void UpdateService::start()
{
    kit::runDetached(check(true), "checking for updates");
    if (started_)
        return;
    started_ = true;
    scheduleCheck();
}

void UpdateService::scheduleCheck()
{
    timer_ = clock_.after(checkInterval, [this] {
        kit::runDetached(check(true), "checking for updates");
        scheduleCheck();
    });
}

QCoro::Task<> UpdateService::check(bool quiet)
{
    if (state_ == UpdateState::downloading || state_ == UpdateState::installing)
        co_return;
    QPointer<UpdateService> self(this);
    const UpdateState before = state_;
    setState(UpdateState::checking);
    try {
        auto fetching = fetch_(query());
        const kit::Json answer = co_await std::move(fetching);
        if (!self)
            co_return;
        if (!answer.is_object())
            throw kit::JsonFormatError("update", "object");
        const auto latest = answer.find("latest");
        const bool offered = kit::flag(answer, "update_available") && latest != answer.end() && latest->is_object()
                             && compareVersions(kit::jsonText(latest->value("version", kit::Json())), current_) > 0;
        if (offered) {
            AppUpdate update = AppUpdate::fromFeed(*latest, kit::flag(answer, "required"));
            // A file is kept only for the very build it was checked against.
            if (!latest_ || latest_->version != update.version || !downloaded_
                || downloaded_->sha256 != update.sha256)
                downloaded_.reset();
            latest_ = std::move(update);
            setState(downloaded_ ? UpdateState::ready : UpdateState::available);
        } else {
            latest_.reset();
            downloaded_.reset();
            setState(UpdateState::idle);
        }
    } catch (const std::exception& failure) {
        if (!self)
            co_return;
        if (quiet)
            setState(before == UpdateState::checking ? UpdateState::idle : before);
        else
            setState(UpdateState::failed, QStringLiteral("Could not check for updates: ") + kit::failureText(failure));
    }
}

QCoro::Task<> UpdateService::download()
{
    if (!latest_ || state_ == UpdateState::downloading)
        co_return;
    QPointer<UpdateService> self(this);
    const AppUpdate update = *latest_;
    progress_.reset();
    setState(UpdateState::downloading);
    const QString folder = installer_.downloadFolder();
    const QString target = QDir(folder).filePath(update.fileName());
    const QString part = target + QStringLiteral(".part");
    try {
        const QUrl url(update.url);
        if (url.scheme() != QLatin1String("https") || url.host().isEmpty())
            throw DownloadFailure{QStringLiteral("its address is not https")};
        if (!insideFolder(target, folder))
            throw DownloadFailure{QStringLiteral("its file name is not usable")};
        const qint64 bound = update.sizeBytes.value_or(maxDownloadBytes);
        auto fetching = fetchDownload(url, part, bound, update);
        co_await std::move(fetching);
        if (!self)
            co_return;
        QFile::remove(target);
        if (!QFile::rename(part, target))
            throw DownloadFailure{QStringLiteral("it could not be kept in ") + folder};
        if (!installer_.verify(target, update.sha256))
            throw DownloadFailure{QStringLiteral("the downloaded file did not pass the check")};
        downloaded_ = Downloaded{target, update.sha256};
        progress_ = 1;
        setState(UpdateState::ready);
    } catch (const DownloadFailure& failure) {
        if (!self)
            co_return;
        QFile::remove(part);
        QFile::remove(target);
        downloaded_.reset();
        setState(UpdateState::failed, QStringLiteral("The update could not be downloaded: ") + failure.text);
    }
}

QCoro::Task<> UpdateService::fetchDownload(QUrl url, QString part, qint64 bound, AppUpdate update)
{
    QFile file(part);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw DownloadFailure{file.errorString()};
    QNetworkRequest request(url);
    request.setSslConfiguration(kit::serverTrust());
    request.setTransferTimeout(int(idleTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = client_->get(request);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 received = 0;
    std::optional<QString> failure;
    QPointer<UpdateService> self(this);
    const auto take = [&] {
        if (failure || !reply || !reply->isOpen())
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0 && status != 200) {
            failure = QStringLiteral("the server answered ") + QString::number(status);
            reply->abort();
            return;
        }
        const QByteArray chunk = reply->readAll();
        if (chunk.isEmpty())
            return;
        received += chunk.size();
        if (received > bound) {
            failure = QStringLiteral("it is larger than the published build");
            reply->abort();
            return;
        }
        hash.addData(chunk);
        if (file.write(chunk) != chunk.size()) {
            failure = file.errorString();
            reply->abort();
            return;
        }
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        const qint64 total = length > 0 ? length : update.sizeBytes.value_or(0);
        if (total > 0 && self) {
            progress_ = std::min(1.0, double(received) / double(total));
            emit changed();
        }
    };
    const QMetaObject::Connection reading = connect(reply, &QNetworkReply::readyRead, this, take);
    if (!reply->isFinished()) {
        auto finishing = qCoro(reply.data(), &QNetworkReply::finished);
        co_await std::move(finishing);
    }
    // The handler uses this frame's locals: it must not outlive them.
    disconnect(reading);
    // The reply ends inside a signal of its own (finished, or the abort of the handler
    // above). Go on from the event loop, so that callers may drop the reply, the client
    // and the service once the download has ended.
    auto leaving = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(leaving);
    if (reply)
        take();
    file.close();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(reply.data(), [](QNetworkReply* r) {
        if (r)
            r->deleteLater();
    });
    if (!failure && reply && reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 0)
            failure = QStringLiteral("the server answered ") + QString::number(status);
        else if (reply->error() == QNetworkReply::OperationCanceledError)
            failure = QStringLiteral("nothing arrived for too long");
        else
            failure = reply->errorString();
    }
    if (!failure && QString::fromLatin1(hash.result().toHex()) != update.sha256)
        failure = QStringLiteral("the download does not match the published build (SHA-256). It was deleted.");
    if (failure)
        throw DownloadFailure{*failure};
}

QCoro::Task<bool> UpdateService::install()
{
    if (!downloaded_)
        co_return false;
    setState(UpdateState::installing);
    const Downloaded file = *downloaded_;
    if (!installer_.verify(file.path, file.sha256)) {
        downloaded_.reset();
        setState(UpdateState::failed,
            QStringLiteral("The installer could not be started: the kept file no longer matches the published build."));
        co_return false;
    }
    try {
        if (installer_.install(file.path))
            co_return true;
        setState(UpdateState::ready);
    } catch (const std::exception& failure) {
        setState(UpdateState::failed, QStringLiteral("The installer could not be started: ") + kit::failureText(failure));
    }
    co_return false;
}

void UpdateService::dispose()
{
    timer_.reset();
    disconnect(this, &UpdateService::changed, nullptr, nullptr);
}

QString programVersion()
{
    return QStringLiteral(DRELK_VERSION);
}

} // namespace drelk
