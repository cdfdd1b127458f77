/*
 * Pins the three built-in log templates down to page measures, column edges and code tables, then
 * checks how forReference picks the template for a hole. The choice goes from the hole's pin to
 * the project's key, then to the workspace default and last to as1726, and a step that finds
 * nothing usable passes on to the next. Versions read from reference data are remembered for the
 * rest of the run by uuid and version, failed reads included. The lookup tests share that memory,
 * so those that build workspace entries each use a uuid of their own.
 */
#include "app/log/document/log_template.h"

#include <gtest/gtest.h>

namespace drelk {
namespace {

std::vector<double> columnEdges(const LogFamily& family)
{
    // One list of left edges in column order, so a moved, added or missing column shows up in a
    // single comparison.
    std::vector<double> xs;
    for (const LogColumn& c : family.columns)
        xs.push_back(c.x);
    return xs;
}

QStringList columnKeys(const LogFamily& family)
{
    QStringList keys;
    for (const LogColumn& c : family.columns)
        keys << c.key;
    return keys;
}

TEST(BuiltInTemplates, ComeInTheirOrderWithTheirNames)
{
    const auto& all = LogTemplate::builtIn();
    ASSERT_EQ(all.size(), 3u);
    // These compare pointers, not contents: the list has to hold the very objects that the named
    // functions return. An equal copy would fail here, and also in the lookup tests that compare
    // with as1726() or rms().
    EXPECT_EQ(all[0], LogTemplate::as1726());
    EXPECT_EQ(all[1], LogTemplate::rms());
    EXPECT_EQ(all[2], LogTemplate::gintAu());
    EXPECT_EQ(all[0]->name, "AS 1726");
    EXPECT_EQ(all[1]->name, "TfNSW / RMS");
    EXPECT_EQ(all[2]->name, "Standard Australia");
    for (const LogTemplatePtr& t : all)
        EXPECT_EQ(t->version, 1) << t->key.toStdString();
}

TEST(BuiltInTemplates, As1726)
{
    const LogTemplate& t = *LogTemplate::as1726();
    EXPECT_EQ(t.page.width, 595.26);
    EXPECT_EQ(t.page.height, 841.86);
    EXPECT_EQ(t.page.right, 567.0);
    EXPECT_EQ(t.page.body_top, 229.5);
    EXPECT_EQ(t.page.band_line_gap, 5.6);
    EXPECT_FALSE(t.page.metres_per_sheet);
    EXPECT_EQ(t.page.lines.frame, 1.14);
    EXPECT_EQ(t.page.lines.headings, 0.45);
    EXPECT_EQ(t.page.lines.heading_rule, 0.84);
    EXPECT_EQ(t.page.lines.heading_rule_gap, 4.44);
    EXPECT_FALSE(t.page.lines.axis);
    EXPECT_EQ(t.header.style, "as1726");
    EXPECT_TRUE(t.header.items.empty());
    // A column ends where the next one starts, and the last one ends at page.right. The
    // description thus runs from 238.0 to 413.0, 175 wide, and the last column from 558.3 to
    // 567.0, 8.7 wide. The tests of hidden columns build on these numbers, so a changed edge has
    // to be carried over there.
    EXPECT_EQ(columnEdges(t.soil), (std::vector<double>{42.5, 56.5, 71.0, 85.0, 108.0, 130.5, 195.5, 205.5, 223.5,
                                                         238.0, 413.0, 428.0, 442.0, 558.3}));
    EXPECT_EQ(columnEdges(t.core), (std::vector<double>{42.5, 56.5, 71.0, 85.0, 99.0, 122.0, 144.5, 164.5, 320.0,
                                                         334.0, 368.5, 524.3, 558.3}));
    EXPECT_TRUE(t.soil.bold_groups);
    EXPECT_EQ(t.core.sheet_of, "OF");
    EXPECT_EQ(t.pit.title, "TEST PIT LOG");
    EXPECT_EQ(t.pit.groups[0].label, "Excavation");
    // The pit log has the soil log's columns in the same order; its title and the label of its
    // first group are checked on their own above.
    EXPECT_EQ(columnKeys(t.pit), columnKeys(t.soil));
    // Columns are read by position from 0, so this is the twelfth, with its left edge at 524.3. A
    // column put in before it shifts the index.
    const LogColumn& spacing = t.core.columns[11];
    EXPECT_EQ(spacing.heading.alternate, (QStringList{"Fracture", "Frequency", "(per m)"}));
    EXPECT_EQ(spacing.options.dump(), R"({"joins":true})");
    EXPECT_EQ(t.wording.terminated_because, "{kind} Terminated at {depth} m,\n{reason|stop}");
    EXPECT_TRUE(t.wording.continued_layer.isEmpty());
    EXPECT_EQ(t.codeTable("sample")->entries.size(), 23u);
    EXPECT_EQ(t.codeTable("defect")->code("core_loss"), QStringLiteral("CL"));
    EXPECT_EQ(t.codeTable("descriptor")->code("slightly rough"), QStringLiteral("SR"));
    // A name the template has no table for gives a null pointer, so callers have to check before
    // asking for a code.
    EXPECT_EQ(t.codeTable("weathering"), nullptr);
    // Six classes go with five strength edges, one between each neighbouring pair.
    EXPECT_EQ(t.scales.strength_classes.size(), 6);
    EXPECT_EQ(t.scales.spacing_edges.back(), 3000.0);
    EXPECT_FALSE(t.formats.date);
}

TEST(BuiltInTemplates, Rms)
{
    const LogTemplate& t = *LogTemplate::rms();
    EXPECT_EQ(t.page.width, 595.276);
    EXPECT_EQ(t.page.left, 55.3);
    EXPECT_EQ(t.page.right, 545.0);
    EXPECT_EQ(t.page.line_gap, 5.75);
    EXPECT_EQ(t.page.lines.axis, 1.14);
    EXPECT_EQ(t.page.lines.grid, 0.24);
    EXPECT_EQ(t.header.style, "items");
    // ASSERT stops the test on a wrong count, because the items are read by fixed position below,
    // up to index 32.
    ASSERT_EQ(t.header.items.size(), 34u);
    ASSERT_EQ(t.header.rules.size(), 5u);
    EXPECT_EQ(t.header.rules[0].weight, 0.9);
    EXPECT_EQ(t.header.rules[1].weight, 0.45);
    const LogItem& holeId = t.header.items[3];
    EXPECT_EQ(holeId.text, "{hole.id}");
    EXPECT_EQ(holeId.x, 485.2);
    EXPECT_EQ(holeId.width, 58.0);
    EXPECT_EQ(holeId.fit, "shrink");
    EXPECT_TRUE(holeId.bold);
    EXPECT_EQ(t.header.items[4].text, "FILE / JOB NO  :  {project.job}");
    EXPECT_EQ(t.header.items[16].field, QStringLiteral("settings.plunge_deg"));
    EXPECT_EQ(t.header.items[30].text, "See Explanatory Notes for\ndetails of abbreviations\n& basis of descriptions.");
    const LogItem& logo = t.header.items[32];
    EXPECT_TRUE(logo.logo);
    EXPECT_EQ(logo.align, "right");
    EXPECT_EQ(logo.height, 24.4);
    EXPECT_EQ(columnEdges(t.soil), (std::vector<double>{55.3, 71.7, 88.0, 104.4, 120.7, 147.9, 167.0, 188.7, 202.3,
                                                         400.8, 417.2, 433.6}));
    EXPECT_EQ(columnKeys(t.core).join(","), "method,returns,core_loss,rqd,samples,depth,graphic,description,"
                                            "weathering,strength,spacing,visual,defects");
    // Soil and pit differ only in their titles.
    EXPECT_EQ(t.pit.title, "EXCAVATION - GEOLOGICAL LOG");
    // With the titles taken out, the dumps are compared whole, so a difference in a column, group
    // or option fails, and so does a different key order.
    Json soil = t.soil.toJson(), pit = t.pit.toJson();
    soil.erase("title");
    pit.erase("title");
    EXPECT_EQ(soil.dump(), pit.dump());
    const LogGroup& progress = t.soil.groups[2];
    EXPECT_EQ(progress.label, "PROGRESS");
    EXPECT_EQ(progress.top, 137.8);
    // The group ends at 149.6, where the first column's heading begins, as checked below. If one
    // of the two moves, the other has to move with it.
    EXPECT_EQ(progress.bottom, 149.6);
    EXPECT_EQ(progress.size, 5.4);
    EXPECT_EQ(t.soil.columns[0].heading.top, 149.6);
    EXPECT_EQ(t.core.columns[9].heading.lines[2], "\u25cf - Axial");
    EXPECT_EQ(t.wording.continued_layer, " (continued)");
    EXPECT_EQ(t.codeTable("defect")->code("core_loss"), QStringLiteral("CORE LOSS"));
    // The table exists here but lacks this word, which gives nullopt, unlike a missing table,
    // which gives a null pointer. The as1726 table has the same word as SR.
    EXPECT_EQ(t.codeTable("descriptor")->code("slightly rough"), std::nullopt);
    // A table can also turn one code into another, here XW into EW.
    EXPECT_EQ(t.codeTable("weathering")->code("XW"), QStringLiteral("EW"));
    EXPECT_EQ(t.scales.strength_edges.front(), 0.03);
    EXPECT_EQ(t.scales.spacing_edges.front(), 20.0);
}

TEST(BuiltInTemplates, GintAu)
{
    const LogTemplate& t = *LogTemplate::gintAu();
    EXPECT_EQ(t.page.height, 841.92);
    // With both tops equal, no room is set aside above the headings for groups, which fits the
    // empty group lists checked below.
    EXPECT_EQ(t.page.group_top, t.page.heading_top);
    EXPECT_EQ(t.page.metres_per_sheet, 9.0);
    EXPECT_EQ(t.page.lines.head_frame, 1.2);
    EXPECT_EQ(t.page.lines.end, 0.96);
    EXPECT_EQ(t.formats.date, QStringLiteral("d/m/yy"));
    ASSERT_EQ(t.header.items.size(), 34u);
    EXPECT_TRUE(t.header.items[0].logo);
    EXPECT_EQ(t.header.items[0].width, 254.9);
    EXPECT_EQ(t.header.items[24].text, "{hole.contractor}");
    EXPECT_EQ(t.header.items[24].field, QStringLiteral("contractor"));
    ASSERT_EQ(t.header.rules.size(), 5u);
    EXPECT_EQ(t.header.rules[4].x1, 572.4);
    EXPECT_TRUE(t.soil.groups.empty());
    EXPECT_TRUE(t.core.groups.empty());
    EXPECT_EQ(columnEdges(t.core), (std::vector<double>{42.5, 56.6, 70.8, 90.5, 110.4, 130.3, 294.7, 317.3, 357.1,
                                                         385.4, 396.7, 430.8}));
    EXPECT_EQ(t.soil.columns[3].options.dump(),
              R"({"labels":"nice","decimals":0,"size":8.0,"label_place":"above","label_every":1})");
    // Soil and pit are not copies of each other in this template: the soil column at this position
    // sets label_every and the pit column leaves it out.
    EXPECT_FALSE(t.pit.columns[3].options.contains("label_every"));
    EXPECT_TRUE(t.pit.columns[6].options.empty());
    EXPECT_EQ(t.core.columns.back().options.value("separator", ""), " - ");
    EXPECT_EQ(t.scales.spacing_edges, (std::vector<double>{30.0, 100.0, 300.0, 1000.0, 3000.0}));
}

// --- choosing a hole's template ---

// A workspace template document: the rms layout under its own name.
Json workspaceDocument(const std::string& name)
{
    // Starting from a built-in's own JSON gives a document that reads without error, so a test can
    // spoil one thing at a time. The changed name is how the tests tell which document was chosen.
    Json doc = LogTemplate::rms()->toJson();
    doc["name"] = name;
    return doc;
}

Json referenceWith(const Json& entries, const Json& defaultTemplate = nullptr)
{
    Json reference = {{"log_templates", entries}};
    // Without a default the whole borehole_logging key is left out, so a lookup that finds nothing
    // else ends at as1726.
    if (!defaultTemplate.is_null())
        reference["borehole_logging"] = {{"ground_log_template", defaultTemplate}};
    return reference;
}

Json entry(const std::string& uuid, int current, const Json& versions)
{
    // "version" is the current version as a number, while "versions" maps version numbers written
    // as text to their documents, so version 3 is found under "3".
    return {{"uuid", uuid}, {"name", "Office"}, {"version", current}, {"versions", versions}};
}

QString nameOf(const LogTemplatePtr& t) { return t->name; }

TEST(TemplateLookup, FallsBackToAs1726)
{
    EXPECT_EQ(LogTemplate::forReference(Json::object(), nullptr, std::nullopt), LogTemplate::as1726());
    // Here each step is given something, but nothing that can be used: an unknown default, a pin
    // that is not a map and an unknown project key. None of them may throw or stop the search.
    EXPECT_EQ(LogTemplate::forReference(referenceWith(Json::array(), "nothing"), Json("not a pin"), QString("none")),
              LogTemplate::as1726());
}

TEST(TemplateLookup, ChoosesPinThenProjectThenWorkspaceDefault)
{
    const std::string uuid = "b5f0c1de-0001";
    const Json versions = {{"2", workspaceDocument("Office v2")}, {"3", workspaceDocument("Office v3")}};
    // The stray text in front of the real entry has to be passed over. The gint_au default makes a
    // fall to the workspace step visible, as its name differs from that of as1726, the last
    // resort.
    const Json reference = referenceWith(Json::array({"not an entry", entry(uuid, 3, versions)}), "gint_au");
    const QString id = QString::fromStdString(uuid);

    struct Case {
        const char* name;
        Json pin;
        std::optional<QString> project;
        QString expected;
    };
    // A pin to a version that is missing does not slide to the current one of the same template.
    // With version 5 pinned, the pin step finds nothing; the project key then gives version 3, and
    // without a project the default gives gint_au. A version written as the real 2.0 counts as
    // none given, so the pin yields the current version 3 and not version 2.
    const std::vector<Case> cases = {
        {"built-in pin ignores its version", {{"ref", "rms"}, {"version", 7}}, id, "TfNSW / RMS"},
        {"pinned older version", {{"ref", uuid}, {"version", 2}}, std::nullopt, "Office v2"},
        {"pinned missing version falls to the project's current", {{"ref", uuid}, {"version", 5}}, id, "Office v3"},
        {"pinned missing version without project", {{"ref", uuid}, {"version", 5}}, std::nullopt,
         "Standard Australia"},
        {"real version means the current one", {{"ref", uuid}, {"version", 2.0}}, std::nullopt, "Office v3"},
        {"pin whose ref is not a text", {{"ref", 3}}, QString("rms"), "TfNSW / RMS"},
        {"project template", nullptr, id, "Office v3"},
        {"empty project key is skipped", nullptr, QString(""), "Standard Australia"},
        {"blank project key finds nothing", nullptr, QString(" "), "Standard Australia"},
        {"workspace default", nullptr, std::nullopt, "Standard Australia"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(LogTemplate::forReference(reference, c.pin, c.project)), c.expected) << c.name;

    // A version is read once and then shared.
    EXPECT_EQ(LogTemplate::forReference(reference, nullptr, id), LogTemplate::forReference(reference, nullptr, id));
}

TEST(TemplateLookup, RemembersVersionsThatFailToRead)
{
    // The order of the lookups below matters: the broken document has to come first, or version 1
    // would be remembered as readable. What is remembered outlasts the test, so no other test may
    // use this uuid.
    const std::string uuid = "b5f0c1de-0002";
    Json broken = workspaceDocument("Broken");
    // The real 1.0 in place of a whole number is the one thing that makes this document fail to
    // read.
    broken["version"] = 1.0;
    const QString id = QString::fromStdString(uuid);

    const Json first = referenceWith(Json::array({entry(uuid, 1, {{"1", broken}})}), "rms");
    EXPECT_EQ(LogTemplate::forReference(first, nullptr, id), LogTemplate::rms());
    // The same entries without a default: the failed version is passed over again, and this time
    // the search ends at as1726 and not at rms.
    EXPECT_EQ(LogTemplate::forReference(referenceWith(first["log_templates"]), nullptr, id), LogTemplate::as1726());

    // The same uuid and version sent again, now readable, is not read again this run.
    const Json mended = referenceWith(Json::array({entry(uuid, 1, {{"1", workspaceDocument("Mended")}})}));
    // A corrected document therefore needs a new version number before it is seen in the same run.
    EXPECT_EQ(LogTemplate::forReference(mended, nullptr, id), LogTemplate::as1726());
    // A new version is read.
    const Json next = referenceWith(Json::array({entry(uuid, 2, {{"2", workspaceDocument("Mended")}})}));
    EXPECT_EQ(nameOf(LogTemplate::forReference(next, nullptr, id)), "Mended");
}

TEST(TemplateLookup, SkipsMalformedReferenceData)
{
    const QString id = QStringLiteral("b5f0c1de-0003");
    // Each row spoils one level of the reference data, from the list down to a single document,
    // and none may throw. In the row with the text "1" as current version, the document itself is
    // good and stored under "1", yet the text is not taken for the number.
    const std::vector<std::pair<const char*, Json>> references = {
        {"templates not a list", Json{{"log_templates", "many"}}},
        {"versions not a map", referenceWith(Json::array({entry(id.toStdString(), 1, Json::array())}))},
        {"document not a map", referenceWith(Json::array({entry(id.toStdString(), 1, {{"1", "text"}})}))},
        {"current version not whole", referenceWith(Json::array({Json{{"uuid", id.toStdString()}, {"version", "1"},
                                                                      {"versions", {{"1", workspaceDocument("x")}}}}}))},
        {"borehole logging not a map", Json{{"borehole_logging", "rms"}}},
    };
    for (const auto& [name, reference] : references)
        EXPECT_EQ(LogTemplate::forReference(reference, nullptr, id), LogTemplate::as1726()) << name;
}

} // namespace
} // namespace drelk
