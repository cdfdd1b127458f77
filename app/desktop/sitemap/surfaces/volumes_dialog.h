#pragma once
// Cut and fill volumes between an existing ground and a proposed level (a second
// surface or a fixed RL), everywhere both reach or within a boundary or the area
// measured on the map; with the site model, its ground can be the existing surface and
// the cut is split by unit. The result can be copied as CSV and, from the site map,
// shown on the map.
//
// `VolumesState` holds the choices and the figures without widgets; the dialog draws it
// again after every change, and the grid is sampled again only when a choice or the RL
// text has changed.

#include "app/log/geometry/site_boundary.h"
#include "app/log/geometry/terrain_surface.h"
#include "app/log/geometry/volumes.h"
#include "app/log/stratigraphy/site_model.h"
#include "app/log/stratigraphy/unit_volumes.h"

#include <QCoroTask>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace kit {
class OfficeDialog;
}

namespace drelk {

// The whole number of x with its digits grouped by ","; a minus sign (U+2212) in front
// when x is negative and does not round to 0.
QString thousands(double x);

// What "Show on the map" hands back: the polygon compared within (none for everywhere),
// the grid and the title of the map.
struct VolumesShown {
    std::optional<std::vector<QPointF>> boundary;
    CutFillGrid grid;
    QString title;
};

struct VolumesOptions {
    bool canShow = false;
    UnitLabel label{};
    // The polygon measured on the map; kept only with three or more points.
    std::optional<std::vector<QPointF>> measured{};
    std::shared_ptr<const SiteModel> model{};
};

class VolumesState {
public:
    static inline const QString modelKey = QStringLiteral("model");
    static inline const QString fixedKey = QStringLiteral("fixed");
    static inline const QString allKey = QStringLiteral("all");
    static inline const QString measuredKey = QStringLiteral("measured");

    VolumesState(std::vector<SiteBoundary> boundaries, std::vector<TerrainSurface> surfaces, VolumesOptions options);

    QString existing;
    QString proposed;
    QString area;
    QString rlText;

    bool hasModel() const { return modelGround_.has_value(); }
    const std::optional<std::vector<QPointF>>& measured() const { return measured_; }
    const TerrainSurface* surfaceOf(const QString& key) const;
    // The polygon in use, or none for everywhere both reach.
    std::optional<std::vector<QPointF>> boundary() const;
    QString areaName() const;
    QString nameOf(const QString& key) const;
    // (key, text) of each drop-down.
    std::vector<std::pair<QString, QString>> existingItems() const;
    std::vector<std::pair<QString, QString>> proposedItems() const;
    // Empty when there is nothing to choose within.
    std::vector<std::pair<QString, QString>> areaItems() const;

    // Samples the grid again when a choice or the RL text changed since the last time.
    void compute();
    const CutFill& result() const { return result_; }
    const CutFillGrid& grid() const { return grid_; }
    const std::vector<UnitVolume>& units() const { return units_; }
    double unitsArea() const { return unitsArea_; }
    // How many times the grid was sampled.
    int samplings() const { return samplings_; }

    bool same() const { return existing == proposed; }
    // The totals table shows, and "Copy as CSV" and "Show on the map" may be used.
    bool hasResult() const { return !same() && result_.area != 0; }
    // The muted line in place of the totals; empty when they show.
    QString message() const;
    QString unitName(const StrataKey& key) const;
    QString csv() const;
    VolumesShown shown() const;

private:
    std::vector<SiteBoundary> boundaries_;
    std::vector<TerrainSurface> surfaces_;
    std::optional<std::vector<QPointF>> measured_;
    std::shared_ptr<const SiteModel> model_;
    UnitLabel label_;
    std::optional<TerrainSurface> modelGround_;
    std::optional<QString> lastKey_;
    CutFill result_;
    CutFillGrid grid_;
    std::vector<UnitVolume> units_;
    double unitsArea_ = 0;
    int samplings_ = 0;
};

class VolumesView : public QWidget {
    Q_OBJECT
public:
    VolumesView(kit::OfficeDialog& dialog, std::vector<SiteBoundary> boundaries, std::vector<TerrainSurface> surfaces,
                VolumesOptions options);

    const VolumesState& state() const { return state_; }
    QComboBox* existingBox() const { return existing_; }
    QComboBox* proposedBox() const { return proposed_; }
    QLineEdit* rlField() const { return rl_; }
    // Null when there is nothing to choose within.
    QComboBox* withinBox() const { return within_; }
    QLabel* messageLabel() const { return message_; }
    // "Cut", "Fill", "Net (fill − cut)", "Area compared".
    QLabel* valueLabel(int row) const { return values_[size_t(row)]; }
    QLabel* spacingLabel() const { return spacing_; }
    QTableWidget* unitsTable() const { return units_; }
    QLabel* unitsNote() const { return unitsNote_; }
    QLabel* fromViewNote() const { return fromView_; }
    QPushButton* copyButton() const { return copy_; }
    // Null without `canShow`.
    QPushButton* showButton() const { return show_; }
    QPushButton* closeButton() const { return close_; }

    // Computes when needed and draws the state.
    // Gives the RL field the keys while a fixed RL is chosen.
    void takeRl();
    void redraw();

private:
    kit::OfficeDialog& dialog_;
    VolumesState state_;
    QComboBox* existing_;
    QComboBox* proposed_;
    QWidget* rlBox_;
    QLineEdit* rl_;
    QComboBox* within_ = nullptr;
    QLabel* message_;
    QWidget* totals_;
    std::vector<QLabel*> values_;
    QLabel* spacing_;
    QWidget* unitsPart_;
    QTableWidget* units_;
    QLabel* unitsNote_;
    QLabel* fromView_;
    QPushButton* copy_;
    QPushButton* show_ = nullptr;
    QPushButton* close_;
};

// Completes with what to show on the map when the user chose "Show on the map", else
// none.
QCoro::Task<std::optional<VolumesShown>> showVolumesDialog(QWidget* context, std::vector<SiteBoundary> boundaries,
                                                           std::vector<TerrainSurface> surfaces,
                                                           VolumesOptions options = {});

} // namespace drelk
