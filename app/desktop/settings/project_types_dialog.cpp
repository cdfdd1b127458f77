/*
 * Edits which tables, test views and tools are shown for each project type. The model holds the
 * ticks of all types, and the check boxes are one shared set that shows the selected type. A tick
 * goes straight into the model, and refresh() copies the model back into the boxes, so switching
 * types loses no edits. Saving sends the model to the server, then syncs, and closes the dialog
 * only when both succeed.
 */
#include "app/desktop/settings/project_types_dialog.h"

#include "app/desktop/settings/settings_parts.h"
#include "app/desktop/wrap_layout.h"
#include "app/log/reference_store.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

ProjectTypesDialog::ProjectTypesDialog(kit::OfficeDialog& dialog, kit::Api& api, kit::SyncEngine& sync,
                                       const Reference& reference, std::vector<ProjectTypeTool> tools)
    : dialog_(dialog), api_(api), sync_(sync), model_(reference.projectTypes())
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("Project types"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);

    auto* area = new QWidget;
    area->setFixedSize(800, 520);
    auto* inside = new QVBoxLayout(area);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(10);
    inside->addWidget(settingsNote(QStringLiteral(
        "A project’s type (in its Log options) decides what the app shows for it. Ticked is shown. Nothing logged is "
        "touched, and changing a project’s type shows everything again. Saved for the whole workspace by an "
        "administrator.")));

    auto* segmentRow = new QHBoxLayout;
    segmentRow->setSpacing(0);
    segments_ = new QButtonGroup(this);
    segments_->setExclusive(true);
    for (const auto& [key, label] : model_.types()) {
        auto* segment = settingsSegment(label, &dialog_);
        segment->setChecked(key == selected_);
        segment->setProperty("typeKey", key);
        segments_->addButton(segment);
        segmentRow->addWidget(segment);
        // The key is copied into the handler, which outlives this loop.
        connect(segment, &QPushButton::clicked, this, [this, key = key] {
            selected_ = key;
            refresh();
        });
    }
    segmentRow->addStretch();
    inside->addLayout(segmentRow);

    std::vector<std::pair<QString, QString>> tables, tests, toolKeys;
    // The boxes come from the schema: one table for each record type, and one test view for each
    // view of each record type.
    for (const RecordTypePtr& type : reference.schema->types()) {
        tables.emplace_back(type->type, type->label);
        for (const SchemaView& view : type->views)
            tests.emplace_back(view.value, view.preset);
    }
    for (const ProjectTypeTool& tool : tools)
        toolKeys.emplace_back(tool.id, tool.label);
    auto* list = new QWidget;
    auto* sections = new QVBoxLayout(list);
    sections->setContentsMargins(0, 0, 12, 0);
    sections->addWidget(section(QStringLiteral("Tables"), ProjectTypesModel::Set::tables, tables));
    sections->addWidget(section(QStringLiteral("Test views"), ProjectTypesModel::Set::tests, tests));
    sections->addWidget(section(QStringLiteral("Tools"), ProjectTypesModel::Set::tools, toolKeys));
    sections->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    setScrolled(scroll, list);
    // Follows setScrolled, because QScrollArea turns background filling on for a widget it is
    // given. With both off, the dialog's own background shows through.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    inside->addWidget(scroll, 1);
    error_ = settingsError(&dialog_);
    inside->addWidget(error_);
    column->addWidget(area);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    restore_ = new QPushButton(QStringLiteral("Restore defaults"));
    restore_->setFlat(true);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    save_ = new QPushButton;
    save_->setDefault(true);
    actions->addWidget(restore_);
    actions->addWidget(cancel_);
    actions->addWidget(save_);
    column->addLayout(actions);
    // Restoring is a save of its own: it sends a request at once instead of just resetting the
    // boxes for a later Save.
    connect(restore_, &QPushButton::clicked, this, [this] { kit::runDetached(save(true), "project types"); });
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(save(false), "project types"); });
    // Gives the save button its first text and the boxes their first ticks; neither is set while
    // they are built.
    refresh();
}

QWidget* ProjectTypesDialog::section(const QString& title, ProjectTypesModel::Set set,
                                     const std::vector<std::pair<QString, QString>>& keys)
{
    auto* part = new QWidget;
    auto* column = new QVBoxLayout(part);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(settingsHeading(title));
    auto* flowHost = new QWidget;
    auto* flow = new WrapLayout(flowHost, 4);
    for (const auto& [key, label] : keys) {
        auto* box = new QCheckBox;
        box->setFixedWidth(250);
        // The box is 250 wide and its text is cut to 222, so the tooltip carries the full label.
        box->setText(box->fontMetrics().elidedText(label, Qt::ElideRight, 250 - 28));
        box->setToolTip(label);
        flow->addWidget(box);
        // Remembers which set and key the box stands for, so that refresh() can look up its tick.
        boxes_.push_back({box, set, key});
        // selected_ is read when the box is toggled, not when it is built, so one box serves
        // whichever type is chosen at that moment.
        connect(box, &QCheckBox::toggled, this, [this, set, key = key](bool on) {
            model_.setShown(selected_, set, key, on);
        });
    }
    column->addWidget(flowHost);
    return part;
}

void ProjectTypesDialog::refresh()
{
    for (const Box& box : boxes_) {
        // Without the blocker, setting a tick would fire toggled and write the value just read
        // back into the model.
        const QSignalBlocker quiet(box.box);
        box.box->setChecked(model_.shown(selected_, box.set, box.key));
    }
    // This does not call refresh() again, because the segments listen to clicked, which setChecked
    // does not emit.
    for (QAbstractButton* segment : segments_->buttons())
        segment->setChecked(segment->property("typeKey").toString() == selected_);
    restore_->setEnabled(!saving_);
    cancel_->setEnabled(!saving_);
    save_->setEnabled(!saving_);
    save_->setText(saving_ ? QStringLiteral("Saving…") : QStringLiteral("Save for the workspace"));
    showSettingsError(error_, errorText_);
}

QCoro::Task<> ProjectTypesDialog::save(bool defaults)
{
    QPointer<ProjectTypesDialog> self(this);
    // The engine outlives the dialog, which may close while the server answers.
    kit::SyncEngine& sync = sync_;
    // Set before refresh(), which then disables all three buttons, so they cannot start a second
    // save or cancel this one.
    saving_ = true;
    errorText_.clear();
    refresh();
    try {
        // The body is built before the first wait, so it holds the ticks as they were at the
        // click.
        auto sending = api_.request(QStringLiteral("/ground-log/project-types"),
                                    kit::jsonRequest("PUT", model_.body(defaults)));
        co_await std::move(sending);
        // The sync runs even when the dialog has closed in the meantime, which is why it goes
        // through the local reference and not the member.
        auto syncing = sync.sync();
        co_await std::move(syncing);
        // saving_ stays true here, so the buttons remain disabled while the dialog goes away.
        if (self)
            dialog_.dismiss();
    } catch (const kit::ApiException& failure) {
        // Reached by a failure of the request or of the sync. The dialog stays open with its ticks
        // kept and its buttons enabled again for another try.
        if (!self)
            co_return;
        saving_ = false;
        errorText_ = settingsFailure(failure, QStringLiteral("Project types are saved on the server: connect and try again."));
        refresh();
    }
}

QCoro::Task<> showProjectTypesDialog(QWidget* context, kit::Api& api, kit::SyncEngine& sync,
                                     const ReferenceStore& reference, std::vector<ProjectTypeTool> tools)
{
    // Taken once and captured by value, so the same reference stays available until the dialog is
    // built from it. The api and the sync engine are captured by reference and must outlive the
    // dialog.
    const auto current = reference.reference();
    auto shown = kit::showOfficeDialogAny(context, [&api, &sync, current, tools](kit::OfficeDialog& dialog) {
        return new ProjectTypesDialog(dialog, api, sync, *current, tools);
    });
    co_await std::move(shown);
}

} // namespace drelk
