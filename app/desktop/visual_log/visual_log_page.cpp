/*
 * Gathers what the log sheets of one hole need from several live sources and turns it into one
 * immutable snapshot for the editor. The callbacks store their part and call rebuild(), which
 * makes a whole new snapshot from the stored parts instead of patching the last one. Records and
 * projects are required before the first snapshot; the DCP tests, pictures and alignments start
 * empty and are filled in as they arrive. The pictures and alignments come from a detached
 * coroutine that checks after its waits that the page still exists.
 */
#include "app/desktop/visual_log/visual_log_page.h"

#include "app/data/lab_results_service.h"
#include "app/data/log_sheets/first_emission.h"
#include "app/data/log_sheets/log_snapshot_for.h"
#include "app/data/log_sheets/pit_images.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/reference_store.h"
#include "core/src/ui/detached_task.h"

#include <QProgressBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

VisualLogPage::VisualLogPage(LogEditorServices services, LocationOnDevice hole,
                             std::function<QWidget*(const QString&)> fallback, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      hole_(std::move(hole)),
      fallback_(std::move(fallback)),
      stack_(new QStackedLayout(this)),
      spinner_(new QWidget)
{
    auto* centre = new QVBoxLayout(spinner_);
    auto* busy = new QProgressBar;
    // A minimum and maximum of 0 make Qt show a busy bar without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(160, 4);
    centre->addStretch();
    centre->addWidget(busy, 0, Qt::AlignCenter);
    centre->addStretch();
    stack_->addWidget(spinner_);

    Repository& repository = services_.repository;
    const QString uuid = hole_.location.uuid;
    projectsFeed_ = repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        rebuild();
    });
    recordsFeed_ = repository.watchAllRecords(uuid, [this](const Json& records) {
        records_ = records;
        rebuild();
    });
    dcpFeed_ = repository.watchDcpTests(uuid, [this](const std::vector<DcpOnHole>& dcp) {
        dcp_ = dcp;
        rebuild();
    });
    LabResultsService& lab = services_.grids.labService();
    // The laboratory results aren't stored in the page: rebuild() asks the service for them again.
    connect(&lab, &LabResultsService::changed, this, [this] { rebuild(); });
    kit::runDetached(lab.refresh(uuid), "laboratory results");
    kit::runDetached(loadOnce(this), "visual log sources");
}

VisualLogPage::~VisualLogPage() = default;

// The feeds opened in the constructor keep the uuid they were given, so this takes a newer row of
// the same hole and not a different hole.
void VisualLogPage::setHole(LocationOnDevice hole)
{
    hole_ = std::move(hole);
    rebuild();
}

// Static with a QPointer, as the page may be deleted during a wait. The repository reference and
// the copy of the hole are locals, so the steps after a wait can use them without going through
// the page.
QCoro::Task<> VisualLogPage::loadOnce(QPointer<VisualLogPage> self)
{
    Repository& repository = self->services_.repository;
    const LocationOnDevice hole = self->hole_;
    auto pictures = pitImages(repository, hole);
    std::vector<LogImage> images = co_await std::move(pictures);
    if (!self)
        co_return;
    self->images_ = std::move(images);
    self->rebuild();
    auto projects = firstEmission<std::vector<ProjectOnDevice>>(
        repository.database, [&](auto sink) { return repository.watchProjects(sink); });
    const std::vector<ProjectOnDevice> known = co_await std::move(projects);
    if (!self)
        co_return;
    const ProjectOnDevice* project = holeProjectOf(known, hole).project;
    if (!project || !project->project)
        co_return;
    const QString projectUuid = project->project->uuid;
    auto watched = firstEmission<std::vector<SiteAlignment>>(
        repository.database, [&](auto sink) { return repository.watchAlignments(projectUuid, sink); });
    std::vector<SiteAlignment> alignments = co_await std::move(watched);
    // An empty answer equals the empty list the page started with, so no new snapshot is needed.
    if (!self || alignments.empty())
        co_return;
    self->alignments_ = std::move(alignments);
    self->rebuild();
}

void VisualLogPage::rebuild()
{
    // Both are optionals, so a list that was read and is empty passes, while one not read yet
    // leaves the spinner up.
    if (!records_ || !projects_)
        return;
    // Held in a local so that the raw pointer passed below stays valid during the call.
    const std::shared_ptr<const Reference> reference = services_.reference.reference();
    auto snapshot = std::make_shared<const LogSnapshot>(
        logSnapshotOf(hole_, *projects_, alignments_, *records_, services_.grids.labService().of(hole_.location.uuid),
                      dcp_, images_, reference.get()));
    // The editor is made once and kept, so later snapshots reach the same widget.
    if (!editor_) {
        editor_ = new LogEditor(services_, hole_, fallback_);
        stack_->addWidget(editor_);
        stack_->setCurrentWidget(editor_);
    }
    editor_->setInputs(hole_, std::move(snapshot));
}

} // namespace drelk
