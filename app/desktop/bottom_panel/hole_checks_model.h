#pragma once
// The findings of one hole, kept up to date: the hole's own checks over its document,
// records and the reference data, then the laboratory checks over its cached results.
// Made for one hole; it asks for the hole's laboratory results once, when made.

#include "app/data/rows_on_device.h"
#include "app/widgets/all_records.h"
#include "app/log/hole_checks.h"
#include "app/log/lab_results.h"
#include "core/src/db/subscription.h"

#include <QObject>
#include <optional>
#include <vector>

namespace drelk {

class LabResultsService;
class ReferenceStore;
class Repository;

class HoleChecksModel : public QObject {
    Q_OBJECT

public:
    HoleChecksModel(Repository& repository, ReferenceStore& reference, LabResultsService& labs, QString holeUuid,
                    QObject* parent = nullptr);

    const QString& holeUuid() const { return holeUuid_; }
    // Empty while the hole is not on the device.
    const std::vector<HoleCheck>& findings() const { return findings_; }

signals:
    void changed();

private:
    void recompute();

    ReferenceStore& reference_;
    LabResultsService& labs_;
    QString holeUuid_;
    std::optional<LocationOnDevice> hole_;
    AllRecords records_;
    kit::Subscription holeWatch_;
    std::vector<HoleCheck> findings_;
};

// The findings of a hole from its document, its records by table, the reference data and
// its laboratory results, in that order.
std::vector<HoleCheck> holeFindings(const kit::Json& hole, const kit::Json& records, const Reference& reference,
                                    const LabResults& lab);

} // namespace drelk
