/*
 * Collects the pictures of a test pit's log in the order the photo stream lists them. Each photo
 * passes the same steps in turn: its type is checked, its caption read, its bytes taken from the
 * device or else fetched, and the bytes test-decoded. The photos are handled one at a time, so a
 * slow fetch holds up those after it.
 */
#include "app/data/log_sheets/pit_images.h"

#include "app/data/log_sheets/first_emission.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "core/src/db/core_tables.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/media_uploader.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

const kit::TransferLimits pictureLimits{.connectTimeout = std::chrono::seconds(20),
                                        .idleTimeout = std::chrono::seconds(20),
                                        .maxDownloadBytes = 32LL * 1024 * 1024};

std::optional<QString> caption(const Json& document)
{
    // A missing or null caption is no caption; any other value that is not a string throws.
    auto it = document.find("caption");
    if (it == document.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw kit::JsonFormatError("caption", "a text");
    return kit::toQString(it->get<std::string>());
}

} // namespace

QCoro::Task<std::vector<LogImage>> pitImages(Repository& repository, LocationOnDevice hole)
{
    std::vector<LogImage> images;
    if (hole.type() != QLatin1String("trial_pit"))
        co_return images;
    const QString holeUuid = hole.location.uuid;
    auto watched = firstEmission<std::vector<Photo>>(
        repository.database, [&](auto sink) { return repository.watchPhotos(holeUuid, sink); });
    const std::vector<Photo> photos = co_await std::move(watched);
    std::unique_ptr<QNetworkAccessManager> client;
    for (const Photo& photo : photos) {
        const Json document = kit::decodeDocument(photo.data);
        const QString type = kit::textOr(document, "photo_type");
        if (type != QLatin1String("excavation") && type != QLatin1String("sketch"))
            continue;
        // Read before the bytes are looked for, so a malformed caption fails the whole call even
        // when the picture itself would have been left out.
        const std::optional<QString> text = caption(document);
        auto stored = repository.photoFile(photo.uuid);
        const std::optional<kit::PhotoFile> file = co_await std::move(stored);
        std::optional<QByteArray> bytes;
        // A stored file with no bytes counts as not stored and leads to the fetch.
        if (file && !file->bytes.isEmpty()) {
            bytes = file->bytes;
        } else {
            std::optional<QString> address = kit::readString(document, "large_url");
            // The preview address is only a substitute for a missing large one. One address is
            // tried per photo, so a fetch that brings nothing leaves the photo out.
            if (!address)
                address = kit::readString(document, "preview_url");
            if (address) {
                // Made at the first fetch and shared by the later ones; a pit whose pictures are
                // all stored never creates it.
                if (!client)
                    client = std::make_unique<QNetworkAccessManager>();
                auto fetched = kit::fetchFromStorage(*client, *address, pictureLimits);
                bytes = co_await std::move(fetched);
            }
        }
        // The bytes come from storage or the server: only pictures that decode are kept.
        if (!bytes || QImage::fromData(*bytes).isNull())
            continue;
        // The bytes go in as they were received; the decoded image served only as a check.
        images.push_back({.photoType = type, .bytes = *bytes, .caption = text});
    }
    co_return images;
}

} // namespace drelk
