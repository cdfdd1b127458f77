/*
 * Builds and parses the JSON map that stores a fence view, and merges changes back into it.
 * Reading keeps the whole map beside the typed fields, and writing back starts from a copy of that
 * map, so keys unknown to this code survive. The new sections, settings and camera come from the
 * caller's arguments, not from the typed fields.
 */
#include "app/log/scene3d/fence_document.h"

#include "core/src/json_values.h"

namespace drelk {

kit::Json FenceDocument::create(const QString& name, const QStringList& sections)
{
    kit::Json list = kit::Json::array();
    for (const QString& uuid : sections)
        list.push_back(uuid.toStdString());
    return {{"schema", schema.toStdString()},
            {"name", name.toStdString()},
            {"sections", std::move(list)},
            {"settings", FenceSettings().toJson()}};
}

FenceDocument FenceDocument::read(const kit::Json& rowData)
{
    FenceDocument fence{.document = kit::Json::object(), .sections = {}, .settings = {}, .camera = {}};
    // A row that is not a map, or whose "document" is absent or null, reads as an empty document
    // instead of throwing.
    if (rowData.is_object())
        if (const auto it = rowData.find("document"); it != rowData.end() && !it->is_null()) {
            if (!it->is_object())
                throw kit::JsonFormatError("document", "a map");
            fence.document = *it;
        }
    const kit::Json& doc = fence.document;
    const auto settings = doc.find("settings");
    // An absent "settings" goes in as a null value, leaving the outcome to
    // FenceSettings::fromJson.
    fence.settings = FenceSettings::fromJson(settings == doc.end() ? kit::Json() : *settings);
    if (const auto it = doc.find("sections"); it != doc.end() && !it->is_null()) {
        if (!it->is_array())
            throw kit::JsonFormatError("sections", "a list");
        for (const auto& element : *it)
            fence.sections.append(kit::jsonText(element));
    }
    if (const auto it = doc.find("camera"); it != doc.end() && !it->is_null())
        fence.camera = FenceCamera::fromJson(*it);
    return fence;
}

kit::Json FenceDocument::writeBack(const QStringList& chosen, const FenceSettings& current,
                                   const std::optional<FenceCamera>& view) const
{
    kit::Json copy = document;
    kit::Json list = kit::Json::array();
    for (const QString& uuid : chosen)
        list.push_back(uuid.toStdString());
    copy["sections"] = std::move(list);
    copy["settings"] = current.toJson();
    // Without a view, a camera already in the document stays as it was.
    if (view)
        copy["camera"] = view->toJson();
    return copy;
}

} // namespace drelk
