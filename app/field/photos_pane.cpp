/*
 * Keeps the latest photo list that the repository's watch delivers and derives tiles from it on
 * demand. Every delivery replaces the list and emits changed(), so tiles taken before that signal
 * are out of date. Sheets for new and stored photos are made with the pane's current copy of the
 * hole and handed to the caller, who owns them.
 */
#include "app/field/photos_pane.h"

#include "app/data/repository.h"
#include "app/field/hole_access.h"
#include "app/field/photo_sheet.h"
#include "app/field/photo_tile.h"
#include "app/field/picture.h"
#include "core/src/db/document_codec.h"

#include <QPointer>
#include <nlohmann/json.hpp>

namespace drelk {

PhotosPane::PhotosPane(FieldServices services, LocationOnDevice hole)
    : services_(services)
    , hole_(std::move(hole))
{
    watch_ = services_.repository.watchPhotos(hole_.location.uuid, [this](const std::vector<Photo>& photos) {
        photos_ = photos;
        emit changed();
    });
}

PhotosPane::~PhotosPane() = default;

std::vector<PhotoTileView> PhotosPane::tiles() const
{
    std::vector<PhotoTileView> out;
    for (const Photo& photo : photos_)
        out.push_back({.photo = photo, .caption = photoCaption(kit::decodeDocument(photo.data)), .badge = photoBadge(photo)});
    return out;
}

QString PhotosPane::emptyTitle()
{
    return QStringLiteral("No photos yet");
}

QString PhotosPane::emptyText() const
{
    if (holeLockMessage(hole_))
        return QStringLiteral("Nothing has been photographed here.");
    return QStringLiteral("Core trays, the test pit face, the rig, the site. Photos are kept on this device and sent "
                          "in the background when there is signal.");
}

QCoro::Task<std::unique_ptr<PhotoSheet>> PhotosPane::capture(QString path)
{
    QPointer<PhotosPane> self(this);
    auto preparing = preparePictureFile(path);
    const std::optional<Picture> picture = co_await std::move(preparing);
    // The pane may be destroyed while the file is prepared, so its members are read only after
    // this check; a setHole() made meanwhile counts.
    if (!self || !picture)
        co_return std::unique_ptr<PhotoSheet>();
    co_return std::make_unique<PhotoSheet>(services_, hole_, picture->bytes, picture->width, picture->height);
}

std::unique_ptr<PhotoSheet> PhotosPane::open(const Photo& photo) const
{
    return std::make_unique<PhotoSheet>(services_, hole_, photo);
}

void PhotosPane::setHole(LocationOnDevice hole)
{
    // The photo watch stays on the uuid given to the constructor, so this takes a newer state of
    // the same hole.
    hole_ = std::move(hole);
    emit changed();
}

} // namespace drelk
