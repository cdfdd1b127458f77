/*
 * Tests reading AGS text into groups, headings and rows, and decoding the bytes of AGS files into
 * that text. Most tests parse short texts written in place, and the last two read fixture files
 * through agsBytes and decodeAgsText first. A successful parse is checked through groups and rows,
 * a failed one through the message of its AgsFormatError, which errorOf returns as a plain string.
 */
#include "app/log/import/ags_file.h"
#include "tests/app/log/import/ags_fixtures.h"

#include <gtest/gtest.h>

using namespace drelk;

namespace {

// Text that parses without an error gives "(read)", so a case that should fail but doesn't shows
// up as a wrong message.
QString errorOf(const QString& text) {
    try {
        AgsFile::parse(text);
    } catch (const AgsFormatError& error) {
        return error.message();
    }
    return QStringLiteral("(read)");
}

// Collects the cells by index, which follows the order of headings().
QStringList values(const AgsRow& row) {
    QStringList list;
    for (int i = 0; i < row.size(); ++i)
        list << row.value(i);
    return list;
}

} // namespace

TEST(AgsFile, readsGroupsHeadingsAndRowsInFileOrder) {
    // Keywords, group names and headings are given in mixed case and come out in upper case. The
    // UNIT, TYPE and NOTE lines add no rows and don't end the group. LOCA appears a second time
    // with its headings in another order.
    const AgsFile file = AgsFile::parse(QStringLiteral("group,loca\n"
                                                       "heading,loca_id,LOCA_FDEP\n"
                                                       "\"UNIT\",\"\",\"m\"\n"
                                                       "DATA,BH1,10\n"
                                                       "TYPE,ID,2DP\n"
                                                       "NOTE,anything\n"
                                                       "DATA,BH2,5\n"
                                                       "GROUP,GEOL\n"
                                                       "HEADING,LOCA_ID\n"
                                                       "GROUP,LOCA\n"
                                                       "HEADING,LOCA_FDEP,LOCA_ID\n"
                                                       "DATA,7,BH3\n"));
    // The second LOCA block adds to the first, so the group is listed once, at its first place.
    EXPECT_EQ(file.groups(), (QStringList{"LOCA", "GEOL"}));
    const auto rows = file.rows(u"LOCA");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].headings(), (QStringList{"LOCA_ID", "LOCA_FDEP"}));
    EXPECT_EQ(values(rows[0]), (QStringList{"BH1", "10"}));
    EXPECT_EQ(values(rows[1]), (QStringList{"BH2", "5"}));
    // The row from the second block is read by name, because its cells stand in the order of its
    // own HEADING line.
    EXPECT_EQ(rows[2].value(u"LOCA_ID"), QStringLiteral("BH3"));
    EXPECT_EQ(rows[2].value(u"LOCA_FDEP"), QStringLiteral("7"));
    EXPECT_EQ(rows[2].value(u"LOCA_TYPE"), std::nullopt);
    EXPECT_TRUE(file.rows(u"GEOL").empty());
    // Lookup is exact: the file's "loca" was stored as "LOCA", and asking in lower case finds
    // nothing.
    EXPECT_TRUE(file.rows(u"loca").empty());
    EXPECT_TRUE(file.rows(u"SAMP").empty());

    // Rows stay readable after the file they came from is gone.
    const auto kept = AgsFile::parse(QStringLiteral("GROUP,X\nHEADING,A\nDATA,\"a\"\"b\"\n")).rows(u"X");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].value(u"A"), QStringLiteral("a\"b"));
}

TEST(AgsFile, cellRules) {
    const AgsFile file = AgsFile::parse(QStringLiteral("GROUP,X\n"
                                                       "HEADING,A,B,C,A\n"
                                                       "DATA,  A B ,\" A, B \",\"say \"\"hi\"\"\",1\n"
                                                       "DATA,\"x\"y, \t,\"\",2\n"
                                                       "DATA,1,2,,\n"));
    const auto rows = file.rows(u"X");
    ASSERT_EQ(rows.size(), 3u);
    // Inner white space outside quotes stays; only the cell's ends are trimmed. The
    // later of two equal headings wins at the place of the first.
    EXPECT_EQ(rows[0].headings(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(values(rows[0]), (QStringList{"1", " A, B ", "say \"hi\""}));
    EXPECT_EQ(values(rows[1]), (QStringList{"2", "", ""}));
    // The later A wins even when it is empty: the first cell holds 1, yet the value is "".
    EXPECT_EQ(values(rows[2]), (QStringList{"", "2", ""}));

    const AgsFile spaced = AgsFile::parse(QStringLiteral("GROUP,X\nHEADING,A,B,C\nDATA,A B,\"A B\",\"x\" y\n"));
    // Text after a closing quote is joined to the quoted part, so the last cell reads as x y.
    EXPECT_EQ(values(spaced.rows(u"X")[0]), (QStringList{"A B", "A B", "x y"}));
}

TEST(AgsFile, lineEndsReadAlike) {
    for (const QString& eol : {QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r")}) {
        const QString text = QStringList{"GROUP,X", "HEADING,A,B", "", "DATA,1,2", "DATA,3"}.join(eol);
        EXPECT_EQ(errorOf(text), QStringLiteral("Line 5 (X): 1 values for 2 headings.")) << eol.size();
        const AgsFile file = AgsFile::parse(QStringList{"GROUP,X", "HEADING,A", "DATA,1", "DATA,2"}.join(eol));
        EXPECT_EQ(file.rows(u"X").size(), 2u);
    }
}

TEST(AgsFile, failures) {
    // A GROUP line with a missing or blank name opens no group, so a DATA row after it fails as if
    // no GROUP had come. A trailing comma adds an empty value, which makes three values for two
    // headings. An error about the number of values names the group as well as the line.
    const std::pair<QString, QString> cases[] = {
        {"", "No AGS groups were found. Is this an AGS 4 file?"},
        {"\n\n  \n", "No AGS groups were found. Is this an AGS 4 file?"},
        {"GROUP\nHEADING,A\nDATA,1\n", "Line 3: a DATA row before its GROUP and HEADING."},
        {"GROUP,\" \"\nHEADING,A\nDATA,1\n", "Line 3: a DATA row before its GROUP and HEADING."},
        {"GROUP,\nGROUP\n", "No AGS groups were found. Is this an AGS 4 file?"},
        {"DATA,1\n", "Line 1: a DATA row before its GROUP and HEADING."},
        {"GROUP,X\n\nDATA,1\n", "Line 3: a DATA row before its GROUP and HEADING."},
        {"GROUP,X\nHEADING,A,B\nDATA,1,2,\n", "Line 3 (X): 3 values for 2 headings."},
        {"GROUP,X\nHEADING,A,B\nDATA,1,\"2\n", "Line 3: a quoted value is not closed."},
        {"GROUP,X\nHEADING,A\nDATA,\x01\x02\n", "Line 3: the file holds binary data, not AGS text."},
    };
    for (const auto& [text, message] : cases)
        EXPECT_EQ(errorOf(text), message) << text.toStdString();
    // A trailing comma under three headings gives the third, empty value.
    const AgsFile file = AgsFile::parse(QStringLiteral("GROUP,X\nHEADING,A,B,C\nDATA,1,2,\n"));
    // The cell is there but empty, unlike a heading the group doesn't have, which gives nullopt.
    EXPECT_EQ(file.rows(u"X")[0].value(u"C"), QString(""));
    // A file of groups without rows reads.
    EXPECT_EQ(AgsFile::parse(QStringLiteral("GROUP,X\n")).groups(), QStringList{"X"});
}

TEST(AgsFile, encodingsOfFiles) {
    for (const char* name : {"utf8.ags", "bom.ags", "cp1252.ags", "crlf.ags"}) {
        const QByteArray bytes = agsBytes(QString::fromLatin1(name));
        // agsBytes returns no bytes when a file can't be opened, so this catches a missing fixture
        // before it is parsed.
        ASSERT_FALSE(bytes.isEmpty()) << name;
        const AgsFile file = AgsFile::parse(decodeAgsText(bytes));
        ASSERT_EQ(file.groups(), QStringList{"GEOL"}) << name;
        const auto rows = file.rows(u"GEOL");
        ASSERT_EQ(rows.size(), 1u) << name;
        EXPECT_EQ(rows[0].value(u"LOCA_ID"), QStringLiteral("BH1")) << name;
        // The euro sign tells Windows-1252 from Latin-1, which has no such character, so a decoder
        // that fell back to Latin-1 would fail here.
        EXPECT_EQ(rows[0].value(u"GEOL_DESC"), QStringLiteral(u"Grès, 5 € ± 2")) << name;
    }
}

TEST(AgsFile, brokenFilesFailWithTheirLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"unterminated.ags", "Line 3: a quoted value is not closed."},
        {"ragged.ags", "Line 4 (GEOL): 1 values for 2 headings."},
        {"binary.ags", "Line 3: the file holds binary data, not AGS text."},
    };
    // A fixture that can't be opened also fails here: its empty text gives the message about no
    // AGS groups, which none of these cases expects.
    for (const auto& [name, message] : cases)
        EXPECT_EQ(errorOf(decodeAgsText(agsBytes(QString::fromLatin1(name)))), QString::fromUtf8(message)) << name;
}
