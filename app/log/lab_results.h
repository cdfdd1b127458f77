#pragma once
// The laboratory results of one hole's samples, as the server sends and the device
// caches them, and the texts and rows shown for them: the samples grid's "Lab results"
// cell and the log sheet's laboratory rows.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct LabSpecification {
    QString name;
    QString outcome;
    QStringList failing;
    bool recorded = false;

    static LabSpecification fromJson(const kit::Json& map);

    bool fails() const { return outcome == QLatin1String("non_compliant"); }
    // "Grading: fail (fines, PI) (preview)"; nothing for an outcome without a word.
    std::optional<QString> shortText() const;
};

struct LabResult {
    std::vector<std::pair<QString, double>> values;
    QString test;
    QString status;
    QString statusLabel;
    std::optional<QString> sampleStatus;
    std::optional<QString> summary;
    std::optional<QString> classificationCode;
    std::optional<LabSpecification> specification;

    static LabResult fromJson(const kit::Json& map);

    bool approved() const { return status == QLatin1String("approved"); }
    bool imported() const { return status == QLatin1String("imported"); }
    bool reported() const { return approved() || imported(); }
    QString line() const;
};

class LabResults {
public:
    using SampleResults = std::pair<QString, std::vector<LabResult>>;

    // "samples" (or "results" when that is absent): sample uuid → list of results.
    static LabResults fromJson(const kit::Json& map);

    std::vector<SampleResults> bySample;

    const std::vector<LabResult>* of(const QString& sampleUuid) const;
    // This one's samples, with each sample that `other` has replaced by its list.
    LabResults merge(const LabResults& other) const;
    // The lines of the sample's results, reported ones first, joined by " | ".
    std::optional<QString> cell(const QString& sampleUuid) const;
    // One row per sample (a list of sample records) with reported results that have
    // values: "sample_uuid", "sample_number", "top_depth", "bottom_depth", "tests".
    kit::Json sheetRows(const kit::Json& samples) const;
};

// "MC=23.4%, LL=45%, MDD=1.96 t/m³": the known values in their fixed order.
QString labSheetLine(const std::vector<std::pair<QString, double>>& values);

} // namespace drelk
