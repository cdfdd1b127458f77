/*
 * Checks how separate soil parts are turned into one description line under two standards, and the
 * smaller phrases and fields that are built from the same parts. The composing tests send each set
 * of parts through expectBoth, which runs the same input once per standard, so a row fails if
 * either wording drifts. The remaining tests call the helpers directly with small JSON objects.
 * The standard is a setting that compose reads for itself, not an argument, so it has to be in
 * place before the call.
 */
#include "app/log/soil_description.h"

#include "tests/app/log/regional_settings_for_tests.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

using drelk::SoilDescription;
using Settings = drelk::RegionalSettingsForTests;
using kit::Json;

namespace {

// Shared by the composing test and the legacy field test, so a changed value here needs new
// expected text in both.
const Json workedExample = {
    {"qualifier", "sandy"},      {"soil", "clay"},        {"plasticity", "high"},
    {"colour_shade", "dark"},    {"colour_main", "brown"}, {"minor", "with some gravel"},
    {"moisture", "moist"},       {"consistency", "stiff"}, {"consistency_to", "very stiff"},
    {"structure", "fissured"},   {"origin", "alluvium"},
};

// The code is Json rather than a string so that a row can pass null as well as blank or padded
// text.
struct Composed {
    Json parts;
    Json code;
    const char* as1726;
    const char* nzgs;
};

// The inner braces end one Standard object before the next is built, so the two settings never
// overlap. The trace prints the parts, since several rows share this one assertion.
void expectBoth(const Composed& c)
{
    SCOPED_TRACE(c.parts.dump());
    {
        Settings::Standard standard("as1726");
        EXPECT_EQ(SoilDescription::compose(c.parts, c.code), QString::fromUtf8(c.as1726));
    }
    {
        Settings::Standard standard("nzgs");
        EXPECT_EQ(SoilDescription::compose(c.parts, c.code), QString::fromUtf8(c.nzgs));
    }
}

} // namespace

TEST(SoilDescription, WorkedExampleUnderBothStandards)
{
    expectBoth({workedExample, "CH",
                "Sandy CLAY (CH): high plasticity, dark brown, with some gravel; moist, stiff to very stiff; "
                "fissured; alluvium",
                "Sandy CLAY, with some gravel; dark brown, fissured. Stiff to very stiff, moist, high plasticity, "
                "(ALLUVIUM)."});
}

TEST(SoilDescription, ComposesPartialParts)
{
    // The qualifier and the code depend on a soil name: sandy with grey and CL but no soil gives
    // just "grey". The nzgs text leaves the code out even when there is a soil. Runs of blanks
    // collapse, and a number such as 3 is written as text.
    const Composed cases[] = {
        {{{"soil", "silt"}}, nullptr, "SILT", "SILT."},
        {{{"colour_main", "grey"}}, nullptr, "grey", "grey."},
        {{{"qualifier", "SANDY"}, {"soil", "Clay"}}, " CL ", "Sandy CLAY (CL)", "Sandy CLAY."},
        {{{"qualifier", "sandy"}, {"colour_main", "grey"}}, "CL", "grey", "grey."},
        {{{"soil", "clay"}, {"plasticity", "Low Plasticity"}}, nullptr, "CLAY: Low Plasticity",
         "CLAY. Low Plasticity."},
        {{{"moisture", "wet"}, {"additional", "with roots"}}, nullptr, "wet; with roots", "Wet, with roots."},
        {{{"soil", "gravel"}, {"grading", "well graded"}, {"origin", "fill"}}, "", "GRAVEL: well graded; fill",
         "GRAVEL. Well graded, (FILL)."},
        {{{"soil", "  sandy \t  clay "}, {"minor", 3}}, nullptr, "SANDY CLAY: 3", "SANDY CLAY, 3."},
        {Json::object(), "CH", "", ""},
    };
    for (const Composed& c : cases)
        expectBoth(c);
}

TEST(SoilDescription, ColourAndConsistencyPhrases)
{
    struct Case {
        Json parts;
        const char* colour;
        const char* consistency;
    };
    // The link word matters only between two main colours: brown and grey join with "and" unless a
    // link such as mottled is given, and grey alone gets none. In the same way "to" appears only
    // when both ends of a consistency range are present.
    const Case cases[] = {
        {{{"colour_main_2", "grey"}}, "grey", ""},
        {{{"colour_main", "brown"}, {"colour_main_2", "grey"}, {"colour_link", "mottled"}}, "brown mottled grey", ""},
        {{{"colour_main", "brown"}, {"colour_main_2", "grey"}}, "brown and grey", ""},
        {{{"colour_shade", "dark   brown"}, {"colour_tint", " "}}, "dark brown", ""},
        {{{"colour_shade", "light"}, {"colour_tint", "reddish"}, {"colour_main", "brown"}}, "light reddish brown", ""},
        {{{"consistency_to", "firm"}}, "", "firm"},
        {{{"consistency", "soft"}}, "", "soft"},
        {{{"consistency", "soft"}, {"consistency_to", "firm"}}, "", "soft to firm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parts.dump());
        EXPECT_EQ(SoilDescription::colour(c.parts), QString::fromUtf8(c.colour));
        EXPECT_EQ(SoilDescription::consistency(c.parts), QString::fromUtf8(c.consistency));
    }
}

TEST(SoilDescription, HasPartsIgnoresBlanksAndOtherKeys)
{
    EXPECT_FALSE(SoilDescription::hasParts(nullptr));
    EXPECT_FALSE(SoilDescription::hasParts(Json::object()));
    // The key colour holds text but is not one of the parts, so it does not count.
    EXPECT_FALSE(SoilDescription::hasParts({{"soil", "   "}, {"minor", "\t \n"}, {"colour", "grey"}}));
    EXPECT_TRUE(SoilDescription::hasParts({{"origin", "fill"}}));
    // A numeric zero counts as content; only blank text is treated as absent.
    EXPECT_TRUE(SoilDescription::hasParts({{"colour_link", 0}}));
}

TEST(SoilDescription, LegacyFields)
{
    EXPECT_EQ(SoilDescription::legacyFields(workedExample),
              (Json{{"colour", "dark brown"}, {"moisture_condition", "moist"},
                    {"consistency_density", "stiff to very stiff"}}));
    // Fields with nothing to say are left out altogether rather than written as empty strings.
    EXPECT_EQ(SoilDescription::legacyFields({{"soil", "clay"}}), Json::object());
}

TEST(SoilDescription, StandardForRegion)
{
    EXPECT_EQ(SoilDescription::standardForRegion(QString("NZ")), "nzgs");
    // The region match is case sensitive, so lower-case nz falls through to the same default as an
    // absent region.
    EXPECT_EQ(SoilDescription::standardForRegion(QString("nz")), "as1726");
    EXPECT_EQ(SoilDescription::standardForRegion(QString("AU")), "as1726");
    EXPECT_EQ(SoilDescription::standardForRegion(std::nullopt), "as1726");
    EXPECT_EQ(SoilDescription::standard(), "as1726");
}
