/*
 * Keeps one user's sign-in in memory and mirrors it in the device store, under keys that prefix()
 * builds at each use from the Api's origin. restore() loads the stored token and account and tests
 * them with a request; a sign-in first settles whose data the device holds, then sets the token
 * and account, then stores them. Sign-out and a revoked access meet in forget(), which empties the
 * memory before the store. The Api reports back through hooks that capture the Session, and the
 * destructor still writes to the Api, so the Api must outlive it.
 */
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

// Thrown while an account is still set, which includes an expired session: that one can be renewed
// only by the same user.
const QString otherAccountMessage = QStringLiteral(
    "Sign in with the same account to keep the work on this device. Sign out first to switch accounts.");
// Thrown when the owner of the unsent changes is known but there is no hook to set them aside or
// to ask about them.
const QString unsentChangesMessage = QStringLiteral(
    "This device holds changes of another account that were not sent yet. Sign in with that account to send them first.");

// For 1 the text says "the 1 change not sent yet stays", for 3 "the 3 changes not sent yet stay".
QString keptText(long long unsent)
{
    return QStringLiteral("Sign-in cancelled: the ") + QString::number(unsent)
        + (unsent == 1 ? QStringLiteral(" change not sent yet stays") : QStringLiteral(" changes not sent yet stay"))
        + QStringLiteral(" on this device.");
}

} // namespace

Session::Session(Api& api, DeviceStore& store, QObject* parent)
    : QObject(parent)
    , api_(api)
    , store_(store)
{
    api_.onUnauthorized = [this] { unauthorized(); };
    api_.onAccessRevoked = [this](const QString& message) { accessRevoked(message); };
    // The authority of the server's certificate, kept so that a later change of it is
    // told as such (started, not awaited).
    api_.onAuthority = [this](const QByteArray& authority) {
        // Stored as hex because the store holds text; restore() turns it back with fromHex.
        // writeSecret catches the store's exceptions itself, so the task dropped here has no such
        // failure to hand on.
        writeSecret(prefix() + QStringLiteral(".authority"), QString::fromLatin1(authority.toHex()));
    };
}

Session::~Session()
{
    // The hooks capture this object; left in place, a later answer in the Api would call into a
    // destroyed Session.
    api_.onUnauthorized = nullptr;
    api_.onAccessRevoked = nullptr;
    api_.onAuthority = nullptr;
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
    // Only the first refusal notifies; further ones find the flag set. The account and token stay,
    // so the same user can sign in again without the device's data being cleared.
    if (account_ && !sessionExpired_) {
        sessionExpired_ = true;
        emit changed();
    }
}

void Session::accessRevoked(const QString& message)
{
    // A second refusal arriving after forget() has emptied the account stops here and does not
    // write the notice again.
    if (!account_)
        return;
    revokedNotice_ = message;
    // Started, not awaited: the token and the account are gone before the caller sees
    // the refusal; the store catches up later.
    writeSecret(prefix() + QStringLiteral(".revoked_notice"), message);
    // A QCoro task starts running when it is called, so the resets at the top of forget() are done
    // before this returns. forget() leaves revokedNotice_ alone, and its changed() therefore comes
    // with the notice already set.
    forget();
}

// Empties the memory before the first await, so nobody sees a half-ended session while the store
// is writing. The data owner and the device uuid are left stored: signOut() decides about the
// owner, and the uuid belongs to the device.
QCoro::Task<> Session::forget()
{
    api_.token.reset();
    account_.reset();
    sessionExpired_ = false;
    restoreError_.reset();
    auto step0 = writeSecret(prefix() + QStringLiteral(".token"), std::nullopt);
    co_await std::move(step0);
    auto step1 = writeSecret(prefix() + QStringLiteral(".account"), std::nullopt);
    co_await std::move(step1);
    emit changed();
}

QCoro::Task<std::optional<QString>> Session::readIdentity(QString key)
{
    // A value in the settings store ends the search; the protected store is asked only when the
    // settings hold nothing for the key.
    if (settingsStore) {
        auto reading = settingsStore->read(key);
        auto kept = co_await std::move(reading);
        if (kept)
            co_return kept;
    }
    auto reading = store_.read(key);
    co_return co_await std::move(reading);
}

QCoro::Task<> Session::writeIdentity(QString key, std::optional<QString> value)
{
    // Without a settings store the protected store is the sole home of the value, so its failure
    // passes on to the caller. With one, only the settings write can fail the caller; the copy
    // goes through writeSecret.
    if (!settingsStore) {
        auto writing = store_.write(key, value);
        co_await std::move(writing);
        co_return;
    }
    auto keeping = settingsStore->write(key, value);
    co_await std::move(keeping);
    // The copy in the protected store serves a program that reads it there only.
    auto writing = writeSecret(key, value);
    co_await std::move(writing);
}

QCoro::Task<> Session::writeSecret(QString key, std::optional<QString> value)
{
    try {
        auto writing = store_.write(key, value);
        co_await std::move(writing);
    } catch (const std::exception& failure) {
        qWarning("The protected store refused %s: %s", qPrintable(key), failure.what());
    }
}

QCoro::Task<long long> Session::countUnsent()
{
    // Without the hook the count is 0, so a sign-in asks nothing and a sign-out removes the owner.
    if (!unsentChangeCount)
        co_return 0;
    auto counting = unsentChangeCount();
    co_return co_await std::move(counting);
}

// Returning lets the sign-in go on to clear the device's data; throwing stops it before that.
// Setting aside is tried before asking. With 3 unsent changes, an unknown owner and no confirm
// hook, it throws keptText(3); with a known owner and keepDataForAccount set, it never asks.
QCoro::Task<> Session::settleUnsentChanges(std::optional<QString> owner)
{
    auto counting = countUnsent();
    const long long unsent = co_await std::move(counting);
    if (unsent <= 0)
        co_return;
    if (owner && keepDataForAccount) {
        auto keeping = keepDataForAccount(*owner);
        co_await std::move(keeping);
        co_return;
    }
    if (!confirmDiscardUnsent) {
        if (owner)
            throw ApiException(unsentChangesMessage);
        throw ApiException(keptText(unsent));
    }
    auto asking = confirmDiscardUnsent(unsent);
    const bool discard = co_await std::move(asking);
    if (!discard)
        throw ApiException(keptText(unsent));
}

QCoro::Task<> Session::restore()
{
    restoring_ = true;
    restoreError_.reset();
    emit changed();
    try {
        auto step2 = store_.read(prefix() + QStringLiteral(".token"));
        const auto token = co_await std::move(step2);
        // Set before the probe below, which is sent with it.
        api_.token = token;
        auto step3 = store_.read(prefix() + QStringLiteral(".account"));
        const auto accountText = co_await std::move(step3);
        auto step4 = store_.read(prefix() + QStringLiteral(".revoked_notice"));
        revokedNotice_ = co_await std::move(step4);
        auto readingAuthority = store_.read(prefix() + QStringLiteral(".authority"));
        if (const auto authority = co_await std::move(readingAuthority); authority && !authority->isEmpty())
            api_.knownAuthority = QByteArray::fromHex(authority->toLatin1());
        if (token && accountText) {
            account_ = Account::fromJson(parseJson(accountText->toStdString()));
            // The answer's content is dropped; what counts is whether send() throws, and what.
            try {
                ApiRequest probe;
                probe.headers.append({ QByteArray("If-None-Match"), QByteArray("\"none\"") });
                auto step5 = api_.send(QStringLiteral("/sync/bootstrap"), std::move(probe));
                co_await std::move(step5);
                sessionExpired_ = false;
            } catch (const OfflineException&) {
                // Being offline says nothing about the token, so the stored session stays usable.
                sessionExpired_ = false;
            } catch (const ApiException& error) {
                if (error.code == QLatin1String("access_revoked")) {
                    // The revocation hook has already forgotten the session.
                } else if (error.statusCode == 401) {
                    sessionExpired_ = true;
                } else {
                    // Leaves the inner try for the outer catch: a status such as 500 becomes
                    // restoreError_ while the account stays set.
                    throw;
                }
            }
        }
    } catch (const std::exception& error) {
        restoreError_ = failureText(error);
    }
    // Reached after a failure too, so restoring() does not stay true.
    restoring_ = false;
    emit changed();
}

QCoro::Task<> Session::signOut()
{
    // Has to come before forget(), which resets the token this hook may still need for its
    // requests.
    if (beforeSignOut) {
        auto leaving = beforeSignOut();
        co_await std::move(leaving);
    }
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
    // Counted after onSignOut, so it tells what is really left. With 2 left the owner key stays,
    // and the same user's next sign-in finds owner equal to its uuid and skips the clearing; with
    // 0 the key is removed.
    auto counting = countUnsent();
    const long long unsent = co_await std::move(counting);
    if (unsent <= 0) {
        auto step7 = writeIdentity(ownerKey(), std::nullopt);
        co_await std::move(step7);
    }
}

QCoro::Task<> Session::completeTokenSignIn(Json answer)
{
    const Account next = Account::fromToken(answer);
    if (account_ && account_->userUuid != next.userUuid)
        throw ApiException(otherAccountMessage);
    // Checked before any data is touched, so an answer without a token changes nothing on the
    // device.
    const auto token = strictString(answer, "token");
    if (!token)
        throw JsonFormatError("token", "string");

    auto step8 = readIdentity(ownerKey());
    const auto owner = co_await std::move(step8);
    // An empty optional differs from every uuid, so an unknown owner takes this branch as well. On
    // a new device the count is normally 0 and settleUnsentChanges returns at once.
    if (owner != next.userUuid) {
        auto step9 = settleUnsentChanges(owner);
        co_await std::move(step9);
        // onSignOut stands in for the clearing only when onForget is not set; the two never both
        // run here.
        if (onForget) {
            auto forgetting = onForget();
            co_await std::move(forgetting);
        } else if (onSignOut) {
            auto clearing = onSignOut();
            co_await std::move(clearing);
        }
        // Must follow the clearing above, which would otherwise wipe the rows just brought back.
        if (restoreDataForAccount) {
            auto step14 = restoreDataForAccount(next.userUuid);
            co_await std::move(step14);
        }
    }
    // Written at every sign-in, not only when the owner changes: an owner found only in
    // the protected store (whose removal at a sign-out it refused) reaches the settings
    // too, so a later start that finds the protected store empty still knows it.
    auto step10 = writeIdentity(ownerKey(), next.userUuid);
    co_await std::move(step10);
    // An answer without a device uuid leaves the stored one as it is.
    if (!next.deviceUuid.isEmpty()) {
        auto step19 = writeIdentity(prefix() + QStringLiteral(".device_uuid"), next.deviceUuid);
        co_await std::move(step19);
    }

    // The memory is set only now, after every step that may refuse the sign-in. The writes that
    // follow go through writeSecret, so a store that refuses them does not keep changed() from
    // being emitted.
    api_.token = *token;
    account_ = next;
    sessionExpired_ = false;
    restoreError_.reset();
    revokedNotice_.reset();
    auto step11 = writeSecret(prefix() + QStringLiteral(".revoked_notice"), std::nullopt);
    co_await std::move(step11);
    auto step12 = writeSecret(prefix() + QStringLiteral(".token"), *token);
    co_await std::move(step12);
    auto step13 = writeSecret(prefix() + QStringLiteral(".account"), toQString(dumpJson(next.toJson())));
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
    // From here the path is the same as for any other token answer, with its owner checks.
    auto step16 = completeTokenSignIn(std::move(answer));
    co_await std::move(step16);
}

QCoro::Task<QString> Session::deviceUuid()
{
    const QString key = prefix() + QStringLiteral(".device_uuid");
    auto step17 = readIdentity(key);
    const auto stored = co_await std::move(step17);
    // An empty stored text counts as missing and is replaced. The new uuid is written before it is
    // returned, so later calls can find the same one.
    if (stored && !stored->isEmpty())
        co_return *stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto step18 = writeIdentity(key, made);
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
    // signInDeviceName() does not cut, so the limit of DeviceFields is applied here.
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
    // "desk.local" loses its last 6 characters and gives "desk"; ".local" alone leaves nothing and
    // gives the fallback. The comparison is case-sensitive.
    const QString name = hostName.endsWith(QLatin1String(".local")) ? hostName.chopped(6) : hostName;
    return name.isEmpty() ? QStringLiteral("Windows PC") : name;
}

QString defaultDeviceName()
{
    return deviceNameFromHost(QSysInfo::machineHostName());
}

} // namespace kit
