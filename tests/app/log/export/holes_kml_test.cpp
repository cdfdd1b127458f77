// KML placemarks of holes: coordinates, descriptions, left-out holes, escaping, an empty
// folder, control characters, and positions worked out from grid coordinates.
#include "app/log/export/holes_kml.h"
#include "export_test_support.h"

#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using namespace export_test;
using kit::Json;

namespace {

// Compared as plain text with the namespace the reader resolves for each element; nothing is
// fetched.
const QString kmlNamespace = QStringLiteral("http://www.opengis.net/kml/2.2");

struct Placemark {
    QString name, description, coordinates;
};

// What parse() found; error is empty when the document was read to its end with every element in
// the right namespace.
struct Parsed {
    QString documentName, folderName;
    std::vector<Placemark> placemarks;
    QString error;
};

// Reads the document back, every element in the KML namespace.
Parsed parse(const QString& text)
{
    Parsed parsed;
    QXmlStreamReader reader(text);
    // The names of the open elements from the root down. Text is filed by the whole path, because
    // the document, the folder and each placemark all have a "name".
    QStringList path;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // Reading goes on after a wrong namespace, so a later problem replaces this message.
            if (reader.namespaceUri() != kmlNamespace)
                parsed.error = "element outside the KML namespace: " + reader.name().toString();
            path << reader.name().toString();
            // The entry is added at the start tag, so back() is valid for the text found inside
            // the placemark.
            if (path.last() == "Placemark")
                parsed.placemarks.emplace_back();
        } else if (reader.isEndElement()) {
            // Keeps the path in step with the nesting; without it, later siblings would be looked
            // up under a closed element.
            path.removeLast();
        } else if (reader.isCharacters()) {
            // The reader may hand over one text in several pieces, so each branch below appends
            // instead of assigning.
            const QString at = path.join('/');
            const QString text = reader.text().toString();
            if (at == "kml/Document/name")
                parsed.documentName += text;
            else if (at == "kml/Document/Folder/name")
                parsed.folderName += text;
            else if (at == "kml/Document/Folder/Placemark/name")
                parsed.placemarks.back().name += text;
            else if (at == "kml/Document/Folder/Placemark/description")
                parsed.placemarks.back().description += text;
            else if (at == "kml/Document/Folder/Placemark/Point/coordinates")
                parsed.placemarks.back().coordinates += text;
        }
    }
    // A parse error also ends the loop above, and its message takes precedence over a namespace
    // message.
    if (reader.hasError())
        parsed.error = reader.errorString();
    return parsed;
}

} // namespace

TEST(HolesKml, PlacemarksInInputOrderWithTheirDescriptions)
{
    // Three of these can be placed. BH3 has only grid coordinates, the hole numbered 7 lacks a
    // longitude, and "north" is not a number.
    const std::vector<Json> holes{
        {{"identifier", "BH1 & BH1A"}, {"latitude", -33.86}, {"longitude", 151.2}, {"final_depth", 12.5},
            {"ground_level", "101.237"}},
        {{"identifier", "TP2"}, {"location_type", "trial_pit"}, {"latitude", " -33.5 "}, {"longitude", "151"}},
        {{"identifier", "BH3"}, {"easting", 334000}, {"northing", 6252000}},
        {{"identifier", 7}, {"latitude", 1}},
        {{"latitude", "north"}, {"longitude", 150}},
        {{"identifier", "CPT4"}, {"location_type", "cpt"}, {"latitude", 0}, {"longitude", 150}, {"final_depth", "deep"},
            {"ground_level", 1e22}},
    };
    const HolesKml kml = holesKml("Site <A> \"north\"", holes);
    // Holes without a usable position are listed by identifier in input order: the number 7 as
    // text, a missing identifier as "".
    EXPECT_EQ(kml.leftOut, (QStringList{"BH3", "7", ""}));
    EXPECT_TRUE(kml.text.startsWith(R"(<?xml version="1.0" encoding="UTF-8"?><kml xmlns="http://www.opengis.net/kml/2.2"><Document><name>Site &lt;A&gt; )"))
        << kml.text.toStdString();
    EXPECT_TRUE(kml.text.contains("<name>BH1 &amp; BH1A</name>"));
    EXPECT_FALSE(kml.text.contains('\n'));
    const Parsed parsed = parse(kml.text);
    EXPECT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.documentName, "Site <A> \"north\"");
    EXPECT_EQ(parsed.folderName, "Holes");
    ASSERT_EQ(parsed.placemarks.size(), 3u);
    EXPECT_EQ(parsed.placemarks[0].name, "BH1 & BH1A");
    // Without a location type the hole counts as a borehole. The ground level was given as text
    // and is still rounded, from 101.237 to 101.24.
    EXPECT_EQ(parsed.placemarks[0].description, "borehole · 12.50 m · RL 101.24");
    // Longitude comes before latitude, as KML requires, then a height of 0.
    EXPECT_EQ(parsed.placemarks[0].coordinates, "151.2,-33.86,0");
    EXPECT_EQ(parsed.placemarks[1].description, "trial pit");
    // Positions given as text are accepted, with spaces around the number ignored.
    EXPECT_EQ(parsed.placemarks[1].coordinates, "151.0,-33.5,0");
    // The unreadable depth "deep" is left out of the description, and a level as large as 1e22
    // keeps its exponent. Its latitude of 0 is a real position, not a missing one.
    EXPECT_EQ(parsed.placemarks[2].description, "cpt · RL 1e+22");
    EXPECT_EQ(parsed.placemarks[2].coordinates, "150.0,0.0,0");
}

TEST(HolesKml, EveryDocumentParsesEvenWithControlCharactersOrNoHoles)
{
    QTemporaryDir folder;
    // XML 1.0 forbids these control characters and U+FFFF even when escaped, so they have to be
    // dropped. The identifier is split before the 1 because "\x0b1" would be read as a single
    // escape.
    const std::vector<std::pair<QString, std::vector<Json>>> documents{
        {"Empty", {}},
        {"Title\x01\x1b", {{{"identifier", "BH\x02\x0b" "1\xef\xbf\xbf"}, {"latitude", 1}, {"longitude", 2},
                               {"location_type", "odd\x07type"}}}},
    };
    for (const auto& [title, holes] : documents) {
        const HolesKml kml = holesKml(title, holes);
        const Parsed parsed = parse(kml.text);
        EXPECT_EQ(parsed.error, "") << kml.text.toStdString();
        EXPECT_EQ(parsed.folderName, "Holes");
        // A second parser, independent of Qt's, has to accept the same bytes.
        EXPECT_EQ(xmllintProblems(kml.text.toUtf8(), folder.path()), "") << kml.text.toStdString();
        EXPECT_TRUE(kml.leftOut.isEmpty());
        if (!holes.empty()) {
            EXPECT_EQ(parsed.documentName, "Title");
            ASSERT_EQ(parsed.placemarks.size(), 1u);
            EXPECT_EQ(parsed.placemarks[0].name, "BH1");
            EXPECT_EQ(parsed.placemarks[0].description, "oddtype");
        } else {
            EXPECT_TRUE(kml.text.endsWith("<Folder><name>Holes</name></Folder></Document></kml>")) << kml.text.toStdString();
        }
    }
}

TEST(HolesKml, GeographicPositionFromTheGrid)
{
    const auto grid = GridSystem::parse(QStringLiteral("GDA2020 / MGA zone 56"));
    ASSERT_TRUE(grid);
    // The easting is a number and the northing a text; both forms must be converted.
    const Json gridded{{"identifier", "BH1"}, {"easting", 334000.0}, {"northing", "6252000"}, {"status", "planned"}};
    const Json converted = withGeographic(gridded, grid);
    // The expected values come from the grid itself, so this checks that they are passed on, not
    // the projection's arithmetic.
    const GeographicPosition expected = grid->toGeographic(334000, 6252000);
    ASSERT_EQ(converted.size(), 6u);
    // Keys keep their insertion order, so the two new ones follow the four given ones.
    EXPECT_EQ(std::next(converted.begin(), 4).key(), "latitude");
    EXPECT_EQ(std::next(converted.begin(), 5).key(), "longitude");
    EXPECT_DOUBLE_EQ(converted["latitude"].get<double>(), expected.latitude);
    EXPECT_DOUBLE_EQ(converted["longitude"].get<double>(), expected.longitude);

    // A hole with only one of the two is converted; its key keeps its place.
    const Json half{{"latitude", -33}, {"easting", 334000}, {"northing", 6252000}};
    const Json mended = withGeographic(half, grid);
    EXPECT_EQ(mended.begin().key(), "latitude");
    EXPECT_DOUBLE_EQ(mended["latitude"].get<double>(), expected.latitude);

    // Unchanged: its own position (texts stay texts), no grid, or no easting and northing.
    const Json own{{"latitude", "-33.86"}, {"longitude", "151.2"}, {"easting", 1}, {"northing", 2}};
    EXPECT_EQ(withGeographic(own, grid), own);
    EXPECT_EQ(withGeographic(gridded, std::nullopt), gridded);
    // "x" is no number, so there is nothing to convert.
    const Json noNorthing{{"easting", 334000}, {"northing", "x"}};
    EXPECT_EQ(withGeographic(noNorthing, grid), noNorthing);
    // Without a grid the hole still has no latitude or longitude, so the KML leaves it out.
    EXPECT_EQ(holesKml("t", {withGeographic(gridded, std::nullopt)}).leftOut, QStringList{"BH1"});
}
