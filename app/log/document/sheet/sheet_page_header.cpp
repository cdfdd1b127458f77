// The sheet header: the coded title block, laid out for A4 portrait and scaled onto
// other page sizes, or the template's placed items and rules with their tokens filled.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"
#include "app/log/pdf/pdf_graphics.h"
#include "app/log/pdf/pdf_image.h"
#include "app/log/value_text.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Draws the sheet's header and records the areas that a click can open. header picks the
// template's placed items, or the coded block, which is written in fixed coordinates for A4 in
// points. On another page size the coded block is drawn through a scaling transform and the hits
// it added are scaled afterwards, since the transform moves only what is drawn. block fits a value
// into a rectangle for the coded block, and headerItems does its own fitting; both add to issues
// when text does not fit.
constexpr double a4Width = 595.276;
constexpr double a4Height = 841.89;

QString textOf(const Json& map, const char* key) { return valueText(valueAt(map, key)); }

} // namespace

void SheetPage::header()
{
    if (geometry.logTemplate().header.style == QLatin1String("items")) {
        headerItems();
        return;
    }
    const double w = geometry.width();
    const double h = geometry.height();
    // Half a point of tolerance lets rounded A4 sizes take the direct path.
    if (std::abs(w - a4Width) <= 0.5 && std::abs(h - a4Height) <= 0.5) {
        codedHeader();
        return;
    }
    // The smaller ratio keeps the block inside the page both ways, and shift centres it across. A4
    // landscape gives a scale of about 0.707 and a shift of about 210.5.
    const double scale = std::min(w / a4Width, h / a4Height);
    const double shift = (w - a4Width * scale) / 2;
    // Hits already present are in page coordinates and must not be scaled, so the first new index
    // is kept.
    const size_t firstHit = hits.size();
    // The header's own text calls turn y into h - y; this maps that onto the scaled
    // block with its top at the page's top edge.
    QTransform placed;
    // A point y down the block is drawn at h - y, which becomes scale * (h - y) + h * (1 - scale)
    // = h - scale * y. The scaling has to apply to the point before the shift, which is what this
    // call order does in QTransform.
    placed.translate(shift, h * (1 - scale));
    placed.scale(scale, scale);
    graphics.saveContext();
    graphics.transform(placed);
    // The same placement in coordinates counted from the top, hence dy 0. It is set only while
    // codedHeader runs, as later drawing is in plain page coordinates.
    headerTransform = Transform{.dx = shift, .dy = 0, .scale = scale};
    codedHeader();
    headerTransform.reset();
    graphics.restoreContext();
    for (size_t i = firstHit; i < hits.size(); ++i) {
        QRectF& r = hits[i].rect;
        r = QRectF(QPointF(r.left() * scale + shift, r.top() * scale),
                   QPointF(r.right() * scale + shift, r.bottom() * scale));
    }
}

// Prints a value in a rectangle, wrapped and shrunk as needed, and cuts off what still sticks out.
void SheetPage::block(const QString& value, const QRectF& r)
{
    // Callers compute some rectangles from text widths, so a long name can leave the date beside
    // it with no width.
    if (r.width() <= 0 || r.height() <= 0) {
        if (!value.isEmpty())
            issues << QStringLiteral("Text has no printable space.");
        return;
    }
    double s = 7;
    QStringList lines = wrap(value, r.width(), s);
    // The size falls from 7 in steps of 0.25 to no less than 4.9, wrapping anew at each. In a row
    // 11 high, two lines at 4.9 still need 11.56, so there shrinking helps only when it brings the
    // text back onto one line.
    while (double(lines.size()) * s * 1.18 > r.height() + 0.1 && s > 4.9) {
        s = std::max(4.9, s - 0.25);
        lines = wrap(value, r.width(), s);
    }
    if (double(lines.size()) * s * 1.18 > r.height() + 0.1 && !value.isEmpty())
        issues << QStringLiteral("Text does not fit: ") + value;
    // The clip must end with the restore, or whatever is drawn next would be cut to this rectangle
    // too.
    graphics.saveContext();
    graphics.drawRect(r.left(), py(r.bottom()), r.width(), r.height());
    graphics.clipPath();
    for (qsizetype i = 0; i < lines.size(); ++i)
        text(lines[i], r.left(), r.top() + double(i) * 1.18 * s, {.fontSize = s});
    graphics.restoreContext();
}

void SheetPage::codedHeader()
{
    const bool pit = snapshot.testPit();
    const Json& hole = snapshot.hole;
    const Json& project = snapshot.project;
    const Json& settings = snapshot.settings();
    // The prefix marks keys of the settings; the hole's own fields go into the hits without it.
    const QString settingsKey = snapshot.settingsKey() + QLatin1Char('.');
    const LogFamily& family = geometry.family();
    const LogTextStyle label{.fontSize = 7, .strong = true};
    // Rectangles are given in A4 coordinates; header scales them afterwards where needed.
    auto region = [this](double x0, double y0, double x1, double y1, const QString& key) {
        hits.push_back({.rect = QRectF(QPointF(x0, y0), QPointF(x1, y1)), .table = QStringLiteral("header"), .id = key, .depth = {}});
    };

    region(42.5, 79, 567, 166, {});
    if (logo && logo->width() > 0 && logo->height() > 0) {
        // Fits the logo into 88 by 44 without distortion: a 200 by 50 image has aspect 4 and is
        // drawn 88 by 22. Its top stays at 30.
        const double aspect = double(logo->width()) / logo->height();
        const double w = std::min(88.0, 44 * aspect);
        const double h = std::min(44.0, 88 / aspect);
        graphics.drawImage(*logo, 44, py(30 + h), w, h);
    } else {
        text(QStringLiteral("Kelvorand"), 44, 39, {.fontSize = 17, .strong = true});
    }
    centred(family.title, 297.638, 30, {.fontSize = 16, .strong = true});
    const QString number = (pit ? QStringLiteral("TP") : QStringLiteral("BH")) + QStringLiteral(" NO.  ")
                           + snapshot.identifier();
    const LogTextStyle numberStyle{.fontSize = 13, .strong = true};
    // Placed by its measured width so that the number ends at 565 whatever its length.
    text(number, 565 - width(number, numberStyle), 55, numberStyle);

    const QString jobNumber = hasValue(project, "job_number") ? textOf(project, "job_number") : textOf(project, "number");
    const QString leftLabels[] = {QStringLiteral("Project"), QStringLiteral("Location"), QStringLiteral("Position"),
                                  QStringLiteral("Job No."), QStringLiteral("Client")};
    // The position is the hole's place in words and its grid position, either when alone.
    QStringList position;
    if (const QString place = textOf(settings, "hole_location").trimmed(); !place.isEmpty())
        position << place;
    if (const std::optional<QString> grid = coordinates())
        position << *grid;
    const QString leftValues[] = {textOf(project, "name"), textOf(project, "address"),
                                  position.join(QStringLiteral(" · ")), jobNumber, textOf(project, "client")};
    const QString rightLabels[] = {QStringLiteral("Sheet"), QStringLiteral("Date Started"),
                                   QStringLiteral("Date Completed"), QStringLiteral("Logged By"),
                                   QStringLiteral("Reviewed By")};
    for (int i = 0; i < 5; ++i) {
        const double y = 82 + 11.5 * i;
        text(leftLabels[i], 48, y, label);
        block(leftValues[i], QRectF(QPointF(89, y), QPointF(431, y + 11)));
        text(rightLabels[i], 439, y, label);
        // The first three rows hold one value on the right; the last two hold a name and its date.
        if (i < 3) {
            const QString value
                = i == 0 ? QString::number(sheet.number) + QLatin1Char(' ') + family.sheet_of + QLatin1Char(' ')
                               + QString::number(sheet.total)
                         : date(valueAt(hole, i == 1 ? "started_at" : "completed_at"));
            block(value, QRectF(QPointF(504, y), QPointF(565, y + 11)));
        } else {
            const char* who = i == 3 ? "logged_by" : "reviewed_by";
            const QString name = textOf(settings, who);
            // The name starts at 481, or 3 after a longer label.
            const double a = std::max(481.0, 442 + width(rightLabels[i], label));
            // The second "Date" label moves right with a long name, so the name keeps one line at
            // size 7. The date's box ends at 566 and pays for it: once b reaches 547 no width is
            // left, and block reports it.
            const double b = std::max(504.0, a + 3 + width(name, {.fontSize = 7}));
            block(name, QRectF(QPointF(a, y), QPointF(b - 1, y + 11)));
            text(QStringLiteral("Date"), b, y, label);
            block(date(valueAt(settings, i == 3 ? "logged_at" : "reviewed_at")),
                  QRectF(QPointF(b + 19, y), QPointF(566, y + 11)));
        }
    }
    const auto rowY = [](int i) { return 82 + 11.5 * i; };
    region(46, rowY(2) - 1, 432, rowY(2) + 11, settingsKey + QStringLiteral("hole_location"));
    const QString rightKeys[] = {QStringLiteral("started_at"), QStringLiteral("completed_at"),
                                 settingsKey + QStringLiteral("logged_by"), settingsKey + QStringLiteral("reviewed_by")};
    // Row 0, the sheet number, gets no region, so the keys are offset by one.
    for (int i = 1; i < 5; ++i)
        region(436, rowY(i) - 1, 566, rowY(i) + 11, rightKeys[i - 1]);

    line(42.5, 140.5, 567, 140.5, {.weight = 0.8});
    text(pit ? QStringLiteral("Contractor") : QStringLiteral("Drilling Contractor"), 50, 143, label);
    block(textOf(hole, "contractor"), QRectF(QPointF(121, 143), QPointF(225, 154)));
    text(pit ? QStringLiteral("Excavator") : QStringLiteral("Drill Rig"), 50, 155, label);
    block(textOf(settings, "rig"), QRectF(QPointF(121, 155), QPointF(225, 166)));
    text(QStringLiteral("Surface RL"), 226, 143, label);
    QString level;
    if (const std::optional<double> ground = logNumber(valueAt(hole, "ground_level"))) {
        // Only a real boolean true adds the sign; a string or a missing value does not. A level of
        // 12.3 then prints as "≈12.30 m", followed by the datum if there is one.
        const Json& approximate = valueAt(settings, "rl_approximate");
        level = (approximate.is_boolean() && approximate.get<bool>() ? QStringLiteral("≈") : QString())
                + QString::number(*ground, 'f', 2) + QStringLiteral(" m");
        const QString datum = textOf(project, "vertical_datum").trimmed();
        if (!datum.isEmpty())
            level += QLatin1Char(' ') + datum;
    }
    text(level, 270, 143, {.fontSize = 7});
    text(pit ? QStringLiteral("Pit size") : QStringLiteral("Inclination"), 226, 155, label);
    // Stays empty when the plunge is not a number, and the label then stands alone.
    QString tilt;
    if (pit) {
        tilt = textOf(settings, "pit_size");
    } else if (const std::optional<double> plunge = logNumber(valueAt(settings, "plunge_deg"))) {
        tilt = formatNumber(*plunge) + QStringLiteral("°");
    }
    text(tilt, 270, 155, {.fontSize = 7});
    region(46, 142, 225, 154, QStringLiteral("contractor"));
    region(46, 154, 225, 166, settingsKey + QStringLiteral("rig"));
    region(225, 142, 330, 154, QStringLiteral("ground_level"));
    region(225, 154, 330, 166, settingsKey + (pit ? QStringLiteral("pit_size") : QStringLiteral("plunge_deg")));
}

// Places the template's rules, logos and texts at their own page coordinates, skipping those not
// meant for this log family.
void SheetPage::headerItems()
{
    const QString familyKey = geometry.familyName();
    const LogTemplate& logTemplate = geometry.logTemplate();
    const LogPage& page = logTemplate.page;
    hits.push_back({.rect = QRectF(QPointF(page.left, page.frame_top), QPointF(page.right, page.group_top)),
                    .table = QStringLiteral("header"),
                    .id = {},
                    .depth = {}});
    for (const LogRule& rule : logTemplate.header.rules)
        if (rule.on(familyKey))
            line(rule.x0, rule.y0, rule.x1, rule.y1, {.weight = rule.weight});
    // The texts placed so far. Later left-aligned lines move clear of them, so the order of items
    // in the template matters.
    std::vector<QRectF> boxes;
    for (const LogItem& item : logTemplate.header.items) {
        if (!item.on(familyKey))
            continue;
        if (item.logo) {
            if (!logo || logo->width() <= 0 || logo->height() <= 0)
                continue;
            // A logo item lacking its width or height gets a scale of 0, and so no size.
            const double w = item.width.value_or(0);
            const double h = item.height.value_or(0);
            const double scale = std::min(w / logo->width(), h / logo->height());
            const double iw = logo->width() * scale;
            const double ih = logo->height() * scale;
            // For a logo, x is the left edge of its box under any alignment; for text further
            // down, x is the right edge or the centre when so aligned.
            const double x = item.align == QLatin1String("right")    ? item.x + w - iw
                             : item.align == QLatin1String("centre") ? item.x + (w - iw) / 2
                                                                     : item.x;
            const double y = item.y + (h - ih) / 2;
            graphics.drawImage(*logo, x, py(y + ih), iw, ih);
            continue;
        }
        // Tokens are filled before the split, so a line break inside a value also starts a new
        // line.
        const QString filled = fill(item.text);
        const bool shrink = item.fit == QLatin1String("shrink");
        QStringList lines;
        for (const QString& part : filled.split(QLatin1Char('\n'))) {
            if (item.width && !shrink)
                lines << wrap(part, *item.width, item.size, item.bold);
            else
                lines << part;
        }
        const LogTextStyle base{.fontSize = item.size, .slant = item.italic, .strong = item.bold};
        double s = item.size;
        double y = item.y;
        double step = 1.15 * s;
        // Shrinking applies to a single line only; text with line breaks keeps its size.
        if (item.width && shrink && lines.size() == 1) {
            const double w = *item.width;
            const double full = width(lines[0], base);
            if (full > w) {
                s = std::max(0.7 * item.size, item.size * w / full);
                // Moves the smaller text down by 0.8 of the size it lost, which keeps its baseline
                // about where it was.
                y = item.y + (item.size - s) * 0.8;
                LogTextStyle at = base;
                at.fontSize = s;
                if (width(lines[0], at) > w + 0.05) {
                    s = 0.62 * item.size;
                    lines = wrap(lines[0], w, s, item.bold);
                    step = 1.05 * s;
                    // Raises the first of the wrapped lines so that two of them sit around the
                    // place of the single one.
                    y = item.y - step / 2 + 0.15 * s;
                    if (lines.size() > 2)
                        issues << QStringLiteral("Header text does not fit: ") + filled;
                }
            }
        }
        LogTextStyle style = base;
        style.fontSize = s;
        double least = item.x;
        double most = item.x;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const double lineY = y + double(i) * step;
            const double w = width(lines[i], style);
            double x = item.align == QLatin1String("right")    ? item.x - w
                       : item.align == QLatin1String("centre") ? item.x - w / 2
                                                               : item.x;
            const bool left = item.align != QLatin1String("right") && item.align != QLatin1String("centre");
            // A left-aligned line that would start on or just after an earlier text on the same
            // height moves to a quarter of its size behind it. At size 8, a text ending at 120
            // pushes a line placed at 110 to 122.
            if (left)
                for (const QRectF& b : boxes)
                    if (b.top() < lineY + 0.9 * s && b.bottom() > lineY + 0.3 * s && b.left() < x
                        && b.right() > x - 0.25 * s)
                        x = b.right() + 0.25 * s;
            text(lines[i], x, lineY, style);
            boxes.emplace_back(QPointF(x, lineY), QPointF(x + w, lineY + s));
            least = std::min(least, x);
            most = std::max(most, x + w);
        }
        if (item.field) {
            QString key = *item.field;
            // mid(8) keeps the dot: "settings.rig" becomes the snapshot's settings key followed by
            // ".rig".
            if (key.startsWith(QLatin1String("settings.")))
                key = snapshot.settingsKey() + key.mid(8);
            hits.push_back({.rect = QRectF(QPointF(least - 1, item.y - 1),
                                           QPointF(most + 1, item.y + double(lines.size()) * item.size * 1.15 + 1)),
                            .table = QStringLiteral("header"),
                            .id = key,
                            .depth = {}});
        }
    }
}

} // namespace drelk
