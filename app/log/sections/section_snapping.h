#pragma once
// Snap targets of a section and the vertices whose snapped hole point has moved.

#include "app/log/sections/section_document.h"

#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

namespace drelk {

struct SectionStick;

struct SnapPoint {
    QPointF at;
    QString label;
    std::optional<kit::Json> snap; // none for a corner whose vertex is not snapped
};

// A snapped vertex whose stored point lies more than 5 mm from where its snap now lies.
struct StaleVertex {
    QPointF from;
    QString id;
    QPointF to;
};

// Per stick its collar, end and each stratum's top and base; then every vertex as a
// "corner". Of equally near targets the first counts, so the order matters.
std::vector<SnapPoint> snapPoints(const SectionDocument& document, const std::vector<SectionStick>& sticks);
// Vertices whose hole is not on the section, or whose stratum is gone, are not reported.
std::vector<StaleVertex> staleVertices(const SectionDocument& document, const std::vector<SectionStick>& sticks);

} // namespace drelk
