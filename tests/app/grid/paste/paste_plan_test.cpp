// Clipboard text split into rows, header rows told from data, and headers matched to
// fields by label, unit, key, AGS heading and synonym.
#include "app/grid/paste/paste_plan.h"
#include "app/log/reference_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using drelk::ClipboardRows;
using drelk::FieldSpec;
using drelk::PastePlan;

namespace {

// The optional arguments are positional: a field with an AGS heading must also spell out its unit
// and derived flag, as identifier does below.
FieldSpec field(const char* key, const char* label, std::optional<QString> unit = std::nullopt, bool derived = false,
                std::optional<QString> ags = std::nullopt)
{
    FieldSpec spec;
    spec.key = key;
    spec.label = label;
    spec.unit = std::move(unit);
    spec.derived = derived;
    spec.ags = std::move(ags);
    return spec;
}

const std::vector<FieldSpec>& holeFields()
{
    // Static storage matters because the header cases keep pointers to this list. The mix is
    // deliberate for matching: one derived field, one dotted key and one AGS heading.
    static const std::vector<FieldSpec> fields{
        field("identifier", "ID", std::nullopt, false, "LOCA_ID"), field("easting", "Easting", "m"),
        field("northing", "Northing", "m"), field("calc.end_easting", "Base E", "m", true),
        field("borehole_data.plunge_deg", "Plunge", "\u00B0"), field("remarks", "Remarks")};
    return fields;
}

const std::vector<FieldSpec>& strataFields()
{
    // Two fields share the label Description and the derived one comes first, so a matcher that
    // simply took the first hit would choose the wrong field.
    static const std::vector<FieldSpec> fields{field("top_depth", "Top", "m"), field("bottom_depth", "Base", "m"),
                                               field("description", "Description", std::nullopt, true),
                                               field("description_text", "Description")};
    return fields;
}

// Returns a copy, since the store that loaded the schema is destroyed when the function ends.
std::vector<FieldSpec> testsFields()
{
    drelk::ReferenceStore store;
    store.loadBundledSchema();
    return store.reference()->schema->type(QStringLiteral("tests"))->fields;
}

} // namespace

TEST(ParseClipboard, SplitsCellsAndLines)
{
    const ClipboardRows abcd{{"a", "b"}, {"c", "d"}};
    // Covers the three line endings, and lines of nothing but blanks, which are dropped. A cell
    // that opens with a quote may hold tabs and line breaks, a doubled quote inside it stands for
    // one, and text after the closing quote is joined on. A quote later in a cell, as in 5" pipe,
    // is an ordinary character. Rows keep their own lengths, a trailing tab adds an empty cell,
    // and an unclosed quote runs to the end of the text.
    const std::vector<std::pair<QString, ClipboardRows>> cases{
        {"a\tb\r\nc\td\r\n", abcd},
        {"a\tb\nc\td\n", abcd},
        {"a\tb\rc\td\r", abcd},
        {"a\tb\r\n\r\n  \t \nc\td", abcd},
        {"\"x\ty\r\nz\"\tq", {{"x\ty\r\nz", "q"}}},
        {"\"say \"\"hi\"\"\"\t2", {{"say \"hi\"", "2"}}},
        {"5\" pipe\t\"quoted\" after", {{"5\" pipe", "quoted after"}}},
        {"a\tb\t\nc", {{"a", "b", ""}, {"c"}}},
        {" a \t", {{" a ", ""}}},
        {"\"never closed\tstill\nhere", {{"never closed\tstill\nhere"}}},
        {"\n \t\r\n\t", {}},
        {"", {}},
    };
    for (const auto& [text, rows] : cases)
        EXPECT_EQ(drelk::parseClipboard(text), rows) << text.toStdString();
}

TEST(PastePlan, TellsHeaderRowsFromData)
{
    struct Case {
        QString text;
        const std::vector<FieldSpec>* fields;
        bool header;
    };
    // The third and fourth texts differ only in Bottom against Colour, and that one word turns the
    // first row from header into data. The fifth repeats the third's header with no rows beneath
    // it, and is then taken as data.
    const std::vector<Case> cases{
        {"Hole ID\tEasting\tNorthing\nBH01\t1\t2", &holeFields(), true},
        {"BH01\t12.5\nBH02\t13", &holeFields(), false},
        {"Top\tBottom\tNotes\n0\t1\tx", &strataFields(), true},
        {"Top\tColour\tNotes\n0\t1\tx", &strataFields(), false},
        {"Top\tBottom\tNotes", &strataFields(), false},
        {"Top\t2\n0\t1", &strataFields(), false},
    };
    for (const Case& c : cases) {
        const PastePlan plan = PastePlan::build(*c.fields, false, 1, 3, drelk::parseClipboard(c.text), *c.fields);
        EXPECT_EQ(plan.hasHeader, c.header) << c.text.toStdString();
        // Text with a header is added as new rows, while plain data is not. The focused row, 3
        // here, is kept as the start row in both cases.
        EXPECT_EQ(plan.append, c.header) << c.text.toStdString();
        EXPECT_EQ(plan.startRow, 3);
    }

    const PastePlan holes =
        PastePlan::build(holeFields(), false, 0, 0, drelk::parseClipboard("Hole ID\tEasting\tNorthing\nBH01\t1\t2"), holeFields());
    ASSERT_EQ(holes.columns.size(), 3u);
    EXPECT_EQ(holes.columns[0].header, "Hole ID");
    EXPECT_EQ(holes.columns[0].field->key, "identifier") << "by synonym";
    EXPECT_EQ(holes.columns[2].field->key, "northing");
    // The header line is taken out of the rows, so row 0 is BH01. Asking for a cell beyond the end
    // of a row gives an empty text instead of failing.
    EXPECT_EQ(holes.rows, ClipboardRows({{"BH01", "1", "2"}}));
    EXPECT_EQ(holes.cell(0, 2), "2");
    EXPECT_EQ(holes.cell(0, 5), "");
}

TEST(PastePlan, DataGoesToTheVisibleColumnsFromTheFocusedOne)
{
    // Only three of the six fields are visible. Starting from column 1, 12.5 goes to easting and 7
    // to northing, while 9 would need a fourth visible column and gets no field.
    const std::vector<FieldSpec> visible{holeFields()[0], holeFields()[1], holeFields()[2]};
    const PastePlan plan =
        PastePlan::build(holeFields(), false, 1, 4, drelk::parseClipboard("12.5\t7\t9\n1\n"), visible);
    ASSERT_EQ(plan.columns.size(), 3u);
    EXPECT_EQ(plan.columns[0].field->key, "easting");
    EXPECT_EQ(plan.columns[1].field->key, "northing");
    EXPECT_FALSE(plan.columns[2].field) << "past the last visible column";
    EXPECT_FALSE(plan.columns[0].header);
    EXPECT_EQ(plan.rows.size(), 2u);
    // The second pasted row has one cell, so its place under northing reads as empty.
    EXPECT_EQ(plan.cell(1, 1), "");
}

TEST(PastePlan, MatchesHeadersByLabelUnitKeyAgsAndSynonym)
{
    // A header without a match becomes "-", which lets each check below compare plain texts.
    const auto key = [](const QString& header, const std::vector<FieldSpec>& fields) {
        const std::optional<FieldSpec> found = PastePlan::matchHeader(header, fields);
        return found ? found->key : QStringLiteral("-");
    };
    EXPECT_EQ(key("Depth (m)", testsFields()), "depth");
    EXPECT_EQ(key("Easting [m]", holeFields()), "easting");
    EXPECT_EQ(key("Easting m", holeFields()), "easting");
    // The last part of a dotted key is enough to match; the group name before it can be left out.
    EXPECT_EQ(key("plunge_deg", holeFields()), "borehole_data.plunge_deg");
    EXPECT_EQ(key("LOCA_ID", holeFields()), "identifier");
    EXPECT_EQ(key("X", holeFields()), "easting");
    EXPECT_EQ(key("Base E", holeFields()), "calc.end_easting") << "all matches derived: the derived one";
    EXPECT_EQ(key("Description", strataFields()), "description_text") << "a plain field beats a derived one";
    EXPECT_EQ(key("  ", holeFields()), "-");
    EXPECT_EQ(key("Colour", holeFields()), "-");

    // ID and Hole both lead to identifier. A field is given to one column at most, so the later
    // column keeps its header but has no field.
    const PastePlan twice = PastePlan::build(holeFields(), true, 0, 0,
                                             drelk::parseClipboard("ID\tHole\tEast\nBH1\tBH2\t5"), holeFields());
    ASSERT_EQ(twice.columns.size(), 3u);
    EXPECT_EQ(twice.columns[0].field->key, "identifier");
    EXPECT_FALSE(twice.columns[1].field) << "the first column wins";
    EXPECT_EQ(twice.columns[1].header, "Hole");
}
