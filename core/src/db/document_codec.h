#pragma once
// The text form of a synced row's "data" document. Local keys (those beginning with "_")
// are kept: leaving them out of a change is the business of the code that builds it.

#include "core/src/json_fwd.h"

#include <QString>

namespace kit {

// The JSON text of the document, exactly as it is.
QString encodeDocument(const Json& document);
// The JSON object the text holds. Text that is not JSON fails with the JSON reader's
// parse error; JSON that is not an object with its type error.
Json decodeDocument(const QString& text);

} // namespace kit
