// The workbook writer: sheet names, the parts and their order, cells and their types,
// escaping, fixed bytes, and what xmllint, LibreOffice and openpyxl read back.
#include "app/log/export/xlsx_writer.h"
#include "export_test_support.h"

#include <QTemporaryDir>
#include <QTextStream>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

using namespace drelk;
using namespace export_test;
using kit::Json;

namespace {

// Returns the named part as text, or an empty string when the archive has no such entry or cannot
// be opened.
QString part(const QByteArray& workbook, const QString& name)
{
    for (const auto& [entry, bytes] : zipEntries(workbook))
        if (entry == name)
            return QString::fromUtf8(bytes);
    return {};
}

// Writes the rows as the only sheet of a workbook, which therefore always lands in sheet1.xml.
QString sheetXml(const std::vector<std::vector<Json>>& rows)
{
    return part(writeXlsx({{.name = QStringLiteral("Holes"), .rows = rows}}), QStringLiteral("xl/worksheets/sheet1.xml"));
}

// Exactly 40 characters, longer than the 31 a sheet name may have; its first 27 end in a space.
const QString forty = QStringLiteral("Particle size distribution results, 2024");

} // namespace

TEST(XlsxWriter, SheetNames)
{
    ASSERT_EQ(forty.size(), 40);
    struct Case {
        QStringList wished, names;
    };
    // Names are compared without regard to case, and a repeated one gets a number. The number
    // counts towards the 31 characters, so a long name is cut to 27 before " (2)". Forbidden
    // characters become spaces and the ends are trimmed. The first blank name becomes "Sheet";
    // once that is taken, the number goes on the blank name itself, giving " (2)" and then " (3)".
    // In the last case "A (2)" meets "a (2)", so it gets a second suffix.
    const std::vector<Case> cases{
        {{"Samples", "samples"}, {"Samples", "samples (2)"}},
        {{forty, forty.left(31) + "xyz"}, {forty.left(31), forty.left(27) + " (2)"}},
        {{"Lab: results/2024?"}, {"Lab  results 2024"}},
        {{"[a]*\\b"}, {"a   b"}},
        {{"", "  ", "Sheet", ""}, {"Sheet", " (2)", "Sheet (2)", " (3)"}},
        {{"A", "a", "A (2)"}, {"A", "a (2)", "A (2) (2)"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xlsxSheetNames(c.wished), c.names) << c.wished.join("|").toStdString();
}

TEST(XlsxWriter, PartsInOrderWithTheirRootsAndRelationships)
{
    // One and three sheets show that the fixed parts keep their places while the sheet parts grow
    // at the end.
    for (const int sheets : {1, 3}) {
        std::vector<XlsxSheet> input;
        for (int i = 0; i < sheets; ++i)
            input.push_back({.name = QStringLiteral("S%1").arg(i), .rows = {{1}}});
        const auto entries = zipEntries(writeXlsx(input));
        QStringList names;
        for (const auto& [name, bytes] : entries) {
            names << name;
            EXPECT_TRUE(bytes.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")) << name.toStdString();
            EXPECT_FALSE(bytes.contains('\n')) << name.toStdString();
        }
        QStringList expected{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
            "xl/styles.xml"};
        for (int i = 1; i <= sheets; ++i)
            expected << QStringLiteral("xl/worksheets/sheet%1.xml").arg(i);
        EXPECT_EQ(names, expected);
        // Entry 3 is the workbook's relationships, by the order just checked. The sheets take the
        // first ids, so the styles get the next one: rId2 with one sheet, rId4 with three.
        const QString rels = QString::fromUtf8(entries[3].second);
        EXPECT_TRUE(rels.contains(QStringLiteral(
            R"(<Relationship Id="rId%1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)")
                                     .arg(sheets + 1)))
            << rels.toStdString();
    }
    // The indices below rely on the same order: 2 is the workbook, 4 the styles and 5 the first
    // sheet. The name shows the escaping inside an attribute.
    const auto entries = zipEntries(writeXlsx({{.name = "Holes & <pits>", .rows = {}}}));
    EXPECT_EQ(QString::fromUtf8(entries[2].second),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Holes &amp; &lt;pits&gt;" sheetId="1" r:id="rId1"/></sheets></workbook>)");
    // The cellXfs entries are what a cell's s attribute points to: 0 is plain and 1 is bold.
    // Changing their order would change the look of the header rows.
    EXPECT_EQ(QString::fromUtf8(entries[4].second),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font><font><b/><sz val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border/></borders><cellStyleXfs count="1"><xf/></cellStyleXfs><cellXfs count="2"><xf fontId="0"/><xf fontId="1" applyFont="1"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>)");
    // A sheet without rows still needs its sheetData element.
    EXPECT_EQ(QString::fromUtf8(entries[5].second),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData/></worksheet>)");
}

TEST(XlsxWriter, CellsTheirReferencesAndTypes)
{
    // The first two rows are headers and carry the bold style, s="1". Null and empty text produce
    // no cell, but the cells after them keep their own column, so 3 lands in C1. The row without
    // cells is still written, so row 5 keeps its number.
    const QString xml = sheetXml({
        {nullptr, "", 3, "x"},
        {2.5},
        {2.5, -7, 2.0, 1e21, 2.5e-7, std::numeric_limits<double>::quiet_NaN()},
        {},
        {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), true, false},
        {"a<b>&c", "vertical\vtab", "two\nlines", "say \"so\""},
    });
    // A number cell cannot hold NaN or an infinity, so these are written as text, and so are the
    // booleans. The vertical tab is dropped because XML forbids it, while the line break stays and
    // xml:space keeps it from being lost.
    const QStringList expected{
        R"(<row r="1"><c r="C1" s="1"><v>3</v></c><c r="D1" t="inlineStr" s="1"><is><t xml:space="preserve">x</t></is></c></row>)",
        R"(<row r="2"><c r="A2" s="1"><v>2.5</v></c></row>)",
        R"(<row r="3"><c r="A3"><v>2.5</v></c><c r="B3"><v>-7</v></c><c r="C3"><v>2.0</v></c><c r="D3"><v>1e+21</v></c><c r="E3"><v>2.5e-7</v></c><c r="F3" t="inlineStr"><is><t xml:space="preserve">NaN</t></is></c></row>)",
        R"(<row r="4"/>)",
        R"(<c r="A5" t="inlineStr"><is><t xml:space="preserve">Infinity</t></is></c><c r="B5" t="inlineStr"><is><t xml:space="preserve">-Infinity</t></is></c><c r="C5" t="inlineStr"><is><t xml:space="preserve">true</t></is></c><c r="D5" t="inlineStr"><is><t xml:space="preserve">false</t></is></c>)",
        R"(<t xml:space="preserve">a&lt;b&gt;&amp;c</t>)",
        R"(<t xml:space="preserve">verticaltab</t>)",
        "<t xml:space=\"preserve\">two\nlines</t>",
    };
    // Looks for fragments, so a failure names the piece that is missing and prints the whole
    // sheet.
    for (const QString& piece : expected)
        EXPECT_TRUE(xml.contains(piece)) << piece.toStdString() << "\nin " << xml.toStdString();
}

TEST(XlsxWriter, ColumnLettersAreBijectiveBase26)
{
    // Round brackets matter here: they make 703 cells holding 1, where braces would make two
    // cells, 703 and 1. Letters have no zero, so Z at 26 is followed by AA at 27, and the
    // two-letter names end at 26 + 26 * 26 = 702.
    const QString xml = sheetXml({std::vector<Json>(703, 1)});
    for (const auto& [column, letters] : std::vector<std::pair<int, QString>>{
             {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}})
        EXPECT_TRUE(xml.contains(QStringLiteral("<c r=\"%1%2\" s=\"1\">").arg(letters).arg(1))) << column;
    // The space after "<c" keeps other elements whose names begin with c out of the count.
    EXPECT_EQ(xml.count(QStringLiteral("<c ")), 703);
}

TEST(XlsxWriter, OneInputGivesOneByteSequenceAndEveryPartIsWellFormed)
{
    // The sheet name and a cell carry characters that XML forbids, U+FFFE among them, so the check
    // of well-formedness below has something to catch.
    const std::vector<XlsxSheet> input{
        {.name = "Holes", .rows = {{"Identifier", "Depth"}, {"", "m"}, {"BH01", 12.5}}},
        {.name = "Strata\x01", .rows = {{"bad \x02\x1f text \xef\xbf\xbe"}, {"\t\r\n"}}},
    };
    const QByteArray first = writeXlsx(input);
    // Nothing that varies between runs, such as the time of writing, may enter the archive.
    EXPECT_EQ(first, writeXlsx(input));
    QTemporaryDir folder;
    for (const auto& [name, bytes] : zipEntries(first))
        EXPECT_EQ(xmllintProblems(bytes, folder.path()), QString()) << name.toStdString();
}

namespace {

// Three sheets: header rows, numbers and texts, and names that are cut and made unique.
std::vector<XlsxSheet> threeSheets()
{
    // The second name differs from the first only in case and becomes "samples (2)". The last two
    // share their first 31 characters, so the final one is cut further to make room for its
    // number.
    return {
        {.name = "Samples", .rows = {{"Hole", "Depth", "Type"}, {"", "m", ""}, {"BH01", 1.5, "D"}, {"BH02", 2, "U100"}}},
        {.name = "samples", .rows = {{"Big", "Small"}, {"", ""}, {1e21, 2.5e-7}}},
        {.name = forty, .rows = {{"Note"}, {}, {"a, \"quoted\" & <odd> text"}}},
        {.name = forty.left(31) + " extra", .rows = {{"x"}}},
    };
}

} // namespace

TEST(XlsxWriter, LibreOfficeReadsTheSameCells)
{
    // The program is optional on a machine, so its absence skips the test instead of failing it.
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed (scripts/setup)";
    QTemporaryDir folder;
    QFile book(folder.filePath("book.xlsx"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write(writeXlsx(threeSheets()));
    // Closing writes out the buffered bytes before the other program opens the file.
    book.close();
    // Every sheet to its own CSV file (the last filter option, -1), in a profile of its own.
    const Outcome convert = run("soffice",
        {"-env:UserInstallation=file://" + folder.filePath("profile"), "--headless", "--convert-to",
            "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", "--outdir",
            folder.path(), book.fileName()},
        180);
    ASSERT_EQ(convert.code, 0) << convert.output.toStdString();
    // The file name contains the sheet's name, so opening it also checks the name that LibreOffice
    // saw.
    auto csv = [&](const QString& sheet) {
        QFile file(folder.filePath("book-" + sheet + ".csv"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << sheet.toStdString() << ": " << QDir(folder.path()).entryList().join(", ").toStdString();
        return QString::fromUtf8(file.readAll());
    };
    EXPECT_EQ(csv("Samples"), "Hole,Depth,Type\n,m,\nBH01,1.5,D\nBH02,2,U100\n");
    // This is how LibreOffice prints the two numbers in CSV; the openpyxl test compares the stored
    // values themselves.
    EXPECT_EQ(csv("samples (2)"), "Big,Small\n,\n1E+021,0.00000025\n");
    // The row without cells comes back as an empty line, and CSV doubles the quotes inside a
    // quoted field.
    EXPECT_EQ(csv("Particle size distribution resu"), "Note\n\n\"a, \"\"quoted\"\" & <odd> text\"\n");
}

TEST(XlsxWriter, OpenpyxlReadsNamesTypesAndBoldHeaders)
{
    // Tries the import in the same interpreter that is used below. A missing interpreter gives
    // code -1 and skips the test as well.
    if (run("/usr/bin/python3", {"-c", "import openpyxl"}).code != 0)
        GTEST_SKIP() << "python3-openpyxl is not installed (scripts/setup)";
    QTemporaryDir folder;
    QFile book(folder.filePath("book.xlsx"));
    ASSERT_TRUE(book.open(QIODevice::WriteOnly));
    book.write(writeXlsx(threeSheets()));
    book.close();
    // Prints one line for each cell that has a value, with its type and weight. The workbook's
    // path reaches the script as argv[1].
    const QString script = R"(
import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
for sheet in book.worksheets:
    print("sheet", repr(sheet.title))
    for row in sheet.iter_rows():
        for c in row:
            if c.value is not None:
                print(c.coordinate, type(c.value).__name__, repr(c.value), "bold" if c.font.b else "plain")
)";
    const Outcome read = run("/usr/bin/python3", {"-c", script, book.fileName()});
    ASSERT_EQ(read.code, 0) << read.output.toStdString();
    // Both header rows are bold and the data is plain. 1.5 comes back as a float and 2 as an int,
    // and the empty texts do not appear at all. The last name has two spaces before "(2)" because
    // the cut at 27 characters leaves one at the end. Error output is merged into this text, so a
    // warning from Python would fail the comparison too.
    EXPECT_EQ(read.output,
        "sheet 'Samples'\n"
        "A1 str 'Hole' bold\nB1 str 'Depth' bold\nC1 str 'Type' bold\nB2 str 'm' bold\n"
        "A3 str 'BH01' plain\nB3 float 1.5 plain\nC3 str 'D' plain\nA4 str 'BH02' plain\nB4 int 2 plain\nC4 str 'U100' plain\n"
        "sheet 'samples (2)'\n"
        "A1 str 'Big' bold\nB1 str 'Small' bold\nA3 float 1e+21 plain\nB3 float 2.5e-07 plain\n"
        "sheet 'Particle size distribution resu'\n"
        "A1 str 'Note' bold\nA3 str 'a, \"quoted\" & <odd> text' plain\n"
        "sheet 'Particle size distribution  (2)'\n"
        "A1 str 'x' bold\n");
}
