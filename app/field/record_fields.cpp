/*
 * Picks the field set for a sheet's record kind and supplies option lists for choice fields.
 * recordFields() passes the sheet on to one builder per kind. The two fixed lists are built on
 * first use and returned by reference for the life of the program; the others are built anew on
 * each call.
 */
#include "app/field/record_fields.h"

#include "app/field/record_sheet.h"
#include "app/log/reference.h"

namespace drelk {

std::vector<FieldRow> recordFields(RecordSheet& sheet)
{
    using Id = RecordKind::Id;
    // With no default case, a compiler that warns about unhandled enumerators points out a new
    // kind missing here; the empty list below is for a value outside the enumeration.
    switch (sheet.kind().id) {
    case Id::strata: return stratumFields(sheet);
    case Id::samples: return sampleFields(sheet);
    case Id::tests: return testFields(sheet);
    case Id::coreRuns: return coreRunFields(sheet);
    case Id::discontinuities: return discontinuityFields(sheet);
    case Id::strengthBands: return strengthFields(sheet);
    case Id::weatheringBands: return weatheringFields(sheet);
    case Id::moistureBands: return moistureFields(sheet);
    case Id::consistencyBands: return consistencyFields(sheet);
    case Id::resistanceBands: return resistanceFields(sheet);
    case Id::returnBands: return returnFields(sheet);
    case Id::defectSpacings: return spacingFields(sheet);
    case Id::groundwater: return groundwaterFields(sheet);
    case Id::progress: return progressFields(sheet);
    case Id::boringMethods: return methodFields(sheet);
    case Id::comments: return commentFields(sheet);
    case Id::installations: return installationFields(sheet);
    }
    return {};
}

const std::vector<ChoiceOption>& consistencyTerms()
{
    // The first string is the option's value, the second its label. The value is what a record
    // keeps, so changing a code here leaves records with the old one without a matching option.
    static const std::vector<ChoiceOption> terms{
        {"VS", "Very soft"}, {"S", "Soft"}, {"F", "Firm"}, {"St", "Stiff"}, {"VSt", "Very stiff"}, {"H", "Hard"},
        {"St-H", "Stiff to hard"}, {"S-F", "Soft to firm"}, {"F-St", "Firm to stiff"}, {"VL", "Very loose"},
        {"L", "Loose"}, {"MD", "Medium dense"}, {"D", "Dense"}, {"VD", "Very dense"},
        {"L-MD", "Loose to medium dense"}, {"MD-D", "Medium dense to dense"}, {"D-VD", "Dense to very dense"}};
    return terms;
}

const std::vector<ChoiceOption>& boundaryTypes()
{
    static const std::vector<ChoiceOption> types =
        labelledOptions({"solid", "dashed", "gradational", "termination", "none"});
    return types;
}

std::vector<ChoiceOption> optionsOf(const std::vector<std::pair<QString, QString>>& pairs)
{
    std::vector<ChoiceOption> out;
    for (const auto& [value, label] : pairs)
        out.push_back({value, label});
    return out;
}

std::vector<ChoiceOption> labelledOptions(const QStringList& codes)
{
    std::vector<ChoiceOption> out;
    for (const QString& code : codes)
        out.push_back({code, Vocab::label(code)});
    return out;
}

std::vector<ChoiceOption> colourSuggestions(RecordSheet& sheet, const QString& scope)
{
    std::vector<ChoiceOption> out;
    // A null and an empty scope both mean unscoped: for "soil", unscoped colours and those scoped
    // "soil" pass, "rock" ones do not. The name serves as both value and label.
    for (const ColourOption& colour : sheet.reference()->colours)
        if (!colour.materialScope || colour.materialScope->isEmpty() || *colour.materialScope == scope)
            out.push_back({colour.name, colour.name});
    return out;
}

} // namespace drelk
