/*
 * Converts row documents between JSON and text; only decoding checks the shape.
 */
#include "core/src/db/document_codec.h"

#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace kit {

QString encodeDocument(const Json& document) { return toQString(dumpJson(document)); }

Json decodeDocument(const QString& text)
{
    Json document = parseJson(toStdString(text));
    // Text such as "[1]" or "null" parses without error, so it is refused here.
    if (!document.is_object())
        throw Json::type_error::create(302, "a row document must be a JSON object, not " + std::string(document.type_name()),
                                       nullptr);
    return document;
}

} // namespace kit
