/*
 * Runs two project commands as coroutines: each asks in a dialog, lets the repository store the
 * change and then schedules a sync. While a coroutine waits, the event loop runs on and the window
 * may be destroyed, so both watch it through a QPointer and test that after the question.
 * Archiving closes tabs only once the repository has accepted it, so a refusal leaves them open.
 */
#include "app/desktop/workspace/project_actions.h"

#include "app/data/repository.h"
#include "app/data/rows_on_device.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/grid_documents.h"
#include "app/desktop/ask_question.h"
#include "app/grid/open/grid_handles.h"
#include "app/services.h"
#include "core/src/sync/sync_engine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Tells the refusal over unsent changes from other errors in archiveProject. It has to occur word
// for word in the error's text, or the refusal is rethrown instead of shown.
const char* const notReachedServer = " under this project have not reached the server yet.";


} // namespace

QString proposedLogTitle(const ProjectOnDevice& project)
{
    // Only the count matters, not the titles in use: no investigations give "Stage 1", two give
    // "Stage 3".
    return QStringLiteral("Stage ") + QString::number(project.investigations.size() + 1);
}

// The project is taken by value, so the copy lives in the coroutine's frame for as long as the
// dialog and the repository are waited for.
QCoro::Task<> newLog(QWidget* context, AppServices& services, ProjectOnDevice project)
{
    QPointer<QWidget> window(context);
    // Outlives the dialog in the coroutine's frame, so the lambdas below can write to it by
    // reference and it can still be read after the field is gone.
    QString title;
    auto asking = showDesktopDialog<bool>(context, [&project, &title](kit::OfficeDialog& dialog) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("new-investigation"));
        content->setFixedWidth(380);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* heading = new QLabel(QStringLiteral("New investigation in ") + project.name());
        heading->setProperty("officeRole", "dialogTitle");
        column->addWidget(heading);
        column->addSpacing(6);
        column->addWidget(new QLabel(QStringLiteral("Title")));
        auto* field = new QLineEdit(proposedLogTitle(project));
        field->setObjectName(QStringLiteral("investigation-title"));
        column->addWidget(field);
        column->addSpacing(4);
        auto* note = new QLabel(QStringLiteral("It starts from the first investigation's coordinate system and datum. "
                                               "Each investigation is a folder of its holes in the tree."));
        note->setWordWrap(true);
        column->addWidget(note);
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setFlat(true);
        auto* create = new QPushButton(QStringLiteral("Create investigation"));
        create->setDefault(true);
        actions->addWidget(cancel);
        actions->addWidget(create);
        column->addSpacing(6);
        column->addLayout(actions);
        // The text is taken when the dialog closes, whichever way.
        QObject::connect(field, &QLineEdit::textChanged, content, [&title](const QString& text) { title = text; });
        // The field got its text before the connection was made, so no signal reports the
        // proposal. Without this line, accepting it unedited would create an empty title.
        title = field->text();
        QObject::connect(cancel, &QPushButton::clicked, content, [&dialog] { dialog.closeWith(false); });
        QObject::connect(create, &QPushButton::clicked, content, [&dialog] { dialog.closeWith(true); });
        field->selectAll();
        // The content has no parent yet, so the focus is set from the event loop after this lambda
        // has returned it. With the field as context, the call is dropped if the field goes first.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
        return content;
    });
    // A dialog closed without a result counts as Cancel.
    const bool create = (co_await std::move(asking)).value_or(false);
    if (!window || !create || !project.project)
        co_return;
    kit::Json fields = kit::Json::object();
    // A title of spaces only is passed on as an empty one.
    fields["title"] = title.trimmed().toStdString();
    auto creating = services.repository().createLog(project.project->uuid, fields);
    co_await std::move(creating);
    services.sync().scheduleSync();
}

QCoro::Task<> archiveProject(QWidget* context, AppServices& services, DocumentsController& documents,
    GridHandles& grids, std::function<HolesOnDevice()> holes, ProjectOnDevice project)
{
    QPointer<QWidget> window(context);
    // An empty uuid ends the action after the question; a set one names the project to the
    // repository and later picks out the tabs to close.
    const std::optional<QString> uuid = project.uuid();
    auto asking = askQuestion(context, QStringLiteral("Archive ") + project.name() + QStringLiteral("?"),
        QStringLiteral("It leaves the tree on this computer, and on every other device once it reaches the server. The "
                       "office keeps it, and can bring it back."),
        QStringLiteral("Cancel"), QStringLiteral("Archive"));
    const bool archive = co_await std::move(asking);
    if (!archive || !window || !uuid)
        co_return;
    std::optional<QString> refusal;
    try {
        auto archiving = services.repository().archiveProject(*uuid);
        co_await std::move(archiving);
    } catch (const std::runtime_error& error) {
        if (!QString::fromUtf8(error.what()).contains(QString::fromUtf8(notReachedServer)))
            throw;
        // The text is kept until the handler is left, because C++ does not allow co_await inside a
        // catch block.
        refusal = QString::fromUtf8(error.what());
    }
    if (!window)
        co_return;
    if (refusal) {
        auto telling = askQuestion(window, QStringLiteral("Not archived yet"), *refusal, QStringLiteral("OK"),
            QStringLiteral("Sync now"));
        // This only runs a sync. The project stays unarchived, and the user has to give the
        // command again afterwards.
        if (co_await std::move(telling)) {
            auto syncing = services.sync().sync();
            co_await std::move(syncing);
        }
        co_return;
    }
    // Asked for after the waits, so holes that came in meanwhile are covered too.
    const HolesOnDevice onDevice = holes();
    for (const Investigation& investigation : project.investigations)
        for (const auto& [holeUuid, hole] : onDevice) {
            if (hole.location.investigationUuid != investigation.uuid)
                continue;
            closeHole(documents, grids, holeUuid);
        }
    // Kind and project uuid are enough to name these documents, so they are built here without
    // searching the open tabs.
    for (const DocumentKind kind : {DocumentKind::project, DocumentKind::holes, DocumentKind::siteMap})
        closeWithGrid(documents, grids, DesktopDocument{.kind = kind, .projectUuid = uuid});
    // Sections and fences are found among the open tabs by their project instead. The loop walks a
    // copy, since closing a tab changes the list of open documents.
    for (const DesktopDocument& document : std::vector<DesktopDocument>(documents.open()))
        if ((document.kind == DocumentKind::section || document.kind == DocumentKind::fence)
            && document.projectUuid == uuid)
            closeWithGrid(documents, grids, document);
    services.sync().scheduleSync();
}

} // namespace drelk
