#pragma once
// An alignment: a plan polyline along which places are given by chainage and offset,
// with an optional vertical profile, stored as the document "corvek.alignment.v1".

#include "core/src/json_fwd.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace drelk {

struct ProfilePoint {
    double chainage = 0;
    double level = 0;
};

struct AlignmentLocation {
    double chainage = 0;
    double offset = 0;   // signed by the side, see SiteAlignment::rightPositive
    bool within = false; // false before the start or after the end
};

struct AlignmentTick {
    QPointF at;
    double chainage = 0;
    QPointF normal; // unit vector to the left as the chainage rises
};

struct SiteAlignment {
    QString uuid;
    QString name;
    std::vector<QPointF> points{};
    double startChainage = 0;
    bool rightPositive = true; // offsets to the right of the line are positive
    std::vector<ProfilePoint> profile{};

    // Throws kit::JsonFormatError when "start_chainage" is neither a number nor null.
    static SiteAlignment fromDocument(const QString& uuid, const QString& name, const kit::Json& document);
    kit::Json toDocument() const;

    double length() const;
    double endChainage() const { return startChainage + length(); }
    // The nearest place on the polyline; none with fewer than two distinct points.
    std::optional<AlignmentLocation> locate(QPointF point) const;
    // The plan point at a chainage and offset; none outside the alignment.
    std::optional<QPointF> positionAt(double chainage, double offset) const;
    // Ticks at whole multiples of the interval, at most 5,001.
    std::vector<AlignmentTick> ticks(double interval) const;
    SiteAlignment copyWith(std::optional<QString> name, std::optional<bool> rightPositive = std::nullopt,
                           std::optional<double> startChainage = std::nullopt) const;
};

// The alignment a hole is reported on (its own, else the project's, else the first) and
// the hole's chainage and offset there, rounded to millimetres:
// {"name", "chainage", "offset"}; none without a position or alignment.
std::optional<kit::Json> holeOnAlignment(const kit::Json& hole, const std::vector<SiteAlignment>& alignments,
                                         const std::optional<QString>& projectAlignmentUuid);

} // namespace drelk
