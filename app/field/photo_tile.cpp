/*
 * Turns a photo's JSON document into the caption, badge and address its tile shows; each function
 * reads only its arguments, and a key that is absent or null counts as not given.
 */
#include "app/field/photo_tile.h"

#include "app/db/app_tables.h"
#include "app/log/format_number.h"
#include "app/log/reference.h"
#include "app/log/value_text.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

bool given(const Json& document, const char* key)
{
    return document.contains(key) && !document[key].is_null();
}

} // namespace

QString photoCaption(const Json& document)
{
    QStringList parts;
    const QString kind = Vocab::label(kit::textOr(document, "photo_type"));
    if (!kind.isEmpty())
        parts << kind;
    if (given(document, "tray_number"))
        parts << QStringLiteral("tray ") + valueText(document["tray_number"]);
    // The bottom depth counts only beside a top depth: 1.5 and 3 give "1.5–3 m", 1.5 alone gives
    // "1.5 m", and a bottom of 3 alone gives no range.
    if (given(document, "top_depth")) {
        QString range = formatNumber(document["top_depth"]);
        if (given(document, "bottom_depth"))
            range += QStringLiteral("–") + formatNumber(document["bottom_depth"]);
        parts << range + QStringLiteral(" m");
    }
    return parts.join(QStringLiteral(" · "));
}

std::optional<QString> photoBadge(const Photo& photo)
{
    // Checked first, so an "_upload_error" left in the document of an uploaded photo shows no
    // badge.
    if (photo.uploaded)
        return std::nullopt;
    return given(kit::decodeDocument(photo.data), "_upload_error") ? QStringLiteral("Not sent") : QStringLiteral("To send");
}

std::optional<QString> photoAddress(const Json& document, bool large)
{
    if (large && given(document, "large_url"))
        return valueText(document["large_url"]);
    if (given(document, "preview_url"))
        return valueText(document["preview_url"]);
    return std::nullopt;
}

} // namespace drelk
