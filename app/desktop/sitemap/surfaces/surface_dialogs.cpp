/*
 * Turns a picked file into terrain surfaces kept with a project, and renames, re-roles or deletes
 * one that is already kept. An import runs in stages: the file is read on a worker thread into
 * surfaces or an error text, the import dialog hands back renamed copies of the ticked ones, and
 * these are stored one after another before a sync is scheduled. The two views never touch the
 * repository; they close their dialog with a value, and the coroutine that opened it does the
 * storing. Both coroutines treat a dismissed dialog as no change.
 */
#include "app/desktop/sitemap/surfaces/surface_dialogs.h"

#include "app/data/repository.h"
#include "app/desktop/message_bar_host.h"
#include "app/widgets/open_file.h"
#include "app/log/geometry/surface_readers.h"
#include "app/services.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/shared_views.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrentRun>
#include <variant>

namespace drelk {

namespace {

// The order in which the import dialog's box and the surface dialog's segments offer the roles.
// Both carry int(role) as their data or id, so the order can change without altering what is read
// back.
constexpr SurfaceRole roles[] = {SurfaceRole::ground, SurfaceRole::design, SurfaceRole::other};

// What a surface file gave: its surfaces, or the text of why it did not read.
using ReadSurfaces = std::variant<std::vector<TerrainSurface>, QString>;

// Runs on a worker thread, so it touches no widget. A file that cannot be opened or read comes
// back as text instead of an exception, which lets importSurface tell the outcomes apart by the
// type held in the variant.
ReadSurfaces readSurfaceFile(const QString& path, const QString& fileName)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    const QString text = QString::fromUtf8(file.readAll());
    // The text after the last dot in lower case: "Site.points.XYZ" gives "xyz". A name without a
    // dot is taken whole, so a file called just "landxml" is still read as LandXML.
    const QString kind = fileName.contains(QLatin1Char('.')) ? fileName.section(QLatin1Char('.'), -1).toLower()
                                                             : fileName.toLower();
    try {
        if (kind == QLatin1String("xml") || kind == QLatin1String("landxml"))
            return surfacesFromLandXml(text);
        // Any other ending is tried as a list of points. Such a file holds a single surface and no
        // name for it, so the file name without its extension becomes the name.
        return std::vector<TerrainSurface>{surfaceFromRows(pointRows(text), baseNameOf(fileName))};
    } catch (const SurfaceFileException& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

QLabel* note(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setProperty("officeRole", "helper");
    return label;
}

QLabel* dialogTitle(const QString& text)
{
    auto* title = new QLabel(text);
    title->setProperty("officeRole", "dialogTitle");
    return title;
}

// Qt makes a push button in a QDialog auto-default, so Enter could press whichever one has the
// focus. Turning that off leaves Enter to the one primary button.
QPushButton* actionButton(const QString& text, bool primary)
{
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    if (primary)
        button->setDefault(true);
    else
        button->setFlat(true);
    return button;
}

// "Ground", "Design", "Other".
QString roleLabel(SurfaceRole role)
{
    QString name = surfaceRoleName(role);
    // Indexing the first character of an empty string is out of range, hence the check.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

// What the surface dialog closes with. The name may be empty, and showSurfaceDialog then keeps the
// old one; for "delete" the name and role are filled in too but not read.
struct SurfaceAnswer {
    QString action; // "save" or "delete"
    QString name;
    SurfaceRole role = SurfaceRole::ground;
};

} // namespace

// With no context, or no message bar host for it, the text is dropped silently, so callers need
// not check for a bar first.
void saySite(QWidget* context, const QString& text)
{
    if (MessageBarHost* host = context ? MessageBarHost::of(context) : nullptr)
        host->showBar(MessageBar{.text = text});
}

QString surfaceListName(const TerrainSurface& surface)
{
    return surface.name + QStringLiteral(" (") + surfaceRoleName(surface.role).toLower() + QLatin1Char(')');
}

QString surfaceCaption(const TerrainSurface& surface)
{
    QStringList parts;
    if (surface.isGrid()) {
        parts << QString::number(surface.nx) + QStringLiteral(" × ") + QString::number(surface.ny)
                     + QStringLiteral(" grid at ") + QString::number(surface.cell, 'f', 2) + QStringLiteral(" m");
    } else {
        // A surface that is not a grid is described by its drawing mesh, fetched once so that both
        // counts come from the same mesh.
        const SurfaceMesh mesh = surface.mesh();
        parts << QString::number(mesh.points.size()) + QStringLiteral(" points, ")
                     + QString::number(mesh.triangles.size()) + QStringLiteral(" triangles");
    }
    const auto [low, high] = surface.range();
    parts << QStringLiteral("RL ") + QString::number(low, 'f', 2) + QStringLiteral(" to ")
                 + QString::number(high, 'f', 2);
    if (surface.note && !surface.note->isEmpty())
        parts << *surface.note;
    return parts.join(QStringLiteral(" · "));
}

// Only the last dot counts: "site" stays "site", and ".xyz" gives an empty name.
QString baseNameOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

// Builds one row of widgets for each surface. Row i belongs to surface i, and chosen() pairs them
// by that index, so neither vector may be reordered or shortened on its own.
SurfaceImportView::SurfaceImportView(kit::OfficeDialog& dialog, std::vector<TerrainSurface> surfaces,
                                     const QString& fileName)
    : dialog_(dialog), surfaces_(std::move(surfaces)), keep_(actionButton(QStringLiteral("Keep with the project"), true))
{
    setObjectName(QStringLiteral("surfaceImport"));
    auto* column = kit::column(this, 12);
    column->addWidget(dialogTitle(QStringLiteral("Import ") + fileName));
    auto* list = new QWidget;
    auto* lines = kit::column(list, 10);
    for (size_t i = 0; i < surfaces_.size(); ++i) {
        const TerrainSurface& surface = surfaces_[i];
        Row row;
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        row.keep = new QCheckBox;
        row.keep->setObjectName(QStringLiteral("keep%1").arg(i));
        row.keep->setChecked(true);
        line->addWidget(row.keep, 0, Qt::AlignTop);
        auto* named = new QVBoxLayout;
        named->setSpacing(2);
        auto* label = new QLabel(QStringLiteral("Name"));
        label->setProperty("officeRole", "fieldLabel");
        named->addWidget(label);
        row.name = new QLineEdit(surface.name);
        row.name->setObjectName(QStringLiteral("name%1").arg(i));
        label->setBuddy(row.name);
        named->addWidget(row.name);
        named->addWidget(note(surfaceCaption(surface)));
        line->addLayout(named, 1);
        row.role = new QComboBox;
        row.role->setObjectName(QStringLiteral("role%1").arg(i));
        for (const SurfaceRole role : roles)
            row.role->addItem(roleLabel(role), int(role));
        // The role is looked up as an int because it was stored as one; a role absent from the
        // list would give -1 and leave the box without a choice.
        row.role->setCurrentIndex(row.role->findData(int(surface.role)));
        line->addWidget(row.role, 0, Qt::AlignTop);
        lines->addLayout(line);
        // Connected after the box was ticked, so building the rows does not trigger refresh(); the
        // call at the end of the constructor sets the button's first state.
        connect(row.keep, &QCheckBox::toggled, this, [this] { refresh(); });
        rows_.push_back(row);
    }
    lines->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list lies on the dialog's card, not on a panel of its own.
    scroll->setObjectName(QStringLiteral("plainScroll"));
    scroll->setStyleSheet(QStringLiteral("#plainScroll, #plainScroll > QWidget, #plainScroll > QWidget > QWidget "
                                         "{ background: transparent; }"));
    scroll->setFixedWidth(560);
    // About 90 pixels a row up to a ceiling: one row asks for 100 and four for 370, while five
    // would need 460 and get 420, the rest being reached by scrolling.
    scroll->setMinimumHeight(std::min(420, 90 * int(rows_.size()) + 10));
    column->addWidget(scroll);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    QPushButton* cancel = actionButton(QStringLiteral("Cancel"), false);
    actions->addWidget(cancel);
    actions->addWidget(keep_);
    column->addLayout(actions);
    connect(cancel, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(keep_, &QPushButton::clicked, this, [this] {
        std::vector<TerrainSurface> kept = chosen();
        // The dialog closes with at least one surface or stays open, even if the click comes while
        // nothing is ticked.
        if (!kept.empty())
            dialog_.closeWith(std::move(kept));
    });
    refresh();
}

// Gives copies and leaves surfaces_ as read, so it can be called repeatedly while the dialog is
// open. A name left blank or holding only spaces falls back to the one the file gave.
std::vector<TerrainSurface> SurfaceImportView::chosen() const
{
    std::vector<TerrainSurface> kept;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].keep->isChecked())
            continue;
        const QString typed = rows_[i].name->text().trimmed();
        kept.push_back(surfaces_[i].copyWith(typed.isEmpty() ? surfaces_[i].name : typed,
                                             SurfaceRole(rows_[i].role->currentData().toInt())));
    }
    return kept;
}

// Keeps the button enabled just while at least one row is ticked.
void SurfaceImportView::refresh()
{
    bool any = false;
    for (const Row& row : rows_)
        any = any || row.keep->isChecked();
    keep_->setEnabled(any);
}

// The parameters taken by value live in the coroutine's frame across its waits, but the services
// are a reference and must outlive the whole import.
QCoro::Task<> importSurface(QWidget* context, QString projectUuid, AppServices& services)
{
    // The widget can be destroyed while the file is read or the dialog is open. The guarded
    // pointer turns null then, and is tested after the waits before anything is shown on it.
    QPointer<QWidget> view(context);
    const std::optional<QString> path = chooseFileToOpen(
        context, QStringLiteral("Surface (LandXML, XYZ, CSV, text)"),
        {QStringLiteral("xml"), QStringLiteral("landxml"), QStringLiteral("xyz"), QStringLiteral("csv"),
         QStringLiteral("txt"), QStringLiteral("pts")});
    if (!path)
        co_return;
    // The platform's own file name: a backslash is a plain character of a name here.
    const QString fileName = QFileInfo(*path).fileName();
    // A large file would freeze the window if parsed here. The lambda owns copies of the path and
    // name, so the worker depends on nothing in this frame.
    QFuture<ReadSurfaces> reading = QtConcurrent::run([path = *path, fileName] { return readSurfaceFile(path, fileName); });
    const ReadSurfaces read = co_await reading;
    if (!view)
        co_return;
    if (const QString* error = std::get_if<QString>(&read)) {
        saySite(view, QStringLiteral("Could not read ") + fileName + QStringLiteral(": ") + *error);
        co_return;
    }
    std::vector<TerrainSurface> surfaces = std::get<std::vector<TerrainSurface>>(read);
    auto asking = kit::showOfficeDialog<std::vector<TerrainSurface>>(
        view, [surfaces = std::move(surfaces), fileName](kit::OfficeDialog& dialog) {
            return new SurfaceImportView(dialog, surfaces, fileName);
        });
    const std::optional<std::vector<TerrainSurface>> kept = co_await std::move(asking);
    if (!kept || kept->empty())
        co_return;
    Repository& repository = services.repository();
    int stored = 0;
    std::optional<QString> failure;
    // Stored one at a time, stopping at the first failure: if the second of three fails, the first
    // stays stored and the third is not tried.
    for (const TerrainSurface& surface : *kept) {
        try {
            auto creating = repository.createSection(projectUuid, surface.toDocument(), surface.name,
                                                     QStringLiteral("surface"));
            co_await std::move(creating);
            ++stored;
        } catch (const std::exception& error) {
            failure = QStringLiteral("Could not keep ") + surface.name + QStringLiteral(": ")
                      + QString::fromUtf8(error.what());
            break;
        }
    }
    // Those stored before a failure go to the server all the same.
    if (stored > 0)
        services.sync().scheduleSync();
    // Tested only after the sync is scheduled, so losing the widget costs the message and not the
    // surfaces.
    if (!view)
        co_return;
    QString said;
    // The count is left out only when the very first surface failed. With one stored before a
    // failure the bar reads "1 surface kept with the project." followed by the failure.
    if (stored > 0 || !failure)
        said = QString::number(stored) + (stored == 1 ? QStringLiteral(" surface") : QStringLiteral(" surfaces"))
               + QStringLiteral(" kept with the project.");
    if (failure)
        said = said.isEmpty() ? *failure : said + QLatin1Char(' ') + *failure;
    saySite(view, said);
}

// The chosen role is held in role_ and the name is read from its field when asked for; nothing is
// changed outside the dialog until it closes with an answer.
SurfaceView::SurfaceView(kit::OfficeDialog& dialog, const TerrainSurface& surface)
    : name_(new QLineEdit(surface.name)), roles_(new QButtonGroup(this)), role_(surface.role)
{
    setObjectName(QStringLiteral("surfaceDialog"));
    auto* column = kit::column(this, 0);
    column->addWidget(dialogTitle(surface.name));
    column->addSpacing(12);
    auto* body = new QWidget;
    body->setFixedWidth(380);
    auto* inside = kit::column(body, 0);
    auto* label = new QLabel(QStringLiteral("Name"));
    label->setProperty("officeRole", "fieldLabel");
    label->setBuddy(name_);
    inside->addWidget(label);
    inside->addSpacing(4);
    name_->setObjectName(QStringLiteral("surfaceName"));
    inside->addWidget(name_);
    inside->addSpacing(10);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const SurfaceRole role : roles) {
        auto* segment = new QPushButton(roleLabel(role));
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setChecked(role == role_);
        // All the segments share this object name because the style sheet below selects them by
        // it.
        segment->setObjectName(QStringLiteral("role"));
        // The role's number is the button's id, which the click handler casts back to a role and
        // roleButton() searches by.
        roles_->addButton(segment, int(role));
        segments->addWidget(segment);
    }
    // In an exclusive group a click on the checked segment does not uncheck it, so one role stays
    // chosen.
    roles_->setExclusive(true);
    // The chosen role reads as chosen without a check mark.
    setStyleSheet(QStringLiteral("QPushButton#role:checked { background: palette(highlight); "
                                 "color: palette(highlighted-text); border-color: palette(highlight); }"));
    // Sent for clicks by the user only: checking a segment from code would not update role_.
    connect(roles_, &QButtonGroup::idClicked, this, [this](int id) { role_ = SurfaceRole(id); });
    inside->addLayout(segments);
    inside->addSpacing(6);
    inside->addWidget(note(QStringLiteral(
        "A ground surface is the ground of the 3D model where it reaches, and holes can take their RL from it.")));
    column->addWidget(body);
    column->addSpacing(16);

    auto* actions = new QHBoxLayout;
    QPushButton* remove = actionButton(QStringLiteral("Delete"), false);
    QPushButton* cancel = actionButton(QStringLiteral("Cancel"), false);
    QPushButton* save = actionButton(QStringLiteral("Save"), true);
    actions->addWidget(remove);
    actions->addStretch();
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);
    // The one way out with an answer, shared by Delete, Save and Return in the name field; only
    // the action differs.
    const auto answer = [this, &dialog](const QString& action) {
        dialog.closeWith(SurfaceAnswer{.action = action, .name = name(), .role = role_});
    };
    connect(remove, &QPushButton::clicked, this, [answer] { answer(QStringLiteral("delete")); });
    connect(cancel, &QPushButton::clicked, this, [&dialog] { dialog.dismiss(); });
    connect(save, &QPushButton::clicked, this, [answer] { answer(QStringLiteral("save")); });
    connect(name_, &QLineEdit::returnPressed, this, [answer] { answer(QStringLiteral("save")); });
    setFocusProxy(name_);
}

// Null for a role without a segment. The cast holds because the constructor adds nothing but push
// buttons to the group.
QPushButton* SurfaceView::roleButton(SurfaceRole role) const
{
    return static_cast<QPushButton*>(roles_->button(int(role)));
}

QString SurfaceView::name() const { return name_->text().trimmed(); }

// The surface is taken by value because it is needed again after the dialog closes, for its uuid
// and old name. An exception from the repository is not caught here: it goes to whoever awaits
// this, and no sync is scheduled.
QCoro::Task<> showSurfaceDialog(QWidget* context, AppServices& services, TerrainSurface surface)
{
    auto asking = kit::showOfficeDialog<SurfaceAnswer>(
        context, [surface](kit::OfficeDialog& dialog) { return new SurfaceView(dialog, surface); });
    const std::optional<SurfaceAnswer> answer = co_await std::move(asking);
    if (!answer)
        co_return;
    Repository& repository = services.repository();
    if (answer->action == QLatin1String("delete")) {
        auto deleting = repository.deleteSection(surface.uuid);
        co_await std::move(deleting);
    } else {
        // A blank field means keep the old name. The name goes both into the document and beside
        // it as the section's name, and the two have to agree.
        const QString name = answer->name.isEmpty() ? surface.name : answer->name;
        auto saving = repository.saveSection(surface.uuid, surface.copyWith(name, answer->role).toDocument(), name);
        co_await std::move(saving);
    }
    services.sync().scheduleSync();
}

} // namespace drelk
