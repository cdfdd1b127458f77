/*
 * Asks the user about a site boundary and turns the answer into a repository write followed by a
 * sync. Both coroutines build the same view, which closes its dialog with a BoundaryAnswer, and
 * wait for that answer. A dismissed dialog gives no answer and changes nothing. The services are
 * held by reference across the waits, so they must outlive the coroutines.
 */
#include "app/desktop/sitemap/surfaces/boundary_dialogs.h"

#include "app/data/repository.h"
#include "app/services.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/shared_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace drelk {

namespace {

// Carries the user's choice from the view out to the waiting coroutine. The name may be empty:
// each caller decides what that means.
struct BoundaryAnswer {
    QString action; // "save" or "delete"
    QString name;   // trimmed
};

// The name field, its note and the actions ("delete" only when `deletable`).
QWidget* boundaryView(kit::OfficeDialog& dialog, const QString& title, const QString& name, const QString& noteText,
                      bool deletable)
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("boundaryDialog"));
    auto* column = kit::column(view, 0);
    auto* heading = new QLabel(title);
    heading->setProperty("officeRole", "dialogTitle");
    column->addWidget(heading);
    column->addSpacing(12);
    auto* body = new QWidget;
    body->setFixedWidth(360);
    auto* inside = kit::column(body, 0);
    auto* label = new QLabel(QStringLiteral("Name"));
    label->setProperty("officeRole", "fieldLabel");
    inside->addWidget(label);
    inside->addSpacing(4);
    auto* field = new QLineEdit(name);
    field->setObjectName(QStringLiteral("boundaryName"));
    label->setBuddy(field);
    inside->addWidget(field);
    inside->addSpacing(6);
    auto* note = new QLabel(noteText);
    note->setWordWrap(true);
    note->setProperty("officeRole", "helper");
    inside->addWidget(note);
    column->addWidget(body);
    column->addSpacing(16);
    auto* actions = new QHBoxLayout;
    // Reads the field at the moment of the click, so the name is the text as typed by then. The
    // dialog is captured by reference and must outlive the view's connections.
    const auto answer = [&dialog, field](const QString& action) {
        dialog.closeWith(BoundaryAnswer{.action = action, .name = field->text().trimmed()});
    };
    if (deletable) {
        auto* remove = new QPushButton(QStringLiteral("Delete"));
        remove->setFlat(true);
        remove->setAutoDefault(false);
        // With `view` as the context object, the connection ends when the view is destroyed.
        QObject::connect(remove, &QPushButton::clicked, view, [answer] { answer(QStringLiteral("delete")); });
        actions->addWidget(remove);
    }
    actions->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    cancel->setAutoDefault(false);
    auto* save = new QPushButton(QStringLiteral("Save"));
    save->setAutoDefault(false);
    save->setDefault(true);
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);
    QObject::connect(cancel, &QPushButton::clicked, view, [&dialog] { dialog.dismiss(); });
    QObject::connect(save, &QPushButton::clicked, view, [answer] { answer(QStringLiteral("save")); });
    QObject::connect(field, &QLineEdit::returnPressed, view, [answer] { answer(QStringLiteral("save")); });
    view->setFocusProxy(field);
    // Waits for the next turn of the event loop, so the view has been returned to the dialog
    // before the field takes focus. With `field` as context, the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, field, [field] {
        field->setFocus(Qt::OtherFocusReason);
        field->selectAll();
    });
    return view;
}

// Rounds the area to whole square metres: four points and an area of 199.6 give "4 corners, 200
// m²".
QString areaText(const std::vector<QPointF>& points)
{
    return QString::number(points.size()) + QStringLiteral(" corners, ")
           + QString::number(std::round(polygonArea(points)), 'f', 0) + QStringLiteral(" m²");
}

} // namespace

// With two boundaries the name is "Area 3". It goes by the count and does not look at the names in
// use.
QString defaultBoundaryName(int boundaryCount) { return QStringLiteral("Area ") + QString::number(boundaryCount + 1); }

QCoro::Task<> saveBoundary(QWidget* context, int boundaryCount, std::vector<QPointF> points, QString projectUuid,
                           AppServices& services)
{
    const QString fallback = defaultBoundaryName(boundaryCount);
    // Must be made before the points are moved into the boundary below, which leaves the vector
    // without them.
    const QString noteText = areaText(points) + QStringLiteral(". Kept with the project, for volumes within it.");
    auto asking = kit::showOfficeDialog<BoundaryAnswer>(context, [fallback, noteText](kit::OfficeDialog& dialog) {
        return boundaryView(dialog, QStringLiteral("Save boundary"), fallback, noteText, false);
    });
    const std::optional<BoundaryAnswer> answer = co_await std::move(asking);
    // An empty answer means the dialog was dismissed, and then nothing is written.
    if (!answer || answer->action != QLatin1String("save"))
        co_return;
    // A name left blank, or of spaces only, falls back to the suggested one, so the section is not
    // created nameless.
    const SiteBoundary boundary{.uuid = QString(), .name = answer->name.isEmpty() ? fallback : answer->name,
                                .points = std::move(points)};
    auto creating = services.repository().createSection(projectUuid, boundary.toDocument(), boundary.name,
                                                        QStringLiteral("boundary"));
    co_await std::move(creating);
    services.sync().scheduleSync();
}

QCoro::Task<> showBoundaryDialog(QWidget* context, SiteBoundary boundary, AppServices& services)
{
    const QString noteText = areaText(boundary.points) + QLatin1Char('.');
    // The name is copied into the lambda and not moved, because the boundary is still needed after
    // the wait for its uuid, its document and the comparison of names.
    auto asking = kit::showOfficeDialog<BoundaryAnswer>(context, [name = boundary.name, noteText](kit::OfficeDialog& dialog) {
        return boundaryView(dialog, name, name, noteText, true);
    });
    const std::optional<BoundaryAnswer> answer = co_await std::move(asking);
    if (!answer)
        co_return;
    Repository& repository = services.repository();
    if (answer->action == QLatin1String("delete")) {
        auto deleting = repository.deleteSection(boundary.uuid);
        co_await std::move(deleting);
    } else {
        // A blank or unchanged name ends here with neither a write nor a sync. So clearing the
        // field and saving keeps the old name, unlike a new boundary, which takes the suggested
        // one.
        if (answer->name.isEmpty() || answer->name == boundary.name)
            co_return;
        auto saving = repository.saveSection(boundary.uuid, boundary.toDocument(), answer->name);
        co_await std::move(saving);
    }
    // Reached after a delete or a rename, once the repository has completed it.
    services.sync().scheduleSync();
}

} // namespace drelk
