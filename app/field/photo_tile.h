#pragma once
// What the photos pane shows of a hole's photos: the tile caption, the upload badge, the
// address of a rendition for a photo without local bytes, and the empty state.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>

namespace drelk {

struct LocationOnDevice;
struct Photo;

// "Core tray · tray 3 · 1.5–3 m": the kind, the tray and the depth range, where given.
QString photoCaption(const kit::Json& document);
// "To send" before the upload, "Not sent" after a refused one, none once uploaded.
std::optional<QString> photoBadge(const Photo& photo);
// The large rendition when asked for and known, else the small one; none without either.
std::optional<QString> photoAddress(const kit::Json& document, bool large);
// The empty pane's title and line; a hole that cannot be changed here says so.
QString photosEmptyTitle();
QString photosEmptyText(const LocationOnDevice& hole);

} // namespace drelk
