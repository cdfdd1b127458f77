#pragma once
// The charts document of one project: a toolbar (chart kind, grouping by hole or by
// geology unit, "Refresh lab values" for laboratory charts, the point count, "Export
// PDF" and "Export PNG") over one chart of the in-situ tests and laboratory values of
// all the project's holes, with the design lines panel at the right. Built again from
// the repository's streams of projects, holes and the holes' tests and strata whenever
// they change; the laboratory values are asked of the server once, when a laboratory
// chart is first shown, and again only by "Refresh lab values".

#include "app/data/rows_on_device.h"
#include "app/desktop/hole_records_watch.h"
#include "app/desktop/charts/chart_image.h"
#include "app/desktop/charts/title_block.h"
#include "app/log/charts/chart_data.h"
#include "app/log/charts/chart_painter.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;

namespace kit {
class Api;
class SyncEngine;
}

namespace drelk {

class ChartView;
class DesignLinesPanel;
class Repository;

class ChartsPage : public QWidget {
    Q_OBJECT
public:
    ChartsPage(Repository& repository, kit::Api& api, kit::SyncEngine& sync, QString projectUuid,
               QWidget* parent = nullptr);
    ~ChartsPage() override;

    const QString& projectUuid() const { return projectUuid_; }
    ChartKind kind() const { return kind_; }
    ChartGrouping grouping() const { return grouping_; }
    // The points of the chart shown (none before the project is known).
    const std::vector<ChartPoint>& points() const { return *points_; }
    // How many records streams the page has made: one per set of holes.
    int recordsQueries() const { return records_.queries(); }
    // How many times the laboratory values were asked of the server.
    int labRequests() const { return labRequests_; }
    bool fetching() const { return fetching_; }
    const std::optional<QString>& labError() const { return labError_; }

    QComboBox* kindBox() const { return kindBox_; }
    QPushButton* groupingButton(ChartGrouping grouping) const;
    QPushButton* refreshButton() const { return refresh_; }
    QLabel* countLabel() const { return count_; }
    QPushButton* exportPdfButton() const { return exportPdf_; }
    QPushButton* exportPngButton() const { return exportPng_; }
    ChartView* chartView() const { return chart_; }
    DesignLinesPanel* designLines() const { return panel_; }

    // Asks the server for the project's laboratory values unless a request is under way.
    QCoro::Task<> fetchLab();
    // Exports the chart shown as a PNG image, or as a PDF figure after the title block.
    QCoro::Task<> exportChart(bool png);

private:
    void rebuild();
    void showToolbar();
    ChartPicture picture(ChartPoints points) const;

    Repository& repository_;
    kit::Api& api_;
    QString projectUuid_;

    std::optional<std::vector<ProjectOnDevice>> projects_;
    std::vector<std::pair<QString, std::vector<LocationOnDevice>>> holes_;

    ChartKind kind_ = ChartKind::sptDepth;
    ChartGrouping grouping_ = ChartGrouping::hole;
    std::optional<std::vector<ChartLabSample>> labSamples_;
    std::optional<QString> labError_;
    bool fetching_ = false;
    bool fetchScheduled_ = false;
    int labRequests_ = 0;
    std::shared_ptr<TitleBlock> titleBlock_;

    // What the last build showed, for exports started from it.
    std::optional<ProjectOnDevice> project_;
    ChartPoints points_;
    DesignLines lines_;

    QWidget* body_;
    QComboBox* kindBox_;
    QButtonGroup* groupings_;
    QPushButton* refresh_;
    QLabel* count_;
    QPushButton* exportPdf_;
    QPushButton* exportPng_;
    ChartView* chart_;
    DesignLinesPanel* panel_;

    kit::Subscription projectsStream_;
    kit::Subscription holesStream_;
    HoleRecordsWatch records_;
};

} // namespace drelk
