#pragma once
// Moves the bytes of photos and field-sheet pages outside the JSON API: announce the
// upload to the server, PUT the bytes to the storage address it hands out, commit. The
// storage transfer carries no bearer token. Addresses the server hands out are used only
// when they are https; transfers end with `OfflineException` when the connection is not
// made within `connectTimeout` or stalls for `idleTimeout`, so a stalled transfer ends
// the sync run instead of keeping it going for ever.

#include "core/src/api.h"
#include "core/src/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <optional>
#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace kit {

// The bounds of one transfer to or from a server-given address.
struct TransferLimits {
    std::chrono::milliseconds connectTimeout{30000};
    std::chrono::milliseconds idleTimeout{60000};
    long long maxDownloadBytes = 64LL * 1024 * 1024;
};

// PUT of `bytes` with exactly `headers` to `address`. An address that is not https, no
// answer (unreachable, stalled) give `OfflineException`; a status above 299 an
// `ApiException` "Storage refused the upload (<status>)." with that status code.
QCoro::Task<void> putToStorage(QNetworkAccessManager& client, QString address, QByteArray bytes, Headers headers,
                               TransferLimits limits = {});
// Plain GET of a server-given address: the body of a 200 answer within the size bound,
// or nothing (not https, no answer, another status, too large, stalled).
QCoro::Task<std::optional<QByteArray>> fetchFromStorage(QNetworkAccessManager& client, QString address,
                                                        TransferLimits limits = {});

class MediaUploader {
public:
    // `client` is the uploader's own HTTP client for the storage transfer (not owned).
    MediaUploader(Api& api, QNetworkAccessManager& client);

    TransferLimits limits;

    // Announce, transfer, commit; gives the commit answer. `subjectUuid` is the hole the
    // file belongs to; `fields` are laid over the commit body.
    QCoro::Task<Json> upload(QByteArray bytes, Json fields, QString subjectUuid,
                             QString mimeType = QStringLiteral("image/jpeg"));

private:
    Api& api_;
    QNetworkAccessManager& client_;
};

} // namespace kit
