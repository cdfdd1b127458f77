/*
 * Builds the charts page and keeps it in step with the project, its holes, their records, the
 * chosen kind and grouping, and the laboratory values. A change sets a member and calls rebuild(),
 * which works out the points and lines and refreshes toolbar, chart and panel from them.
 * Laboratory values are fetched when a kind first needs them and again on request, and then kept
 * on the page. Exports draw the chart on a worker thread. The coroutines check after a wait that
 * the page still exists before they use it again.
 */
#include "app/desktop/charts/charts_page.h"

#include "app/data/repository.h"
#include "app/desktop/charts/chart_figure_pdf.h"
#include "app/desktop/charts/chart_view.h"
#include "app/desktop/charts/charts_content.h"
#include "app/desktop/charts/design_lines_panel.h"
#include "app/desktop/charts/lab_values.h"
#include "app/desktop/charts/title_block_dialog.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/save_bytes.h"
#include "app/desktop/wrap_layout.h"
#include "core/src/api_exception.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/detached_task.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QCoroFuture>
#include <QtConcurrentRun>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

constexpr int panelWidth = 280;
constexpr int toolbarItemHeight = 32;
// Logical sizes, which chartPng() doubles in pixels. The PDF's chart is 760 by 470, close in shape
// to the room of about 786 by 473 on the page, so it fills most of it.
const QSizeF pngSize(1000, 700);
const QSizeF pdfChartSize(760, 470);

} // namespace

// The shared lists start empty rather than null, because the page reads them without a test. The
// project and hole watches come last, since their callbacks run rebuild(), which uses the widgets
// made before them.
ChartsPage::ChartsPage(Repository& repository, kit::Api& api, kit::SyncEngine& sync, QString projectUuid,
                       QWidget* parent)
    : QWidget(parent),
      repository_(repository),
      api_(api),
      projectUuid_(std::move(projectUuid)),
      titleBlock_(std::make_shared<TitleBlock>()),
      points_(std::make_shared<const std::vector<ChartPoint>>()),
      lines_(std::make_shared<const std::vector<DesignLine>>()),
      records_(repository, {QStringLiteral("tests"), QStringLiteral("strata")}, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("chartsPage"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("chartsBody"));
    body_->setAttribute(Qt::WA_StyledBackground);
    // Stays hidden until rebuild() finds the project.
    body_->hide();
    outer->addWidget(body_);
    auto* row = new QHBoxLayout(body_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    row->addLayout(left, 1);
    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("chartsToolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* band = new QVBoxLayout(toolbar);
    band->setContentsMargins(10, 6, 10, 6);
    auto* items = new QWidget;
    items->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* flow = new WrapLayout(items, 10);
    band->addWidget(items);
    left->addWidget(toolbar);
    // One height for every item, so that the row reads as centred.
    const auto fit = [](QWidget* item) {
        item->setFixedHeight(toolbarItemHeight);
        return item;
    };

    kindBox_ = new QComboBox;
    kindBox_->setObjectName(QStringLiteral("chartKind"));
    for (const ChartKind kind : allChartKinds())
        kindBox_->addItem(chartKindInfo(kind).label, static_cast<int>(kind));
    connect(kindBox_, &QComboBox::activated, this, [this](int index) {
        kind_ = static_cast<ChartKind>(kindBox_->itemData(index).toInt());
        rebuild();
    });
    flow->addWidget(fit(kindBox_));

    auto* segments = new QWidget;
    segments->setObjectName(QStringLiteral("chartGrouping"));
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    groupings_ = new QButtonGroup(this);
    groupings_->setExclusive(true);
    for (const auto& [grouping, label] : {std::pair{ChartGrouping::hole, QStringLiteral("By hole")},
                                          std::pair{ChartGrouping::unit, QStringLiteral("By geology unit")}}) {
        auto* segment = new QPushButton(label);
        // The names let the style sheet round the outer corners and drop the border the two
        // buttons would share.
        segment->setObjectName(grouping == ChartGrouping::hole ? QStringLiteral("groupFirst")
                                                               : QStringLiteral("groupLast"));
        segment->setCheckable(true);
        segment->setFixedHeight(toolbarItemHeight);
        segment->setChecked(grouping == grouping_);
        // The button's id is the grouping's value, which idClicked hands back and groupingButton()
        // looks up.
        groupings_->addButton(segment, static_cast<int>(grouping));
        segmentRow->addWidget(segment);
    }
    connect(groupings_, &QButtonGroup::idClicked, this, [this](int id) {
        grouping_ = static_cast<ChartGrouping>(id);
        rebuild();
    });
    flow->addWidget(fit(segments));

    refresh_ = new QPushButton(QStringLiteral("Refresh lab values"));
    refresh_->setObjectName(QStringLiteral("refreshLab"));
    refresh_->setFlat(true);
    connect(refresh_, &QPushButton::clicked, this, [this] { kit::runDetached(fetchLab(), "laboratory values"); });
    flow->addWidget(fit(refresh_));

    count_ = new QLabel;
    count_->setObjectName(QStringLiteral("chartPointCount"));
    count_->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    flow->addWidget(fit(count_));

    exportPdf_ = new QPushButton(QStringLiteral("Export PDF"));
    exportPdf_->setObjectName(QStringLiteral("exportPdf"));
    exportPdf_->setFlat(true);
    connect(exportPdf_, &QPushButton::clicked, this, [this] { kit::runDetached(exportChart(false), "chart PDF"); });
    flow->addWidget(fit(exportPdf_));
    exportPng_ = new QPushButton(QStringLiteral("Export PNG"));
    exportPng_->setObjectName(QStringLiteral("exportPng"));
    exportPng_->setFlat(true);
    connect(exportPng_, &QPushButton::clicked, this, [this] { kit::runDetached(exportChart(true), "chart PNG"); });
    flow->addWidget(fit(exportPng_));

    chart_ = new ChartView;
    left->addWidget(chart_, 1);

    panel_ = new DesignLinesPanel(repository_, sync);
    panel_->setFixedWidth(panelWidth);
    row->addWidget(panel_);

    projectsStream_ = repository_.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        rebuild();
    });
    holesStream_ = repository_.watchHoles([this](const Repository::HolesByInvestigation& holes) {
        holes_ = holes;
        rebuild();
    });
}

ChartsPage::~ChartsPage() = default;

QPushButton* ChartsPage::groupingButton(ChartGrouping grouping) const
{
    return static_cast<QPushButton*>(groupings_->button(static_cast<int>(grouping)));
}

// Brings the whole page in line with the members. It runs many times over, so each step replaces
// what the last build left instead of adding to it.
void ChartsPage::rebuild()
{
    const ProjectOnDevice* project = nullptr;
    if (projects_)
        for (const ProjectOnDevice& candidate : *projects_)
            if (candidate.uuid() == projectUuid_) {
                project = &candidate;
                break;
            }
    // Before the projects arrive, or once this one is gone, the page is blank. With project_ reset
    // and no points, exportChart() does nothing.
    if (!project) {
        project_.reset();
        points_ = std::make_shared<const std::vector<ChartPoint>>();
        body_->hide();
        return;
    }
    project_ = *project;

    const std::vector<LocationOnDevice> holes = projectHoles(*project, holes_);
    QStringList uuids;
    for (const LocationOnDevice& hole : holes)
        uuids << hole.location.uuid;
    // Done on each build, so that the watched records follow holes added to or removed from the
    // project.
    records_.watch(uuids);

    const ChartKindInfo& info = chartKindInfo(kind_);
    // Fetches without being asked when the kind needs values and none have come. An earlier error
    // stops this, or each rebuild after a failure would ask again; from then on the refresh button
    // is the way to retry. fetchScheduled_ keeps several builds in a row from queuing several
    // timers.
    if (info.usesLab && !labSamples_ && !fetching_ && !labError_ && !fetchScheduled_) {
        // After this build, not inside it.
        fetchScheduled_ = true;
        // By the time the timer runs the user may have chosen another kind or pressed refresh, so
        // the conditions are tested again. The timer is bound to the page and does not fire once
        // it is gone.
        QTimer::singleShot(0, this, [this] {
            fetchScheduled_ = false;
            if (chartKindInfo(kind_).usesLab && !labSamples_ && !fetching_ && !labError_)
                kit::runDetached(fetchLab(), "laboratory values");
        });
    }

    // A new list in place of a changed one: an export on a worker thread may still hold the old
    // list. Without laboratory values an empty list is passed.
    points_ = std::make_shared<const std::vector<ChartPoint>>(
        chartPoints(kind_, chartHolesOf(*project, holes, records_.records()), grouping_,
                    labSamples_.value_or(std::vector<ChartLabSample>())));
    lines_ = std::make_shared<const std::vector<DesignLine>>(designLinesOf(*project));

    showToolbar();
    // A fetch or an error shows in the chart's place only when there are no points; with earlier
    // values the chart stays on view.
    if (points_->empty())
        chart_->showText(emptyChartText(kind_, fetching_, labError_));
    else
        chart_->showChart(ChartPainter(kind_, points_, lines_, unitColoursOf(*project, grouping_),
                                       kit::themeInk(this), kit::themeMuted(this), kit::themeLine(this)));
    panel_->setProject(*project);
    body_->show();
}

// Sets the toolbar from the members. The page listens to activated and idClicked, which come from
// the user's action and not from setCurrentIndex() or setChecked(), so this does not lead back
// into rebuild().
void ChartsPage::showToolbar()
{
    kindBox_->setCurrentIndex(kindBox_->findData(static_cast<int>(kind_)));
    groupingButton(grouping_)->setChecked(true);
    refresh_->setVisible(chartKindInfo(kind_).usesLab);
    refresh_->setEnabled(!fetching_);
    count_->setText(pointCountText(points_->size()));
    exportPdf_->setEnabled(!points_->empty());
    exportPng_->setEnabled(!points_->empty());

    // The page's colours, read again on each build so they follow the theme in effect.
    const QString line = kit::cssColour(kit::themeLine(this));
    body_->setStyleSheet(
        QStringLiteral("#chartsBody { background: %1; }"
                       " #chartsToolbar { border-bottom: 1px solid %2; }"
                       " #chartPointCount { color: %3; }"
                       " #chartGrouping QPushButton { border: 1px solid %2; border-radius: 0; padding: 0 12px;"
                       " background: transparent; color: %4; }"
                       " #chartGrouping QPushButton#groupFirst { border-top-left-radius: 4px;"
                       " border-bottom-left-radius: 4px; border-right: none; }"
                       " #chartGrouping QPushButton#groupLast { border-top-right-radius: 4px;"
                       " border-bottom-right-radius: 4px; }"
                       " #chartGrouping QPushButton:checked { background: %5; color: %6; }")
            .arg(kit::cssColour(desktopDocument(this)), line, kit::cssColour(kit::themeMuted(this)),
                 kit::cssColour(kit::themeInk(this)), kit::cssColour(kit::themeSelected(this)),
                 kit::cssColour(kit::themeInk(this))));
    count_->setFont(kit::themeFont(this, 11.5));
}

QCoro::Task<> ChartsPage::fetchLab()
{
    // One fetch at a time: the flag is set before the first wait, so a second call returns at
    // once.
    if (fetching_)
        co_return;
    fetching_ = true;
    labError_.reset();
    // Shows the page as fetching, with the refresh button off. As fetching_ is already set, this
    // build does not schedule another fetch.
    rebuild();
    // The page can be closed while the request runs; the pointer then becomes null and no member
    // may be touched.
    QPointer<ChartsPage> self(this);
    std::optional<QString> error;
    try {
        if (labValuesPath(projectUuid_))
            ++labRequests_;
        auto asking = fetchLabValues(api_, projectUuid_);
        std::vector<ChartLabSample> samples = co_await std::move(asking);
        if (!self)
            co_return;
        // Replaced on success alone, so a failed refresh leaves the earlier values in the chart.
        labSamples_ = std::move(samples);
    } catch (const kit::OfflineException&) {
        error = QStringLiteral("The laboratory values need a connection.");
    } catch (const std::exception& failure) {
        error = kit::failureText(failure);
    }
    if (!self)
        co_return;
    labError_ = error;
    fetching_ = false;
    rebuild();
}

// Puts together what an export draws, as copies and shared lists, so that a worker thread can use
// it without reaching into the page.
ChartPicture ChartsPage::picture(ChartPoints points) const
{
    return {.kind = kind_,
            .points = std::move(points),
            .designLines = lines_,
            .unitColours = project_ ? unitColoursOf(*project_, grouping_) : QHash<QString, QColor>()};
}

// A PNG is drawn and saved straight away, while a PDF asks for the title block first. Both end
// without saving if the page closes while they are drawing.
QCoro::Task<> ChartsPage::exportChart(bool png)
{
    if (!project_ || points_->empty())
        co_return;
    // The project and points of the build whose button was pressed.
    const ProjectOnDevice project = *project_;
    const ChartPoints points = points_;
    QPointer<ChartsPage> self(this);
    if (!png) {
        // The dialog is handed the page's one title block, which is read back below; declining the
        // dialog ends the export.
        auto asking = askTitleBlock(this, titleBlock_, chartKindInfo(kind_).label);
        const bool go = co_await std::move(asking);
        if (!go || !self)
            co_return;
    }
    const QString base = chartFileBase(project.number(), kind_);
    const ChartPicture shown = picture(points);
    if (png) {
        // Captured by value, as the lambda runs on another thread and may outlast this page.
        QFuture<QByteArray> drawing = QtConcurrent::run([shown] { return chartPng(shown, pngSize); });
        const QByteArray bytes = co_await std::move(drawing);
        if (!self)
            co_return;
        auto saving = saveBytes(this, bytes, QStringLiteral("png"), QStringLiteral("PNG image"),
                                QStringLiteral("image/png"), base + QStringLiteral(".png"));
        co_await std::move(saving);
        co_return;
    }
    // A copy of the texts for the worker thread, which so does not read the block shared with the
    // dialog.
    const TitleBlock texts = *titleBlock_;
    const ChartKind kind = kind_;
    const QString number = project.number(), name = project.name();
    QFuture<QByteArray> making = QtConcurrent::run([shown, texts, kind, number, name] {
        return chartFigurePdf(chartFigure(kind, number, name, chartPng(shown, pdfChartSize), texts));
    });
    const QByteArray bytes = co_await std::move(making);
    if (!self)
        co_return;
    auto saving = saveBytes(this, bytes, QStringLiteral("pdf"), QStringLiteral("PDF"),
                            QStringLiteral("application/pdf"), base + QStringLiteral(".pdf"));
    co_await std::move(saving);
}

} // namespace drelk
