/*
 * Builds the side panel's rows from the fence state and sends the user's moves back through
 * FencePageState::change(), so the view values live in the state alone. refresh() compares a text
 * key of what decides the rows and their look; when it differs, build() makes a new body.
 * setValues() then writes the current numbers and flags into the controls with their signals
 * blocked. Slider values are left out of the key, which lets a slider survive its own drag. The
 * small button and slider widgets serve those rows, and two free functions turn a unit's key into
 * its shown name.
 */
#include "app/desktop/fence/fence_panel.h"

#include "app/desktop/fence/fence_page_state.h"
#include "app/desktop/grid/legend_swatch.h"
#include "app/log/geology_unit.h"
#include "app/log/reference.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"
#include "core/src/json_values.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Side of the square both glyphs are drawn in. The button adds 9, which makes 24, the width
// build() counts for each button when it cuts a unit's name.
constexpr int glyphSize = 15;

} // namespace

// The on state is fixed for the button's life: a click changes the hidden or faded list, which is
// part of structureKey(), and the rows are built anew with the other state.
FenceUnitButton::FenceUnitButton(Shape shape, bool on, QWidget* parent)
    : QToolButton(parent), shape_(shape), on_(on)
{
    setAutoRaise(true);
    setFixedSize(glyphSize + 9, glyphSize + 9);
    setCursor(Qt::PointingHandCursor);
}

void FenceUnitButton::paintEvent(QPaintEvent* event)
{
    // The base class draws the button's own frame first, so the glyph lies on top of it.
    QToolButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = kit::themeInk(this);
    // Centred in the button: at a width of 24 the glyph runs from 4.5 to 19.5.
    const QRectF box(QPointF(width() / 2.0 - glyphSize / 2.0, height() / 2.0 - glyphSize / 2.0),
                     QSizeF(glyphSize, glyphSize));
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (shape_ == Shape::drop) {
        QPainterPath drop;
        // With a box of 15 the radius is 4.8, and the circle's centre is set so that the drop ends
        // 1 above the box's bottom, as its tip starts 1 below the top.
        const double cx = box.center().x(), top = box.top() + 1, r = box.width() * 0.32;
        const double cy = box.bottom() - r - 1;
        drop.moveTo(cx, top);
        drop.cubicTo(cx + r * 0.4, top + r * 0.9, cx + r, cy - r * 0.4, cx + r, cy);
        // Runs from the circle's right side through the bottom to its left, where the second curve
        // starts. Qt counts positive angles anticlockwise, so a sweep of +180 would pass over the
        // top instead.
        drop.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), 0, -180);
        drop.cubicTo(cx - r, cy - r * 0.4, cx - r * 0.4, top + r * 0.9, cx, top);
        if (on_)
            p.setBrush(ink);
        p.drawPath(drop);
        return;
    }
    // A flatter box for the eye: 15 less 22 % above and below leaves a height of 8.4.
    const QRectF eye = box.adjusted(0.5, box.height() * 0.22, -0.5, -box.height() * 0.22);
    QPainterPath lid;
    lid.moveTo(eye.left(), eye.center().y());
    // A quadratic curve reaches half way to its control point. That point lies 0.95 of the height
    // above the centre, so the lid rises 0.475 of it and stays just inside the eye's box.
    lid.quadTo(eye.center().x(), eye.top() - eye.height() * 0.45, eye.right(), eye.center().y());
    lid.quadTo(eye.center().x(), eye.bottom() + eye.height() * 0.45, eye.left(), eye.center().y());
    p.drawPath(lid);
    p.drawEllipse(eye.center(), eye.height() * 0.3, eye.height() * 0.3);
    // The stroke through the eye marks a hidden unit.
    if (on_)
        p.drawLine(box.topLeft() + QPointF(1.5, 1.5), box.bottomRight() - QPointF(1.5, 1.5));
}

// The label is returned without a parent; the layout it is added to gives it one. The context
// serves only for the theme's font and colour, which are fixed here until the panel is built
// again.
QLabel* fencePanelHeading(const QWidget* context, const QString& text)
{
    auto* label = new QLabel(text);
    label->setFont(kit::themeFont(context, 11.5, 700));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kit::cssColour(kit::themeMuted(context))));
    return label;
}

namespace {

// A label beside a check box that wraps within the panel and ticks the box when clicked.
class BoxLabel : public QLabel {
public:
    // A check box does not wrap its own text, so the text gets a label and the click is passed on.
    BoxLabel(const QString& text, QCheckBox* box) : QLabel(text), box_(box)
    {
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the label does nothing, so a press can be called off by dragging away.
        // click() makes the box emit its signals as if it had been clicked itself.
        if (rect().contains(event->position().toPoint()))
            box_->click();
    }

private:
    // Not owned: the label and the box get the same parent from the row's layout and go together.
    QCheckBox* box_;
};

// A dense check box row at the leading side; the box is what the row returns, the row
// itself is added to `column`.
QCheckBox* checkRow(QWidget* context, QVBoxLayout* column, const QString& text, bool checked)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* box = new QCheckBox;
    // Ticked before the caller connects to the box, so building a row does not change the state.
    box->setChecked(checked);
    // The box itself carries no text, so assistive tools need the name from here.
    box->setAccessibleName(text);
    auto* label = new BoxLabel(text, box);
    label->setFont(kit::themeFont(context, 13));
    // Aligned to the top so that the box stays beside the first line when the text wraps.
    row->addWidget(box, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    column->addLayout(row);
    return box;
}

// The text with one decimal, or none when it is whole.
QString exaggerationText(double value)
{
    // 5 gives "5×" and 2.5 gives "2.5×".
    return (value == std::floor(value) ? QString::number(value, 'f', 0) : QString::number(value, 'f', 1))
           + QStringLiteral("\u00d7");
}

// Works on its own copy of the list; removing takes out repeated entries too, so one click is
// enough to switch a key off.
QStringList toggled(QStringList keys, const QString& key)
{
    if (keys.contains(key))
        keys.removeAll(key);
    else
        keys.append(key);
    return keys;
}

} // namespace

QString fenceLegendName(const QString& key, const Reference* reference)
{
    if (const GroundPattern* pattern = reference ? reference->pattern(key) : nullptr)
        return pattern->name;
    // A key the reference does not know is made readable: "silty_sand" becomes "silty sand". The
    // copy is needed because replace() changes the string in place.
    return QString(key).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString fenceUnitName(const QString& key, const ProjectOnDevice* project, const Reference* reference)
{
    // The project's own units go before the reference: code "2a" named "Fill" gives "2a · Fill",
    // and a missing or empty name gives the code alone.
    if (project)
        for (const GeologyUnit& unit : project->geologyUnits())
            if (unit.code == key)
                return unit.name && !unit.name->isEmpty() ? unit.code + QStringLiteral(" \u00b7 ") + *unit.name
                                                          : unit.code;
    return fenceLegendName(key, reference);
}

// --- slider ---

FenceSlider::FenceSlider(const QString& label, QWidget* parent)
    : QWidget(parent)
    , label_(new QLabel(label))
    , value_(new QLabel)
    , slider_(new QSlider(Qt::Horizontal))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->addWidget(label_, 1);
    row->addWidget(value_);
    column->addLayout(row);
    column->addWidget(slider_);
    // The slider counts whole steps; set() and value() convert between them and the real range.
    slider_->setRange(0, steps);
    slider_->setObjectName(label);
    // This signal also fires when code moves the slider, which is why set() blocks it.
    connect(slider_, &QSlider::valueChanged, this, [this](int) { emit moved(value()); });
}

void FenceSlider::set(double value, double minimum, double maximum, const QString& text)
{
    minimum_ = minimum;
    maximum_ = maximum;
    const double span = maximum_ - minimum_;
    // std::clamp is undefined when its lower bound is above the upper one, so the bounds are put
    // in order first.
    const double clamped = std::clamp(value, std::min(minimum, maximum), std::max(minimum, maximum));
    // Without the block, showing the state's value would emit moved() with a value rounded to a
    // step, and that would count as a change by the user.
    const QSignalBlocker quiet(slider_);
    // The position is the value's share of the range: 5 between 1 and 20 lies at 4/19 of the
    // steps. An empty range goes to 0 instead of dividing by zero.
    slider_->setValue(span > 0 ? static_cast<int>(std::lround((clamped - minimum_) / span * steps)) : 0);
    value_->setText(text);
    for (QLabel* label : {label_, value_})
        label->setFont(kit::themeFont(this, 13));
}

double FenceSlider::value() const
{
    // Inverse of the conversion in set(), with the range given there. The result falls on a step
    // of the range, so receivers that want round numbers round it themselves.
    return minimum_ + (maximum_ - minimum_) * slider_->value() / static_cast<double>(steps);
}

// --- panel ---

FencePanel::FencePanel(FencePageState& state, QWidget* parent)
    : QScrollArea(parent)
    , state_(state)
{
    // No rows are made here; the panel stays empty until refresh() runs.
    setObjectName(QStringLiteral("fencePanel"));
    setFixedWidth(panelWidth);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
}

QCheckBox* FencePanel::sectionBox(const QString& uuid) const
{
    // Finds the box by the object name build() gives it. Null before the first build and for a
    // section that has no row.
    return body_ ? body_->findChild<QCheckBox*>(QStringLiteral("section:") + uuid) : nullptr;
}

std::pair<double, double> FencePanel::levels() const { return state_.levels(); }

QString FencePanel::structureKey() const
{
    QStringList parts;
    // The tick is part of the key because setValues() does not touch the section boxes: build()
    // alone sets them.
    for (const SectionOnDevice& section : state_.sections())
        parts << section.uuid() + QLatin1Char('=') + section.name()
                     + (state_.chosen().contains(section.uuid()) ? QStringLiteral("+") : QStringLiteral("-"));
    const FenceSettings& settings = state_.settings();
    // The bars keep the lists apart, so that a unit moving from the hidden list to the faded one
    // changes the key.
    parts << QStringLiteral("|") << state_.scene().units << QStringLiteral("|") << settings.hidden
          << QStringLiteral("|") << settings.faded;
    const auto [lo, hi] = levels();
    // Whether a cut is set and has a range decides if its slider exists, so those two facts are in
    // the key and the level is not. The project's data carries the unit names, and the ink stands
    // for the theme, whose colours are fixed when the rows are built.
    parts << QString::number(settings.cutAbove.has_value()) + QString::number(lo < hi)
          << (state_.project() ? kit::toQString(state_.project()->data().dump()) : QString())
          << kit::cssColour(kit::themeInk(this));
    return parts.join(QLatin1Char('\n'));
}

void FencePanel::refresh()
{
    const QString key = structureKey();
    if (key != key_) {
        key_ = key;
        build();
    }
    // Needed after a build too, since the new sliders have no range or position until now.
    setValues();
}

void FencePanel::build()
{
    ++layouts_;
    // takeWidget() hands the old body over to this code. Left in place, it would be deleted at
    // once by setWidget().
    if (QWidget* old = takeWidget()) {
        old->hide();
        // A control of the old rows may be running its own signal now.
        old->deleteLater();
    }
    body_ = new QWidget;
    body_->setObjectName(QStringLiteral("fencePanelBody"));
    // As wide as the column inside its line: the rows wrap or cut their texts instead.
    body_->setFixedWidth(panelWidth - 1);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    // Held to the end of the build, because the pattern pointers below point into it.
    const std::shared_ptr<const Reference> reference = state_.reference();
    const ProjectOnDevice* project = state_.project() ? &*state_.project() : nullptr;
    const FenceSettings settings = state_.settings();
    const QColor muted = kit::themeMuted(this);

    column->addWidget(fencePanelHeading(this, QStringLiteral("SECTIONS")));
    if (state_.sections().empty()) {
        auto* none = new QLabel(noSections);
        none->setWordWrap(true);
        none->setFont(kit::themeFont(this, 11.5));
        none->setStyleSheet(QStringLiteral("color: %1; padding: 6px 0;").arg(kit::cssColour(muted)));
        column->addWidget(none);
    }
    for (const SectionOnDevice& section : state_.sections()) {
        const QString uuid = section.uuid();
        auto* box = checkRow(this, column, QStringLiteral("Section ") + section.name(), state_.chosen().contains(uuid));
        box->setObjectName(QStringLiteral("section:") + uuid);
        connect(box, &QCheckBox::toggled, this, [this, uuid](bool on) {
            // Starts from the list as it is at the click, not as it was when the row was built.
            QStringList chosen = state_.chosen();
            if (on)
                chosen.append(uuid);
            else
                chosen.removeAll(uuid);
            state_.change({.chosen = chosen});
        });
    }

    column->addSpacing(12);
    column->addWidget(fencePanelHeading(this, QStringLiteral("UNITS")));
    const FenceScene& scene = state_.scene();
    for (const QString& unit : scene.units) {
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        const FenceTriangle* first = nullptr;
        // The first triangle of the unit that has a legend supplies the swatch's pattern and
        // colour. Without one, the unit's key serves as the legend key.
        for (const FenceTriangle& triangle : scene.triangles)
            if (triangle.unit == unit && triangle.legend) {
                first = &triangle;
                break;
            }
        const QString legend = first ? *first->legend : unit;
        const GroundPattern* pattern = reference ? reference->pattern(legend) : nullptr;
        LegendOption option{.value = unit, .code = unit, .label = unit, .pattern = legend, .group = LegendGroup::other};
        // The recipe is copied, so the swatch does not depend on how long the reference lives.
        if (pattern && pattern->recipe)
            option.recipe = std::make_shared<const kit::Json>(*pattern->recipe);
        // The triangle's own colour comes first, then the pattern's default, else none.
        option.colour = first && first->colour ? first->colour : (pattern ? pattern->defaultColour : std::nullopt);
        auto* swatch = new LegendSwatch(option, QSize(24, 16));
        row->addWidget(swatch);
        row->addSpacing(6);
        auto* name = new QLabel;
        name->setFont(kit::themeFont(this, 13));
        name->setObjectName(QStringLiteral("unit:") + unit);
        name->setMinimumWidth(20);
        // The name's own width is ignored by the layout, so a long name cannot push the buttons
        // out of the fixed column.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        const QString full = fenceUnitName(unit, project, reference.get());
        name->setToolTip(full);
        // Cut with an ellipsis to the width the row leaves it.
        name->setText(name->fontMetrics().elidedText(full, Qt::ElideRight, panelWidth - 20 - 24 - 6 - 2 * 24 - 14));
        row->addWidget(name, 1);
        const bool faded = settings.faded.contains(unit), hidden = settings.hidden.contains(unit);
        auto* fade = new FenceUnitButton(FenceUnitButton::Shape::drop, faded);
        fade->setObjectName(QStringLiteral("fade:") + unit);
        // The tooltip names what a click will do, not the present state.
        fade->setToolTip(faded ? QStringLiteral("Solid") : QStringLiteral("See-through"));
        connect(fade, &QToolButton::clicked, this, [this, unit] {
            state_.change({.settings = state_.settings().copyWith({.faded = toggled(state_.settings().faded, unit)})});
        });
        row->addWidget(fade);
        auto* hide = new FenceUnitButton(FenceUnitButton::Shape::eye, hidden);
        hide->setObjectName(QStringLiteral("hide:") + unit);
        hide->setToolTip(hidden ? QStringLiteral("Show") : QStringLiteral("Hide"));
        connect(hide, &QToolButton::clicked, this, [this, unit] {
            state_.change({.settings = state_.settings().copyWith({.hidden = toggled(state_.settings().hidden, unit)})});
        });
        row->addWidget(hide);
        column->addLayout(row);
    }
    // A hidden unit that is not in the scene has no row above and so no eye to click; this button
    // brings it back.
    for (const QString& key : settings.hidden) {
        if (scene.units.contains(key))
            continue;
        auto* again = new QPushButton(QStringLiteral("Show ") + fenceUnitName(key, project, reference.get())
                                      + QStringLiteral(" again"));
        again->setFlat(true);
        again->setObjectName(QStringLiteral("again:") + key);
        connect(again, &QPushButton::clicked, this, [this, key] {
            QStringList hidden = state_.settings().hidden;
            hidden.removeAll(key);
            state_.change({.settings = state_.settings().copyWith({.hidden = hidden})});
        });
        column->addWidget(again, 0, Qt::AlignLeft);
    }

    column->addSpacing(12);
    column->addWidget(fencePanelHeading(this, QStringLiteral("VIEW")));
    exaggeration_ = new FenceSlider(QStringLiteral("Vertical exaggeration"));
    connect(exaggeration_, &FenceSlider::moved, this, [this](double value) {
        // Rounded to whole numbers; setValues() then moves the handle to the rounded value.
        state_.change({.settings = state_.settings().copyWith({.exaggeration = kit::roundHalfAway(value)})});
    });
    column->addWidget(exaggeration_);
    explode_ = new FenceSlider(QStringLiteral("Pull units apart"));
    connect(explode_, &FenceSlider::moved, this, [this](double value) {
        // Doubling, rounding and halving gives steps of 0.5: 3.3 becomes 6.6, then 7, then 3.5.
        state_.change({.settings = state_.settings().copyWith({.explode = kit::roundHalfAway(value * 2) / 2})});
    });
    column->addWidget(explode_);
    cutSwitch_ = checkRow(this, column, QStringLiteral("Cut away above a level"), settings.cutAbove.has_value());
    cutSwitch_->setObjectName(QStringLiteral("cutSwitch"));
    cutSwitch_->setProperty("officeRole", "switch");
    connect(cutSwitch_, &QCheckBox::toggled, this, [this](bool on) {
        const auto [lo, hi] = levels();
        // A new cut starts half way: levels 10 and 25 give 17.5. Taking it away needs its own
        // flag, since a field left out of copyWith() keeps its value.
        state_.change({.settings = on ? state_.settings().copyWith({.cutAbove = (lo + hi) / 2})
                                      : state_.settings().copyWith({.clearCut = true})});
    });
    const auto [lo, hi] = levels();
    // The old slider went with the old body, so the pointer is cleared in case no new one is made;
    // setValues() tests it.
    cut_ = nullptr;
    if (settings.cutAbove && lo < hi) {
        cut_ = new FenceSlider(QStringLiteral("Cut at RL"));
        connect(cut_, &FenceSlider::moved, this, [this](double value) {
            state_.change({.settings = state_.settings().copyWith({.cutAbove = value})});
        });
        column->addWidget(cut_);
    }
    // The setter is captured by value because it runs long after build() has returned. Each setter
    // reads the settings afresh, so a tick does not undo changes made since the build.
    const auto flagRow = [&](const QString& text, bool on, std::function<FenceSettings(bool)> set) {
        QCheckBox* box = checkRow(this, column, text, on);
        connect(box, &QCheckBox::toggled, this, [this, set](bool value) { state_.change({.settings = set(value)}); });
        return box;
    };
    ground_ = flagRow(QStringLiteral("Ground surface"), settings.ground,
                      [this](bool v) { return state_.settings().copyWith({.ground = v}); });
    water_ = flagRow(QStringLiteral("Water table"), settings.water,
                     [this](bool v) { return state_.settings().copyWith({.water = v}); });
    allHoles_ = flagRow(QStringLiteral("Every hole, not only those on the sections"), settings.allHoles,
                        [this](bool v) { return state_.settings().copyWith({.allHoles = v}); });
    allHoles_->setObjectName(QStringLiteral("allHoles"));
    column->addStretch();
    // The selector names the body, so the background is not inherited by the controls in it.
    body_->setStyleSheet(QStringLiteral("#fencePanelBody { background: %1; }")
                             .arg(kit::cssColour(kit::themeSurface(this))));
    setWidget(body_);
}

void FencePanel::setValues()
{
    const FenceSettings& settings = state_.settings();
    exaggeration_->set(settings.exaggeration, 1, 20, exaggerationText(settings.exaggeration));
    explode_->set(settings.explode, 0, 10, QString::number(settings.explode, 'f', 1) + QStringLiteral(" m"));
    const auto [lo, hi] = levels();
    if (cut_ && settings.cutAbove)
        cut_->set(*settings.cutAbove, lo, hi, QString::number(*settings.cutAbove, 'f', 1));
    for (QCheckBox* box : {cutSwitch_, ground_, water_, allHoles_}) {
        // An unblocked setChecked() would call change() and start a save; for the cut switch it
        // would also put the level back to the middle.
        const QSignalBlocker quiet(box);
        box->setChecked(box == cutSwitch_ ? settings.cutAbove.has_value()
                        : box == ground_  ? settings.ground
                        : box == water_   ? settings.water
                                          : settings.allHoles);
    }
}

} // namespace drelk
