#pragma once
// The policy of a project-wide grid of one record type: each row is a record of one of
// the project's holes, named by its "location_uuid". A leading "Hole" column chooses
// the hole; rows are seeded and checked within their own hole (its final depth, its
// other records), rows of a hole locked in the office or held on another device are
// locked, and rows sort by hole identifier in natural order, then as the record type
// sorts. Everything else is the record table's.
//
// The holes come as a shared snapshot: the layout and the index of holes by uuid are
// made again only when the snapshot (or the record layout) changes.

#include "app/grid/tables/record_table.h"

#include <QHash>
#include <memory>
#include <vector>

namespace drelk {

struct LocationOnDevice;

using HoleList = std::shared_ptr<const std::vector<LocationOnDevice>>;

class ProjectRecordTable : public GridTable {
public:
    ProjectRecordTable(QString type, std::function<HoleList()> holes, Json fixed = Json::object(),
                       const kit::Clock& clock = kit::Clock::system());
    ~ProjectRecordTable() override;

    QString type() const override { return records_.type(); }
    RecordTypePtr layout(const Reference& reference) const override;
    Json seed(const RowMaps& working) const override;
    Json seedBelow(const Json* focused, const RowMaps& working) const override;
    Json prepare(const Json& working) const override { return records_.prepare(working); }
    FieldMessages validate(const Json& prepared, const Reference& reference, const RowMaps& others,
                           const std::optional<QString>& uuid) const override;
    bool readOnly(const FieldSpec& field, const Json& working, const Json* stored) const override;
    std::optional<QString> rowLock(const Json& stored) const override;
    int compare(const Json& a, const Json& b) const override;
    std::optional<SortKey> sortKey(const Json& stored) const override;
    QStringList afterSet(Json& working, const QString& key, bool isNew, const Json* before,
                         const Reference* reference) const override;
    Json shown(const Json& working) const override { return prepare(working); }
    std::optional<double> finalDepthFor(const Json& working) const override;

private:
    // What the table reads of a hole, read once per snapshot.
    struct Hole {
        const LocationOnDevice* row = nullptr;
        QString identifier;
        double finalDepth = 0;
        std::optional<QString> day;
        bool locked = false;
        bool heldHere = true;
        std::optional<QString> deviceName;
    };
    struct Index;

    const Index& index() const;
    const Hole* holeOf(const Json& working) const;
    Json seedFor(const Hole* hole, const RowMaps& working) const;

    std::function<HoleList()> holes_;
    RecordTable records_;
    mutable std::unique_ptr<Index> index_;
    struct Made {
        RecordTypePtr source;
        HoleList holes;
        RecordTypePtr layout;
    };
    mutable std::optional<Made> made_{};
};

} // namespace drelk
