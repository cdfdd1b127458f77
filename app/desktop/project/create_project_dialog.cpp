/*
 * Asks for a new project's details, warns when similar projects are already on the device, and
 * ends with the created project or an existing one chosen instead. The project list and the last
 * log defaults are awaited before the window opens, and the dialog works on that snapshot. Each
 * change in the form clears the error and runs refresh, which derives the similar list, the error
 * and the buttons from the current fields and flags. Creating writes to the repository first and
 * asks for a sync only after that has succeeded.
 */
#include "app/desktop/project/create_project_dialog.h"

#include "app/desktop/grid/elided_label.h"
#include "app/desktop/project/amber.h"
#include "app/desktop/project/project_form.h"
#include "app/desktop/project/project_match.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPromise>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

constexpr int dialogWidth = 640;

// Asks for the same height whatever its content shows, so that the dialog keeps its size
// and place while the similar projects, the client's help and the error come and go; the
// content scrolls inside it when taller.
class SteadyScroll : public QScrollArea {
public:
    QSize sizeHint() const override { return {QScrollArea::sizeHint().width(), 620}; }
};

// The first list of projects the repository's stream gives.
QCoro::Task<std::vector<ProjectOnDevice>> firstProjects(Repository& repository)
{
    // Shared between this coroutine and the stream's callback, which both need it.
    auto promise = std::make_shared<QPromise<std::vector<ProjectOnDevice>>>();
    promise->start();
    QFuture<std::vector<ProjectOnDevice>> future = promise->future();
    // The subscription is a local, so it is held in the coroutine until the first list has
    // arrived.
    kit::Subscription stream = repository.watchProjects([promise](const std::vector<ProjectOnDevice>& projects) {
        // The stream may deliver again before the coroutine resumes; later lists are ignored
        // because the promise takes one result.
        if (promise->future().isFinished())
            return;
        promise->addResult(projects);
        promise->finish();
    });
    co_return co_await future;
}

// "number" (or "New project") · name · address · client, the empty parts left out.
QString summaryOf(const ProjectOnDevice& project)
{
    QStringList parts{project.project && project.project->serverId ? project.number() : QStringLiteral("New project"),
        project.name()};
    for (const QString& part : {project.address(), project.clientName()})
        if (!part.isEmpty())
            parts << part;
    return parts.join(QStringLiteral(" · "));
}

} // namespace

// Works for each kind of result because each has a projectUuid member; a kind added to the variant
// needs one too.
QString projectUuidOf(const CreateProjectResult& result)
{
    return std::visit([](const auto& kind) { return kind.projectUuid; }, result);
}

QCoro::Task<std::optional<CreateProjectResult>> showCreateProjectDialog(QWidget* context, ProjectServices services)
{
    // The context widget may be destroyed during the two awaits below, so it is held by a guarded
    // pointer and checked before the window is shown.
    QPointer<QWidget> view(context);
    auto listing = firstProjects(services.repository);
    std::vector<ProjectOnDevice> projects = co_await std::move(listing);
    auto reading = services.repository.lastLogDefaults();
    const LogDefaults defaults = co_await std::move(reading);
    if (!view)
        co_return std::nullopt;
    // The list and defaults are captured by value, so the builder does not depend on this
    // function's locals.
    auto showing = kit::showOfficeDialog<CreateProjectResult>(
        view, [services, projects, defaults](kit::OfficeDialog& dialog) {
            return new CreateProjectDialog(dialog, services, projects, defaults);
        });
    co_return co_await std::move(showing);
}

CreateProjectDialog::CreateProjectDialog(kit::OfficeDialog& dialog, ProjectServices services,
    std::vector<ProjectOnDevice> projects, LogDefaults defaults)
    : dialog_(dialog)
    , services_(std::move(services))
    , projects_(std::move(projects))
    , fields_(ProjectFields::forNewProject(defaults.coordinateSystem, defaults.datum))
{
    // The content is 48 narrower than the dialog, so 592 wide.
    setFixedWidth(dialogWidth - 48);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    auto* heading = new QLabel(QStringLiteral("New project"));
    heading->setProperty("officeRole", "dialogTitle");
    column->addWidget(heading);

    auto* body = new QWidget;
    auto* inside = new QVBoxLayout(body);
    inside->setContentsMargins(0, 0, 8, 0);
    inside->setSpacing(14);
    // The clients are passed as a function, so the form can ask for the current list instead of
    // keeping the one from the opening. The change callback drops the old error, which may no
    // longer apply to the edited fields.
    form_ = new ProjectFormFields(fields_, [this] { return services_.clients(); }, true,
        [this] {
            error_.reset();
            refresh();
        },
        true);
    inside->addWidget(form_);

    similarBox_ = new QFrame;
    // The style sheet in showSimilar selects the box by this name, which keeps its border and fill
    // off the widgets inside. Change both together.
    similarBox_->setObjectName(QStringLiteral("similarProjects"));
    auto* similar = new QVBoxLayout(similarBox_);
    similar->setContentsMargins(12, 10, 12, 10);
    similar->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Already on this computer — is it one of these?"));
    title->setStyleSheet(QStringLiteral("font-weight: 600;"));
    similar->addWidget(title);
    similarRows_ = new QVBoxLayout;
    similarRows_->setSpacing(4);
    similar->addLayout(similarRows_);
    inside->addWidget(similarBox_);

    errorLabel_ = new QLabel;
    errorLabel_->setObjectName(QStringLiteral("createError"));
    errorLabel_->setWordWrap(true);
    inside->addWidget(errorLabel_);
    auto* note = new QLabel(QStringLiteral("It is saved on this computer now and sent with the next sync; the project "
                                           "number is given when it reaches the server."));
    note->setProperty("officeRole", "helper");
    note->setWordWrap(true);
    inside->addWidget(note);
    inside->addStretch();

    auto* scroll = new SteadyScroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns the background fill of its widget on. With both
    // fills off, the dialog's own surface shows through.
    body->setAutoFillBackground(false);
    scroll->setMinimumHeight(200);
    column->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    create_ = new QPushButton(QStringLiteral("Create project"));
    create_->setDefault(true);
    create_->setAutoDefault(false);
    actions->addWidget(cancel_);
    actions->addWidget(create_);
    column->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(create_, &QPushButton::clicked, this, [this] { kit::runDetached(createProject(), "create project"); });
    // Comes last because refresh writes to the similar box, the error label and both buttons,
    // which must exist by then.
    refresh();
}

// Callers change the fields, the error or the saving flag first and then call this; it can be
// repeated at any time. The error colour is read anew each time from the theme in effect.
void CreateProjectDialog::refresh()
{
    showSimilar();
    const QColor error = kit::themeAt(this).scheme.error;
    errorLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(error)));
    errorLabel_->setText(error_.value_or(QString()));
    errorLabel_->setVisible(error_.has_value());
    cancel_->setEnabled(!saving_);
    create_->setEnabled(!saving_);
}

void CreateProjectDialog::showSimilar()
{
    // Address and city are compared as one text, so a city typed in either field still counts
    // towards the match.
    const QString site = fields_.text("address") + QLatin1Char(' ') + fields_.text("city");
    const std::vector<SimilarProject> similar = similarProjects(projects_, site, fields_.text("name"));
    QStringList uuids;
    for (const SimilarProject& entry : similar)
        uuids << entry.project.uuid().value_or(QString());
    const QString key = uuids.join(QLatin1Char(','));
    // Set before the early return below, so the colours follow the theme even when the rows stay
    // as they are.
    similarBox_->setStyleSheet(QStringLiteral("#similarProjects { background: %1; border: 1px solid %2; border-radius: 6px; }")
                                   .arg(kit::cssColour(amberTint(this)), kit::cssColour(amberLine(this))));
    similarBox_->setVisible(!similar.empty());
    // The same projects in the same order keep their row widgets, which avoids rebuilding them on
    // each keystroke. As the project list never changes while the dialog is open, equal uuids mean
    // equal summaries.
    if (key == similarKey_)
        return;
    similarKey_ = key;
    // A layout gives up its items without deleting them, so the row widget and its item are
    // deleted one after the other.
    while (QLayoutItem* item = similarRows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SimilarProject& entry : similar) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* summary = new ElidedLabel(summaryOf(entry.project));
        summary->setObjectName(QStringLiteral("similarSummary"));
        line->addWidget(summary, 1);
        auto* open = new QPushButton(QStringLiteral("Open this one instead"));
        open->setFlat(true);
        open->setAutoDefault(false);
        // Copied into the click handler, because the list of matches ends with this call.
        const QString uuid = entry.project.uuid().value_or(QString());
        connect(open, &QPushButton::clicked, this, [this, uuid] {
            // These buttons stay enabled during a save, so the check here keeps the dialog from
            // closing on another project while one is being written.
            if (!saving_)
                dialog_.closeWith(CreateProjectResult{OpenExistingProject{uuid}});
        });
        line->addWidget(open);
        similarRows_->addWidget(row);
    }
}

// Writes the project and closes the dialog with it, or shows why that failed and lets the user try
// again with the fields as they were.
QCoro::Task<> CreateProjectDialog::createProject()
{
    if (saving_)
        co_return;
    // A name of spaces alone counts as empty. The check comes before the saving flag is set, so
    // the buttons stay usable.
    if (fields_.text("name").trimmed().isEmpty()) {
        error_ = QStringLiteral("Give the project a name.");
        refresh();
        co_return;
    }
    // The dialog may be destroyed while the write is awaited; after that, members may be touched
    // only when this pointer still holds.
    QPointer<CreateProjectDialog> self(this);
    saving_ = true;
    refresh();
    // A copy of its own, so that the sync can still be asked for after the dialog has gone.
    ProjectServices services = services_;
    std::optional<CreatedProject> created;
    QString failure;
    try {
        auto writing = services.repository.createProject(fields_.projectAttributes(services.clients()),
                                                         fields_.logAttributes());
        created = co_await std::move(writing);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (created) {
        // The project is written: whatever happens to the sync request, the dialog ends
        // with it, so that no second project is made by a retry.
        try {
            if (services.scheduleSync)
                services.scheduleSync();
        } catch (const std::exception& error) {
            qWarning("A sync could not be asked for after creating a project: %s", error.what());
        }
        // Without the dialog there is nothing left to close, but the project is written and the
        // sync already asked for.
        if (self)
            dialog_.closeWith(CreateProjectResult{ProjectCreated{created->project}});
        co_return;
    }
    if (!self)
        co_return;
    // Turns the buttons back on through the refresh below, since nothing was created.
    saving_ = false;
    error_ = QStringLiteral("The project could not be saved: ") + failure;
    refresh();
}

} // namespace drelk
