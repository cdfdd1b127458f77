#pragma once
// What a photo's tile shows: its caption, its upload badge, and the address of a
// rendition for a photo without local bytes.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>

namespace drelk {

struct Photo;

// "Core tray · tray 3 · 1.5–3 m": the kind, the tray and the depth range, where given.
QString photoCaption(const kit::Json& document);
// "To send" before the upload, "Not sent" after a refused one, none once uploaded.
std::optional<QString> photoBadge(const Photo& photo);
// The large rendition when asked for and known, else the small one; none without either.
std::optional<QString> photoAddress(const kit::Json& document, bool large);

} // namespace drelk
