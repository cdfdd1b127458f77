/*
 * Turns hole records into KML text and can fill in a missing latitude and longitude from grid
 * coordinates. holesKml walks the holes once, writes a placemark for each that has both
 * coordinates and collects the identifiers of the rest. It converts nothing itself, so a hole
 * known by its grid position alone must go through withGeographic first to get onto the map.
 */
#include "app/log/export/holes_kml.h"

#include "app/log/export/xml_text.h"
#include "core/src/json_values.h"

#include <QXmlStreamWriter>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// The fallback serves a missing key only: a value that is present but not a string, null included,
// goes to kit::jsonText instead.
QString textAt(const Json& hole, const char* key, const QString& fallback)
{
    const auto found = hole.find(key);
    if (found == hole.end())
        return fallback;
    return found->is_string() ? kit::toQString(found->get_ref<const std::string&>()) : kit::jsonText(*found);
}

// Two decimals; exponent form from 1e21 on, as the shortest number texts do.
QString twoDecimals(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value) || std::fabs(value) >= 1e21)
        return kit::formatDouble(value);
    return QString::number(value, 'f', 2);
}

// A "test_pit" with depth 12.5 and level 101.236 gives "test pit · 12.50 m · RL 101.24". A number
// that cannot be read drops its part together with the separator.
QString description(const Json& hole)
{
    QStringList parts{textAt(hole, "location_type", QStringLiteral("borehole")).replace(u'_', u' ')};
    if (const auto depth = kit::readNumber(hole, "final_depth"))
        parts << twoDecimals(*depth) + QStringLiteral(" m");
    if (const auto level = kit::readNumber(hole, "ground_level"))
        parts << QStringLiteral("RL ") + twoDecimals(*level);
    return parts.join(QStringLiteral(" · "));
}

} // namespace

HolesKml holesKml(const QString& title, const std::vector<Json>& holes)
{
    HolesKml result;
    QByteArray bytes;
    bytes.reserve(qsizetype(holes.size()) * 200 + 256);
    QXmlStreamWriter x(&bytes);
    x.writeStartDocument(QStringLiteral("1.0"));
    x.writeStartElement(QStringLiteral("kml"));
    x.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    x.writeStartElement(QStringLiteral("Document"));
    x.writeTextElement(QStringLiteral("name"), xmlSafeText(title));
    x.writeStartElement(QStringLiteral("Folder"));
    x.writeTextElement(QStringLiteral("name"), QStringLiteral("Holes"));
    for (const Json& hole : holes) {
        const QString identifier = textAt(hole, "identifier", QString());
        const auto latitude = kit::readNumber(hole, "latitude");
        const auto longitude = kit::readNumber(hole, "longitude");
        if (!latitude || !longitude) {
            // The identifier goes to the caller as stored, not through xmlSafeText. A hole without
            // one still adds an empty entry, so the list counts every hole left out.
            result.leftOut << identifier;
            continue;
        }
        x.writeStartElement(QStringLiteral("Placemark"));
        x.writeTextElement(QStringLiteral("name"), xmlSafeText(identifier));
        x.writeTextElement(QStringLiteral("description"), xmlSafeText(description(hole)));
        x.writeStartElement(QStringLiteral("Point"));
        // KML wants longitude before latitude; swapped, the points would land elsewhere. The
        // altitude is a fixed 0, and the ground level appears in the description alone.
        x.writeTextElement(QStringLiteral("coordinates"),
            kit::formatDouble(*longitude) + u',' + kit::formatDouble(*latitude) + QStringLiteral(",0"));
        x.writeEndElement();
        x.writeEndElement();
    }
    // Closes Folder, Document and kml, which are still open here.
    x.writeEndDocument();
    // Without the line break that the writer puts at the end.
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    result.text = QString::fromUtf8(bytes);
    return result;
}

Json withGeographic(const Json& hole, const std::optional<GridSystem>& grid)
{
    // Both must be readable. A hole with just one of them goes on, and both are then replaced from
    // the grid, so the pair never mixes two sources.
    if (kit::readNumber(hole, "latitude") && kit::readNumber(hole, "longitude"))
        return hole;
    const auto easting = kit::readNumber(hole, "easting");
    const auto northing = kit::readNumber(hole, "northing");
    if (!grid || !easting || !northing)
        return hole;
    const GeographicPosition position = grid->toGeographic(*easting, *northing);
    Json copy = hole;
    copy["latitude"] = position.latitude;
    copy["longitude"] = position.longitude;
    return copy;
}

} // namespace drelk
