#pragma once
// The policy of the holes grid of a project: one row per hole of the project's
// investigations. New holes take the next free identifier and the type its letters
// suggest; easting and northing follow latitude and longitude through the
// investigation's map grid, and back; holes locked in the office, held on another
// device or in a final investigation are locked; holes that reached the server or have
// records are not deleted; rows show their chainage and offset on the project's
// alignment and the position and level of an inclined hole's base.
//
// The investigations and alignments come as shared snapshots: the layout is made again
// only when a snapshot, or the reference's laboratory standards, change.

#include "app/grid/grid_table.h"
#include "app/log/geometry/site_alignment.h"

#include <functional>
#include <memory>
#include <vector>

namespace drelk {

struct LocationOnDevice;

// An investigation of the project as the holes grid offers it.
struct InvestigationEntry {
    QString uuid{};
    // Its number, else its title, else "New investigation".
    QString label{};
    std::optional<QString> coordinateSystem{};
    // False when the document's "is_editable" is false or its "status" is "final".
    bool editable = true;

    static InvestigationEntry of(const QString& uuid, const Json& document);
    bool operator==(const InvestigationEntry&) const = default;
};

using InvestigationEntries = std::shared_ptr<const std::vector<InvestigationEntry>>;
using Alignments = std::shared_ptr<const std::vector<SiteAlignment>>;

class HoleTable : public GridTable {
public:
    HoleTable(std::function<InvestigationEntries()> investigations, std::function<Alignments()> alignments = {},
              std::function<std::optional<QString>()> projectAlignment = {});

    // The row map of a hole: its document with "uuid", "investigation_uuid", "_dirty",
    // "_on_server", "_locked", "_held_by" and "_records" (its count of logged items).
    static Json row(const LocationOnDevice& hole, long long records);
    // The same from the hole's document, read already.
    static Json row(const LocationOnDevice& hole, Json document, long long records);

    QString type() const override { return QStringLiteral("locations"); }
    RecordTypePtr layout(const Reference& reference) const override;
    Json seed(const RowMaps& working) const override;
    Json seedBelow(const Json* focused, const RowMaps& working) const override;
    Json prepare(const Json& working) const override { return working; }
    FieldMessages validate(const Json& prepared, const Reference& reference, const RowMaps& others,
                           const std::optional<QString>& uuid) const override;
    bool readOnly(const FieldSpec& field, const Json& working, const Json* stored) const override;
    std::optional<QString> rowLock(const Json& stored) const override;
    std::optional<QString> deleteRefusal(const Json& stored) const override;
    int compare(const Json& a, const Json& b) const override;
    std::optional<SortKey> sortKey(const Json& stored) const override;
    QStringList afterSet(Json& working, const QString& key, bool isNew, const Json* before,
                         const Reference* reference) const override;
    Json shown(const Json& working) const override;
    std::optional<QString> identifierKey() const override { return QStringLiteral("identifier"); }
    bool isOverride(const FieldSpec& field, const Json& working) const override;

    // The alignment the row is reported on: its own, else the project's, else the first.
    const SiteAlignment* alignmentOf(const Json& working, const std::vector<SiteAlignment>& alignments) const;

private:
    // Never null.
    InvestigationEntries investigationList() const;
    Alignments alignmentList() const;
    std::optional<QString> defaultInvestigation(const RowMaps& working) const;

    std::function<InvestigationEntries()> investigations_;
    std::function<Alignments()> alignments_;
    std::function<std::optional<QString>()> projectAlignment_;

    struct Made {
        InvestigationEntries investigations;
        Alignments alignments;
        Json labSpecs;
        RecordTypePtr layout;
    };
    mutable std::optional<Made> made_{};
};

} // namespace drelk
