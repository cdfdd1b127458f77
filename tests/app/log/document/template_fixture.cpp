/*
 * Builds edits of a JSON document as functions that run later on whichever document they are
 * given, and turns a refused template into its message text, with "" for success.
 */
#include "template_fixture.h"

namespace drelk::test {

Change set(const std::string& pointer, Json value)
{
    return [pointer, value](Json& doc) { doc[Json::json_pointer(pointer)] = value; };
}

Change drop(const std::string& pointer)
{
    return [pointer](Json& doc) {
        const Json::json_pointer ptr(pointer);
        doc[ptr.parent_pointer()].erase(ptr.back());
    };
}

std::string readerMessage(const Json& document)
{
    try {
        LogTemplate::fromJson(document);
        return {};
    } catch (const TemplateFormatError& e) {
        return e.message().toStdString();
    }
}

} // namespace drelk::test
