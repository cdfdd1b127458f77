/*
 * Checks how the short codes of defects, samples and drilling methods are turned into the
 * program's own types. Both tests run a table of cases through the static functions of TypeCodes,
 * with the case's input in the trace so that a failure names it. Codes match whatever their case
 * or the spaces around them.
 */
#include "app/log/type_codes.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

using drelk::TypeCodes;

TEST(TypeCodes, DefectAndSampleTables)
{
    struct Case {
        const char* code;
        std::optional<QString> defect;
        std::optional<QString> sample;
    };
    // One code may stand in both tables with different meanings, as SS, B and CS do, so each case
    // states both results. An unknown or empty code gives no value rather than a default.
    const Case cases[] = {
        {"  jn ", "joint", std::nullopt},
        {"XW", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"u100", std::nullopt, "undisturbed_100"},
        {"SS", "shear", "split_spoon"},
        {"B", "bedding", "bulk"},
        {"CS", "crushed_zone", "core"},
        {"nr", "core_loss", std::nullopt},
        {"MB", "drilling_break", std::nullopt},
        {"XWS", "extremely_weathered_seam", std::nullopt},
        {"U38", std::nullopt, "undisturbed_50"},
        {"env", std::nullopt, "environmental"},
        {"TW", std::nullopt, "push_tube"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(TypeCodes::defectType(QString::fromLatin1(c.code)), c.defect);
        EXPECT_EQ(TypeCodes::sampleType(QString::fromLatin1(c.code)), c.sample);
    }
    EXPECT_EQ(TypeCodes::defectType(QString()), std::nullopt);
}

TEST(TypeCodes, CoringMethods)
{
    struct Case {
        kit::Json code;
        kit::Json name;
        bool coring;
    };
    // A known code is enough, even with a null or empty name; otherwise the name decides. "CORED"
    // counts but "Corehole" doesn't, so merely beginning with "core" isn't enough. A name that is
    // a number must give false, not an exception.
    const Case cases[] = {
        {"hq3", nullptr, true},
        {" RC ", nullptr, true},
        {"NMLC", "", true},
        {"AD", "Rotary coring", true},
        {"AD", "Corehole", false},
        {"AD", "HQ core barrel", true},
        {"AD", "CORED", true},
        {"AD", "Auger", false},
        {nullptr, nullptr, false},
        {"HQ4", 12, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.dump() + " " + c.name.dump());
        EXPECT_EQ(TypeCodes::isCoringMethod(c.code, c.name), c.coring);
    }
}
