#include "core/src/session.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"

#include <QSysInfo>
#include <QUrl>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace kit {
namespace {

const QString otherAccountMessage = QStringLiteral(
    "Sign in with the same account to keep the work on this device. Sign out first to switch accounts.");
const QString unsentChangesMessage = QStringLiteral(
    "This device holds changes of another account that were not sent yet. Sign in with that account to send them first.");

} // namespace

Session::Session(Api& api, DeviceStore& store, QObject* parent)
    : QObject(parent)
    , api_(api)
    , store_(store)
{
    api_.onUnauthorized = [this] { unauthorized(); };
    api_.onAccessRevoked = [this](const QString& message) { accessRevoked(message); };
}

Session::~Session()
{
    api_.onUnauthorized = nullptr;
    api_.onAccessRevoked = nullptr;
}

void Session::dispose()
{
    api_.onUnauthorized = nullptr;
    api_.dispose();
}

QString Session::prefix() const
{
    return appKey + QLatin1Char('.') + api_.origin();
}

void Session::unauthorized()
{
    if (account_ && !sessionExpired_) {
        sessionExpired_ = true;
        emit changed();
    }
}

void Session::accessRevoked(const QString& message)
{
    if (!account_)
        return;
    revokedNotice_ = message;
    // Started, not awaited: the token and the account are gone before the caller sees
    // the refusal; the store catches up later.
    store_.write(prefix() + QStringLiteral(".revoked_notice"), message);
    forget();
}

QCoro::Task<> Session::forget()
{
    api_.token.reset();
    account_.reset();
    sessionExpired_ = false;
    restoreError_.reset();
    co_await store_.write(prefix() + QStringLiteral(".token"), std::nullopt);
    co_await store_.write(prefix() + QStringLiteral(".account"), std::nullopt);
    emit changed();
}

QCoro::Task<> Session::restore()
{
    restoring_ = true;
    restoreError_.reset();
    emit changed();
    try {
        const auto token = co_await store_.read(prefix() + QStringLiteral(".token"));
        api_.token = token;
        const auto accountText = co_await store_.read(prefix() + QStringLiteral(".account"));
        revokedNotice_ = co_await store_.read(prefix() + QStringLiteral(".revoked_notice"));
        if (token && accountText) {
            account_ = Account::fromJson(parseJson(accountText->toStdString()));
            try {
                ApiRequest probe;
                probe.headers.append({ QByteArray("If-None-Match"), QByteArray("\"none\"") });
                co_await api_.send(QStringLiteral("/sync/bootstrap"), std::move(probe));
                sessionExpired_ = false;
            } catch (const OfflineException&) {
                sessionExpired_ = false;
            } catch (const ApiException& error) {
                if (error.code == QLatin1String("access_revoked")) {
                    // The revocation hook has already forgotten the session.
                } else if (error.statusCode == 401) {
                    sessionExpired_ = true;
                } else {
                    throw;
                }
            }
        }
    } catch (const std::exception& error) {
        restoreError_ = failureText(error);
    }
    restoring_ = false;
    emit changed();
}

QCoro::Task<> Session::signOut()
{
    try {
        ApiRequest request;
        request.method = QByteArray("DELETE");
        co_await api_.request(QStringLiteral("/auth/tokens"), std::move(request));
    } catch (const ApiException&) {
        // Signing out works without the server.
    }
    co_await forget();
    if (onSignOut)
        co_await onSignOut();
    bool pending = false;
    if (hasPendingChanges)
        pending = co_await hasPendingChanges();
    if (!pending)
        co_await store_.write(ownerKey(), std::nullopt);
}

QCoro::Task<> Session::completeTokenSignIn(Json answer)
{
    const Account next = Account::fromToken(answer);
    if (account_ && account_->userUuid != next.userUuid)
        throw ApiException(otherAccountMessage);
    const auto token = strictString(answer, "token");
    if (!token)
        throw JsonFormatError("token", "string");

    const auto owner = co_await store_.read(ownerKey());
    if (owner != next.userUuid) {
        bool unsent = false;
        if (owner && hasPendingChanges)
            unsent = co_await hasPendingChanges();
        if (unsent) {
            if (!keepDataForAccount)
                throw ApiException(unsentChangesMessage);
            co_await keepDataForAccount(*owner);
        }
        if (onForget)
            co_await onForget();
        else if (onSignOut)
            co_await onSignOut();
        if (restoreDataForAccount)
            co_await restoreDataForAccount(next.userUuid);
        co_await store_.write(ownerKey(), next.userUuid);
    }
    if (!next.deviceUuid.isEmpty())
        co_await store_.write(prefix() + QStringLiteral(".device_uuid"), next.deviceUuid);

    api_.token = *token;
    account_ = next;
    sessionExpired_ = false;
    restoreError_.reset();
    revokedNotice_.reset();
    co_await store_.write(prefix() + QStringLiteral(".revoked_notice"), std::nullopt);
    co_await store_.write(prefix() + QStringLiteral(".token"), *token);
    co_await store_.write(prefix() + QStringLiteral(".account"), toQString(dumpJson(next.toJson())));
    emit changed();
}

QCoro::Task<> Session::completeBrowserSignIn(QString code, QString verifier)
{
    const DeviceFields device = co_await deviceFields();
    const Json body = {
        { "code", toStdString(code) },
        { "code_verifier", toStdString(verifier) },
        { "device_name", toStdString(device.deviceName) },
        { "device_uuid", toStdString(device.deviceUuid) },
        { "platform", toStdString(device.platform) },
        { "os_version", toStdString(device.osVersion) },
        { "app_version", toStdString(device.appVersion) },
    };
    Json answer = co_await api_.request(QStringLiteral("/auth/exchange"), jsonRequest(QByteArray("POST"), body, false));
    co_await completeTokenSignIn(std::move(answer));
}

QCoro::Task<QString> Session::deviceUuid()
{
    const QString key = prefix() + QStringLiteral(".device_uuid");
    const auto stored = co_await store_.read(key);
    if (stored && !stored->isEmpty())
        co_return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    co_await store_.write(key, made);
    co_return made;
}

QCoro::Task<DeviceFields> Session::deviceFields()
{
    // The uuid is awaited on its own: an await inside the braced initialiser is
    // miscompiled by GCC 12.
    const QString uuid = co_await deviceUuid();
    DeviceFields fields;
    fields.deviceUuid = uuid;
    fields.deviceName = clipText(signInDeviceName(), 120);
    fields.platform = QStringLiteral("windows");
    fields.osVersion = clipText(QSysInfo::prettyProductName(), 40);
    fields.appVersion = QStringLiteral("dev");
    co_return fields;
}

QString Session::signInDeviceName() const
{
    return account_ ? account_->deviceName : defaultDeviceName();
}

QString clipText(const QString& text, int maximum)
{
    return text.size() > maximum ? text.left(maximum) : text;
}

QString deviceNameFromHost(const QString& hostName)
{
    const QString name = hostName.endsWith(QLatin1String(".local")) ? hostName.chopped(6) : hostName;
    return name.isEmpty() ? QStringLiteral("Windows PC") : name;
}

QString defaultDeviceName()
{
    return deviceNameFromHost(QSysInfo::machineHostName());
}

} // namespace kit
