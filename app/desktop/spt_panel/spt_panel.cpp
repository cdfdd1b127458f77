/*
 * Shows a hole's SPT readings as a painted chart with the arithmetic of one focused test below it.
 * The panel's constructor gathers the chart, reads the focused row into a reading of its own, and
 * hands copies of what is drawn to the chart view. The reading then goes through SptWorking, whose
 * lines and drives become labels in a scroll area. A click travels the other way: the view finds
 * the nearest marker and passes its uuid to the callback. The panel does not move its own
 * selection, which is fixed when it is built.
 */
#include "app/desktop/spt_panel/spt_panel.h"

#include "app/desktop/spt_panel/spt_working.h"
#include "app/log/reference.h"
#include "app/log/spt_density.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <nlohmann/json.hpp>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

namespace {

const QColor waterBlue(0x1E, 0x88, 0xE5);

// A depth may be stored as a number or as text. An absent key, a null, or text that is not a
// number gives none.
std::optional<double> depthOf(const kit::Json& record, std::string_view key)
{
    // Has to come first: a const JSON object must not be indexed with a key it lacks.
    if (!record.contains(key))
        return std::nullopt;
    const kit::Json& value = record[std::string(key)];
    if (value.is_number())
        return value.get<double>();
    return value.is_string() ? kit::parseDecimal(QString::fromStdString(value.get<std::string>()).trimmed())
                             : std::nullopt;
}

// Puts full opacity before the six hex digits, so "#1E88E5" is read as FF1E88E5. Text that is not
// hexadecimal gives light grey, and so do eight digits, as the ten that result do not fit the
// integer.
QColor colourText(const QString& text)
{
    bool ok = false;
    QString hex = text;
    if (hex.startsWith(u'#'))
        hex.remove(0, 1);
    const uint rgb = (QStringLiteral("FF") + hex).toUInt(&ok, 16);
    return ok ? QColor::fromRgba(rgb) : QColor::fromRgba(0xFFCCCCCC);
}

// Paints the chart from its own copies and turns clicks into picks. Pixel positions are worked out
// afresh from the current size in both handlers, so there is no layout to refresh after a resize.
class ChartView : public QWidget {
public:
    ChartView(SptChart chart, kit::Json strata, std::shared_ptr<const Reference> reference,
              std::optional<QString> selected, std::function<void(const QString&)> onPick)
        : chart_(std::move(chart)), strata_(std::move(strata)), reference_(std::move(reference)),
          selected_(std::move(selected)), onPick_(std::move(onPick))
    {
        // The plot's margins take 32 px of the height, which leaves it at least 128.
        setMinimumHeight(160);
    }
    const SptChart& chart() const { return chart_; }

protected:
    // Paints from back to front: strata band, grid and scales, water, the line joining the N
    // values, then the markers with their labels. Moving a step changes what covers what.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = kit::themeInk(this), muted = kit::themeMuted(this), line = kit::themeLine(this),
                     accent = kit::themeAccent(this);
        const QRectF plot = SptChart::plot(width(), height());
        p.setFont(kit::themeFont(this, 10));
        // Leaves the pen in the text's colour, so whatever draws lines after a label has to set
        // its pen again, as the grid loops do on each round.
        auto text = [&](const QRectF& box, Qt::Alignment align, const QString& s, const QColor& colour) {
            p.setPen(colour);
            p.drawText(box, align | Qt::AlignVCenter, s);
        };
        for (const kit::Json& stratum : strata_) {
            const auto top = depthOf(stratum, "top_depth"), bottom = depthOf(stratum, "bottom_depth");
            // A stratum lacking a readable depth, or with its bottom not below its top, is not
            // drawn.
            if (!top || !bottom || !(*top < *bottom))
                continue;
            // The stratum's own colour goes first, then its material's default, then the theme's
            // line colour. A display colour that is present but unreadable ends as grey and does
            // not fall back to the material.
            QColor colour = line;
            if (const auto display = kit::readString(stratum, "display_colour"))
                colour = colourText(*display);
            else if (const GroundMaterial* material =
                         reference_ ? reference_->material(kit::strictInteger(stratum, "ground_material_type_id"))
                                    : nullptr;
                     material && material->defaultColour)
                colour = colourText(*material->defaultColour);
            p.fillRect(QRectF(QPointF(46, chart_.y(plot, *top)), QPointF(58, chart_.y(plot, *bottom))), colour);
        }
        p.setPen(QPen(line, 0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(QPointF(46, plot.top()), QPointF(58, plot.bottom())));
        QColor grid = line;
        grid.setAlphaF(0.5);
        // The small tolerance keeps the last grid line when the scale falls a hair short of a
        // whole step. A 13 m scale has a step of 2 and so gets lines at 0, 2 and on to 12.
        for (double d = 0; d <= chart_.scale + 1e-6; d += chart_.step()) {
            const double y = chart_.y(plot, d);
            p.setPen(QPen(grid, 1));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            text(QRectF(0, y - 6, 40, 12), Qt::AlignRight, QString::number(std::lround(d)), muted);
        }
        // The last line, at 50, falls on the right edge, where higher N values and refusals are
        // also marked.
        for (int n = 0; n <= 50; n += 10) {
            const double x = SptChart::x(plot, n);
            p.setPen(QPen(grid, 1));
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
            text(QRectF(x - 15, 4, 30, 12), Qt::AlignHCenter, QString::number(n), muted);
        }
        text(QRectF(0, 4, 40, 12), Qt::AlignRight, QStringLiteral("m"), muted);
        p.setPen(QPen(line, 0));
        p.drawRect(plot);
        for (double depth : chart_.waterDepths) {
            const double y = chart_.y(plot, depth);
            p.setPen(QPen(waterBlue, 1.2));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
            // Points downwards, with its tip 1 px above the water line.
            QPainterPath triangle;
            triangle.moveTo(plot.left() + 6, y - 7);
            triangle.lineTo(plot.left() + 14, y - 7);
            triangle.lineTo(plot.left() + 10, y - 1);
            triangle.closeSubpath();
            p.fillPath(triangle, waterBlue);
        }
        QPainterPath profile;
        bool started = false;
        // Refusals are passed over, so the line runs straight from the reading above one to the
        // reading below it.
        for (const SptReading& reading : chart_.readings) {
            if (reading.refusal)
                continue;
            const QPointF at = chart_.marker(plot, reading);
            started ? profile.lineTo(at) : profile.moveTo(at);
            started = true;
        }
        QColor profileInk = ink;
        profileInk.setAlphaF(0.6);
        p.strokePath(profile, QPen(profileInk, 1.2));
        for (const SptReading& reading : chart_.readings) {
            const QPointF at = chart_.marker(plot, reading);
            // The first test matters: two empty optionals compare equal, so without it every
            // reading lacking a uuid would be ringed when nothing is selected.
            const bool selected = selected_ && reading.uuid == selected_;
            if (selected) {
                p.setPen(QPen(accent, 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(at, 9, 9);
            }
            // The arrow's tip is on the right edge and its label ends 12 px to the left of it. A
            // refusal gets no dot and no N60 circle.
            if (reading.refusal) {
                QPainterPath triangle;
                triangle.moveTo(at);
                triangle.lineTo(at.x() - 9, at.y() - 5);
                triangle.lineTo(at.x() - 9, at.y() + 5);
                triangle.closeSubpath();
                p.fillPath(triangle, ink);
                text(QRectF(at.x() - 12 - 100, at.y() - 6 - 12, 100, 12), Qt::AlignRight, reading.label, ink);
                continue;
            }
            // The open circle for N60 goes down before the filled dot, so the dot stays visible
            // where they overlap. With both values at 50 or more they share the right edge.
            if (reading.n60 != reading.rawN) {
                p.setPen(QPen(ink, 1.5));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(QPointF(SptChart::x(plot, reading.n60), at.y()), 4, 4);
            }
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawEllipse(at, 4, 4);
            // A label that would run past the panel's edge (N of 50 and more) goes left.
            const double gap = selected ? 12 : 7;
            // In a view 400 px wide the right edge is at 386; 386 + 7 + 30 = 423 is too far, so
            // the label takes 349 to 379. An N of 40 sits near 322 and keeps its label on the
            // right.
            const bool left = at.x() + gap + 30 > width();
            text(QRectF(left ? at.x() - gap - 30 : at.x() + gap, at.y() - 6 - 12, 30, 12),
                 left ? Qt::AlignRight : Qt::AlignLeft, QString::number(reading.rawN), ink);
        }
        if (chart_.readings.empty())
            text(QRectF(plot.left(), plot.center().y() - 6 - 12, plot.width(), 12), Qt::AlignHCenter,
                 SptPanel::noTests, muted);
    }
    // Uses the plot of the current size, as painting does. If the nearest reading has no uuid the
    // click does nothing; the next nearest is not tried.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        const std::optional<size_t> picked = chart_.pick(SptChart::plot(width(), height()), event->position());
        if (picked && chart_.readings[*picked].uuid && onPick_)
            onPick_(*chart_.readings[*picked].uuid);
    }

private:
    SptChart chart_;
    kit::Json strata_;
    std::shared_ptr<const Reference> reference_;
    std::optional<QString> selected_;
    std::function<void(const QString&)> onPick_;
};

// One entry of the chart's key: a filled or open circle followed by its text, matching the dots
// for N and the circles for N60.
class KeyMark : public QWidget {
public:
    KeyMark(bool filled, QString label) : filled_(filled), label_(std::move(label))
    {
        // The text starts at 13 px, after the circle. The font measured here must be the one used
        // in paintEvent, or the text may be cut off.
        setFixedSize(13 + QFontMetrics(kit::themeFont(this, 11.5)).horizontalAdvance(label_) + 2, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor ink = kit::themeInk(this);
        p.setPen(QPen(ink, 1.5));
        p.setBrush(filled_ ? QBrush(ink) : QBrush(Qt::NoBrush));
        // The inset of 0.75 is half the pen's width, so the outline is not clipped at the left.
        p.drawEllipse(QRectF(0.75, height() / 2.0 - 4.5, 9, 9));
        p.setFont(kit::themeFont(this, 11.5));
        p.setPen(kit::themeMuted(this));
        p.drawText(QRectF(13, 0, width() - 13, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
    }

private:
    bool filled_;
    QString label_;
};

// Makes a wrapping label without a parent; the layout it is added to gives it one. Muted text
// takes its colour from a palette role, so it follows the palette.
QLabel* label(const QString& text, double size, int weight, bool muted)
{
    auto* shown = new QLabel(text);
    shown->setWordWrap(true);
    shown->setFont(kit::themeFont(shown, size, weight));
    if (muted)
        shown->setForegroundRole(QPalette::PlaceholderText);
    return shown;
}

} // namespace

// Builds the panel from top to bottom: heading with key, chart, rule, and the working or a hint.
// The input is moved into its member first, because the working reads its records and options from
// there.
SptPanel::SptPanel(SptPanelInput input, QWidget* parent) : QWidget(parent), input_(std::move(input))
{
    const SptChart chart = SptChart::gather(input_.records, input_.finalDepth);
    std::optional<SptReading> focused;
    if (input_.focused) {
        // The default goes into a copy, so the input keeps the row as it was given. A missing or
        // null test type is read as "SPT"; another type is left for SptReading::of to judge.
        kit::Json row = *input_.focused;
        if (!row.contains("test_type") || row["test_type"].is_null())
            row["test_type"] = "SPT";
        focused = SptReading::of(row);
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(12, 8, 12, 4);
    heading->addWidget(label(QStringLiteral("SPT · N vs depth"), 13, 600, false));
    heading->addStretch();
    heading->addWidget(new KeyMark(true, QStringLiteral("N")));
    heading->addSpacing(10);
    heading->addWidget(new KeyMark(false, QStringLiteral("N60")));
    column->addLayout(heading);
    // The ring follows the uuid of the focused reading. A focused row without one still gets its
    // working below, but no ring.
    chartView_ = new ChartView(chart, kit::listAt(input_.records, "strata"), input_.reference,
                               focused ? focused->uuid : std::nullopt, input_.onPick);
    column->addWidget(chartView_, 1);
    auto* rule = new QFrame;
    rule->setFrameShape(QFrame::HLine);
    rule->setFixedHeight(1);
    column->addWidget(rule);
    // The hint is also shown when there is a focused row that does not give a reading.
    QWidget* below = focused ? working(*focused) : label(noSelection, 13, 400, true);
    // The cast holds because, without a focused reading, the widget below is the label just made.
    if (!focused)
        static_cast<QLabel*>(below)->setAlignment(Qt::AlignCenter);
    // The same height with and without a focused test, so the chart, which takes all the remaining
    // height, keeps its size.
    below->setFixedHeight(230);
    column->addWidget(below);
}

// The cast is sound because the constructor sets the member to a ChartView and nothing changes it
// later.
const SptChart& SptPanel::chart() const { return static_cast<ChartView*>(chartView_)->chart(); }

// Collects what SptWorking needs from the input, then lays its result out as labels. The widget
// returned has no parent until the constructor adds it to the column.
QWidget* SptPanel::working(const SptReading& reading)
{
    const kit::Json& strata = kit::listAt(input_.records, "strata");
    // A refusal gets neither an overburden correction nor, through the flag below, a density
    // suggestion: its N is not a full count.
    const std::optional<N160Result> n160 =
        reading.refusal ? std::nullopt : input_.options.n160(reading.n60, reading.depth);
    const SptWorking working =
        SptWorking::of(reading, SptDensity::disagreement(reading, kit::listAt(input_.records, "consistency_bands"), strata),
                       !reading.refusal && SptDensity::coarseAt(strata, reading.depth), n160);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the width of the area, so the long lines wrap.
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget;
    auto* list = new QVBoxLayout(inner);
    list->setContentsMargins(12, 8, 12, 12);
    list->setSpacing(6);
    list->addWidget(label(working.heading, 13, 600, false));
    // There are no drives when only N was recorded; the table is then left out along with its
    // header.
    if (!working.drives.empty()) {
        auto* table = new QGridLayout;
        table->setHorizontalSpacing(0);
        table->setColumnMinimumWidth(0, 70);
        table->setColumnMinimumWidth(1, 70);
        table->setColumnMinimumWidth(2, 80);
        // The observation column takes the spare width and has no header.
        table->setColumnStretch(3, 1);
        const QStringList header{QStringLiteral("Drive"), QStringLiteral("Blows"), QStringLiteral("Driven")};
        for (int c = 0; c < 3; ++c)
            table->addWidget(label(header[c], 11.5, 400, true), 0, c);
        for (size_t r = 0; r < working.drives.size(); ++r) {
            const SptDrive& drive = working.drives[r];
            // Row 0 holds the header, so drive r goes into row r + 1.
            table->addWidget(label(drive.name, 13, 400, false), int(r) + 1, 0);
            table->addWidget(label(drive.blows, 13, 400, false), int(r) + 1, 1);
            table->addWidget(label(drive.driven, 13, 400, false), int(r) + 1, 2);
            table->addWidget(label(drive.observation, 11.5, 400, true), int(r) + 1, 3);
        }
        list->addLayout(table);
    }
    for (const SptWorkingLine& line : working.lines) {
        const bool muted = line.style == SptWorkingLine::Style::muted;
        // The sign belongs to the display alone; the line's text does not contain it.
        QLabel* shown = label(line.style == SptWorkingLine::Style::note ? QStringLiteral("ⓘ ") + line.text : line.text,
                              muted ? 11.5 : 13, 400, muted);
        list->addWidget(shown);
    }
    // Keeps a short working at the top of the area.
    list->addStretch();
    // Comes after the content has its layout, as QScrollArea expects, and hands the content over
    // to the scroll area.
    scroll->setWidget(inner);
    return scroll;
}

} // namespace drelk
