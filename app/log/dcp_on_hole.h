#pragma once
// A dynamic cone penetrometer test of a hole, as the server stores it (a "dcp_tests"
// row's document), read into depth intervals. Every getter reads the document anew.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace drelk {

// One interval of a DCP test: depths in metres below ground, penetration in mm.
struct DcpReading {
    double top = 0;
    double bottom = 0;
    double penetrationMm = 0;
    int blows = 0;
    std::optional<double> dcpiMmPerBlow;
    std::optional<double> estimatedCbrPercent;
    std::optional<QString> fieldNote;
    bool refusal = false;
};

class DcpOnHole {
public:
    explicit DcpOnHole(kit::Json document);

    kit::Json document;

    // The text form of "uuid" ("null" when absent).
    QString uuid() const;
    // "number", "DCP" when absent.
    QString number() const;
    std::optional<QString> method() const;
    std::optional<QString> status() const;
    // "tested_at" in local time; nothing when it does not parse.
    std::optional<QDateTime> testedAt() const;
    // The pre-drill depth in metres (0 when absent).
    double startDepth() const;
    // The bottom of the last reading; the start depth without readings.
    double endDepth() const;
    // Readings in "sequence" order; those without a cumulative penetration or with no
    // positive increment are skipped.
    std::vector<DcpReading> readings() const;
    QStringList warnings() const;
    std::optional<double> designCbr() const;
    std::optional<double> averageCbr() const;
};

} // namespace drelk
