/*
 * Turns a site plan into JSON and back, keeps it in the device store, and maps frame pixels to the
 * grid through its two anchors. save and load wrap toJson and fromJson, so the two must agree on
 * field names and on the order of the numbers in an anchor. toGrid relies on placed to rule out a
 * division by zero.
 */
#include "app/sitemap/plan/site_plan.h"

#include "core/src/device_store.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

double numberIn(const Json& value, const char* key)
{
    if (!value.is_number())
        throw kit::JsonFormatError(key, "number");
    return value.get<double>();
}

PlanAnchor anchorOf(const Json& entry)
{
    // Entries after the fourth are ignored.
    if (!entry.is_array() || entry.size() < 4)
        throw kit::JsonFormatError("anchors", "list of four numbers");
    return {QPointF(numberIn(entry[0], "anchors"), numberIn(entry[1], "anchors")),
            QPointF(numberIn(entry[2], "anchors"), numberIn(entry[3], "anchors"))};
}

int integerIn(const Json& map, const char* key)
{
    const auto found = map.find(key);
    if (found == map.end())
        throw kit::JsonFormatError(key, "number");
    // The conversion drops a fraction, so 800.9 reads as 800.
    return int(numberIn(*found, key));
}

} // namespace

std::optional<SitePlan> SitePlan::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    SitePlan plan;
    const std::optional<QString> uuid = kit::strictString(value, "uuid");
    if (!uuid)
        throw kit::JsonFormatError("uuid", "text");
    plan.uuid = *uuid;
    plan.name = kit::strictString(value, "name").value_or(defaultName);
    plan.width = integerIn(value, "width");
    plan.height = integerIn(value, "height");
    plan.opacity = kit::strictNumber(value, "opacity").value_or(0.6);
    const auto anchors = value.find("anchors");
    // A missing or null list is accepted and leaves the plan without anchors, hence not placed;
    // any other value that is not a list throws.
    if (anchors != value.end() && !anchors->is_null()) {
        if (!anchors->is_array())
            throw kit::JsonFormatError("anchors", "list");
        for (const Json& entry : *anchors)
            plan.anchors.push_back(anchorOf(entry));
    }
    return plan;
}

Json SitePlan::toJson() const
{
    Json anchorList = Json::array();
    // Pixel x, pixel y, easting, northing: the order in which anchorOf reads them.
    for (const PlanAnchor& a : anchors)
        anchorList.push_back(Json::array({a.pixel.x(), a.pixel.y(), a.grid.x(), a.grid.y()}));
    return Json{{"uuid", kit::toStdString(uuid)}, {"name", kit::toStdString(name)}, {"width", width},
                {"height", height}, {"opacity", opacity}, {"anchors", anchorList}};
}

SitePlan SitePlan::copyWith(std::optional<std::vector<PlanAnchor>> newAnchors, std::optional<double> newOpacity) const
{
    SitePlan copy = *this;
    // None keeps the current anchors; to clear them, pass an empty list.
    if (newAnchors)
        copy.anchors = std::move(*newAnchors);
    if (newOpacity)
        copy.opacity = *newOpacity;
    return copy;
}

bool SitePlan::placed() const
{
    if (anchors.size() != 2)
        return false;
    const QPointF d = anchors[1].pixel - anchors[0].pixel;
    // Only the pixel points must differ, since their squared distance is the divisor in toGrid.
    return d.x() * d.x() + d.y() * d.y() > 0;
}

std::optional<QPointF> SitePlan::toGrid(QPointF pixel) const
{
    if (!placed())
        return std::nullopt;
    // Works on (x, -y) so that the image's downward rows run south.
    const PlanAnchor& p = anchors[0];
    const PlanAnchor& q = anchors[1];
    // Treats both steps as complex numbers and divides the grid step by the pixel step: a + ib is
    // the scale and turn in one. Pixels (0, 0) and (100, 0) on grid (500, 800) and (500, 850) give
    // u = 100, v = 0, dE = 0, dN = 50, so a = 0 and b = 0.5.
    const double u = q.pixel.x() - p.pixel.x();
    const double v = p.pixel.y() - q.pixel.y();
    const double dE = q.grid.x() - p.grid.x();
    const double dN = q.grid.y() - p.grid.y();
    const double s = u * u + v * v;
    const double a = (dE * u + dN * v) / s;
    const double b = (dN * u - dE * v) / s;
    // The shift is solved so that the first anchor fits exactly; the second then fits through a
    // and b. In the example it is (500, 800), and pixel (0, 10) lands on (505, 800).
    const double tE = p.grid.x() - a * p.pixel.x() - b * p.pixel.y();
    const double tN = p.grid.y() - b * p.pixel.x() + a * p.pixel.y();
    return QPointF(a * pixel.x() + b * pixel.y() + tE, b * pixel.x() - a * pixel.y() + tN);
}

QString SitePlan::deviceKey(const QString& projectUuid)
{
    return QStringLiteral("drelk.siteplan.") + projectUuid;
}

// The uuid and the plan are taken by value so that they live through the wait; the store is a
// reference and must outlast the task.
QCoro::Task<> SitePlan::save(kit::DeviceStore& store, QString projectUuid, std::optional<SitePlan> plan)
{
    std::optional<QString> text;
    if (plan)
        text = kit::toQString(kit::dumpJson(plan->toJson()));
    auto write = store.write(deviceKey(projectUuid), text);
    co_await std::move(write);
}

QCoro::Task<std::optional<SitePlan>> SitePlan::load(kit::DeviceStore& store, QString projectUuid)
{
    auto read = store.read(deviceKey(projectUuid));
    const std::optional<QString> text = co_await std::move(read);
    if (!text)
        co_return std::nullopt;
    // A damaged record loads as none, just like a missing one. The read stands outside the try, so
    // an exception from the store itself reaches the caller.
    try {
        co_return fromJson(kit::parseJson(kit::toStdString(*text)));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

} // namespace drelk
