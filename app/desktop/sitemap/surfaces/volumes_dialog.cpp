/*
 * Works out how much ground is cut and filled between an existing surface and a proposed surface
 * or fixed level, inside a chosen area, and shows the figures. The state object holds the choices
 * as string keys and computes from them; the view writes each choice into the state and then
 * redraws everything from it. Figures, messages and unit volumes are current only after compute(),
 * which redraw() calls first and which does nothing while the choices are unchanged. The dialog
 * can end with the compared area, grid and title for the map to draw.
 */
#include "app/desktop/sitemap/surfaces/volumes_dialog.h"

#include "app/desktop/sitemap/surfaces/surface_dialogs.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/shared_views.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace drelk {

namespace {

// The typographic minus sign, not the ASCII hyphen, so a number parser that expects a hyphen will
// not read these texts back.
const QString minus = QStringLiteral("\u2212");

QLabel* muted(const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setProperty("officeRole", "helper");
    return label;
}

// The width comes from a minimum of eight characters and the space available, not from the longest
// item, so a long surface name cannot push the dialog wider.
QComboBox* dropDown(const QString& name)
{
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

// A current key that is not among the items gives index -1 and an empty box. That happens for the
// existing surface when there is neither a surface nor a model, since its key is then the fixed
// RL, which that box does not offer.
void fillBox(QComboBox* box, const std::vector<std::pair<QString, QString>>& items, const QString& current)
{
    box->clear();
    for (const auto& [key, text] : items)
        box->addItem(text, key);
    box->setCurrentIndex(box->findData(current));
}

// The column is placed only when the target is a box layout, with an equal share of the width; for
// another kind of layout the caller has to place the returned column.
QVBoxLayout* labelled(QLayout* into, const QString& caption, QWidget* field)
{
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    auto* label = new QLabel(caption);
    label->setProperty("officeRole", "fieldLabel");
    label->setBuddy(field);
    column->addWidget(label);
    column->addWidget(field);
    if (auto* box = qobject_cast<QBoxLayout*>(into))
        box->addLayout(column, 1);
    return column;
}

} // namespace

// Rounds to a whole number and puts commas in from the right, so earlier insertions do not shift
// the later positions: 1234567.4 becomes "1234,567" and then "1,234,567". The sign is decided
// after rounding, so -0.4 shows as "0" and not as minus zero.
QString thousands(double x)
{
    const double magnitude = std::round(std::abs(x));
    QString digits = QString::number(magnitude, 'f', 0);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(','));
    return x < 0 && magnitude != 0 ? minus + digits : digits;
}

// Sets the starting choices, in an order that matters: the model's ground must exist before the
// existing surface is chosen, and the existing surface before the proposed one and the suggested
// RL.
VolumesState::VolumesState(std::vector<SiteBoundary> boundaries, std::vector<TerrainSurface> surfaces,
                           VolumesOptions options)
    : boundaries_(std::move(boundaries)),
      surfaces_(std::move(surfaces)),
      model_(std::move(options.model)),
      label_(std::move(options.label))
{
    // Fewer than three points enclose nothing, so such a measurement is dropped and measured_,
    // when set, has at least three corners.
    if (options.measured && options.measured->size() >= 3)
        measured_ = std::move(options.measured);
    // The model's ground is wrapped as a surface with a key of its own, so the rest of the code
    // can look it up and sample it like an imported one.
    if (model_ && model_->nodes.size() > 2)
        modelGround_ = TerrainSurface(modelKey, QStringLiteral("Model ground"), SurfaceRole::ground, model_->nodes,
                                      model_->ground, model_->triangles);

    const TerrainSurface* ground = nullptr;
    for (const TerrainSurface& surface : surfaces_)
        if (surface.role == SurfaceRole::ground) {
            ground = &surface;
            break;
        }
    // Preference for what to dig from: the first ground surface, then the model's ground, then the
    // first surface of whatever role. The fixed key at the end stands for nothing to dig from, and
    // compute() then yields no figures.
    existing = ground            ? ground->uuid
               : hasModel()      ? modelKey
               : !surfaces_.empty() ? surfaces_.front().uuid
                                    : fixedKey;
    // The first design surface is proposed unless it is already the existing one, which would
    // compare it with itself. A project whose only surface is a design therefore starts as that
    // surface against a fixed RL.
    proposed = fixedKey;
    for (const TerrainSurface& surface : surfaces_)
        if (surface.role == SurfaceRole::design && surface.uuid != existing) {
            proposed = surface.uuid;
            break;
        }
    area = measured_ ? measuredKey : allKey;
    if (const TerrainSurface* surface = surfaceOf(existing)) {
        // Suggests the lowest existing level rounded down to 0.1 m: 12.37 gives "12.3" and -3.25
        // gives "-3.3". The tiny addition stops a level stored as 12.299999999999 from dropping to
        // 12.2. A lowest level that is not finite leaves the text as it was.
        const double low = surface->range().first;
        if (std::isfinite(low))
            rlText = QString::number(std::floor(low * 10 + 1e-9) / 10, 'f', 1);
    }
}

// Null for the fixed RL and for an unknown key. The pointer leads into this object's own members,
// so it must not be kept longer than the state.
const TerrainSurface* VolumesState::surfaceOf(const QString& key) const
{
    if (key == modelKey)
        return modelGround_ ? &*modelGround_ : nullptr;
    for (const TerrainSurface& surface : surfaces_)
        if (surface.uuid == key)
            return &surface;
    return nullptr;
}

// None means no limit: the comparison then runs wherever both levels exist.
std::optional<std::vector<QPointF>> VolumesState::boundary() const
{
    if (area == measuredKey)
        return measured_;
    for (const SiteBoundary& boundary : boundaries_)
        if (boundary.uuid == area)
            return boundary.points;
    return std::nullopt;
}

QString VolumesState::areaName() const
{
    if (area == measuredKey)
        return QStringLiteral("the measured area");
    for (const SiteBoundary& boundary : boundaries_)
        if (boundary.uuid == area)
            return boundary.name;
    return {};
}

// For a fixed RL the name is the text as typed, so titles and the CSV follow the field and not a
// reformatted number.
QString VolumesState::nameOf(const QString& key) const
{
    if (key == fixedKey)
        return QStringLiteral("RL ") + rlText.trimmed();
    const TerrainSurface* surface = surfaceOf(key);
    return surface ? surface->name : QString();
}

std::vector<std::pair<QString, QString>> VolumesState::existingItems() const
{
    std::vector<std::pair<QString, QString>> items;
    if (hasModel())
        items.emplace_back(modelKey, QStringLiteral("Model ground"));
    for (const TerrainSurface& surface : surfaces_)
        items.emplace_back(surface.uuid, surfaceListName(surface));
    return items;
}

std::vector<std::pair<QString, QString>> VolumesState::proposedItems() const
{
    std::vector<std::pair<QString, QString>> items;
    for (const TerrainSurface& surface : surfaces_)
        items.emplace_back(surface.uuid, surfaceListName(surface));
    items.emplace_back(fixedKey, QStringLiteral("A fixed RL"));
    return items;
}

// An empty list tells the view to leave out the "Within" box altogether, and the area then stays
// at its starting key.
std::vector<std::pair<QString, QString>> VolumesState::areaItems() const
{
    if (!measured_ && boundaries_.empty())
        return {};
    std::vector<std::pair<QString, QString>> items{{allKey, QStringLiteral("Wherever both reach")}};
    if (measured_)
        items.emplace_back(measuredKey, QStringLiteral("The area measured on the map (") + thousands(polygonArea(*measured_))
                                            + QStringLiteral(" m²)"));
    // Boundaries with under three points or no area are not offered, as nothing could be compared
    // inside them.
    for (const SiteBoundary& boundary : boundaries_)
        if (boundary.points.size() >= 3 && boundary.area() > 0)
            items.emplace_back(boundary.uuid,
                               boundary.name + QStringLiteral(" (") + thousands(boundary.area()) + QStringLiteral(" m²)"));
    return items;
}

// Samples the two levels and derives all the figures, but only when a choice has changed. The
// surfaces, boundaries and model stay fixed after construction, so the four strings joined here
// identify a result completely.
void VolumesState::compute()
{
    const QString key = existing + QLatin1Char('|') + proposed + QLatin1Char('|') + rlText + QLatin1Char('|') + area;
    if (lastKey_ == key)
        return;
    // Remembered before the checks below, so choices that give no result are not tried again on
    // each redraw either.
    lastKey_ = key;
    // Emptied before anything can return early, or the figures of the previous choice would stay
    // up beside an incomplete one.
    result_ = {};
    grid_ = {};
    units_.clear();
    unitsArea_ = 0;

    const TerrainSurface* from = surfaceOf(existing);
    LevelFunction proposedLevel;
    const TerrainSurface* to = nullptr;
    if (proposed == fixedKey) {
        // A fixed RL is the same level at every point. Text that does not parse leaves the
        // function empty, and the check below then ends without a result.
        if (const std::optional<double> rl = kit::parseDecimal(rlText.trimmed()))
            proposedLevel = [rl = *rl](QPointF) -> std::optional<double> { return rl; };
    } else if ((to = surfaceOf(proposed))) {
        proposedLevel = [to](QPointF at) { return to->valueAt(at); };
    }
    if (!from || !proposedLevel)
        return;
    const LevelFunction existingLevel = [from](QPointF at) { return from->valueAt(at); };
    // Sampling is confined to the rectangle both can reach: an existing surface from 0 to 100 east
    // and a proposed one from 60 to 200 are sampled from 60 to 100. A fixed RL has no extent and
    // does not narrow it.
    QRectF bounds = from->bounds();
    if (to)
        bounds = bounds.intersected(to->bounds());
    const std::optional<std::vector<QPointF>> polygon = boundary();
    // Stays empty when no area is chosen. With a polygon, its rectangle only trims the sampling,
    // while this function decides point by point what lies inside.
    InsideFunction inside;
    if (polygon) {
        bounds = bounds.intersected(polygonBounds(*polygon));
        inside = [polygon = *polygon](QPointF at) { return polygonContains(polygon, at); };
    }
    // Counts the computations really made; calls that return early are not included.
    ++samplings_;
    grid_ = cutFillGrid(existingLevel, inside, proposedLevel, bounds);
    result_ = cutFillOf(grid_);
    // The unit volumes take the model, the area and the proposed level but not the chosen existing
    // surface, so they do not follow that choice.
    if (hasModel()) {
        units_ = unitVolumes(*model_, inside, proposedLevel);
        unitsArea_ = modelArea(*model_, inside);
    }
}

// Says why there are no figures, and is empty when there are some. The order of the tests matters:
// each later reason is true only once the earlier ones are ruled out, so a missing RL is not
// reported as surfaces that do not overlap.
QString VolumesState::message() const
{
    if (same())
        return QStringLiteral("Choose two different surfaces.");
    if (hasResult())
        return {};
    if (proposed == fixedKey && !kit::parseDecimal(rlText.trimmed()))
        return QStringLiteral("Enter the RL to dig or fill to.");
    if (!boundary())
        return QStringLiteral("The two do not overlap in plan.");
    return QStringLiteral("The two do not both reach inside ") + areaName() + QLatin1Char('.');
}

// Falls back to the raw key both when no label function was given and when it has no name for this
// unit.
QString VolumesState::unitName(const StrataKey& key) const
{
    if (label_)
        if (const std::optional<QString> name = label_(key))
            return *name;
    return key.value;
}

QString VolumesState::csv() const
{
    return volumesCsv(result_, nameOf(existing), label_, nameOf(proposed), units_,
                      boundary() ? std::optional(areaName()) : std::nullopt);
}

// The title joins the two names and the area, for example "Ground → RL 12.3, the measured area";
// the last part is left out when no area is chosen.
VolumesShown VolumesState::shown() const
{
    const std::optional<std::vector<QPointF>> polygon = boundary();
    QString title = nameOf(existing) + QStringLiteral(" → ") + nameOf(proposed);
    if (polygon)
        title += QStringLiteral(", ") + areaName();
    return {.boundary = polygon, .grid = grid_, .title = title};
}

// The options are copied into the state, not moved, because the model and canShow are read again
// further down. The state comes before the widgets, as the boxes and the RL field are filled from
// it.
VolumesView::VolumesView(kit::OfficeDialog& dialog, std::vector<SiteBoundary> boundaries,
                         std::vector<TerrainSurface> surfaces, VolumesOptions options)
    : dialog_(dialog),
      state_(std::move(boundaries), std::move(surfaces), options),
      existing_(dropDown(QStringLiteral("existing"))),
      proposed_(dropDown(QStringLiteral("proposed"))),
      rlBox_(new QWidget),
      rl_(new QLineEdit),
      message_(muted()),
      totals_(new QWidget),
      spacing_(muted()),
      unitsPart_(new QWidget),
      units_(new QTableWidget),
      unitsNote_(muted()),
      fromView_(muted(QStringLiteral(
          "Open Volumes from the 3D view for each unit's volume and how much of it the cut takes."))),
      copy_(new QPushButton(QStringLiteral("Copy as CSV"))),
      close_(new QPushButton(QStringLiteral("Close")))
{
    setObjectName(QStringLiteral("volumesDialog"));
    auto* outer = kit::column(this, 12);
    auto* title = new QLabel(QStringLiteral("Volumes"));
    title->setProperty("officeRole", "dialogTitle");
    outer->addWidget(title);

    auto* body = new QWidget;
    body->setFixedWidth(560);
    auto* column = kit::column(body, 0);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    labelled(line, QStringLiteral("Existing (dig from)"), existing_);
    labelled(line, QStringLiteral("Proposed (dig or fill to)"), proposed_);
    rl_->setObjectName(QStringLiteral("rl"));
    rl_->setFixedWidth(90);
    // Lets through half-typed numbers such as "-" or "12.", and an empty field, since blocking
    // those would make typing impossible. Whether the text is a usable level is decided when the
    // state parses it.
    rl_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[-+]?\\d*\\.?\\d*$")), rl_));
    rl_->setText(state_.rlText);
    auto* rlColumn = kit::column(rlBox_, 4);
    auto* rlLabel = new QLabel(QStringLiteral("RL (m)"));
    rlLabel->setProperty("officeRole", "fieldLabel");
    rlLabel->setBuddy(rl_);
    rlColumn->addWidget(rlLabel);
    rlColumn->addWidget(rl_);
    line->addWidget(rlBox_, 0, Qt::AlignBottom);
    column->addLayout(line);
    fillBox(existing_, state_.existingItems(), state_.existing);
    fillBox(proposed_, state_.proposedItems(), state_.proposed);

    const std::vector<std::pair<QString, QString>> areas = state_.areaItems();
    if (!areas.empty()) {
        column->addSpacing(10);
        within_ = dropDown(QStringLiteral("within"));
        fillBox(within_, areas, state_.area);
        auto* withinLine = new QHBoxLayout;
        labelled(withinLine, QStringLiteral("Within"), within_);
        column->addLayout(withinLine);
        // This signal is sent for choices by the user and not for setCurrentIndex, so filling the
        // boxes from code causes no redraw.
        connect(within_, &QComboBox::activated, this, [this](int index) {
            if (index >= 0)
                state_.area = within_->itemData(index).toString();
            redraw();
        });
    }

    column->addSpacing(14);
    column->addWidget(message_);
    auto* grid = new QGridLayout(totals_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    const QStringList labels{QStringLiteral("Cut"), QStringLiteral("Fill"), QStringLiteral("Net (fill − cut)"),
                             QStringLiteral("Area compared")};
    // redraw() writes to these labels by position: 0 cut, 1 fill, 2 net, 3 area. A change of order
    // here has to be made there too.
    for (int row = 0; row < labels.size(); ++row) {
        grid->addWidget(new QLabel(labels[row]), row, 0);
        auto* value = new QLabel;
        value->setObjectName(QStringLiteral("volume%1").arg(row));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        values_.push_back(value);
        grid->addWidget(value, row, 1);
    }
    grid->setColumnStretch(1, 1);
    column->addWidget(totals_);
    column->addSpacing(4);
    column->addWidget(spacing_);

    auto* unitsColumn = kit::column(unitsPart_, 4);
    unitsColumn->setContentsMargins(0, 14, 0, 0);
    auto* heading = muted(QStringLiteral("UNITS IN THE MODEL"));
    heading->setObjectName(QStringLiteral("unitsHeading"));
    unitsColumn->addWidget(heading);
    units_->setObjectName(QStringLiteral("units"));
    units_->setColumnCount(3);
    units_->setHorizontalHeaderLabels({QString(), QStringLiteral("Volume"), QStringLiteral("In the cut")});
    units_->verticalHeader()->hide();
    units_->setShowGrid(false);
    units_->setSelectionMode(QAbstractItemView::NoSelection);
    units_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    units_->setFocusPolicy(Qt::NoFocus);
    units_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    units_->horizontalHeader()->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // redraw() makes the table tall enough for all its rows, so the dialog's own scroll area does
    // the scrolling and the table needs no bar.
    units_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    unitsColumn->addWidget(units_);
    unitsColumn->addWidget(unitsNote_);
    column->addWidget(unitsPart_);
    column->addSpacing(10);
    column->addWidget(fromView_);
    column->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The list lies on the dialog's card, not on a panel of its own.
    scroll->setObjectName(QStringLiteral("plainScroll"));
    scroll->setStyleSheet(QStringLiteral("#plainScroll, #plainScroll > QWidget, #plainScroll > QWidget > QWidget "
                                         "{ background: transparent; }"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 20 pixels wider than the body, which leaves room for the vertical scroll bar while the
    // horizontal one is switched off.
    scroll->setFixedWidth(580);
    scroll->setMinimumHeight(options.model ? 440 : 300);
    outer->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    copy_->setFlat(true);
    copy_->setAutoDefault(false);
    actions->addWidget(copy_);
    // The button exists only when the caller can show a result on a map; otherwise show_ stays
    // null, which redraw() checks for.
    if (options.canShow) {
        show_ = new QPushButton(QStringLiteral("Show on the map"));
        show_->setFlat(true);
        show_->setAutoDefault(false);
        actions->addWidget(show_);
        connect(show_, &QPushButton::clicked, this, [this] {
            // Closes the dialog with what the map needs; with no result the click does nothing.
            if (state_.hasResult())
                dialog_.closeWith(state_.shown());
        });
    }
    close_->setAutoDefault(false);
    close_->setDefault(true);
    actions->addWidget(close_);
    outer->addLayout(actions);

    connect(existing_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            state_.existing = existing_->itemData(index).toString();
        redraw();
    });
    connect(proposed_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            state_.proposed = proposed_->itemData(index).toString();
        // The redraw has to come first, because it makes the RL field visible and takeRl() skips a
        // field that is hidden.
        redraw();
        takeRl();
    });
    // Sent for typing only, not for setText. Each keystroke that changes the text recomputes the
    // figures.
    connect(rl_, &QLineEdit::textEdited, this, [this](const QString& text) {
        state_.rlText = text;
        redraw();
    });
    connect(copy_, &QPushButton::clicked, this, [this] {
        if (!state_.hasResult())
            return;
        QApplication::clipboard()->setText(state_.csv());
        saySite(this, QStringLiteral("Volumes copied as CSV."));
    });
    connect(close_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    redraw();
    // After the dialog has given its first field the focus.
    QTimer::singleShot(0, this, [this] { takeRl(); });
}

// A widget does not count as visible until its window is shown, so a direct call from the
// constructor would do nothing; that is why the first call waits for the event loop.
void VolumesView::takeRl()
{
    // With a fixed RL to dig or fill to, what the user types next is that RL: the field
    // takes the keys, its text selected so that the first digit replaces it.
    if (state_.proposed != VolumesState::fixedKey || !rl_->isVisible())
        return;
    rl_->setFocus(Qt::TabFocusReason);
    rl_->selectAll();
}

// Brings every changing widget into line with the state. Handlers therefore change the state first
// and call this after, and do not set the figures or visibility themselves.
void VolumesView::redraw()
{
    state_.compute();
    rlBox_->setVisible(state_.proposed == VolumesState::fixedKey);
    const bool result = state_.hasResult();
    message_->setText(state_.message());
    // The message and the figures take turns: one is hidden whenever the other is shown.
    message_->setVisible(!result);
    totals_->setVisible(result);
    spacing_->setVisible(result);
    if (result) {
        const CutFill& figures = state_.result();
        values_[0]->setText(thousands(figures.cut) + QStringLiteral(" m³"));
        values_[1]->setText(thousands(figures.fill) + QStringLiteral(" m³"));
        // Negative when more is dug than filled: a cut of 1,500 and a fill of 300 show as −1,200
        // m³.
        values_[2]->setText(thousands(figures.fill - figures.cut) + QStringLiteral(" m³"));
        values_[3]->setText(thousands(figures.area) + QStringLiteral(" m²  (cut over ") + thousands(figures.cutArea)
                            + QStringLiteral(" m², fill over ") + thousands(figures.fillArea) + QStringLiteral(" m²)"));
        spacing_->setText(QStringLiteral("Levels compared every ") + QString::number(figures.spacing, 'f', 2)
                          + QStringLiteral(" m where both reach."));
    }
    const std::vector<UnitVolume>& units = state_.units();
    // Depends on the units and not on the cut and fill result, so the table can stay up when the
    // two levels have no place in common. The hint to open the 3D view appears only when there is
    // no model.
    const bool showUnits = !units.empty() && !state_.same();
    unitsPart_->setVisible(showUnits);
    fromView_->setVisible(!showUnits && !state_.hasModel());
    if (showUnits) {
        units_->setRowCount(int(units.size()));
        for (size_t i = 0; i < units.size(); ++i) {
            const QString texts[] = {state_.unitName(units[i].key), thousands(units[i].volume) + QStringLiteral(" m³"),
                                     thousands(units[i].inCut) + QStringLiteral(" m³")};
            for (int c = 0; c < 3; ++c) {
                // The table owns its items and deletes the one a new item replaces, so repeated
                // redraws do not pile them up.
                auto* item = new QTableWidgetItem(texts[c]);
                item->setTextAlignment((c == 0 ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
                units_->setItem(int(i), c, item);
            }
        }
        // The header, a margin of 4 and a default height for each row: with a header of 24 and
        // five rows of 30 this comes to 178 pixels.
        units_->setFixedHeight(units_->horizontalHeader()->height() + 4
                               + int(units.size()) * units_->verticalHeader()->defaultSectionSize());
        const std::optional<std::vector<QPointF>> polygon = state_.boundary();
        unitsNote_->setText(QStringLiteral("Estimates from the model, which covers ") + thousands(state_.unitsArea())
                            + QStringLiteral(" m² ")
                            + (polygon ? QStringLiteral("of ") + state_.areaName()
                                       : QStringLiteral("between the outer holes"))
                            + QStringLiteral(": cut outside it is not split by unit. As good as the holes and the "
                                             "interpolation (set in the 3D view)."));
    }
    copy_->setEnabled(result);
    if (show_)
        show_->setEnabled(result);
}

// Gives a value only when the user chose to show the result on the map; closing the dialog gives
// none. The lists are moved into the maker function, which copies them into the view, so nothing
// refers to the caller's own data while the dialog is open.
QCoro::Task<std::optional<VolumesShown>> showVolumesDialog(QWidget* context, std::vector<SiteBoundary> boundaries,
                                                           std::vector<TerrainSurface> surfaces, VolumesOptions options)
{
    auto asking = kit::showOfficeDialog<VolumesShown>(
        context, [boundaries = std::move(boundaries), surfaces = std::move(surfaces),
                  options = std::move(options)](kit::OfficeDialog& dialog) {
            return new VolumesView(dialog, boundaries, surfaces, options);
        });
    co_return co_await std::move(asking);
}

} // namespace drelk
