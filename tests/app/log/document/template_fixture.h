#pragma once
// Small helpers shared by the template tests: edits of a template document by JSON
// pointer, and reading a document expecting the reader's message.

#include "app/log/document/log_template.h"

#include <functional>
#include <string>

namespace drelk::test {

using Change = std::function<void(Json&)>;

// Sets the value at a JSON pointer such as "/page/frame_top".
Change set(const std::string& pointer, Json value);
// Removes the key at a JSON pointer.
Change drop(const std::string& pointer);

// The reader's message for the document, or "" when it reads.
std::string readerMessage(const Json& document);

} // namespace drelk::test
