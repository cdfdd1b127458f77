/*
 * Checks how LogTemplateOptions turns a base template into a changed one, returned as JSON. apply
 * can hide columns, replace headings, titles, wording and the name, and set edges, the date format
 * and defect labels. A value that breaks the template's rules raises TemplateFormatError, and a
 * value of the wrong kind raises JsonFormatError. The getters read the same option map without a
 * base. Most tests go through applied and then pick out positions or group spans with the small
 * helpers.
 */
#include "app/log/document/log_template.h"
#include "app/log/document/log_template_options.h"
#include "core/src/json_values.h"

#include <gtest/gtest.h>

namespace drelk {
namespace {

Json applied(const Json& options, const LogTemplate& base = *LogTemplate::as1726())
{
    // Tests that name no base work on as1726, so the positions expected below start from its
    // edges, such as 238.0 for the description and 413.0 for moisture.
    return LogTemplateOptions{.options = options}.apply(base);
}

// Column key to x of a family of the result.
std::vector<std::pair<std::string, double>> edges(const Json& tmpl, const char* family)
{
    std::vector<std::pair<std::string, double>> out;
    for (const Json& c : tmpl["families"][family]["columns"])
        out.emplace_back(c["key"].get<std::string>(), c["x"].get<double>());
    return out;
}

double xOf(const Json& tmpl, const char* family, const std::string& key)
{
    for (const auto& [k, x] : edges(tmpl, family))
        if (k == key)
            return x;
    // -1 stands for a column that is not there; it cannot be mistaken for an edge, as those of
    // as1726 start at 42.5.
    return -1;
}

std::string groupSpans(const Json& tmpl, const char* family)
{
    // Writes each group as label:first..last; in one string, so a lost group, a changed order and
    // a shifted end all show in one comparison.
    std::string out;
    for (const Json& g : tmpl["families"][family]["groups"])
        out += g["label"].get<std::string>() + ":" + g["from"].get<std::string>() + ".." + g["to"].get<std::string>()
            + ";";
    return out;
}

TEST(TemplateOptions, EmptyOptionsGiveTheBase)
{
    for (const LogTemplatePtr& t : LogTemplate::builtIn())
        EXPECT_EQ(applied(Json::object(), *t).dump(), t->toJson().dump()) << t->key.toStdString();
}

TEST(TemplateOptions, HiddenColumnsGiveTheirWidthToTheDescription)
{
    // Moisture ran from 413.0 to 428.0, right after the description. With it gone the description
    // reaches to 428.0, 15 wider, and no other column has to move.
    const Json moisture = applied({{"hidden", {{"soil", {"moisture"}}}}});
    EXPECT_EQ(xOf(moisture, "soil", "moisture"), -1);
    EXPECT_EQ(xOf(moisture, "soil", "description"), 238.0);
    EXPECT_EQ(xOf(moisture, "soil", "consistency"), 428.0);
    EXPECT_EQ(xOf(moisture, "soil", "observations"), 442.0);
    EXPECT_EQ(xOf(moisture, "pit", "moisture"), 413.0); // other families keep theirs

    // Ticks is the last column, 8.7 wide. The columns between it and the description move right by
    // that much, so moisture goes from 413.0 to 421.7, and the group that ended at ticks now ends
    // at observations.
    const Json ticks = applied({{"hidden", {{"soil", {"ticks"}}}}});
    // The shifted edges are sums of decimals that binary numbers hold inexactly, hence a tolerance
    // here and exact comparison for edges that stay put.
    EXPECT_NEAR(xOf(ticks, "soil", "moisture"), 421.7, 1e-9);
    EXPECT_NEAR(xOf(ticks, "soil", "consistency"), 436.7, 1e-9);
    EXPECT_NEAR(xOf(ticks, "soil", "observations"), 450.7, 1e-9);
    EXPECT_EQ(groupSpans(ticks, "soil"),
              "Drilling:method..rl;Sampling:samples..recovered;Field Material Description:graphic..observations;");

    // Recovered lies left of the description and is 10 wide, so the columns from graphic to the
    // description move left by 10, while moisture stays at 413.0. The description grows on its
    // left side this time.
    const Json recovered = applied({{"hidden", {{"soil", {"recovered"}}}}});
    EXPECT_EQ(xOf(recovered, "soil", "graphic"), 195.5);
    EXPECT_EQ(xOf(recovered, "soil", "class"), 213.5);
    EXPECT_EQ(xOf(recovered, "soil", "description"), 228.0);
    EXPECT_EQ(xOf(recovered, "soil", "moisture"), 413.0);
    EXPECT_EQ(groupSpans(recovered, "soil"),
              "Drilling:method..rl;Sampling:samples..samples;Field Material Description:graphic..ticks;");

    // Depth and description cannot be hidden, so both stay. Samples and recovered together are 75
    // wide, which takes the description from 238.0 to 163.0, and the group that held just these
    // two disappears.
    const Json group = applied({{"hidden", {{"pit", {"samples", "recovered", "depth", "description"}}}}});
    EXPECT_EQ(groupSpans(group, "pit"), "Excavation:method..rl;Field Material Description:graphic..ticks;");
    EXPECT_EQ(xOf(group, "pit", "depth"), 85.0);
    EXPECT_EQ(xOf(group, "pit", "graphic"), 130.5);
    EXPECT_EQ(xOf(group, "pit", "description"), 163.0);
    EXPECT_EQ(xOf(group, "pit", "moisture"), 413.0);
}

TEST(TemplateOptions, HeadingsTitlesWordingAndName)
{
    const Json result = applied({
        {"name", "  Office sheet  "},
        {"titles", {{"soil", "   "}, {"core", " CORE LOG "}}},
        {"headings",
         {{"soil", {{"depth", "DEPTH\n  \n (m) "}, {"ticks", "TICKS"}, {"lab", "LAB"}}}, {"core", {{"rqd", ""}}}}},
        {"wording", {{"footnote", "   "}, {"terminated", " Ends at {depth} m "}}},
    });
    EXPECT_EQ(result["name"], "Office sheet");
    EXPECT_EQ(result["families"]["soil"]["title"], "BOREHOLE LOG");
    EXPECT_EQ(result["families"]["core"]["title"], "CORE LOG");
    // Heading text is split at line breaks, each line is trimmed and blank ones are dropped, while
    // the column keeps its own style.
    EXPECT_EQ(result["families"]["soil"]["columns"][3]["heading"].dump(),
              R"j({"style":"rotated","lines":["DEPTH","(m)"]})j");
    EXPECT_EQ(result["families"]["soil"]["columns"][13]["heading"].dump(), R"({"style":"rotated","lines":["TICKS"]})");
    // "lab" matches no column of the soil log, so it is ignored and no column is added for it.
    EXPECT_EQ(result["families"]["soil"]["columns"].size(), 14u);
    EXPECT_EQ(result["families"]["core"]["columns"][3]["heading"]["lines"], Json::array());
    EXPECT_EQ(result["wording"]["footnote"], LogTemplate::as1726()->wording.footnote.toStdString());
    // Wording keeps its outer spaces, unlike the name and the titles, which are trimmed; text of
    // nothing but spaces leaves the base's wording in place.
    EXPECT_EQ(result["wording"]["terminated"], " Ends at {depth} m ");
}

TEST(TemplateOptions, DefectLabelsSetEveryDefectsColumn)
{
    const Json codes = applied({{"defect_labels", "codes"}}, *LogTemplate::gintAu());
    const Json& defects = codes["families"]["core"]["columns"].back();
    EXPECT_EQ(defects["options"]["label"], "codes");
    EXPECT_EQ(defects["options"]["leaders"], "always");
    // The separator comes from the base's own options, so setting the label must not replace the
    // options as a whole.
    EXPECT_EQ(defects["options"]["separator"], " - ");

    const Json depth = applied({{"defect_labels", "depth"}});
    EXPECT_EQ(depth["families"]["core"]["columns"][10]["options"].dump(), R"({"label":"depth","leaders":"far"})");
    EXPECT_FALSE(depth["families"]["soil"]["columns"][0].contains("options"));
}

TEST(TemplateOptions, EdgesAndDate)
{
    const Json result = applied({{"spacing_edges", {10, 50.5}}, {"date", "dd/mm/yyyy"}});
    // Edges are stored as real numbers, so the whole 10 comes out as 10.0.
    EXPECT_EQ(result["scales"]["spacing_edges"].dump(), "[10.0,50.5]");
    EXPECT_EQ(result["formats"].dump(), R"({"date":"dd/mm/yyyy"})");

    EXPECT_EQ(applied({{"date", ""}}, *LogTemplate::gintAu())["formats"].dump(), R"({"date":"d/m/yy"})");
    EXPECT_EQ(applied({{"date", "yyyy-mm-dd"}}, *LogTemplate::gintAu())["formats"].dump(), R"({"date":"yyyy-mm-dd"})");
}

TEST(TemplateOptions, InvalidResultsFailWithTheReadersMessage)
{
    // Two strength edges are too few for the six classes of as1726, which need five. The date
    // fails because its pattern is not among the known formats, though dd/mm/yyyy is.
    const std::vector<std::pair<Json, std::string>> cases = {
        {{{"strength_edges", {1, 2}}}, "as1726: strength needs one edge between each pair of classes."},
        {{{"date", "dd.mm.yyyy"}}, "Template as1726: no date format dd.mm.yyyy."},
        {{{"spacing_edges", {100}}}, "as1726: spacing needs at least two edges."},
    };
    for (const auto& [options, message] : cases) {
        // Caught by hand because the message is checked as well as the type; ADD_FAILURE reports
        // options that were accepted without an error.
        try {
            applied(options);
            ADD_FAILURE() << "accepted " << options.dump();
        } catch (const TemplateFormatError& e) {
            EXPECT_EQ(e.message().toStdString(), message);
        }
    }
    // Options of the wrong kind are type errors.
    for (const Json& options : {Json{{"hidden", {{"soil", "moisture"}}}}, Json{{"strength_edges", {"x"}}},
                                Json{{"name", 3}}, Json{{"titles", "soil"}}, Json{{"defect_labels", true}}})
        EXPECT_THROW(applied(options), kit::JsonFormatError) << options.dump();
}

TEST(TemplateOptions, GettersReadTheMap)
{
    const LogTemplateOptions o{.options = {{"hidden", {{"soil", {"moisture", "depth", "description", 3}}}},
                                           {"headings", {{"soil", {{"depth", 5}}}, {"pit", "bad"}}},
                                           {"strength_edges", {1, 2.5}}}};
    // Depth and description are left out of the answer, as they cannot be hidden, and the number 3
    // is read as text.
    EXPECT_EQ(o.hidden("soil"), (QStringList{"moisture", "3"}));
    EXPECT_TRUE(o.hidden("core").isEmpty());
    ASSERT_EQ(o.headings("soil").size(), 1u);
    EXPECT_EQ(o.headings("soil")[0].second, "5");
    // A family whose headings are not a map gives an empty list here and does not throw.
    EXPECT_TRUE(o.headings("pit").empty());
    EXPECT_EQ(o.edges("strength_edges"), (std::vector<double>{1.0, 2.5}));
    // Edges that are not set give no value, which differs from an empty list.
    EXPECT_FALSE(o.edges("spacing_edges"));
    EXPECT_FALSE(o.name());
}

} // namespace
} // namespace drelk
