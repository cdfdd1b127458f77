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
    auto step0 = store_.write(prefix() + QStringLiteral(".token"), std::nullopt);
    co_await std::move(step0);
    auto step1 = store_.write(prefix() + QStringLiteral(".account"), std::nullopt);
    co_await std::move(step1);
    emit changed();
}

QCoro::Task<> Session::restore()
{
    restoring_ = true;
    restoreError_.reset();
    emit changed();
    try {
        auto step2 = store_.read(prefix() + QStringLiteral(".token"));
        const auto token = co_await std::move(step2);
        api_.token = token;
        auto step3 = store_.read(prefix() + QStringLiteral(".account"));
        const auto accountText = co_await std::move(step3);
        auto step4 = store_.read(prefix() + QStringLiteral(".revoked_notice"));
        revokedNotice_ = co_await std::move(step4);
        if (token && accountText) {
            account_ = Account::fromJson(parseJson(accountText->toStdString()));
            try {
                ApiRequest probe;
                probe.headers.append({ QByteArray("If-None-Match"), QByteArray("\"none\"") });
                auto step5 = api_.send(QStringLiteral("/sync/bootstrap"), std::move(probe));
                co_await std::move(step5);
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
        auto step6 = api_.request(QStringLiteral("/auth/tokens"), std::move(request));
        co_await std::move(step6);
    } catch (const ApiException&) {
        // Signing out works without the server.
    }
    auto forgetting = forget();
    co_await std::move(forgetting);
    if (onSignOut) {
        auto clearing = onSignOut();
        co_await std::move(clearing);
    }
    bool pending = false;
    if (hasPendingChanges) {
        auto counting = hasPendingChanges();
        pending = co_await std::move(counting);
    }
    if (!pending) {
        auto step7 = store_.write(ownerKey(), std::nullopt);
        co_await std::move(step7);
    }
}

QCoro::Task<> Session::completeTokenSignIn(Json answer)
{
    const Account next = Account::fromToken(answer);
    if (account_ && account_->userUuid != next.userUuid)
        throw ApiException(otherAccountMessage);
    const auto token = strictString(answer, "token");
    if (!token)
        throw JsonFormatError("token", "string");

    auto step8 = store_.read(ownerKey());
    const auto owner = co_await std::move(step8);
    if (owner != next.userUuid) {
        bool unsent = false;
        if (owner && hasPendingChanges) {
            auto counting = hasPendingChanges();
            unsent = co_await std::move(counting);
        }
        if (unsent) {
            if (!keepDataForAccount)
                throw ApiException(unsentChangesMessage);
            auto step9 = keepDataForAccount(*owner);
            co_await std::move(step9);
        }
        if (onForget) {
            auto forgetting = onForget();
            co_await std::move(forgetting);
        } else if (onSignOut) {
            auto clearing = onSignOut();
            co_await std::move(clearing);
        }
        if (restoreDataForAccount) {
            auto step14 = restoreDataForAccount(next.userUuid);
            co_await std::move(step14);
        }
        auto step10 = store_.write(ownerKey(), next.userUuid);
        co_await std::move(step10);
    }
    if (!next.deviceUuid.isEmpty()) {
        auto step19 = store_.write(prefix() + QStringLiteral(".device_uuid"), next.deviceUuid);
        co_await std::move(step19);
    }

    api_.token = *token;
    account_ = next;
    sessionExpired_ = false;
    restoreError_.reset();
    revokedNotice_.reset();
    auto step11 = store_.write(prefix() + QStringLiteral(".revoked_notice"), std::nullopt);
    co_await std::move(step11);
    auto step12 = store_.write(prefix() + QStringLiteral(".token"), *token);
    co_await std::move(step12);
    auto step13 = store_.write(prefix() + QStringLiteral(".account"), toQString(dumpJson(next.toJson())));
    co_await std::move(step13);
    emit changed();
}

QCoro::Task<> Session::completeBrowserSignIn(QString code, QString verifier)
{
    auto describing = deviceFields();
    const DeviceFields device = co_await std::move(describing);
    const Json body = {
        { "code", toStdString(code) },
        { "code_verifier", toStdString(verifier) },
        { "device_name", toStdString(device.deviceName) },
        { "device_uuid", toStdString(device.deviceUuid) },
        { "platform", toStdString(device.platform) },
        { "os_version", toStdString(device.osVersion) },
        { "app_version", toStdString(device.appVersion) },
    };
    auto step15 = api_.request(QStringLiteral("/auth/exchange"), jsonRequest(QByteArray("POST"), body, false));
    Json answer = co_await std::move(step15);
    auto step16 = completeTokenSignIn(std::move(answer));
    co_await std::move(step16);
}

QCoro::Task<QString> Session::deviceUuid()
{
    const QString key = prefix() + QStringLiteral(".device_uuid");
    auto step17 = store_.read(key);
    const auto stored = co_await std::move(step17);
    if (stored && !stored->isEmpty())
        co_return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto step18 = store_.write(key, made);
    co_await std::move(step18);
    co_return made;
}

QCoro::Task<DeviceFields> Session::deviceFields()
{
    // The uuid is awaited on its own: an await inside the braced initialiser is
    // miscompiled by GCC 12.
    auto reading = deviceUuid();
    const QString uuid = co_await std::move(reading);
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
