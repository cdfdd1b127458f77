/*
 * Fills a fixed-width panel with two lists, the units of a section above its holes, and turns what
 * the user does there into edits. The constructor builds the parts that stay; refresh() then calls
 * the two rebuilds, each of which joins what its rows show into a text key and leaves the widgets
 * alone while that key is unchanged. Document edits are lambdas given to page_.change(). The unit
 * rows' plain widgets report through eventFilter(), which tells them apart by a dynamic property
 * holding the unit's id, and dragging_ carries that id from the press on a handle to dropUnit().
 */
#include "app/desktop/sections/section_side_panel.h"

#include "app/desktop/grid/elided_label.h"
#include "app/desktop/grid/legend_picker.h"
#include "app/desktop/grid/legend_swatch.h"
#include "app/desktop/sections/section_page.h"
#include "app/log/reference.h"
#include "app/log/sections/section_correlation.h"
#include "app/log/reference_store.h"
#include "app/sections/placed_sticks.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QHash>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include <cmath>

namespace drelk {

using kit::Json;

namespace {

// What glyph() can draw. The two eyes share one outline and differ by a single stroke.
enum class Glyph { eye, eyeOff, more, handle };

// The small pictures the office icons do not have, drawn in one colour.
QIcon glyph(Glyph kind, const QColor& colour)
{
    // Drawn at 32 by 32 but shown at 16 by 16, by smallButton() and the drag handle alike, so the
    // coordinates below are twice the size on screen.
    QPixmap picture(32, 32);
    // A new pixmap holds undefined pixels, so it must be cleared before anything is painted on it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    switch (kind) {
    case Glyph::eye:
    case Glyph::eyeOff: {
        QPainterPath almond;
        // Two curves from corner to corner. The control points at y 4 and 28 are not touched:
        // halfway along, the upper curve is at 16/4 + 4/2 + 16/4 = 10 and the lower one at 22.
        almond.moveTo(5, 16);
        almond.quadTo(16, 4, 27, 16);
        almond.quadTo(16, 28, 5, 16);
        painter.drawPath(almond);
        painter.drawEllipse(QPointF(16, 16), 3.5, 3.5);
        if (kind == Glyph::eyeOff)
            painter.drawLine(QPointF(7, 26), QPointF(25, 6));
        break;
    }
    case Glyph::more:
        // The dots are filled without an outline, as the round pen set above would make them wider
        // than their radius of 2.2.
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        for (double x : {9.0, 16.0, 23.0})
            painter.drawEllipse(QPointF(x, 16), 2.2, 2.2);
        break;
    case Glyph::handle:
        painter.setBrush(colour);
        painter.setPen(Qt::NoPen);
        for (double x : {12.0, 20.0})
            for (double y : {9.0, 16.0, 23.0})
                painter.drawEllipse(QPointF(x, y), 2.2, 2.2);
        break;
    }
    return QIcon(picture);
}

// The button belongs to the parent, so a button made for a row is deleted with that row.
QToolButton* smallButton(const QIcon& icon, const QString& tip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setIcon(icon);
    button->setIconSize(QSize(16, 16));
    button->setAutoRaise(true);
    button->setToolTip(tip);
    button->setFixedSize(24, 24);
    return button;
}

// A missing key and a value of another type both count as false. The type is tested first because
// get<bool>() throws on anything but a boolean: a stored text "true" gives false here.
bool storedTrue(const Json& unit, const char* key)
{
    const auto found = unit.find(key);
    return found != unit.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

QLabel* sectionHeading(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(kit::themeFont(parent, 10.5, 700));
    label->setStyleSheet(kit::colourStyle(kit::themeMuted(parent)));
    return label;
}

// Builds what outlives the refreshes. Rows are added later to unitList_ and holeList_, which stand
// empty in the column until the first rebuild.
SectionSidePanel::SectionSidePanel(SectionPage& page, QWidget* parent)
    : QScrollArea(parent), page_(page)
{
    setObjectName(QStringLiteral("sectionSidePanel"));
    setFixedWidth(panelWidth);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rule names the panel's own object, so the border is not inherited by the widgets inside
    // it.
    setStyleSheet(QStringLiteral("#sectionSidePanel { border-left: 1px solid %1; }")
                      .arg(kit::cssColour(kit::themeLine(this))));
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(12, 10, 10, 12);
    column->setSpacing(6);

    auto* unitsHeader = new QHBoxLayout;
    unitsHeader->addWidget(sectionHeading(QStringLiteral("UNITS"), body_));
    unitsHeader->addStretch();
    fromStrata_ = new QPushButton(QStringLiteral("From strata"), body_);
    fromStrata_->setFlat(true);
    newUnit_ = smallButton(kit::flatIcon(kit::icons::plus(), kit::themeInk(this)), QStringLiteral("New unit"), body_);
    unitsHeader->addWidget(fromStrata_);
    unitsHeader->addWidget(newUnit_);
    column->addLayout(unitsHeader);
    // Calls unitFor() once for each distinct key among the strata of the holes on the section:
    // keys A, B, none, A lead to two calls. The sticks are copied first, so the loop walks a fixed
    // list while the document changes. When no stratum has a key, the user is told so and nothing
    // is edited.
    connect(fromStrata_, &QPushButton::clicked, this, [this] {
        SectionEditor& editor = page_.editor();
        const std::vector<SectionStick> sticks = editor.sticks();
        if (!anyKeyedStratum(sticks)) {
            page_.tell(SectionPage::unitsNeedKeys);
            return;
        }
        page_.change([&](SectionDocument& document) {
            QSet<QString> seen;
            for (const SectionStick& stick : sticks)
                for (const SectionStratum& stratum : stick.strata) {
                    const QString key = unitKey(stratum);
                    if (key.isEmpty() || seen.contains(key))
                        continue;
                    seen.insert(key);
                    editor.unitFor(document, stratum);
                }
        });
    });
    connect(newUnit_, &QToolButton::clicked, this, [this] {
        // The new id is carried out of the lambda, so the unit is chosen only once the change is
        // done; if the lambda has not run, made stays empty and nothing is chosen. The name counts
        // the units already there: with three, the next is "Unit 4".
        std::optional<QString> made;
        page_.change([&](SectionDocument& document) {
            made = document.addUnit(QStringLiteral("Unit %1").arg(document.units().size() + 1)).id();
        });
        if (made)
            page_.editor().chooseUnit(*made);
    });

    empty_ = new QLabel(QStringLiteral("No units yet. Auto-correlate, fill between holes, or add one."), body_);
    empty_->setWordWrap(true);
    empty_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
    column->addWidget(empty_);
    unitList_ = new QVBoxLayout;
    unitList_->setSpacing(1);
    column->addLayout(unitList_);
    move_ = new QPushButton(body_);
    column->addWidget(move_);
    // Selection and current unit are read again at the click, not kept from the time the button
    // was shown, and nothing happens if either is gone.
    connect(move_, &QPushButton::clicked, this, [this] {
        SectionEditor& editor = page_.editor();
        const auto polygon = editor.selectedPolygon();
        const auto unit = editor.currentUnitId();
        if (polygon && unit)
            page_.change([&](SectionDocument& document) { document.setPolygonUnit(*polygon, *unit); });
    });

    column->addSpacing(14);
    auto* holesHeader = new QHBoxLayout;
    holesHeader->addWidget(sectionHeading(QStringLiteral("HOLES"), body_));
    holesHeader->addStretch();
    holesHeader->addWidget(new QLabel(QStringLiteral("Corridor"), body_));
    corridor_ = new QLineEdit(body_);
    corridor_->setObjectName(QStringLiteral("sideCorridor"));
    corridor_->setFixedWidth(56);
    holesHeader->addWidget(corridor_);
    holesHeader->addWidget(new QLabel(QStringLiteral("m"), body_));
    column->addLayout(holesHeader);
    // Only Enter applies the width. Text that is not a number, or a negative one, changes nothing
    // and stays in the field; zero is accepted.
    connect(corridor_, &QLineEdit::returnPressed, this, [this] {
        const std::optional<double> value = kit::parseDecimal(corridor_->text().trimmed());
        if (value && *value >= 0)
            page_.change([value](SectionDocument& document) { document.setCorridor(*value); });
    });
    holeSearch_ = new QLineEdit(body_);
    holeSearch_->setObjectName(QStringLiteral("sideHoleSearch"));
    holeSearch_->setPlaceholderText(QStringLiteral("Find a hole"));
    holeSearch_->setClearButtonEnabled(true);
    column->addWidget(holeSearch_);
    // The search text is not part of holesKey_, so the key is cleared here. Otherwise
    // rebuildHoles() would find it unchanged and return before filtering.
    connect(holeSearch_, &QLineEdit::textChanged, this, [this] {
        holesKey_.clear();
        rebuildHoles();
    });
    noHoles_ = new QLabel(noHoleText, body_);
    noHoles_->setWordWrap(true);
    noHoles_->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
    column->addWidget(noHoles_);
    holeList_ = new QVBoxLayout;
    holeList_->setSpacing(0);
    column->addLayout(holeList_);
    // The stretch takes the spare height, which keeps short lists at the top of the panel.
    column->addStretch();
    // body_ was made without a parent; from here the scroll area owns it.
    setWidget(body_);
}

// Null when the hole has no row now, because the search leaves it out or it lies past the shown
// part of the other holes. The pointer is good only until the next rebuild of the holes, so it
// should not be kept.
QCheckBox* SectionSidePanel::holeTick(const QString& uuid) const
{
    for (const HoleRow& row : holes_)
        if (row.uuid == uuid)
            return row.tick;
    return nullptr;
}

// Follows the same rules as holeTick(), null included.
QLabel* SectionSidePanel::holeSubtitle(const QString& uuid) const
{
    for (const HoleRow& row : holes_)
        if (row.uuid == uuid)
            return row.subtitle;
    return nullptr;
}

void SectionSidePanel::refresh()
{
    // Both rebuilds dereference the document without testing it, so nothing is built until there
    // is one.
    const auto& document = page_.editor().document();
    if (!document)
        return;
    // Filled only while empty and without the focus, so a refresh does not overwrite what is being
    // typed. The width is shown without decimals: 37.4 reads "37".
    if (corridor_->text().isEmpty() && !corridor_->hasFocus())
        corridor_->setText(QString::number(document->corridor(), 'f', 0));
    rebuildUnits();
    rebuildHoles();
}

// Works in two steps: the move button is brought up to date on each call, the rows only when their
// key differs. All rows are then made anew, in the document's unit order.
void SectionSidePanel::rebuildUnits()
{
    SectionEditor& editor = page_.editor();
    const SectionDocument& document = *editor.document();
    const std::vector<SectionUnit> units = document.units();
    std::vector<std::pair<QString, int>> counts;
    QHash<QString, int> count;
    // A unit's first polygon finds no entry, and QHash then starts the number at zero. Units
    // without polygons stay out of the hash and read as 0 through value().
    for (const SectionPolygon& polygon : document.polygons())
        ++count[polygon.unit()];
    const auto selected = editor.selectedPolygon() ? document.polygon(*editor.selectedPolygon()) : std::nullopt;
    const auto current = editor.currentUnitId();

    // The move button: a selected polygon outside a chosen current unit.
    const bool offerMove = selected && current && selected->unit() != *current;
    // This must come before the key test: the selected polygon is not in the key, so after an
    // early return the button would still show the last selection.
    move_->setVisible(offerMove);
    if (offerMove) {
        const auto unit = document.unit(*current);
        move_->setText(QStringLiteral("Put the selected polygon in ") + (unit ? unit->name() : QStringLiteral("this unit")));
    }

    // Holds the current unit, then each unit's stored JSON and polygon count in order, so a
    // rename, a new colour, a lock, a move or a new polygon gives another key. Even with no units
    // it is "|", which differs from the empty unitsKey_ at the start, so the first call goes
    // through.
    QString key = current.value_or(QString()) + QLatin1Char('|');
    for (const SectionUnit& unit : units)
        key += kit::toQString(unit.data->dump()) + QString::number(count.value(unit.id())) + QLatin1Char(';');
    if (key == unitsKey_)
        return;
    unitsKey_ = key;
    // Rows go later: the press that changed them may still be on its way through a row.
    for (const UnitRow& row : rows_) {
        // deleteLater() waits for the event loop, so the old row is hidden at once; otherwise it
        // would stand beside its replacement until then.
        row.row->hide();
        row.row->deleteLater();
    }
    rows_.clear();
    empty_->setVisible(units.empty());

    const std::shared_ptr<const Reference> reference = page_.services().reference().reference();
    const QColor muted = kit::themeMuted(this);
    const QColor ink = kit::themeInk(this);
    for (const SectionUnit& unit : units) {
        const QString id = unit.id();
        const int polygons = count.value(id);
        auto* row = new QWidget(body_);
        row->setObjectName(QStringLiteral("unitRow"));
        row->setAttribute(Qt::WA_StyledBackground);
        // Without a current unit the optional is empty and equals no id, so no row is marked.
        if (current == id)
            row->setStyleSheet(QStringLiteral("#unitRow { background: %1; border-radius: 4px; }")
                                   .arg(kit::cssColour(kit::themeSelected(this))));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(2, 1, 2, 1);
        line->setSpacing(4);

        auto* handle = new QLabel(row);
        handle->setPixmap(glyph(Glyph::handle, muted).pixmap(16, 16));
        handle->setCursor(Qt::OpenHandCursor);
        // The property is both the mark by which eventFilter() knows a handle and the id it acts
        // on. The swatch, the name and the row carry theirs under other property names.
        handle->setProperty("unitId", id);
        handle->installEventFilter(this);
        line->addWidget(handle);

        const std::optional<QString> legend = unit.legend();
        // Null when the unit has no legend, the reference is not there yet, or it knows no such
        // pattern; the swatch then does without a recipe and a default colour. The shared pointer
        // above keeps the reference, and so this pointer, alive for the whole loop.
        const GroundPattern* pattern = legend && reference ? reference->pattern(legend) : nullptr;
        LegendOption option{.value = legend.value_or(QStringLiteral("none")),
                            .code = legend.value_or(QString()),
                            .label = unit.name(),
                            .pattern = legend.value_or(QStringLiteral("none")),
                            .group = LegendGroup::other};
        // The recipe is copied, so the option does not point into a reference that may be let go
        // while the row lives on.
        if (pattern && pattern->recipe)
            option.recipe = std::make_shared<const Json>(*pattern->recipe);
        // The unit's own stored colour wins, and the pattern's default fills in only when there is
        // none.
        option.colour = kit::readString(*unit.data, "colour");
        if (!option.colour && pattern)
            option.colour = pattern->defaultColour;
        auto* swatch = new LegendSwatch(option, QSize(26, 18), row);
        swatch->setToolTip(QStringLiteral("Choose its legend"));
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setProperty("legendFor", id);
        swatch->installEventFilter(this);
        line->addWidget(swatch);

        // Cut to the width the row leaves it, so the row's buttons stay inside the panel.
        const QString text = unit.name() + (polygons > 0 ? QStringLiteral("  (%1)").arg(polygons) : QString());
        auto* name = new ElidedLabel(text, 1, row);
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setToolTip(text);
        name->setProperty("renameUnit", id);
        name->installEventFilter(this);
        line->addWidget(name, 1);

        const bool hidden = storedTrue(*unit.data, "hidden");
        auto* visibility = smallButton(glyph(hidden ? Glyph::eyeOff : Glyph::eye, ink),
                                       hidden ? QStringLiteral("Show") : QStringLiteral("Hide"), row);
        // The state is captured when the row is built, so a click writes the opposite of what the
        // icon shows. The flag is part of the unit's JSON and hence of the key, so the next
        // refresh makes a row with the new state. The lock below works alike.
        connect(visibility, &QToolButton::clicked, this, [this, id, hidden] {
            page_.change([&](SectionDocument& document) { document.updateUnit(id, Json{{"hidden", !hidden}}); });
        });
        line->addWidget(visibility);
        const bool locked = unit.locked();
        auto* lock = smallButton(kit::flatIcon(locked ? kit::icons::lock() : kit::icons::lockOpen(), ink),
                                 locked ? QStringLiteral("Unlock") : QStringLiteral("Lock (no new polygons go into it)"),
                                 row);
        connect(lock, &QToolButton::clicked, this, [this, id, locked] {
            page_.change([&](SectionDocument& document) { document.updateUnit(id, Json{{"locked", !locked}}); });
        });
        line->addWidget(lock);

        auto* more = smallButton(glyph(Glyph::more, ink), QStringLiteral("More"), row);
        more->setPopupMode(QToolButton::InstantPopup);
        // setMenu() does not take ownership, so the menu is made a child of the button and goes
        // when the row is deleted.
        auto* menu = new QMenu(more);
        connect(menu->addAction(QStringLiteral("Rename\u2026")), &QAction::triggered, this,
                [this, id] { kit::runDetached(renameUnit(id), "Renaming a unit"); });
        menu->addSeparator();
        // A unit with no stored line style counts as solid, so that entry is ticked. The stored
        // words stay in lower case; only the menu text is capitalised, "dashed" becoming "Dashed
        // outline".
        const QString present = kit::textOr(*unit.data, "line", QStringLiteral("solid"));
        for (const QString& style : {QStringLiteral("solid"), QStringLiteral("dashed"), QStringLiteral("dotted")}) {
            QAction* action = menu->addAction(style.left(1).toUpper() + style.mid(1) + QStringLiteral(" outline"));
            action->setCheckable(true);
            action->setChecked(style == present);
            connect(action, &QAction::triggered, this, [this, id, style] {
                page_.change([&](SectionDocument& document) {
                    document.updateUnit(id, Json{{"line", kit::toStdString(style)}});
                });
            });
        }
        menu->addSeparator();
        const QString remove = polygons > 0 ? QStringLiteral("Delete unit and its %1 polygons").arg(polygons)
                                            : QStringLiteral("Delete unit");
        connect(menu->addAction(remove), &QAction::triggered, this,
                [this, id] { page_.change([&](SectionDocument& document) { document.removeUnit(id); }); });
        more->setMenu(menu);
        line->addWidget(more);

        // The row is watched as well as its parts, so a left release that reaches it makes its
        // unit the current one.
        row->setProperty("chooseUnit", id);
        row->installEventFilter(this);
        unitList_->addWidget(row);
        // The values must follow the order of UnitRow's fields. A row's place in rows_ equals the
        // unit's place in the document, which dropUnit() relies on.
        rows_.push_back({id, row, handle, swatch, name, visibility, lock, more});
    }
}

// Lists the holes that listedHoles() returns for the search text: those in the corridor, then,
// under a heading, the others. As with the units, an unchanged key ends the call early.
void SectionSidePanel::rebuildHoles()
{
    SectionEditor& editor = page_.editor();
    const SectionDocument& document = *editor.document();
    QSet<QString> on;
    for (const SectionStick& stick : editor.sticks())
        on.insert(stick.uuid);
    const double origin = document.chainageOrigin();
    const QString search = holeSearch_->text();
    // Takes in the origin, the corridor, whether the holes have been read, and for each hole its
    // name, investigation, position and a plus or minus for being on the section.
    QString key = QString::number(origin) + QLatin1Char('|') + QString::number(document.corridor()) +
                  QLatin1Char('|') + (editor.holesRead() ? QLatin1Char('r') : QLatin1Char('-'));
    for (const SectionStick& stick : editor.allSticks())
        key += stick.uuid + stick.identifier + editor.investigationOf(stick.uuid) + QString::number(stick.chainage) +
               QString::number(stick.offset) +
               (on.contains(stick.uuid) ? QLatin1Char('+') : QLatin1Char('-'));
    if (key == holesKey_)
        return;
    holesKey_ = key;
    for (const HoleRow& row : holes_) {
        // Hidden at once and deleted later, as with the unit rows, since the rebuild may follow
        // from a click on one of these very ticks.
        row.row->hide();
        row.row->deleteLater();
    }
    holes_.clear();
    for (QWidget* extra : holeExtras_) {
        extra->hide();
        extra->deleteLater();
    }
    holeExtras_.clear();

    const ListedHoles listed = listedHoles(document, editor.allSticks(), search);
    // The first case that holds gives the text: still loading, no holes at all, or none that
    // matches. With holes to list the old text stays, but the label is hidden below.
    if (!editor.holesRead())
        noHoles_->setText(SectionEditor::loadingHoles);
    else if (editor.allSticks().empty())
        noHoles_->setText(noHoleText);
    else if (listed.corridor.empty() && listed.others.empty())
        noHoles_->setText(QStringLiteral("No hole matches \u201c%1\u201d.").arg(search.trimmed()));
    noHoles_->setVisible(!editor.holesRead() || (listed.corridor.empty() && listed.others.empty()));
    holeSearch_->setVisible(editor.holesRead() && !editor.allSticks().empty());

    // Holes of one name (an upload brought in twice) are told apart by their investigation.
    QHash<QString, int> named;
    for (const SectionStick& stick : editor.allSticks())
        ++named[stick.identifier];
    // Names are counted over all sticks, not just the listed ones, so a title does not change
    // while the user searches. Two holes BH1 from "Phase 1" and "Phase 2" read "BH1  · Phase 1"
    // and "BH1  · Phase 2"; a BH2 found once stays "BH2", as does any hole without an
    // investigation.
    const auto titleOf = [&](const SectionStick& stick) {
        const QString investigation = editor.investigationOf(stick.uuid);
        if (named.value(stick.identifier) < 2 || investigation.isEmpty())
            return stick.identifier;
        return stick.identifier + QStringLiteral("  \u00b7 ") + investigation;
    };
    const auto addRow = [&](const SectionStick& stick) {
        auto* row = new QWidget(body_);
        // Kept at its height: a short panel scrolls rather than squeezing the rows together.
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto* line = new QVBoxLayout(row);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(0);
        auto* tick = new QCheckBox(titleOf(stick), row);
        tick->setChecked(on.contains(stick.uuid));
        // The sign of the offset becomes a word: chainage 12.34 with origin 100 and offset -3.2
        // reads "ch 112.3 · 3.2 m right". An offset of zero counts as left.
        auto* subtitle = new QLabel(QStringLiteral("ch %1 \u00b7 %2 m %3")
                                        .arg(QString::number(stick.chainage + origin, 'f', 1),
                                             QString::number(std::abs(stick.offset), 'f', 1),
                                             stick.offset >= 0 ? QStringLiteral("left") : QStringLiteral("right")),
                                    row);
        subtitle->setFont(kit::themeFont(this, 10.5));
        subtitle->setStyleSheet(QStringLiteral("color: %1; margin-left: 24px;").arg(kit::cssColour(kit::themeMuted(this))));
        line->addWidget(tick);
        line->addWidget(subtitle);
        // clicked reports the user's action and not setChecked(), so filling in a row never edits
        // the document. The uuid is copied because the lambda outlives the stick it was read from.
        connect(tick, &QCheckBox::clicked, this, [this, uuid = stick.uuid](bool ticked) {
            page_.change([&](SectionDocument& document) { document.setHole(uuid, ticked); });
        });
        holeList_->addWidget(row);
        holes_.push_back({stick.uuid, row, tick, subtitle});
    };
    // These labels belong to no hole, so they are kept apart from holes_ and removed by their own
    // loop on the next rebuild.
    const auto addExtra = [&](QWidget* extra) {
        holeList_->addWidget(extra);
        holeExtras_.push_back(extra);
    };
    for (const SectionStick* stick : listed.corridor)
        addRow(*stick);
    if (listed.others.empty())
        return;
    // The project's other holes follow; a long list is cut short, and typing finds the rest.
    auto* heading = sectionHeading(QStringLiteral("OTHER HOLES"), body_);
    heading->setContentsMargins(0, 8, 0, 2);
    addExtra(heading);
    // With 73 other holes, 50 get a row and the last line says "…and 23 more".
    const std::size_t shown = std::min(listed.others.size(), otherHolesShown);
    for (std::size_t i = 0; i < shown; ++i)
        addRow(*listed.others[i]);
    if (shown < listed.others.size()) {
        auto* more = new QLabel(QStringLiteral("\u2026and %1 more: type to find them").arg(listed.others.size() - shown),
                                body_);
        more->setWordWrap(true);
        more->setStyleSheet(QStringLiteral("color: %1;").arg(kit::cssColour(kit::themeMuted(this))));
        addExtra(more);
    }
}

// Returning true ends an event at the watched widget; false lets that widget handle it. Each
// widget carries one of the four properties, so at most one branch applies to it. Events that are
// not mouse events go straight to the base class.
bool SectionSidePanel::eventFilter(QObject* watched, QEvent* event)
{
    const auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (!mouse)
        return QScrollArea::eventFilter(watched, event);
    if (const QVariant handle = watched->property("unitId"); handle.isValid()) {
        // Taking the press keeps it from the row behind. Qt sends the moves and the release to the
        // widget that was pressed, so the release comes back to this handle even with the pointer
        // over another row.
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
            dragging_ = handle.toString();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && dragging_) {
            // The id is copied before the reset destroys it, and the drag is over before
            // dropUnit() changes the document, which can lead to new rows.
            const QString id = *dragging_;
            dragging_.reset();
            dropUnit(id, mouse->globalPosition().toPoint());
            return true;
        }
        return event->type() == QEvent::MouseMove && dragging_;
    }
    if (const QVariant legend = watched->property("legendFor"); legend.isValid()) {
        // The picker opens on release, and both press and release are kept from the row, so
        // choosing a legend does not also choose the unit.
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            kit::runDetached(pickLegend(legend.toString()), "Choosing a unit's legend");
            return true;
        }
        return event->type() == QEvent::MouseButtonPress;
    }
    if (const QVariant rename = watched->property("renameUnit"); rename.isValid()) {
        // Only a double click is taken here; other mouse events on the name fall through to the
        // base class.
        if (event->type() == QEvent::MouseButtonDblClick) {
            kit::runDetached(renameUnit(rename.toString()), "Renaming a unit");
            return true;
        }
    }
    if (const QVariant choose = watched->property("chooseUnit"); choose.isValid()) {
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton) {
            page_.editor().chooseUnit(choose.toString());
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void SectionSidePanel::dropUnit(const QString& id, QPoint global)
{
    if (rows_.empty())
        return;
    // The row under the pointer; above the first lands first, below the last lands last.
    int index = static_cast<int>(rows_.size()) - 1;
    for (size_t i = 0; i < rows_.size(); ++i) {
        // bottom() is top + height - 1. Rows 30 high at y 100, 131 and 162 end at 129, 160 and
        // 191: a drop at 140 gives index 1, one at 50 gives 0, and one at 300 matches none and
        // keeps the last, 2. A drop in the gap between rows counts for the lower row.
        const QRect area(rows_[i].row->mapToGlobal(QPoint(0, 0)), rows_[i].row->size());
        if (global.y() < area.bottom()) {
            index = static_cast<int>(i);
            break;
        }
    }
    int from = -1;
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id)
            from = static_cast<int>(i);
    // An id that has no row, or a drop on the unit's own row, makes no edit.
    if (from < 0 || from == index)
        return;
    page_.change([&](SectionDocument& document) { document.moveUnit(id, index); });
}

// The id is taken by value: the coroutine waits for the user's answer, and a reference could be
// dangling by then.
QCoro::Task<> SectionSidePanel::renameUnit(QString id)
{
    // The panel may be destroyed while the question is open, so self is tested after the wait,
    // before any member is used.
    QPointer<SectionSidePanel> self(this);
    const auto unit = page_.editor().document() ? page_.editor().document()->unit(id) : std::nullopt;
    if (!unit)
        co_return;
    auto asking = page_.ask(QStringLiteral("Unit name"), unit->name());
    const std::optional<QString> answer = co_await std::move(asking);
    // A cancelled question and a blank answer both leave the name as it was.
    if (!self || !answer || answer->trimmed().isEmpty())
        co_return;
    const QString name = answer->trimmed();
    page_.change([&](SectionDocument& document) { document.updateUnit(id, Json{{"name", kit::toStdString(name)}}); });
}

QCoro::Task<> SectionSidePanel::pickLegend(QString id)
{
    QPointer<SectionSidePanel> self(this);
    const auto unit = page_.editor().document() ? page_.editor().document()->unit(id) : std::nullopt;
    // This shared pointer lives across the wait, so the pattern looked up after the answer comes
    // from the same reference that supplied the options.
    const std::shared_ptr<const Reference> reference = page_.services().reference().reference();
    if (!unit || !reference)
        co_return;
    // The row's rectangle in the window's coordinates; it stays null when the unit has no row.
    QRect anchor;
    for (const UnitRow& row : rows_)
        if (row.id == id)
            anchor = QRect(row.row->mapTo(window(), QPoint(0, 0)), row.row->size());
    auto picking = showLegendPicker(this, anchor, unit->legend(), page_.legends(),
                                    legendOptions(*reference, legendField()), Json::object(), QStringLiteral("Legends"));
    const std::optional<QString> chosen = co_await std::move(picking);
    if (!self || !chosen)
        co_return;
    const GroundPattern* pattern = reference->pattern(*chosen);
    // The colour is written along with the legend: the new pattern's default, or JSON null when it
    // has none, so the colour that went with the former legend is not passed on.
    const Json colour = pattern && pattern->defaultColour ? Json(kit::toStdString(*pattern->defaultColour)) : Json();
    page_.change([&](SectionDocument& document) {
        document.updateUnit(id, Json{{"legend", kit::toStdString(*chosen)}, {"colour", colour}});
    });
}

} // namespace drelk
