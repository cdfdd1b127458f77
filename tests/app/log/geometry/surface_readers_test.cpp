/*
 * Pins the two ways a terrain surface is read from text: rows of separated values, and LandXML.
 * Point files go through pointRows, which splits lines into fields, and then surfaceFromRows,
 * which finds the columns and builds the surface; surfacesFromLandXml does it all in one call and
 * may return several. Failures are compared by their exact message, through helpers that turn the
 * exception into a string. Both routes share the checks for binary text, for too many lines and
 * for points in a line.
 */
#include "app/log/geometry/surface_readers.h"

#include <gtest/gtest.h>

using namespace drelk;

namespace {

// Only SurfaceFileException is turned into text. Any other exception passes through and fails the
// test, and a read that succeeds gives a marker that cannot be mistaken for an empty message.
QString messageOf(const std::function<void()>& read)
{
    try {
        read();
    } catch (const SurfaceFileException& e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Both steps run inside the lambda, so an error from the splitting is caught as well as one from
// the building.
QString pointFileError(const QString& text)
{
    return messageOf([&] { surfaceFromRows(pointRows(text), QStringLiteral("f")); });
}

QString landXmlError(const QString& text)
{
    return messageOf([&] { surfacesFromLandXml(text); });
}

// Puts the given elements into the LandXML default namespace, which matters to the tests that
// place a Surface in another one.
QString landXml(const QString& surfaces)
{
    return QStringLiteral(R"(<?xml version="1.0"?>
<LandXML xmlns="http://www.landxml.org/schema/LandXML-1.2" version="1.2"><Surfaces>%1</Surfaces></LandXML>)")
        .arg(surfaces);
}

const QString threePoints = QStringLiteral("<Definition><Pnts><P>0 0 1</P><P>0 10 2</P><P>10 0 3</P></Pnts></Definition>");

} // namespace

TEST(SurfaceReaders, PointRowsSplitAtRunsOfSeparators)
{
    // A run of separators counts as one, so an empty column vanishes and the fields after it move
    // left. Spaces around the line are dropped, but a comma at its start still leaves an empty
    // first field, as the next check shows.
    EXPECT_EQ(pointRows("1,,2,3\n"), (std::vector<QStringList>{{"1", "2", "3"}}));
    EXPECT_EQ(pointRows("  ,1;2\t 3  "), (std::vector<QStringList>{{"", "1", "2", "3"}}));
    EXPECT_EQ(pointRows("\"100.5\",\"200\" 3"), (std::vector<QStringList>{{"100.5", "200", "3"}}));
    EXPECT_EQ(pointRows("# survey\n\n   \n  # more\n1 2 3\n"), (std::vector<QStringList>{{"1", "2", "3"}}));
    EXPECT_EQ(pointRows(QString(QChar(0xFEFF)) + "x y z"), (std::vector<QStringList>{{"x", "y", "z"}}));
    EXPECT_EQ(pointRows("1 2 3\r\n4 5 6\r\n"), pointRows("1 2 3\n4 5 6\n"));
    // A carriage return ends a line only together with a line feed; alone it leaves the whole text
    // as one row.
    EXPECT_EQ(pointRows("1 2 3\r4 5 6\r").size(), 1u);
}

TEST(SurfaceReaders, HeaderNamesTheColumnsElsePositionsDo)
{
    const QString numbers = QStringLiteral("0,0,1\n10,0,2\n0,10,3\n10,10,4\n");
    const TerrainSurface byHeader = surfaceFromRows(pointRows("x,y,z\n" + numbers), "Named");
    const TerrainSurface byPosition = surfaceFromRows(pointRows(numbers), "Named");
    EXPECT_EQ(byHeader.points, byPosition.points);
    EXPECT_EQ(byHeader.values, byPosition.values);
    EXPECT_EQ(byHeader.name, "Named");
    EXPECT_EQ(byHeader.triangles.size(), 2u);

    // Columns in another order, found by their headings (a space would split a heading).
    const TerrainSurface swapped =
        surfaceFromRows(pointRows("Point;Elevation;Northing;Easting(m)\nA,5,200,100\nB,6,200,110\nC,7,210,100\n"),
                        "S");
    // Row A,5,200,100 is read as level 5, northing 200 and easting 100, giving the point (100,
    // 200). The Point column has no part in it.
    EXPECT_EQ(swapped.points, (std::vector<QPointF>{{100, 200}, {110, 200}, {100, 210}}));
    EXPECT_EQ(swapped.values, (std::vector<double>{5, 6, 7}));
    EXPECT_EQ(surfaceFromRows(pointRows("E N RL\n0 0 1\n1 0 1\n0 1 1\n"), "S").points.size(), 3u);

    struct Case {
        const char* text;
        const char* message;
    };
    const char* noColumns = "The header has no easting, northing and level columns.";
    const char* fewer = "Fewer than three points with an easting, northing and level were found.";
    // Point files split headings at spaces; rows from elsewhere keep them whole.
    const std::vector<QStringList> data{{"0", "0", "1"}, {"1", "0", "1"}, {"0", "1", "1"}};
    const auto withHeader = [&](const QStringList& header) {
        std::vector<QStringList> rows{header};
        rows.insert(rows.end(), data.begin(), data.end());
        return messageOf([&] { surfaceFromRows(rows, "f"); });
    };
    // Case and outer spaces do not matter, and a unit may follow East or Level. RL is accepted
    // bare, as above, but refused with a unit after it. One heading that is not recognised is
    // enough to refuse the file, even if the other two match.
    EXPECT_EQ(withHeader({"Easting", "Northing", "RL (m)"}), noColumns);
    EXPECT_EQ(withHeader({"Easting", "Northing", "Reduced level"}), noColumns);
    EXPECT_EQ(withHeader({" East (m) ", "NORTH", "Level (m AHD)"}), "(no error)");
    EXPECT_EQ(withHeader({"x", "y", "Height"}), "(no error)");
    // The row starting with P1 is not taken for a header, so the columns go by position, P1 fails
    // as an easting and no row is left: hence the message about too few points. With the level "a"
    // one row of three is lost, which also leaves fewer than three.
    for (const Case& c : {Case{"Easting,Northing,RL(m)\n0,0,1\n1,0,1\n0,1,1\n", noColumns},
                          Case{"X_coord,Y,Z\n0,0,1\n1,0,1\n0,1,1\n", noColumns},
                          Case{"Easting,Nth,Elevation\n0,0,1\n1,0,1\n0,1,1\n", noColumns},
                          Case{"P1 100.0 200.0 12.5\nP2 110.0 200.0 12.5\nP3 100.0 210.0 12.5\n", fewer},
                          Case{"x,y,z\n0,0,1\n1,0,1\n0,1,a\n", fewer},
                          Case{"", fewer},
                          Case{"0 0 1\n1 1 1\n2 2 1\n3 3 1\n", "The points are all in a line."}})
        EXPECT_EQ(pointFileError(c.text), c.message) << c.text;
}

TEST(SurfaceReaders, LandXmlPointsFacesAndNames)
{
    // The %1 stands three times, and arg fills every place of the same marker in one call. The
    // lx:Surface differs from its neighbours only in its namespace and yields nothing, so five
    // elements give three surfaces.
    const QString text = landXml(QStringLiteral(R"(
        <Surface name="Ground 2024"><Definition surfType="TIN"><Pnts>
          <P id="a">6000.5 300.25 12.1</P><P id="b">6000.5 310.25 12.2</P><P id="c">6010.5 300.25, 12.3</P>
          <P id="d">6010.5 310.25 12.4</P><P id="e">bad 1 2</P></Pnts>
          <Faces><F>a b c</F><F i="1">b d c</F><F>b d zz</F><F>b d c</F></Faces></Definition></Surface>
        <Surface><Definition><Pnts><P>0 0</P></Pnts></Definition></Surface>
        <Surface>%1</Surface>
        <lx:Surface xmlns:lx="urn:x">%1</lx:Surface>
        <Surface name="">%1</Surface>)")
                                     .arg(threePoints));
    const std::vector<TerrainSurface> surfaces = surfacesFromLandXml(text);
    ASSERT_EQ(surfaces.size(), 3u);
    const TerrainSurface& first = surfaces[0];
    EXPECT_EQ(first.name, "Ground 2024");
    EXPECT_EQ(first.role, SurfaceRole::ground);
    EXPECT_FALSE(first.note);
    // LandXML gives the northing first, so 6000.5 300.25 becomes x = 300.25 and y = 6000.5.
    EXPECT_EQ(first.points[0], QPointF(300.25, 6000.5));
    EXPECT_EQ(first.values, (std::vector<double>{12.1, 12.2, 12.3, 12.4}));
    // Faces become zero-based indices into the points kept. The one marked i="1" is left out and
    // the one naming zz has an unknown corner; b d c counts once, from the face without the mark.
    EXPECT_EQ(first.triangles, (std::vector<Triangle>{{0, 1, 2}, {1, 3, 2}}));
    // The second element has too few points and is skipped, so the unnamed third is
    // "Surface 2"; its points without ids are numbered 1, 2, 3 and it has no faces, so
    // it is triangulated.
    EXPECT_EQ(surfaces[1].name, "Surface 2");
    EXPECT_EQ(surfaces[1].triangles.size(), 1u);
    // A name that is present but empty stays empty; the numbered default is for surfaces without
    // the attribute.
    EXPECT_EQ(surfaces[2].name, "");

    const std::vector<TerrainSurface> numbered = surfacesFromLandXml(
        landXml(QStringLiteral("<Surface><Definition><Pnts><P>0 0 1</P><P>0 10 2</P><P>10 0 3</P></Pnts>"
                               "<Faces><F>1 2 3</F></Faces></Definition></Surface>")));
    ASSERT_EQ(numbered.size(), 1u);
    EXPECT_EQ(numbered[0].name, "Surface 1");
    EXPECT_EQ(numbered[0].triangles, (std::vector<Triangle>{{0, 1, 2}}));
}

TEST(SurfaceReaders, LandXmlWithManyPointsAndFacesComesBackAsAGrid)
{
    QString points, faces;
    const int columns = 125, rows = 200;
    // 125 x 200 nodes make 25,000 points, and the one added below takes the count just past the
    // largest network that is kept. The row j is written first, as the northing.
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            points += QStringLiteral("<P id=\"%1\">%2 %3 %4</P>\n").arg(j * columns + i + 1).arg(j).arg(i).arg(i + j);
    points += QStringLiteral("<P id=\"x\">1 1 2</P>\n");
    for (int j = 0; j + 1 < rows; ++j)
        for (int i = 0; i + 1 < columns; ++i) {
            // Ids count from 1, so the corners run a, a + 1, a + 126, a + 125 around the cell, and
            // both triangles share the diagonal from a.
            const int a = j * columns + i + 1;
            faces += QStringLiteral("<F>%1 %2 %3</F><F>%1 %3 %4</F>\n").arg(a).arg(a + 1).arg(a + columns + 1).arg(a + columns);
        }
    const auto surfaces = surfacesFromLandXml(landXml(
        QStringLiteral("<Surface name=\"Big\"><Definition><Pnts>%1</Pnts><Faces>%2</Faces></Definition></Surface>")
            .arg(points, faces)));
    ASSERT_EQ(surfaces.size(), 1u);
    ASSERT_TRUE(surfaces[0].isGrid());
    EXPECT_TRUE(surfaces[0].note->startsWith("resampled to a "));
    // The level is easting plus northing, a plane, so resampling must give back 60 + 100 almost
    // exactly.
    EXPECT_NEAR(*surfaces[0].valueAt({60, 100}), 160, 1e-9);
}

TEST(SurfaceReaders, LandXmlFailures)
{
    // What follows the prefix is not fixed here, so only the start is compared.
    EXPECT_TRUE(landXmlError("<LandXML><Surface>").startsWith("Not a LandXML file: ")) << landXmlError("<LandXML>").toStdString();
    EXPECT_EQ(landXmlError(landXml("")), "The file has no surface with three or more points.");
    EXPECT_EQ(landXmlError(landXml(QStringLiteral("<lx:Surface xmlns:lx=\"urn:x\">%1</lx:Surface>").arg(threePoints))),
              "The file has no surface with three or more points.");
    EXPECT_EQ(landXmlError(landXml("<Surface><P>0 0 1</P><P>1 1 1</P><P>2 2 1</P></Surface>")),
              "The points are all in a line.");
    // Giving a face does not get round the check: its three corners lie in a line and span no
    // area.
    EXPECT_EQ(landXmlError(landXml("<Surface><P>0 0 1</P><P>0 1 1</P><P>0 2 1</P><F>1 2 3</F></Surface>")),
              "The points are all in a line.");
    // 30000 points with faces along a strip 3 km long and 2 mm wide would be fitted onto
    // a grid one node high and about 100000 nodes long.
    QString strip;
    for (int i = 0; i < 30000; ++i)
        strip += QStringLiteral("<P>%1 %2 1</P>").arg(i % 2 * 0.002).arg(i * 0.1);
    EXPECT_EQ(landXmlError(landXml("<Surface>" + strip + "<F>1 2 3</F></Surface>")), "The points are all in a line.");

    // Document type declarations are refused before any entity could be expanded.
    const QString refused = QStringLiteral("Not a LandXML file: Document type declarations are not allowed.");
    EXPECT_EQ(landXmlError(QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE LandXML [<!ENTITY lvl "12.5">]>
<LandXML><Surface><P>0 0 &lvl;</P><P>0 1 &lvl;</P><P>1 0 &lvl;</P></Surface></LandXML>)")),
              refused);
    EXPECT_EQ(landXmlError(QStringLiteral(R"(<?xml version="1.0"?>
<!DOCTYPE LandXML [<!ENTITY secret SYSTEM "file:///etc/passwd">]>
<LandXML><Surface name="&secret;">%1</Surface></LandXML>)")
                               .arg(threePoints)),
              refused);
    // The declaration alone is enough; this one defines no entity and the document uses none.
    EXPECT_EQ(landXmlError("<!DOCTYPE LandXML SYSTEM \"http://example.com/landxml.dtd\"><LandXML/>"), refused);
}

TEST(SurfaceReaders, BinaryAndOverlongFilesGetAClearMessage)
{
    QString million;
    million.reserve(6'000'000);
    for (int i = 0; i < 1'000'000; ++i)
        million += QStringLiteral("1 2 3\n");
    const QString tooLong = QStringLiteral("The file has more than 500000 lines.");
    EXPECT_EQ(pointFileError(million), tooLong);
    // This text is not XML either, so the message shows that lines are counted before the parser
    // can complain.
    EXPECT_EQ(landXmlError(million), tooLong);

    // The length is given because the data contains zero bytes; without it the array would end at
    // the first of them, after five bytes.
    const QString binary = QString::fromLatin1(QByteArray("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10));
    EXPECT_EQ(pointFileError(binary), "The file is not a text file.");
    EXPECT_EQ(landXmlError(binary), "The file is not a text file.");
}
