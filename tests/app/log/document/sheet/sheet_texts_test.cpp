// Header tokens, dates and the footnote of a sheet.
#include "app/log/document/sheet/sheet_page.h"
#include "app/log/pdf/pdf_document.h"

#include "one_sheet.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <cstdlib>
#include <ctime>
#include "tests/support/local_zone.h"

using drelk::LogSnapshot;
using drelk::LogTemplate;
using drelk::PdfDocument;
using drelk::SheetPage;
using kit::Json;

namespace {

struct Sheet : drelk_testing::OneSheet {
    Sheet(Json hole, Json project, Json reference = {{"workspace", {{"name", "Kelvorand Demo"}}}}, int index = 0,
          drelk::LogTemplatePtr logTemplate = LogTemplate::as1726())
        : OneSheet(std::move(hole), index, std::move(logTemplate), std::move(project), std::move(reference))
    {
    }
};

const Json textsHole = {{"identifier", "BH2"},
                   {"final_depth", 12},
                   {"logged_by", nullptr},
                   {"easting", "334512.4564"},
                   {"northing", 6254789.1},
                   {"on_alignment", {{"name", "Main Rd"}, {"chainage", 1250.456}, {"offset", -3.2}}},
                   {"borehole_data",
                    {{"depth_per_sheet", 2.5},
                     {"logged_by", "A. Driller"},
                     {"hole_location", "North bank"},
                     {"plunge_deg", -60},
                     {"rl_approximate", true},
                     {"custom", {{"permit", "  P-77  "}, {"blank", "   "}}}}}};
const Json textsProject = {{"name", "Riverside"}, {"number", "P-17"}, {"job_number", "  "},
                      {"coordinate_system", "MGA2020 Zone 55"}, {"vertical_datum", "AHD"}};

TEST(SheetPage, HeaderTokens)
{
    Json levelled = textsHole;
    levelled["ground_level"] = 52.3;
    Sheet second(levelled, textsProject, {{"workspace", {{"name", "Kelvorand Demo"}}}}, 1);
    Sheet plain(textsHole, textsProject);
    const struct {
        const Sheet& sheet;
        const char* text;
        QString filled;
    } cases[]{
        {second, "{sheet.number} of {sheet.total}", "2 of 5"},
        {second, "{sheet.title}", "BOREHOLE LOG"},
        {second, "{hole.final_depth|1}", "12.0"},
        {plain, "[{hole.rl|2}]", "[]"},
        {second, "{hole.rl}", "≈52.30"},
        {second, "{project.name|upper} {project.job} {project.datum}", "RIVERSIDE P-17 AHD"},
        {second, "{hole.inclination} {hole.angle_from_horizontal}", "-60° 60°"},
        {second, "{hole.coordinates}", "E: 334512.456, N: 6254789.100 (55 MGA2020)"},
        {second, "{hole.chainage} {hole.offset} {hole.alignment}", "1250.46 -3.20 Main Rd"},
        {second, "{hole.custom.permit}[{hole.custom.blank}]", "P-77[]"},
        {second, "{hole.logged_by} / {hole.position} / {hole.id}", "A. Driller / North bank / BH2"},
        {second, "[{sheet.count}{workspace.id}{nothing.here}]", "[]"},
        {second, "{workspace.name}", "Kelvorand Demo"},
        {second, "{footnote.anything}", "This log should be read in conjunction with the accompanying standard notes."},
        {second, "{Hole.id} {hole id} {hole.id", "{Hole.id} {hole id} {hole.id"},
        {second, "{hole.final_depth|plain} {hole.identifier|3}", "12 BH2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.sheet.page.fill(c.text), c.filled) << c.text;
    EXPECT_THROW(second.page.fill("{hole.final_depth|21}"), std::invalid_argument);
    EXPECT_EQ(second.page.fill("{hole.final_depth|20}").size(), 23);
}

TEST(SheetPage, Coordinates)
{
    const std::pair<const char*, QString> systems[]{
        {"mga 94 zone 56", " (56 MGA94)"}, {"  GDA94 / Lat-Long ", " (GDA94 / Lat-Long)"}, {"", ""}};
    for (const auto& [system, tail] : systems) {
        Json p = textsProject;
        p["coordinate_system"] = system;
        EXPECT_EQ(Sheet(textsHole, p).page.coordinates(), "E: 334512.456, N: 6254789.100" + tail) << system;
    }
    Json noNorthing = textsHole;
    noNorthing.erase("northing");
    EXPECT_EQ(Sheet(noNorthing, textsProject).page.coordinates(), std::nullopt);
}

TEST(SheetPage, Footnote)
{
    Json own = textsHole;
    own["borehole_data"]["footnote"] = "  Own note ";
    EXPECT_EQ(Sheet(own, textsProject).page.footnote(), "Own note");
    EXPECT_EQ(Sheet(textsHole, textsProject, {{"borehole_logging", {{"ground_log_footnote", " Workspace note "}}}}).page.footnote(),
              "Workspace note");
}

drelk::LogTemplatePtr withDateFormat(const char* format)
{
    auto changed = std::make_shared<LogTemplate>(*LogTemplate::as1726());
    changed->formats.date = QString::fromLatin1(format);
    return changed;
}

TEST(SheetPage, Dates)
{
    const drelk::test::LocalZone east("<+10>-10");
    const Sheet plain(textsHole, textsProject);
    EXPECT_EQ(plain.page.date("2024-03-05T23:30:00Z"), "06/03/2024");
    EXPECT_EQ(plain.page.date("2024-03-05T23:30:00"), "05/03/2024");
    EXPECT_EQ(plain.page.date("2024-03-05T20:00:00+02:00"), "06/03/2024");
    EXPECT_EQ(plain.page.date(" a few words "), "a few words");
    EXPECT_EQ(plain.page.date(nullptr), "");
    const Sheet us(textsHole, textsProject, {{"region", {{"code", "US"}}}});
    EXPECT_EQ(us.page.date("2024-03-05"), "03/05/2024");
    const std::pair<const char*, QString> formats[]{
        {"d/m/yy", "5/3/24"}, {"yyyy-mm-dd", "2024-03-05"}, {"dd/mm/yyyy", "05/03/2024"}, {"mm/dd/yyyy", "03/05/2024"}};
    for (const auto& [format, text] : formats) {
        const Sheet sheet(textsHole, textsProject, {{"region", {{"code", "US"}}}}, 0, withDateFormat(format));
        EXPECT_EQ(sheet.page.date("2024-03-05"), text) << format;
    }
    const Sheet y2k(textsHole, textsProject, {}, 0, withDateFormat("d/m/yy"));
    EXPECT_EQ(y2k.page.date("2005-11-30"), "30/11/05");
}

} // namespace
