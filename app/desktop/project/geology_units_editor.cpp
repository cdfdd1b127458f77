/*
 * Shows a project's geology units as one line of inputs per row of a GeologyUnitsModel and writes
 * the list back to the project. The model holds the texts and their order, while views_ holds the
 * widgets, keyed by row id. An edit goes into the model first and then through edited(), where
 * placeRows() matches the lines to the rows and refresh() updates icons, status and buttons. That
 * order matters, because refresh() looks up a view for each row. save() is a coroutine that may
 * resume after the editor is gone.
 */
#include "app/desktop/project/geology_units_editor.h"

#include "app/data/repository.h"
#include "app/desktop/grid/elided_label.h"
#include "app/desktop/project/panel_parts.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The 14 × 14 swatch of a colour, bordered in the outline colour; empty without one.
QIcon swatchIcon(const std::optional<QColor>& fill, const QWidget* themed)
{
    // The pixmap is sized in device pixels and then told its ratio, so the painting below works in
    // logical units: at a ratio of 2 it has 32 × 32 pixels and still measures 16 × 16.
    const double ratio = themed->devicePixelRatioF();
    QPixmap pixmap(QSize(16, 16) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // The halves put the one-wide pen on whole units: centred on 1.5 it covers 1 to 2, centred on
    // 14.5 it covers 14 to 15, so the border spans 1 to 15, which is 14.
    const QRectF square(1.5, 1.5, 13, 13);
    if (fill)
        painter.fillRect(square, *fill);
    painter.setPen(QPen(kit::themeAt(themed).scheme.outline, 1));
    painter.drawRect(square);
    return QIcon(pixmap);
}

} // namespace

GeologyUnitsEditor::GeologyUnitsEditor(ProjectServices services, const ProjectOnDevice& project,
    std::vector<ProjectOnDevice> projects, QWidget* parent)
    : kit::ThemedView(parent)
    , services_(std::move(services))
    , projectUuid_(project.uuid().value_or(QString()))
    , projects_(std::move(projects))
    , model_(GeologyUnitsModel::unitsOf(project))
{
    setObjectName(QStringLiteral("units-") + projectUuid_);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(panelTitle(QStringLiteral("Geology units")));
    note_ = panelNote(QStringLiteral("What Lithology’s Geology unit picks from; sections and fences join layers by unit."));
    header->addWidget(note_, 1);
    copy_ = new QPushButton(QStringLiteral("Copy from project…"));
    copy_->setFlat(true);
    copy_->setToolTip(QStringLiteral("Add the units of another project"));
    copy_->setMenu(themedMenu(copy_));
    header->addWidget(copy_);
    add_ = new QPushButton(QStringLiteral("+ Unit"));
    add_->setFlat(true);
    header->addWidget(add_);
    column->addLayout(header);
    column->addWidget(panelRule());

    empty_ = new QLabel(QStringLiteral("No units yet. Add one, or copy a list from another project."));
    empty_->setProperty("officeRole", "helper");
    column->addWidget(empty_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    column->addLayout(rows_);

    const PanelFoot foot = panelFoot(*column, QStringLiteral("unitsStatus"), QStringLiteral("Save units"));
    status_ = foot.status;
    save_ = foot.save;

    // edited() must come before the focus, since it makes the new row's line. views_ is ordered by
    // id and add() gives the highest id so far, so the last entry is the new row.
    connect(add_, &QPushButton::clicked, this, [this] {
        model_.add();
        edited();
        views_.rbegin()->second.code->setFocus();
    });
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(save(), "save geology units"); });
    // The menu is filled anew each time it opens, so it follows the projects last given to
    // setProject(). Each action captures its own copy of the source, because the list from
    // copySources() is gone once the menu is filled.
    connect(copy_->menu(), &QMenu::aboutToShow, this, [this] {
        QMenu* menu = copy_->menu();
        menu->clear();
        for (const auto& [label, source] : GeologyUnitsModel::copySources(projects_, projectUuid_))
            menu->addAction(label, this, [this, source = source] {
                model_.copyFrom(source);
                edited();
            });
    });
    placeRows();
    refresh();
}

// Unsaved edits survive this: stored() leaves the rows alone when they hold any. When it does
// replace them, the rows get new ids, so placeRows() builds new lines with the new texts.
void GeologyUnitsEditor::setProject(const ProjectOnDevice& project, std::vector<ProjectOnDevice> projects)
{
    projects_ = std::move(projects);
    model_.stored(GeologyUnitsModel::unitsOf(project));
    placeRows();
    refresh();
}

GeologyUnitsEditor::RowView GeologyUnitsEditor::makeRow(const UnitRow& row)
{
    RowView view;
    view.line = new QWidget;
    auto* line = new QHBoxLayout(view.line);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // The handlers capture the id rather than the row, because adding, moving or removing rows
    // shifts them within the model's vector.
    const int id = row.id;
    auto input = [&](const QString& text, const QString& hint, GeologyUnitsModel::Field field) {
        auto* edit = new QLineEdit(text);
        edit->setPlaceholderText(hint);
        // textEdited is emitted for the user's typing but not for setText(), so filling an input
        // from code does not count as an edit.
        connect(edit, &QLineEdit::textEdited, this, [this, id, field](const QString& typed) {
            model_.set(id, field, typed);
            edited();
        });
        return edit;
    };
    view.code = input(row.code, QStringLiteral("Code"), GeologyUnitsModel::Field::code);
    view.code->setFixedWidth(96);
    view.name = input(row.name, QStringLiteral("Name"), GeologyUnitsModel::Field::name);
    view.colour = input(row.colour, QStringLiteral("#C8B28A"), GeologyUnitsModel::Field::colour);
    view.colour->setFixedWidth(118);
    // The action starts without an icon; refresh() finds it again as the input's first action and
    // gives it the swatch.
    view.colour->addAction(new QAction(view.colour), QLineEdit::LeadingPosition);
    view.notes = input(row.notes, QStringLiteral("Notes (age, formation…)"), GeologyUnitsModel::Field::notes);
    line->addWidget(view.code);
    line->addWidget(view.name, 2);
    line->addWidget(view.colour);
    line->addWidget(view.notes, 3);
    view.up = new QToolButton;
    view.up->setToolTip(QStringLiteral("Move up"));
    view.up->setAutoRaise(true);
    view.remove = new QToolButton;
    view.remove->setToolTip(QStringLiteral("Remove (strata keep what they were given)"));
    view.remove->setAutoRaise(true);
    line->addWidget(view.up);
    line->addWidget(view.remove);
    connect(view.up, &QToolButton::clicked, this, [this, id] {
        model_.moveUp(id);
        edited();
    });
    connect(view.remove, &QToolButton::clicked, this, [this, id] {
        model_.remove(id);
        edited();
    });
    return view;
}

// Brings the lines in step with the model's rows. A row whose id already has a view keeps its
// widgets, and their texts are not set again; only a new id gets a line from makeRow().
void GeologyUnitsEditor::placeRows()
{
    std::map<int, RowView> kept;
    for (const UnitRow& row : model_.rows()) {
        auto found = views_.find(row.id);
        if (found != views_.end()) {
            // Views that are still wanted move from views_ to kept, so what is left in views_
            // after the loop belongs to removed rows.
            kept.emplace(row.id, found->second);
            views_.erase(found);
        } else {
            kept.emplace(row.id, makeRow(row));
        }
    }
    // The click on a line's own remove button leads here, so the line is deleted later, once that
    // signal has been handled; hiding it makes it vanish at once.
    for (auto& [id, gone] : views_) {
        gone.line->hide();
        gone.line->deleteLater();
    }
    views_ = std::move(kept);
    // The lines in the rows' order; a line that moves keeps its inputs and the focus.
    for (size_t i = 0; i < model_.rows().size(); ++i) {
        // A removed line stays in the layout until it is deleted, and this loop pushes it to the
        // end. With A, B, C shown and A removed, B goes to place 0 (B, A, C), then C to place 1
        // (B, C, A). A new line has index -1 and is simply inserted.
        QWidget* line = views_.at(model_.rows()[i].id).line;
        if (rows_->indexOf(line) != int(i)) {
            rows_->removeWidget(line);
            rows_->insertWidget(int(i), line);
        }
    }
}

// The pointers lead into views_ and are valid until the next placeRows(), which replaces the map.
std::vector<const GeologyUnitsEditor::RowView*> GeologyUnitsEditor::rowViews() const
{
    std::vector<const RowView*> out;
    for (const UnitRow& row : model_.rows())
        out.push_back(&views_.at(row.id));
    return out;
}

// Runs after each change the user makes to the rows. The last write's failure is dropped here, as
// it no longer describes the list on screen.
void GeologyUnitsEditor::edited()
{
    failure_.reset();
    placeRows();
    refresh();
}

void GeologyUnitsEditor::refresh()
{
    // restyle() comes here too, and status_ is null until the constructor has made the foot.
    if (!status_)
        return;
    const QColor muted = kit::themeMuted(this), error = kit::themeAt(this).scheme.error;
    note_->setColour(muted);
    for (size_t i = 0; i < model_.rows().size(); ++i) {
        const UnitRow& row = model_.rows()[i];
        const RowView& view = views_.at(row.id);
        // The swatch shows the colour as it would be saved, not as typed: "c8b28a" is drawn as
        // "#C8B28A".
        view.colour->actions().first()->setIcon(swatchIcon(GeologyUnitsModel::swatch(GeologyUnitsModel::unitOf(row).colour), this));
        view.up->setEnabled(i > 0);
        // The icon takes its colour from the enabled state, so the button must be enabled or
        // disabled first.
        view.up->setIcon(QIcon(kit::oneToneIcon(kit::icons::chevronUp(), 16, view.up->isEnabled() ? kit::themeInk(this) : muted,
            devicePixelRatioF())));
        view.remove->setIcon(QIcon(kit::oneToneIcon(kit::icons::x(), 16, kit::themeInk(this), devicePixelRatioF())));
    }
    empty_->setVisible(model_.rows().empty());
    copy_->setVisible(!GeologyUnitsModel::copySources(projects_, projectUuid_).empty());
    // A problem in the rows takes precedence over a failed write, and both over the note about
    // unsaved changes.
    const std::optional<QString> problem = model_.problem();
    const bool changed = model_.changed();
    QString text;
    QColor colour = muted;
    if (problem || failure_) {
        text = problem ? *problem : *failure_;
        colour = error;
    } else if (changed) {
        text = QStringLiteral("Not saved yet.");
    }
    status_->setText(text);
    status_->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px;").arg(kit::cssColour(colour)));
    save_->setEnabled(changed && !problem && !saving_);
}

QCoro::Task<> GeologyUnitsEditor::save()
{
    // The button is disabled in these cases, but save() is public and can be called without it.
    if (saving_ || model_.problem() || !model_.changed())
        co_return;
    // The editor can be destroyed while the write is awaited; this pointer then becomes null.
    QPointer<GeologyUnitsEditor> self(this);
    saving_ = true;
    refresh();
    // The units are fixed before the wait, and the same list is handed to saved() afterwards. If
    // code "A" is being written and the user types "AB" meanwhile, the row still counts as changed
    // once the write is done.
    const std::vector<GeologyUnit> units = model_.units();
    kit::Json list = kit::Json::array();
    for (const GeologyUnit& unit : units)
        list.push_back(unit.toJson());
    // A copy in the coroutine's own frame, because the sync is scheduled after the wait and before
    // the check that the editor still exists.
    ProjectServices services = services_;
    std::optional<QString> failure;
    try {
        auto writing = services.repository.updateProject(projectUuid_, kit::Json{{"geology_units", list}});
        co_await std::move(writing);
        if (services.scheduleSync)
            services.scheduleSync();
    } catch (const std::exception& error) {
        failure = QStringLiteral("Not saved: ") + QString::fromUtf8(error.what());
    }
    // From here on members are touched, so the coroutine ends if the editor has gone. The write
    // and its sync have been dealt with by then.
    if (!self)
        co_return;
    saving_ = false;
    // After a failure the model is not told of a save, so the rows still differ from the stored
    // list and can be saved again.
    if (failure)
        failure_ = failure;
    else
        model_.saved(units);
    refresh();
}

} // namespace drelk
