#pragma once
// The policy of a hole's samples grid opened without a view: the record table of
// samples, with the sample's laboratory standard offered as a choice of the workspace's
// standards (no column when there are none) and a read-only "Lab results" column last.

#include "app/grid/tables/record_table.h"

namespace drelk {

class SampleTable : public RecordTable {
public:
    explicit SampleTable(FinalDepth finalDepth, const kit::Clock& clock = kit::Clock::system());

    RecordTypePtr layout(const Reference& reference) const override;
    bool readOnly(const FieldSpec& field, const Json& working, const Json* stored) const override;
    bool isOverride(const FieldSpec& field, const Json& working) const override;

private:
    // The layout made, with the samples schema and the laboratory standards it was made from.
    struct Made {
        RecordTypePtr source;
        Json labSpecs;
        RecordTypePtr layout;
    };
    mutable std::optional<Made> made_{};
};

} // namespace drelk
