// The column tools the band painters share: text blocks stacked down a column with
// their boundary rules, the rule that steps under text, the ground hatch of an
// interval and the fill of a class cell.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/wrap_log_text.h"
#include "app/log/log_json.h"
#include "app/log/pdf/pattern_pdf_canvas.h"
#include "app/log/pdf/pdf_graphics.h"
#include "patterns/ground_patterns.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

// Chooses the records that overlap a sheet and lays out and paints what the columns have in
// common. stack() moves a cursor down the column so that each text block starts below the one
// before, and hands a boundary that text has overrun to stepRule(); for the description column it
// also records where the rules ended, which strata() reads later. pattern() and classFill() paint
// through the shared graphics object and put its state or colour back afterwards. The pointers
// from onSheet() refer to the snapshot's own rows, so they must not outlive them.
std::vector<const Json*> SheetPage::onSheet(const QString& table, bool sorted) const
{
    std::vector<const Json*> found;
    // Both comparisons are strict: a record that ends exactly where the sheet starts, or starts
    // where it ends, belongs to the neighbouring sheet.
    for (const Json& record : snapshot.rows(table))
        if (bottom(record) > sheet.start && top(record) < sheet.end)
            found.push_back(&record);
    if (sorted)
        std::stable_sort(found.begin(), found.end(), [](const Json* a, const Json* b) { return top(*a) < top(*b); });
    return found;
}

// Entries must come in order of depth, since the cursor only moves down. `lead` replaces the
// template's line gap. The result is the y below the last block or its rule, or the sheet's start
// when there are no entries.
double SheetPage::stack(const QString& column, const std::vector<LogStackEntry>& entries, double indent,
                        std::optional<double> lead)
{
    const double floorY = geometry.bodyBottom() - 0.8;
    const double gap = lead.value_or(geometry.logTemplate().page.line_gap);
    const QRectF r = geometry.column(column);
    double cursor = geometry.y(sheet.start);
    for (const LogStackEntry& entry : entries) {
        const double yt = geometry.y(std::max(entry.top, sheet.start));
        const double yb = geometry.y(std::min(entry.bottom, sheet.end));
        // Text set from the left starts 3 plus the indent inside the column, and 1 is kept free at
        // the right.
        const double room = entry.centreH ? r.width() - 1.5 : r.width() - 4 - indent;
        double widest = 0;
        for (const QString& line : entry.lines)
            widest = std::max(widest, width(line, {.fontSize = entry.fontSize}));
        double fontSize = entry.fontSize;
        // Shrinks the whole block so that its widest line fits: a line of 120 in a room of 100
        // takes size 6 to 5. The size stops at 3.2.
        if (widest > room && widest != 0)
            fontSize = std::max(entry.fontSize * room / widest, 3.2);
        QStringList lines;
        double kept = 0;
        for (const QString& line : entry.lines) {
            // A line can still be too wide once the size has stopped at 3.2, and is then wrapped.
            // The 0.05 keeps rounding from wrapping a line that was shrunk to fit exactly.
            if (width(line, {.fontSize = fontSize}) > room + 0.05)
                lines << wrap(line, room, fontSize);
            else
                lines << line;
        }
        for (const QString& line : lines)
            kept = std::max(kept, width(line, {.fontSize = fontSize}));
        // The line step shrinks with the letters, so a gap of 7 at size 6 becomes 5.6 at size 4.8.
        double step = gap * fontSize / entry.fontSize;
        double h = double(lines.size()) * step;
        double a = entry.centreV && yb - yt >= h + 1.5 ? (yt + yb) / 2 - h / 2 - 0.3 : yt + 0.9;
        // Applied after centring, so that a block pushed down by the text above gives up its
        // centred place rather than overlap.
        a = std::max(a, cursor + 0.9);
        const bool continues = entry.bottom > sheet.end + 1e-9;
        const bool fits = a + h <= floorY;
        bool overflows = false;
        if (!fits && !continues) {
            // A block that must end on this sheet first moves up as far as its own top and the
            // text above allow, and only then shrinks.
            a = std::max({yt + 0.2, cursor + 0.3, floorY - h});
            if (a + h > floorY) {
                // With 30 left for a block 40 high, q is 0.75. With 30 left for 100, q stops at
                // 0.45 and the block still runs 15 past the floor.
                const double q = std::clamp((floorY - a) / h, 0.45, 1.0);
                fontSize *= q;
                step *= q;
                h *= q;
            }
            // Even at its smallest the block runs past the body: its lines below the
            // body are left out and the sheet says so.
            overflows = a + double(lines.size() - 1) * step - 0.4 + fontSize > geometry.bodyBottom();
            if (overflows)
                issues << QStringLiteral("Text does not fit: ") + entry.lines.join(QLatin1Char(' '));
        }
        // A block that goes on to the next sheet and has no room here is drawn there.
        for (qsizetype k = 0; (fits || !continues) && k < lines.size(); ++k) {
            const double lineTop = a + double(k) * step - 0.4;
            if (overflows && lineTop + fontSize > geometry.bodyBottom())
                break;
            if (entry.centreH)
                centred(lines[k], r.center().x(), lineTop, {.fontSize = fontSize});
            else
                text(lines[k], r.left() + 3 + indent, lineTop, {.fontSize = fontSize});
        }
        cursor = a + h;
        // The hit area covers the interval and any text reaching below it. Entries without a row
        // get none.
        if (entry.row)
            hit(QRectF(QPointF(r.left(), yt), QPointF(r.right(), std::max(yb, cursor))), entry.type, *entry.row,
                entry.top);
        if (!entry.rule || continues) {
            cursor = std::max(yb, cursor);
            continue;
        }
        // The rule needs 1.2 below the text. With the boundary at 200 and text ending at 205 it
        // steps down to 206.2; text ending at 190 leaves it flat at 200.
        cursor = std::max(yb, cursor + 1.2);
        // The free width beside the text limits how far the slanted ends of the rule may reach
        // inwards, so they do not cut through the lines.
        const double side = entry.centreH ? (r.width() - kept) / 2 : std::min(r.width() - 3 - indent - kept, indent + 3);
        // Pairs the boundary's depth with the y its rule really took, which lets strata() place
        // the left-hand depth labels beside a stepped rule.
        if (column == QLatin1String("description"))
            descriptionEnds.emplace_back(entry.bottom, cursor);
        stepRule(r, yb, cursor, std::clamp(side - 0.3, 0.2, 1.2), entry.rule == QLatin1String("dashed"));
    }
    return cursor;
}

void SheetPage::stepRule(const QRectF& r, double y0, double y1, double inset, bool dashed)
{
    // A drop of 0.3 or less is drawn as one straight rule at y0. When the rule steps, only its
    // level part is dashed.
    if (y1 > y0 + 0.3) {
        line(r.left(), y0, r.left() + inset, y1);
        line(r.left() + inset, y1, r.right() - inset, y1, {.dashed = dashed});
        line(r.right() - inset, y1, r.right(), y0);
    } else {
        line(r.left(), y0, r.right(), y0, {.dashed = dashed});
    }
}

void SheetPage::pattern(const QRectF& r, const QString& code, const Json* recipe, const std::optional<QString>& ground)
{
    if (code == QLatin1String("core_loss") || code == QLatin1String("coreloss")) {
        rect(r, Qt::white, true);
        line(r.left(), r.top(), r.right(), r.bottom());
        line(r.left(), r.bottom(), r.right(), r.top());
        return;
    }
    Json inked;
    // Works on a copy, so the recipe held by the snapshot or the reference keeps its colours while
    // this drawing is black on white.
    if (recipe && recipe->is_object()) {
        inked = *recipe;
        inked["stroke_colour"] = "#000000";
        inked["background_colour"] = "#FFFFFF";
    }
    // Coal and asphalt keep their own dark fill; every other hatch goes over white,
    // or over the colour already filled beneath it.
    const bool dark = code == QLatin1String("coal") || code == QLatin1String("asphalt");
    const std::optional<QString> background = dark ? std::nullopt : ground ? ground : QStringLiteral("#FFFFFF");
    graphics.saveContext();
    PatternPdfCanvas canvas(graphics, geometry.height(), 0.5);
    // The corners are doubled to make up for the 0.5 given to the canvas; the two must be changed
    // together.
    patterns::GroundPatterns::draw(canvas, QRectF(r.topLeft() * 2, r.bottomRight() * 2), code, background,
                                   inked.is_object() ? &inked : nullptr, false);
    graphics.restoreContext();
}

void SheetPage::classFill(const QRectF& r, const QString& column)
{
    // Solid grey is the default, also when the option is missing.
    if (valueAt(options(column), "fill") != "stipple") {
        rect(r, QColor(0x75, 0x75, 0x75), true);
        return;
    }
    graphics.setColor(QColor(0x42, 0x42, 0x42));
    for (double y = r.top() + 0.6; y < r.bottom(); y += 1.1) {
        // Alternate rows shift by half the pitch. The first row lies 0.6 down, and 0.6 / 1.1
        // rounds to 1, so it is the shifted one; the next, at 1.7, rounds to 2 and is not.
        const bool odd = std::llround((y - r.top()) / 1.1) % 2 != 0;
        for (double x = r.left() + 0.5 + (odd ? 0.55 : 0); x < r.right() - 0.2; x += 1.1)
            graphics.drawRect(x - 0.25, py(y + 0.25), 0.5, 0.5);
    }
    // The dots have been gathered into one path and are filled together. Black is set again
    // afterwards so that later drawing does not inherit the grey.
    graphics.fillPath();
    graphics.setColor(Qt::black);
    line(r.left(), r.top(), r.left(), r.bottom(), {.weight = 0.3});
    line(r.right(), r.top(), r.right(), r.bottom(), {.weight = 0.3});
}

double SheetPage::bandGap() const { return geometry.logTemplate().page.band_line_gap; }

} // namespace drelk
