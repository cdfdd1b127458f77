/*
 * Checks, from tables of cases, how the next hole identifier is counted on from the previous one
 * and how a hole type is guessed from an identifier's letters.
 */
#include "app/grid/hole_identifiers.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using drelk::guessType;
using drelk::nextIdentifier;

TEST(HoleIdentifiers, NextIdentifierCountsOnTheLastDigits)
{
    struct Case {
        std::optional<QString> previous;
        QStringList inUse;
        QString next;
    };
    // Digits keep their width and what follows them: "BH09" gives "BH10", "TP-2A" gives "TP-3A".
    // An identifier in use is skipped, so with "bh10 " taken, "BH09" goes on to "BH11".
    const std::vector<Case> cases = {
        {"BH09", {"BH09"}, "BH10"},
        {"TP-2A", {}, "TP-3A"},
        {"BH099", {}, "BH100"},
        {"BH9", {}, "BH10"},
        {std::nullopt, {}, "BH01"},
        {"  ", {"bh01"}, "BH02"},
        {"North", {"North"}, "North01"},
        {"BH09", {"BH09", "bh10 "}, "BH11"},
        {" BH1 ", {}, "BH2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous.value_or("(none)").toStdString());
        // The key must arrive trimmed and in lower case, as only the identifiers in use are
        // normalised here.
        const auto inUse = [&c](const QString& key) {
            return std::any_of(c.inUse.begin(), c.inUse.end(),
                               [&key](const QString& identifier) { return identifier.trimmed().toLower() == key; });
        };
        EXPECT_EQ(nextIdentifier(c.previous, inUse), c.next);
    }
}

TEST(HoleIdentifiers, GuessTypeReadsTheLeadingLetters)
{
    // "P-4" and "PZ" differ in type, so the whole run of leading letters counts, not just the
    // first.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"BH01", "borehole"}, {" rc12", "borehole"}, {"TP3", "trial_pit"},
        {"P-4", "trial_pit"}, {"CPTu5", "cpt"},      {"SCPT1", "cpt"},
        {"mw2", "monitoring_well"}, {"PZ", "monitoring_well"},
        {"North01", std::nullopt}, {"12", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [identifier, type] : cases) {
        SCOPED_TRACE(identifier.toStdString());
        EXPECT_EQ(guessType(identifier), type);
    }
}

} // namespace
