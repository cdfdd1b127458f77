#pragma once
// The field sets of the record sheet: the rows of each record kind, top to bottom, built
// from the sheet's working copy, messages, geology units and reference data, with the
// change rules of each control.

#include "app/field/field_control.h"

#include <utility>
#include <vector>

namespace drelk {

class RecordSheet;

// The rows of the sheet's kind.
std::vector<FieldRow> recordFields(RecordSheet& sheet);

std::vector<FieldRow> stratumFields(RecordSheet& sheet);
std::vector<FieldRow> sampleFields(RecordSheet& sheet);
std::vector<FieldRow> testFields(RecordSheet& sheet);
std::vector<FieldRow> coreRunFields(RecordSheet& sheet);
std::vector<FieldRow> discontinuityFields(RecordSheet& sheet);
std::vector<FieldRow> strengthFields(RecordSheet& sheet);
std::vector<FieldRow> weatheringFields(RecordSheet& sheet);
std::vector<FieldRow> moistureFields(RecordSheet& sheet);
std::vector<FieldRow> consistencyFields(RecordSheet& sheet);
std::vector<FieldRow> resistanceFields(RecordSheet& sheet);
std::vector<FieldRow> returnFields(RecordSheet& sheet);
std::vector<FieldRow> spacingFields(RecordSheet& sheet);
std::vector<FieldRow> groundwaterFields(RecordSheet& sheet);
std::vector<FieldRow> progressFields(RecordSheet& sheet);
std::vector<FieldRow> methodFields(RecordSheet& sheet);
std::vector<FieldRow> commentFields(RecordSheet& sheet);
std::vector<FieldRow> installationFields(RecordSheet& sheet);

// The 17 consistency and density terms of strata and consistency bands.
const std::vector<ChoiceOption>& consistencyTerms();
// The five boundary types of strata and core runs.
const std::vector<ChoiceOption>& boundaryTypes();
// Options of (value, label) pairs.
std::vector<ChoiceOption> optionsOf(const std::vector<std::pair<QString, QString>>& pairs);
// Options labelled by their code's label ("fracture_zone" → "Fracture zone").
std::vector<ChoiceOption> labelledOptions(const QStringList& codes);
// The names of the reference colours for a scope ("soil" or "rock"): unscoped ones and
// those of that scope, in reference order.
std::vector<ChoiceOption> colourSuggestions(RecordSheet& sheet, const QString& scope);

} // namespace drelk
