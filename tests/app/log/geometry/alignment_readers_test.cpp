/*
 * Exercises the readers that turn delimited text, XLSX workbooks and LandXML into site alignments.
 * Text tables and workbooks both come down to rows of strings, which one function turns into a
 * single alignment, while LandXML gives a list of alignments directly, from a text or a device.
 * Failures are compared by the message the exception carries. Inputs are built in the code or read
 * from the test data folder, and a generated stream shows that an oversized file is given up
 * early.
 */
#include "app/log/geometry/alignment_readers.h"

#include "tests/app/log/geometry/repeating_device.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <numbers>

using drelk::AlignmentFileException;
using drelk::Rows;
using drelk::SiteAlignment;

namespace {

// DRELK_TEST_DATA must be a string literal, as it is joined to the next one at compile time.
// EXPECT is used because ASSERT needs a void function; a missing file thus gives empty bytes after
// a recorded failure.
QByteArray alignmentFixture(const char* name)
{
    QFile file(QStringLiteral(DRELK_TEST_DATA "/geometry/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Returns the exception's message, or an empty string when nothing is thrown, so a comparison with
// a message also fails if the read succeeds. Other exception types pass through and fail the test.
template <typename Read>
std::string alignmentFailure(Read read)
{
    try {
        read();
    } catch (const AlignmentFileException& e) {
        return e.message().toStdString();
    }
    return {};
}

// A ZIP archive of the given entries, written with libzip.
QByteArray zipOf(const std::vector<std::pair<const char*, QByteArray>>& entries)
{
    QTemporaryDir dir;
    const QByteArray path = (dir.path() + "/book.xlsx").toUtf8();
    int error = 0;
    zip_t* zip = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_TRUE(zip);
    for (const auto& [name, bytes] : entries) {
        // The last argument 0 leaves ownership of the bytes with the caller. libzip reads them
        // when the archive is closed, so the entries must stay alive until then.
        zip_source_t* source = zip_source_buffer(zip, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        EXPECT_GE(zip_file_add(zip, name, source, ZIP_FL_OVERWRITE), 0);
    }
    // The archive is written at this point, so the file can be read back only after it.
    EXPECT_EQ(zip_close(zip), 0);
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Index 0 joins two formatted runs into Easting, index 1 joins its plain and rPh texts into
// Northing, and index 2 holds its text as CDATA.
const QByteArray sharedStrings = R"(<?xml version="1.0"?>
<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<si><r><t>Eas</t></r><r><t xml:space="preserve">ting</t></r></si>
<si><t>North</t><rPh><t>ing</t></rPh></si>
<si><t><![CDATA[Level]]></t></si>
</sst>)";

// Row 1 ends in a cell without a reference, which takes the column after C1. Row 2 has a formula
// whose stored value 15 is wanted, not its text. Row 3 skips column B, which must leave an empty
// cell so that 7 stays in the third column. Row 4 has a shared string index past the end and one
// that is no number; both become empty cells.
const QByteArray sheet = R"(<?xml version="1.0"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c><c t="inlineStr"><is><t>No</t><t>te</t></is></c></row>
<row r="2"><c r="A2"><v>1000</v></c><c r="B2"><v>2.0E3</v></c><c r="C2"><f>1+1</f><v>15</v></c><c r="D2" t="b"><v>1</v></c></row>
<row r="3"><c r="A3"><v>1100</v></c><c r="C3"><v>7</v></c></row>
<row r="4"><c r="A4"><v>1030</v></c><c r="B4"><v>2040</v></c><c r="C4" t="s"><v>9</v></c><c r="D4" t="s"><v>x</v></c></row>
<row r="5"/>
</sheetData></worksheet>)";

} // namespace

TEST(AlignmentReaders, DelimitedRowsSplitAtEverySeparator)
{
    // Quotes do not protect a separator: "x,y" is split at its comma and the quotes are then
    // dropped from both halves. The blank line gives no row, and the last line needs no line end.
    const Rows rows = drelk::delimitedRows("a,b\tc;d\r\n  \r\n\"x,y\", \" z \" ,,\nlast");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(rows[1], QStringList({"x", "y", " z ", "", ""})); // trimmed before the quotes go
    EXPECT_EQ(rows[2], QStringList({"last"}));

    // The zero character is added as a QChar because a QString made from a plain literal would end
    // there.
    EXPECT_EQ(alignmentFailure([] { drelk::delimitedRows(QStringLiteral("1,2\n") + QChar(0) + "3,4"); }),
              "The file is not a text file.");
}

TEST(AlignmentReaders, PointTableGivesOneAlignmentWithItsProfile)
{
    const SiteAlignment road =
        drelk::alignmentFromRows(drelk::delimitedRows(QString::fromUtf8(alignmentFixture("alignment_points.csv"))), "points");
    EXPECT_EQ(road.name, "points");
    EXPECT_EQ(road.uuid.size(), 36);
    EXPECT_TRUE(road.rightPositive);
    EXPECT_EQ(road.points, (std::vector<QPointF>{{1000, 2000}, {1060, 2080}, {1060, 2180}}));
    EXPECT_EQ(road.startChainage, 270);
    // The steps (60, 80) and (0, 100) are both 100 long, so the chainages are 270, 370 and 470.
    // The middle point has no profile entry.
    ASSERT_EQ(road.profile.size(), 2u);
    EXPECT_DOUBLE_EQ(road.profile[0].chainage, 270);
    EXPECT_DOUBLE_EQ(road.profile[0].level, 10.5);
    EXPECT_DOUBLE_EQ(road.profile[1].chainage, 470);
    EXPECT_DOUBLE_EQ(road.profile[1].level, 13);
}

TEST(AlignmentReaders, TableHeadersAndLevels)
{
    // A first row of numbers counts as data, with the columns taken as easting, northing and
    // level; its width decides, so a first row of two cells leaves the later third cell unread. RL
    // (m) is not taken as a level, though units after Easting are accepted. The start chainage
    // comes from the first point, and the later station 1 changes nothing. In the last table the
    // repeated point (0, 0) is dropped, and the row without a chainage gets 50 + 100 = 150.
    const struct {
        Rows rows;
        size_t points;
        size_t profile;
        double startChainage;
    } cases[] = {
        {{{"Easting (m)", "Northing (m)", "RL (m)"}, {"1", "2", "3"}, {"4", "5", "6"}}, 2, 0, 0},
        {{{"x", "y", "Z"}, {"1", "2", "3"}, {"4", "5", "6"}}, 2, 2, 0},
        {{{"Elevation", "North", "East"}, {"3", "2", "1"}, {"6", "5", "4"}}, 2, 2, 0},
        {{{"Point", "E", "N", "Station"}, {"P1", "0", "0", "50"}, {"P2", "100", "0", "1"}}, 2, 0, 50},
        {{{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8"}}, 3, 2, 0},
        {{{"1", "2"}, {"4", "5", "6"}}, 2, 0, 0},
        {{{"E", "N", "Level", "Ch"}, {"0", "0", "1", "50"}, {"0", "0", "1", "60"}, {"100", "0", "2"}}, 2, 2, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.front().join(",").toStdString());
        const SiteAlignment a = drelk::alignmentFromRows(c.rows, "t");
        EXPECT_EQ(a.points.size(), c.points);
        EXPECT_EQ(a.profile.size(), c.profile);
        EXPECT_EQ(a.startChainage, c.startChainage);
    }
    const SiteAlignment straight = drelk::alignmentFromRows(cases[6].rows, "t");
    EXPECT_EQ(straight.profile[0].chainage, 50);
    EXPECT_EQ(straight.profile[1].chainage, 150);
    EXPECT_EQ(drelk::alignmentFromRows(cases[2].rows, "t").points[0], QPointF(1, 2));

    EXPECT_EQ(alignmentFailure([] { drelk::alignmentFromRows({{"East", "Level"}, {"1", "2"}, {"3", "4"}}, "t"); }),
              "The header has no easting and northing columns.");
    // Two equal points count as one, and a row with an unreadable coordinate is skipped, so both
    // tables are left with one point.
    for (const Rows& rows : {Rows{}, Rows{{"1", "2"}, {"1", "2"}}, Rows{{"E", "N"}, {"1", "x"}, {"3", "4"}}})
        EXPECT_EQ(alignmentFailure([&] { drelk::alignmentFromRows(rows, "t"); }),
                  "Fewer than two points with an easting and northing were found.");
}

TEST(AlignmentReaders, XlsxFirstSheetRows)
{
    // Only a second worksheet: it is read from its own entry.
    const QByteArray book = zipOf({{"[Content_Types].xml", "<Types/>"},
                                   {"xl/sharedStrings.xml", sharedStrings},
                                   {"xl/worksheets/sheet2.xml", sheet}});
    const Rows rows = drelk::xlsxRows(book);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], QStringList({"Easting", "Northing", "Level", "Note"}));
    EXPECT_EQ(rows[1], QStringList({"1000", "2.0E3", "15", "1"}));
    EXPECT_EQ(rows[2], QStringList({"1100", "", "7"}));
    EXPECT_EQ(rows[3], QStringList({"1030", "2040", "", ""}));
    EXPECT_TRUE(rows[4].isEmpty());

    const SiteAlignment a = drelk::alignmentFromRows(rows, "book");
    // The third row has no northing and gives no point. The fourth gives a point but, with an
    // empty level, no profile entry.
    EXPECT_EQ(a.points, (std::vector<QPointF>{{1000, 2000}, {1030, 2040}}));
    ASSERT_EQ(a.profile.size(), 1u);
    EXPECT_EQ(a.profile[0].level, 15);

    EXPECT_EQ(alignmentFailure([] { drelk::xlsxRows(zipOf({{"xl/workbook.xml", "<workbook/>"}})); }),
              "The workbook has no sheet.");
    EXPECT_FALSE(alignmentFailure([] { drelk::xlsxRows("PK not really a zip"); }).empty());
    EXPECT_EQ(alignmentFailure([] {
                  drelk::xlsxRows(zipOf({{"xl/worksheets/sheet1.xml",
                                          R"(<!DOCTYPE w [<!ENTITY e SYSTEM "file:///etc/passwd">]><w>&e;</w>)"}}));
              }),
              "The workbook could not be read: Document type declarations are not allowed.");
}

TEST(AlignmentReaders, LandXmlLinesCurvesAndProfiles)
{
    const QString text = QString::fromUtf8(alignmentFixture("alignment_road.landxml"));
    const std::vector<SiteAlignment> read = drelk::alignmentsFromLandXml(text);
    ASSERT_EQ(read.size(), 2u);

    const SiteAlignment& road = read[0];
    EXPECT_EQ(road.name, "Road");
    EXPECT_EQ(road.startChainage, 500);
    // The arc turns 90 degrees in steps of 2, which is 45 steps and so 44 points between its ends.
    // It starts at -90 degrees as seen from the centre, so the first of them lies at -88.
    ASSERT_EQ(road.points.size(), 47u); // A, B, 44 points along the arc, C
    EXPECT_EQ(road.points[0], QPointF(2000, 1000));
    EXPECT_EQ(road.points[1], QPointF(2100, 1000));
    EXPECT_EQ(road.points[46], QPointF(2200, 1100));
    const QPointF centre(2100, 1100);
    const double firstStep = (-90 + 2) * std::numbers::pi / 180;
    EXPECT_NEAR(road.points[2].x(), centre.x() + 100 * std::cos(firstStep), 1e-9);
    EXPECT_NEAR(road.points[2].y(), centre.y() + 100 * std::sin(firstStep), 1e-9);
    for (size_t i = 2; i < 46; ++i)
        EXPECT_NEAR(std::hypot(road.points[i].x() - centre.x(), road.points[i].y() - centre.y()), 100, 1e-9);
    ASSERT_EQ(road.profile.size(), 2u);
    EXPECT_EQ(road.profile[0].chainage, 500);
    EXPECT_EQ(road.profile[1].level, 12.5);

    EXPECT_EQ(read[1].name, "Alignment 2");
    EXPECT_EQ(read[1].points, (std::vector<QPointF>{{0, 0}, {10, 0}, {20, 10}}));
    EXPECT_EQ(read[1].startChainage, 0);
    EXPECT_NE(read[0].uuid, read[1].uuid);

    // Clockwise, the same three points take the long way round.
    QString clockwise = text;
    clockwise.replace("rot=\"ccw\"", "rot=\"cw\"");
    const SiteAlignment cw = drelk::alignmentsFromLandXml(clockwise)[0];
    // The long way is 270 degrees: 134 points between the ends, plus A, B and C. The first step
    // now goes to -92 degrees.
    ASSERT_EQ(cw.points.size(), 137u); // 135 steps of 2 degrees
    const double cwStep = (-90 - 2) * std::numbers::pi / 180;
    EXPECT_NEAR(cw.points[2].x(), centre.x() + 100 * std::cos(cwStep), 1e-9);
    EXPECT_NEAR(cw.points[2].y(), centre.y() + 100 * std::sin(cwStep), 1e-9);

    // From a device the same document reads the same.
    QByteArray bytes = alignmentFixture("alignment_road.landxml");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(drelk::alignmentsFromLandXml(buffer)[0].points, road.points);

    const std::vector<SiteAlignment> unnamed = drelk::alignmentsFromLandXml(
        "<a><Alignment><CoordGeom><Line><Start>0 0</Start><End>1 1</End></Line></CoordGeom></Alignment>"
        "<Alignment><CoordGeom><Line><End>0 0</End></Line></CoordGeom></Alignment>"
        "<Alignment><CoordGeom><Curve><Start>0 0</Start><End>2 2</End></Curve></CoordGeom></Alignment></a>");
    // The second alignment has a single point and is dropped. The default names number the
    // alignments that are kept, so the third one in the text becomes Alignment 2.
    ASSERT_EQ(unnamed.size(), 2u);
    EXPECT_EQ(unnamed[0].name, "Alignment 1");
    EXPECT_EQ(unnamed[1].name, "Alignment 2");
    EXPECT_EQ(unnamed[1].points.size(), 2u); // a curve without its centre is a chord
}

TEST(AlignmentReaders, LandXmlFailures)
{
    // Cut in the middle, the document must fail as a whole instead of giving the alignments read
    // so far.
    const QString truncated = QString::fromUtf8(alignmentFixture("alignment_road.landxml")).left(700);
    const struct {
        QString text;
        std::string message;
    } cases[] = {
        {"name,e,n\n1,2,3", "Not a LandXML file: "},
        {truncated, "Not a LandXML file: "},
        {"<LandXML><CgPoints/></LandXML>", "The file has no alignment with two or more points."},
        {R"(<!DOCTYPE LandXML [<!ENTITY e SYSTEM "file:///etc/passwd">]><LandXML>&e;</LandXML>)",
         "Not a LandXML file: Document type declarations are not allowed."},
        {R"(<!DOCTYPE a [<!ENTITY b "bbbbbbbb"><!ENTITY c "&b;&b;&b;&b;">]><a>&c;</a>)",
         "Not a LandXML file: Document type declarations are not allowed."},
        {QStringLiteral("<a>") + QChar(1) + "</a>", "The file is not a text file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString());
        const std::string message = alignmentFailure([&] { drelk::alignmentsFromLandXml(c.text); });
        // A message ending in a colon and a space is a prefix. The parser's own wording follows
        // it, so the test asks just that some detail is there; the others must match in full.
        if (c.message.ends_with(": ") && c.message.size() < 25)
            EXPECT_TRUE(message.starts_with(c.message) && message.size() > c.message.size()) << message;
        else
            EXPECT_EQ(message, c.message);
    }
}

TEST(AlignmentReaders, LargeLandXmlStreamStopsAtItsBound)
{
    const qint64 total = 200LL * 1024 * 1024;
    RepeatingDevice points("<LandXML><CgPoints>", "<CgPoint name=\"P\">1000.000 2000.000 5.000</CgPoint>\n", total);
    EXPECT_EQ(alignmentFailure([&] { drelk::alignmentsFromLandXml(points); }), "The file has more than 50000000 characters.");
    // The text is ASCII, one byte per character, so the bound falls near 50 million of about 210
    // million bytes. A third, about 70 million, leaves room for read-ahead but fails if the whole
    // stream is consumed.
    EXPECT_LT(points.served(), total / 3);
}
