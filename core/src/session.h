#pragma once
// The signed-in state of the program: who is signed in, the bearer token the `Api`
// sends, whether the server ended the session, and what the last restore found. It
// keeps all of this in the device store under keys per server origin:
//   drelk.<origin>.token, .account, .revoked_notice, .data_owner, .device_uuid
// It notifies (`changed`) on every change of its state.
//
// The data owner and the device uuid are no secrets: they are kept in the settings store
// too (`settingsStore`, the file of the theme and the tabs), which is read first, so that
// where the protected store keeps nothing between runs the same account still finds its
// unsent work at the next sign-in. Tokens never go there. A protected store that refuses
// a write leaves the sign-in for this run only.
//
// Unsent changes and switching accounts. Sign-out must never drop changes that were not
// sent yet, and another account must never send them. The data layer answers
// `unsentChangeCount`; while it answers more than 0:
//   - `signOut` still runs `onSignOut` (which must keep the queued changes and the rows
//     they belong to) but keeps ".data_owner", so the same account's next sign-in finds
//     its own data and sends it;
//   - a sign-in by another account, or by anyone while the owner is unknown, first calls
//     `keepDataForAccount` with the owner's uuid when both are known, which must set the
//     owner's data aside (rows and queue) so that nothing of it is sent under the new
//     account; otherwise it asks `confirmDiscardUnsent` with the count, and only a yes lets
//     the forgetting go on. Without either hook, or on a no, the sign-in is refused with a
//     message and nothing changes.
// After the data of a previous owner has been cleared for a sign-in, `restoreDataForAccount`
// (when set) is called with the new account's uuid to bring back what was kept for it.
#include "core/src/account.h"
#include "core/src/json_fwd.h"

#include <QObject>
#include <QString>
#include <QCoroTask>
#include <functional>
#include <optional>

namespace kit {

class Api;
class DeviceStore;

// This device as every token-making sign-in request describes it.
struct DeviceFields {
    QString deviceUuid;
    QString deviceName; // at most 120 UTF-16 units
    QString platform;
    QString osVersion;  // at most 40 UTF-16 units
    QString appVersion;
};

class Session : public QObject {
    Q_OBJECT
public:
    static inline const QString appKey = QStringLiteral("drelk");

    Session(Api& api, DeviceStore& store, QObject* parent = nullptr);
    ~Session() override;

    // Where the data owner and the device uuid are kept besides the protected store; none
    // keeps them in the protected store only.
    DeviceStore* settingsStore = nullptr;

    Api& api() const { return api_; }
    DeviceStore& store() const { return store_; }

    const std::optional<Account>& account() const { return account_; }
    bool restoring() const { return restoring_; }
    bool sessionExpired() const { return sessionExpired_; }
    const std::optional<QString>& restoreError() const { return restoreError_; }
    const std::optional<QString>& revokedNotice() const { return revokedNotice_; }

    // Run at sign-out (the sync engine clears pulled data).
    std::function<QCoro::Task<>()> onSignOut;
    // Run when another user's data is found on this device at sign-in.
    std::function<QCoro::Task<>()> onForget;
    // Run first at sign-out, while the token still counts (this device gives its claims back).
    std::function<QCoro::Task<>()> beforeSignOut;
    // How many changes the device holds that the server has not accepted yet.
    std::function<QCoro::Task<long long>()> unsentChangeCount;
    // Asked before a sign-in would forget that many unsent changes; true discards them.
    std::function<QCoro::Task<bool>(long long unsent)> confirmDiscardUnsent;
    // Sets the data of the account `ownerUuid` aside before another account signs in.
    std::function<QCoro::Task<>(QString ownerUuid)> keepDataForAccount;
    // Brings back data kept for the account `userUuid`, if any.
    std::function<QCoro::Task<>(QString userUuid)> restoreDataForAccount;

    // Reads the stored session and probes the server; never throws for a failure of the
    // exchange or the store (it becomes `restoreError`).
    QCoro::Task<> restore();
    // Ends the session on the server (failures ignored) and on this device.
    QCoro::Task<> signOut();
    // Makes a sign-in endpoint's token answer the session.
    QCoro::Task<> completeTokenSignIn(Json answer);
    // Exchanges a browser sign-in's authorisation code and completes the sign-in.
    QCoro::Task<> completeBrowserSignIn(QString code, QString verifier);
    // This device's uuid for the current server (made once, then kept).
    QCoro::Task<QString> deviceUuid();
    QCoro::Task<DeviceFields> deviceFields();
    // The signed-in account's device name, else `defaultDeviceName`; not cut.
    QString signInDeviceName() const;

    // Clears the Api's hooks and closes it.
    void dispose();

    QString prefix() const;
    QString ownerKey() const { return prefix() + QStringLiteral(".data_owner"); }

signals:
    void changed();

private:
    QCoro::Task<> forget();
    // The data owner and the device uuid: the settings store first, then the protected one.
    QCoro::Task<std::optional<QString>> readIdentity(QString key);
    QCoro::Task<> writeIdentity(QString key, std::optional<QString> value);
    // A value of the protected store; a refusal is noted and the value lives for this run.
    QCoro::Task<> writeSecret(QString key, std::optional<QString> value);
    QCoro::Task<long long> countUnsent();
    // Before another owner's sign-in forgets the device's data: keeps the unsent changes
    // aside, or asks whether to discard them, or refuses the sign-in.
    QCoro::Task<> settleUnsentChanges(std::optional<QString> owner);
    void unauthorized();
    void accessRevoked(const QString& message);

    Api& api_;
    DeviceStore& store_;
    std::optional<Account> account_;
    bool restoring_ = true;
    bool sessionExpired_ = false;
    std::optional<QString> restoreError_;
    std::optional<QString> revokedNotice_;
};

// The text cut to its first `maximum` UTF-16 units.
QString clipText(const QString& text, int maximum);

// The host name without a trailing ".local"; "Windows PC" when that leaves nothing.
QString defaultDeviceName();
QString deviceNameFromHost(const QString& hostName);

} // namespace kit
