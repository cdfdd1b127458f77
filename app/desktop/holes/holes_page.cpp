/*
 * Shows either the holes grid of one project or a centred text in its place. Two sources drive it:
 * the grid handle, which tells when the rows are ready and whether they can be edited, and the
 * project subscription, which supplies the name and whether there are any investigations. Both end
 * in rebuild(), which compares the title, lock and empty text with those last shown and replaces
 * the widget only when one of them differs.
 */
#include "app/desktop/holes/holes_page.h"

#include "app/data/repository.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/grid/open/grid_handle.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/lab_spec_keys.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/shared_views.h"

#include <QLabel>
#include <QVBoxLayout>

namespace drelk {

namespace {

GridHandle& holesHandle(GridHandles& handles, const DesktopDocument& document)
{
    return handles.holes(
        {.id = document.id(), .document = document.toJson(), .projectUuid = document.projectUuid.value_or(QString())});
}

} // namespace

const ColumnPresets& HolesPage::presets()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const ColumnPresets list{
        {"Quick coordinates", {"identifier", "final_depth", "ground_level", "easting", "northing"}},
        {"Drilling",
         {"identifier", "location_type", "final_depth", "started_at", "completed_at", "contractor", "drilling_method",
          "borehole_data.borehole_size", "borehole_data.plunge_deg"}},
        {"SPT overburden",
         {"identifier", "location_type", "final_depth", "ground_level", "borehole_data.unit_weight_kn_m3",
          "borehole_data.saturated_unit_weight_kn_m3", "borehole_data.groundwater_depth_m"}},
        {"Lab", {"identifier", "location_type", "final_depth", holeLabSpecField}},
        {"Alignment",
         {"identifier", "location_type", "easting", "northing", "borehole_data.alignment", "calc.chainage", "calc.offset"}},
        {"Inclined holes",
         {"identifier", "final_depth", "ground_level", "easting", "northing", "borehole_data.plunge_deg",
          "borehole_data.azimuth_deg", "calc.end_easting", "calc.end_northing", "calc.end_rl"}},
    };
    return list;
}

// handle_ is looked up from document_, not from the parameter, which has been moved from by then.
// document_ must therefore stay declared before handle_.
HolesPage::HolesPage(HoleServices services, DesktopDocument document, GridHandles& handles, DocumentsController& documents,
                     kit::DeviceStore& store, const CellTextTools* textTools, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , document_(std::move(document))
    , handle_(holesHandle(handles, document_))
    , documents_(documents)
    , store_(store)
    , textTools_(textTools)
{
    kit::column(this, 0);
    rebuild();
    // Whether the grid takes edits follows the investigations the handle watches.
    connect(&handle_.controller(), &GridController::changed, this, &HolesPage::rebuild, Qt::QueuedConnection);
    connect(&handle_, &GridHandle::readied, this, &HolesPage::rebuild);
    // The callback writes to this page's fields. projects_ is the last member declared and so the
    // first destroyed, before the fields that the callback uses.
    projects_ = services_.repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) { show(projects); });
}

HolesPage::~HolesPage() = default;

QString HolesPage::title() const { return QStringLiteral("Holes · ") + name_.value_or(QStringLiteral("…")); }

std::optional<QString> HolesPage::lockText() const
{
    // Uneditable alone is not enough to say that the logs are final. The project must also have
    // been found and have investigations, otherwise an empty project would be called final.
    if (name_ && hasLogs_ && !handle_.controller().editable())
        return QString::fromUtf8(finalText);
    return std::nullopt;
}

QString HolesPage::emptyText() const
{
    // A missing project comes first: its text shows even when the handle has rows ready.
    if (gone_)
        return QString::fromUtf8(goneText);
    return handle_.isReady() ? QString() : QString::fromUtf8(loadingText);
}

void HolesPage::show(const std::vector<ProjectOnDevice>& projects)
{
    arrived_ = true;
    const ProjectOnDevice* project = nullptr;
    // The uuid is tested before the comparison because two absent values compare equal, and a
    // document without a project would then match a project without a uuid. The pointer kept here
    // is good only during this call, so the name is copied out below.
    for (const ProjectOnDevice& entry : projects)
        if (entry.uuid() && entry.uuid() == document_.projectUuid) {
            project = &entry;
            break;
        }
    gone_ = !project;
    name_ = project ? std::optional(project->name()) : std::nullopt;
    hasLogs_ = project && !project->investigations.empty();
    rebuild();
}

void HolesPage::rebuild()
{
    const Shown next{.title = title(), .lock = lockText(), .empty = emptyText()};
    // Leaving the grid alone when nothing visible changed keeps its state, as the controller can
    // signal often. On the first call shown_ is empty and equals nothing, so the page is always
    // built.
    if (shown_ == next)
        return;
    shown_ = next;
    // The grid goes at once, not through deleteLater(). This is why the constructor queues the
    // controller's signal: a change that starts inside the grid must not delete it while its own
    // code is still running. The pointer is cleared so that grid() never returns a deleted widget.
    delete grid_;
    grid_ = nullptr;
    delete empty_label_;
    empty_label_ = nullptr;
    // Until the holes have come (a large project takes a moment) the page says so, rather
    // than count no rows.
    if (!next.empty.isEmpty()) {
        empty_label_ = new QLabel(next.empty, this);
        empty_label_->setObjectName(QStringLiteral("holes-empty"));
        empty_label_->setAlignment(Qt::AlignCenter);
        empty_label_->setStyleSheet(kit::textStyle(kit::themeMuted(this), 14));
        layout()->addWidget(empty_label_);
        return;
    }
    grid_ = new RecordGrid({.controller = handle_.controller(),
                            .prefs = handle_.prefs(),
                            .store = store_,
                            .title = next.title,
                            .lockText = next.lock,
                            .onEdited = [this] { documents_.keep(document_); },
                            .headerActions = {new ColumnPresetsButton(handle_, presets())},
                            .textTools = textTools_},
                           this);
    layout()->addWidget(grid_);
}

} // namespace drelk
