#pragma once
// The signed-in user on this device, as the sign-in answer described them.
#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>

namespace kit {

struct Account {
    QString userUuid;
    QString name;
    QString email;
    QString workspaceName;
    QString timezone;
    QString deviceUuid;
    QString deviceName;
    QString platform;
    QStringList abilities;

    // From a sign-in endpoint's token answer: "user" {"uuid", "name", "email"},
    // "workspace" {"name", "timezone"} (may be absent), "device" {"uuid", "name",
    // "platform"}, "abilities" (may be absent). A required member that is missing or not
    // a text throws `JsonFormatError`.
    static Account fromToken(const Json& answer);
    // The stored form: all nine keys required ("abilities" a list); throws
    // `JsonFormatError` otherwise.
    static Account fromJson(const Json& map);
    Json toJson() const;

    bool operator==(const Account&) const = default;
};

} // namespace kit
