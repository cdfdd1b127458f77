#pragma once
// One project's holes and their sample, test and core-run records condensed into the
// figures of the project summary: holes and metres by type, cored metres, samples and
// tests by type, DCP tests, the logging dates, the loggers and one row per hole. A pure
// calculation over values in memory; the maps keep the order in which keys were met.

#include "core/src/json_fwd.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

template <class T>
using CountsInOrder = std::vector<std::pair<QString, T>>;

struct SummaryHole {
    QString identifier;
    QString holeType;
    QString status;
    double finalDepth = 0;
    double coredMetres = 0;
    long long samples = 0;
    // Test records plus DCP tests.
    long long tests = 0;
    std::optional<QDateTime> started;
    std::optional<QString> loggedBy;
};

class ProjectSummary {
public:
    // Each hole's document with its uuid; DCP tests by hole uuid; people by user id;
    // records as hole uuid → "samples" / "tests" / "core_runs" → record maps.
    static ProjectSummary of(const std::vector<std::pair<kit::Json, QString>>& holes,
        const QHash<QString, long long>& dcpByHole, const QHash<long long, QString>& people, const kit::Json& records);

    // Sorted by identifier in code-unit order (BH10 before BH2).
    std::vector<SummaryHole> holes;
    CountsInOrder<long long> holesByType;
    CountsInOrder<double> metresByType;
    double coredMetres = 0;
    CountsInOrder<long long> samplesByType;
    CountsInOrder<long long> testsByType;
    long long dcpCount = 0;
    std::optional<QDateTime> firstStarted;
    std::optional<QDateTime> lastFinished;
    CountsInOrder<long long> holesByLogger;

    long long sampleCount() const;
    // DCP tests count as tests here, beside the test records.
    long long testCount() const;

private:
    ProjectSummary() = default;
};

} // namespace drelk
