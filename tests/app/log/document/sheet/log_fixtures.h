#pragma once
// The log sheet fixtures of tests/data/log_sheets: a 30 m borehole cored from 12.5 m, a
// test pit with a sketch and an excavation photo (a JPEG stored on its side with Exif
// orientation 6), and an inclined hole. Each JSON file holds "hole", "project",
// "records" and "reference".

#include "app/log/document/sheet/log_snapshot.h"
#include "core/src/json_values.h"

#include <QFile>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace drelk_testing {

inline QByteArray fixtureBytes(const QString& folder, const QString& name)
{
    QFile file(folder + QStringLiteral("/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + name.toStdString());
    return file.readAll();
}

inline kit::Json fixtureDocument(const QString& folder, const QString& name)
{
    const QByteArray bytes = fixtureBytes(folder, name + QStringLiteral(".json"));
    return kit::parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
}

// The fixture's snapshot; `change` edits its document first. The test pit gets its two
// pictures.
inline drelk::LogSnapshot fixtureSnapshot(const QString& folder, const QString& name,
                                          const std::function<void(kit::Json&)>& change = {},
                                          drelk::LogTemplatePtr logTemplate = nullptr)
{
    kit::Json document = fixtureDocument(folder, name);
    if (change)
        change(document);
    std::vector<drelk::LogImage> images;
    if (document["hole"].value("location_type", "") == "trial_pit") {
        images.push_back({.photoType = "sketch", .bytes = fixtureBytes(folder, "pit_sketch.png"), .caption = "Plan"});
        images.push_back({.photoType = "excavation", .bytes = fixtureBytes(folder, "excavation_photo.jpg"),
                          .caption = "North face"});
    }
    return drelk::LogSnapshot(document["hole"], images, document["project"], document["records"],
                              document["reference"], std::move(logTemplate));
}

// The 30 m borehole with a ground hatch for each stratum.
inline drelk::LogSnapshot hatchedBorehole(const QString& folder, drelk::LogTemplatePtr logTemplate = nullptr)
{
    return fixtureSnapshot(
        folder, "borehole_30m",
        [](kit::Json& d) {
            const char* patterns[] = {"made_ground", "clay", "sandy_clay", "extremely_weathered", "sandstone"};
            for (size_t i = 0; i < 5; ++i)
                d["records"]["strata"][i]["graphic_pattern"] = patterns[i];
        },
        std::move(logTemplate));
}

} // namespace drelk_testing
