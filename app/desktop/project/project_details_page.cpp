/*
 * Shows one project as a scrolling page and writes its edits back as patches. The constructor lays
 * out the fixed parts and then subscribes to two repository streams; a delivery from either is
 * stored in projects_ or holes_ and leads to rebuild(), which derives model_ from both. Header and
 * investigation rows are thrown away and made anew, while the form, its values in fields_ and the
 * two editors are kept, so a delivery does not disturb typing. The form edits fields_ directly and
 * calls refreshSave(); save() turns fields_ into patches and writes them in a coroutine that may
 * outlive the page.
 */
#include "app/desktop/project/project_details_page.h"

#include "app/desktop/grid/elided_label.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/project/amber.h"
#include "app/desktop/project/geology_units_editor.h"
#include "app/desktop/project/log_options_editor.h"
#include "app/desktop/project/panel_parts.h"
#include "app/desktop/project/project_form.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The most the content column takes, in pixels; a narrower page shrinks the column below it.
constexpr int contentWidth = 760;

// The colour is fixed in the label's own style sheet, so a label keeps it until a rebuild makes a
// new one. The label has no parent until a layout takes it.
QLabel* coloured(const QString& text, const QColor& colour, int size = 13, int weight = 400)
{
    auto* label = new QLabel(text);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                             .arg(kit::cssColour(colour))
                             .arg(size)
                             .arg(weight));
    return label;
}

QPushButton* button(const QString& text, bool flat)
{
    auto* made = new QPushButton(text);
    made->setFlat(flat);
    // In a dialog, a button with auto default on would be pressed by Enter just for having the
    // focus.
    made->setAutoDefault(false);
    // A narrow page wraps the texts beside a button, never the button's own text.
    made->setSizePolicy(QSizePolicy::Fixed, made->sizePolicy().verticalPolicy());
    return made;
}

// Deletes what a layout holds.
void clear(QLayout* layout)
{
    // takeAt() hands the item over to the caller but leaves its widget alive, so both must be
    // disposed of here.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so the widget is hidden at once to keep old and
            // new content from showing together. Waiting also keeps a button alive when its own
            // click is what led to the rebuild.
            widget->hide();
            widget->deleteLater();
        }
        else if (QLayout* inner = item->layout())
            clear(inner);
        // A nested layout is its own layout item, so this deletes the inner layout too, and it
        // must be emptied first.
        delete item;
    }
}

} // namespace

ProjectDetailsPage::ProjectDetailsPage(ProjectServices services, QString projectUuid, ProjectPageActions actions,
    QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
    , projectUuid_(std::move(projectUuid))
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("projectDetails"));
    setAttribute(Qt::WA_StyledBackground);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    gone_ = new QLabel(gone);
    gone_->setAlignment(Qt::AlignCenter);
    gone_->setWordWrap(true);
    // The note and the scroll area both start hidden. rebuild() shows one of the two once the
    // projects have come, so the page is blank until then rather than claiming that the project is
    // gone.
    gone_->hide();
    root->addWidget(gone_);

    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("projectBody"));
    body->setAttribute(Qt::WA_StyledBackground);
    auto* placed = new QHBoxLayout(body);
    placed->setContentsMargins(24, 20, 24, 32);
    auto* column = new QWidget;
    column->setMaximumWidth(contentWidth);
    placed->addWidget(column, 1, Qt::AlignTop);
    placed->addStretch(0);
    content_ = new QVBoxLayout(column);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(16);

    header_ = new QWidget;
    header_->setObjectName(QStringLiteral("projectHeader"));
    // buildHeader() casts this layout to QHBoxLayout without a check, so the type must stay the
    // same here and there.
    new QHBoxLayout(header_);
    header_->layout()->setContentsMargins(0, 0, 0, 0);
    content_->addWidget(header_);
    // The form is put at index 1 once there is a project.

    auto* saveRow = new QHBoxLayout;
    dirty_ = new QLabel(QStringLiteral("Changes are saved here and sent with the next sync."));
    dirty_->setProperty("officeRole", "helper");
    dirty_->setWordWrap(true);
    saveRow->addWidget(dirty_);
    saveRow->addStretch(1);
    save_ = button(QStringLiteral("Save changes"), false);
    save_->setDefault(true);
    saveRow->addWidget(save_);
    content_->addLayout(saveRow);
    // The click handler cannot wait for a coroutine, so the save runs on its own and reports its
    // result through the message bar.
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(save(), "save project"); });

    auto* logsHeader = new QHBoxLayout;
    logsHeader->setSpacing(10);
    logsHeader->addWidget(panelTitle(QStringLiteral("Investigations")));
    investigationsNote_ = new QLabel;
    investigationsNote_->setProperty("officeRole", "helper");
    investigationsNote_->setWordWrap(true);
    logsHeader->addWidget(investigationsNote_, 1);
    auto* newLog = button(QStringLiteral("New investigation…"), true);
    logsHeader->addWidget(newLog);
    // The project is read from model_ at the click, not captured, so the action gets the latest
    // one. The same holds for the menu entries of the header.
    connect(newLog, &QPushButton::clicked, this, [this] {
        if (model_ && actions_.newLog)
            actions_.newLog(model_->project);
    });
    content_->addLayout(logsHeader);
    rows_ = new QWidget;
    rows_->setObjectName(QStringLiteral("investigationRows"));
    new QVBoxLayout(rows_);
    rows_->layout()->setContentsMargins(0, 0, 0, 0);
    rows_->layout()->setSpacing(0);
    content_->addWidget(rows_);
    // This stretch must stay the last item: buildEditors() finds its place by counting back from
    // it.
    content_->addStretch();

    scroll_->setWidget(body);
    scroll_->hide();
    root->addWidget(scroll_);

    // Subscribed last, because the callbacks rebuild into the widgets made above. projects_ is
    // optional to tell "no list yet" from an empty list; holes that arrive first are just stored,
    // and rebuild() returns until the projects follow.
    projectsStream_ = services_.repository.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        rebuild();
    });
    holesStream_ = services_.repository.watchHoles([this](const Repository::HolesByInvestigation& holes) {
        holes_ = holes;
        rebuild();
    });
}

// Members are destroyed in reverse order of declaration, so the two subscriptions go before the
// data that their callbacks write to.
ProjectDetailsPage::~ProjectDetailsPage() = default;

// Runs for every delivery of either stream, so each step must bear being repeated. buildForm() has
// to come before refreshSave(), as it makes the fields that the button's state is read from.
void ProjectDetailsPage::rebuild()
{
    if (!projects_)
        return;
    // The document's own background, known once the page is in its window.
    setStyleSheet(QStringLiteral("#projectDetails, #projectBody { background: %1; }").arg(kit::cssColour(desktopDocument(this))));
    model_ = ProjectDetailsModel::of(*projects_, holes_, projectUuid_);
    gone_->setVisible(!model_);
    scroll_->setVisible(model_.has_value());
    // Header, form and typed values stay in place while hidden. If a later list holds the project
    // again, they come back with what was typed.
    if (!model_) {
        gone_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
        return;
    }
    buildHeader(*model_);
    buildForm(*model_);
    // Comes from the stored project, not from what is being typed. setVisible() also marks the
    // label as explicitly hidden or shown, which is why the loop further down does not show it
    // again.
    dirty_->setVisible(model_->project.unsent());
    investigationsNote_->setText(model_->investigationsNote());
    buildRows(*model_);
    buildEditors(*model_);
    refreshSave();
    // The body takes its new height now rather than a turn of the event loop later: a frame
    // drawn in between shows the form's boxes pressed flat. What was just put in its layouts
    // is shown first (a layout shows it a turn later), then the layouts are worked out.
    for (QWidget* placed : scroll_->widget()->findChildren<QWidget*>())
        if (!placed->isWindow() && placed->isHidden() && !placed->testAttribute(Qt::WA_WState_ExplicitShowHide))
            placed->show();
    // Only layout requests are delivered here, for all receivers; other posted events, deferred
    // deletions among them, stay queued.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// Empties the row and fills it again, so pointers to widgets inside the header hold only until the
// next rebuild.
void ProjectDetailsPage::buildHeader(const ProjectDetailsModel& model)
{
    auto* row = static_cast<QHBoxLayout*>(header_->layout());
    clear(row);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* name = new QLabel(model.project.name());
    name->setObjectName(QStringLiteral("projectName"));
    name->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: 600;"));
    name->setWordWrap(true);
    titles->addWidget(name);
    QLabel* number = coloured(model.numberText(), model.numbered() ? kit::themeMuted(this) : amberText());
    number->setObjectName(QStringLiteral("projectNumber"));
    number->setWordWrap(true);
    titles->addWidget(number);
    row->addLayout(titles, 1);

    // Points into the model's own list and is null for no investigation or several.
    // headerHoleButtons() implies exactly one, so the use of single below needs no check of its
    // own.
    const InvestigationLine* single = model.single();
    if (model.headerHoleButtons()) {
        for (const auto& [text, type] : {std::pair{QStringLiteral("New borehole"), QStringLiteral("borehole")},
                 std::pair{QStringLiteral("New test pit"), QStringLiteral("trial_pit")}}) {
            auto* hole = button(text, false);
            // The uuid is copied into the handler because the next rebuild replaces model_, and
            // with it the line that single points to.
            connect(hole, &QPushButton::clicked, this, [this, uuid = single->uuid, type = type] {
                if (actions_.newHole)
                    actions_.newHole(uuid, type);
            });
            row->addWidget(hole, 0, Qt::AlignTop);
        }
    }
    auto* more = button(QStringLiteral("More"), true);
    more->setToolTip(QStringLiteral("More"));
    more_ = themedMenu(more);
    more_->addAction(QStringLiteral("New investigation (stage)…"), this, [this] {
        if (model_ && actions_.newLog)
            actions_.newLog(model_->project);
    });
    // The entry exists only with exactly one investigation, since the export takes a single uuid.
    // Without an export callback it still appears and answers with a message.
    if (single)
        more_->addAction(QStringLiteral("Export AGS4…"), this, [this, uuid = single->uuid, file = model.agsFileName()] {
            if (actions_.exportAgs)
                actions_.exportAgs(this, file, uuid);
            else
                tell(agsMissing);
        });
    more_->addSeparator();
    more_->addAction(QStringLiteral("Archive project…"), this, [this] {
        if (model_ && actions_.archiveProject)
            actions_.archiveProject(model_->project);
    });
    more->setMenu(more_);
    row->addWidget(more, 0, Qt::AlignTop);
}

void ProjectDetailsPage::buildForm(const ProjectDetailsModel& model)
{
    // Coordinate system and datum belong to an investigation, not to the project, so the form
    // shows them only when it is clear which investigation is meant.
    const bool coordinates = model.single() != nullptr;
    // Made once: the page is for one project, and what is typed outlives every new list.
    if (!fields_)
        fields_ = ProjectFields::of(model.project.data(), model.firstLog());
    // The form is replaced only when the coordinate inputs must come or go. Going from one
    // investigation to two, for example, makes a new form without them; the typed texts survive
    // because they live in fields_, not in the inputs.
    if (form_ && formCoordinates_ == coordinates)
        return;
    // Deleted at once rather than later, so that the old form has left the layout before the new
    // one takes index 1. On the first call form_ is null and this does nothing.
    delete form_;
    formCoordinates_ = coordinates;
    // The form works on *fields_ itself, so fields_ must not be replaced while a form exists.
    form_ = new ProjectFormFields(*fields_, [this] { return services_.clients(); }, coordinates,
        [this] { refreshSave(); }, false);
    content_->insertWidget(1, form_);
}

void ProjectDetailsPage::buildRows(const ProjectDetailsModel& model)
{
    clear(rows_->layout());
    const QColor muted = kit::themeMuted(this), line = kit::themeLine(this);
    for (const InvestigationLine& investigation : model.investigations) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("investigationRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        // The selector names the row's object, which keeps the border off the labels and buttons
        // inside it.
        row->setStyleSheet(QStringLiteral("#investigationRow { border-bottom: 1px solid %1; }").arg(kit::cssColour(line)));
        auto* cells = new QHBoxLayout(row);
        cells->setContentsMargins(0, 8, 0, 8);
        cells->setSpacing(12);
        cells->addWidget(coloured(investigation.number, investigation.numbered ? kit::themeInk(this) : amberText(), 13, 600));
        auto* title = new ElidedLabel(investigation.title);
        cells->addWidget(title, 1);
        if (!investigation.grid.isEmpty())
            cells->addWidget(coloured(investigation.grid, muted));
        cells->addWidget(coloured(investigation.holes, muted));
        // A final investigation takes no new holes from here: it gets the word in place of the two
        // buttons.
        if (investigation.final) {
            cells->addWidget(coloured(QStringLiteral("final"), muted));
        } else {
            for (const auto& [text, type] : {std::pair{QStringLiteral("+ Borehole"), QStringLiteral("borehole")},
                     std::pair{QStringLiteral("+ Test pit"), QStringLiteral("trial_pit")}}) {
                auto* hole = button(text, true);
                connect(hole, &QPushButton::clicked, this, [this, uuid = investigation.uuid, type = type] {
                    if (actions_.newHole)
                        actions_.newHole(uuid, type);
                });
                cells->addWidget(hole);
            }
        }
        rows_->layout()->addWidget(row);
    }
}

void ProjectDetailsPage::buildEditors(const ProjectDetailsModel& model)
{
    // The editors are made once and later only handed the new project, so they can keep their own
    // state across deliveries.
    if (units_) {
        units_->setProject(model.project, *projects_);
        options_->setProject(model.project);
        return;
    }
    units_ = new GeologyUnitsEditor(services_, model.project, *projects_);
    options_ = new LogOptionsEditor(services_, model.project);
    // The index of the closing stretch. On the first call the layout holds header, form, save row,
    // investigations header, rows and stretch, six items, so at is 5: units go to 5, options to 6,
    // and the stretch moves to 7.
    const int at = content_->count() - 1;
    content_->insertWidget(at, units_);
    content_->insertWidget(at + 1, options_);
}

// Must be called after anything that touches fields_ or saving_, as nothing else updates the
// button.
void ProjectDetailsPage::refreshSave()
{
    save_->setEnabled(fields_ && fields_->changed() && !saving_);
}

// Does nothing when no message bar host is found for the page.
void ProjectDetailsPage::tell(const QString& text)
{
    if (MessageBarHost* bars = MessageBarHost::of(this))
        bars->showBar({.text = text});
}

QCoro::Task<> ProjectDetailsPage::save()
{
    // saving_ keeps a second call from starting while a write is still under way, even when save()
    // is called without the button.
    if (!fields_ || !model_ || saving_)
        co_return;
    if (fields_->text("name").trimmed().isEmpty()) {
        tell(QStringLiteral("A project needs a name."));
        co_return;
    }
    // The page can be closed while a write is awaited. What the rest needs is therefore copied
    // into the coroutine before the first co_await, and self tells afterwards whether the page
    // still exists.
    QPointer<ProjectDetailsPage> self(this);
    saving_ = true;
    refreshSave();
    const ProjectPatches patches = fields_->changes(services_.clients());
    const std::optional<QString> firstLog =
        model_->project.investigations.empty() ? std::nullopt : std::optional(model_->project.investigations.front().uuid);
    ProjectServices services = services_;
    const QString uuid = projectUuid_;
    std::optional<QString> failure;
    try {
        if (!patches.project.empty()) {
            auto writing = services.repository.updateProject(uuid, patches.project);
            co_await std::move(writing);
        }
        // Without an investigation there is nothing to write coordinates to, and the patch is
        // dropped. If this write throws after the project was written, the project's change stays,
        // but the fields still count as changed.
        if (!patches.log.empty() && firstLog) {
            auto writing = services.repository.updateLog(*firstLog, patches.log);
            co_await std::move(writing);
        }
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Uses the local copy and comes before the check of self, so a sync is scheduled even when the
    // page was closed during the write.
    if (!failure && services.scheduleSync)
        services.scheduleSync();
    // No member may be touched between the first co_await and this check.
    if (!self)
        co_return;
    saving_ = false;
    if (failure)
        tell(QStringLiteral("Not saved: ") + *failure);
    else
        fields_->saved();
    refreshSave();
}

} // namespace drelk
