// The strata of a sheet: the graphic log with its colours and hatches, the class codes,
// the boundary depths and levels in the RL column, the stacked descriptions with their
// boundary rules (also carried through further columns and labelled at the left), and
// moisture and consistency taken from the strata when the hole logs no bands of them.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_number.h"
#include "app/log/log_json.h"
#include "app/log/reference.h"
#include "app/log/value_text.h"
#include "core/src/json_values.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Draws the strata of one sheet across several columns in a fixed order, because later steps use
// what earlier ones measured. Class codes are placed first without being drawn, so that the
// boundary rules can step below them, and are painted near the end. The descriptions go through
// stack(), which leaves the heights of its rules for the depth labels at the left, while rules
// through other columns are queued for later. On sheets other than core ones, moisture and
// consistency are finally filled in from the strata. The value returned is the y where the
// descriptions ended.
constexpr double lowest = -std::numeric_limits<double>::infinity();

// Rounded to two places and always written with both; never "-0.00".
QString twoDecimals(double value)
{
    // Rounding -0.004 gives negative zero, which compares equal to 0 and is replaced by a plain
    // 0.0.
    const double rounded = std::round(value * 100) / 100;
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 2);
}

// Trimmed, so that codes differing only in outer blanks count as the same when neighbours are
// compared.
QString codeOf(const Json& stratum) { return valueText(valueAt(stratum, "classification_code")).trimmed(); }

// A class code placed in step one, drawn last over the class column.
struct ClassBlock {
    QStringList lines;
    double top = 0;
    double size = 0;
};

// The pattern code and recipe of a stratum: its workspace material's, else the
// material snapshot's, else its own graphic pattern with the workspace's recipe.
std::pair<QString, const Json*> hatchOf(const Json& stratum, const Reference& ground)
{
    const GroundMaterial* material = nullptr;
    // The id must be a whole number; 12.5 is not looked up rather than rounded to some other
    // material.
    if (const std::optional<double> id = logNumber(valueAt(stratum, "ground_material_type_id"));
        id && *id == std::trunc(*id))
        material = ground.material(std::llround(*id));
    const Json& kept = valueAt(valueAt(stratum, "material_snapshot"), "pattern");
    QString code;
    if (material && material->pattern && !material->pattern->code.isEmpty())
        code = material->pattern->code;
    else if (const std::optional<QString> own = textAt(kept, "code"); own && !own->isEmpty())
        code = *own;
    else
        code = valueText(valueAt(stratum, "graphic_pattern"));
    // The recipe is looked for separately from the code, so the code may come from the material
    // while the recipe comes from the snapshot. The pointer refers into the stratum or the
    // reference and is not owned by the caller.
    const Json* recipe = nullptr;
    if (material && material->pattern && material->pattern->recipe)
        recipe = &*material->pattern->recipe;
    else if (const Json& own = valueAt(kept, "recipe"); own.is_object())
        recipe = &own;
    else if (const GroundPattern* workspace = ground.pattern(code); workspace && workspace->recipe)
        recipe = &*workspace->recipe;
    return {code, recipe};
}

} // namespace

double SheetPage::strata()
{
    const LogPage& page = geometry.logTemplate().page;
    // Sorted by top, since the steps below compare each stratum with the one before it and move
    // their cursors downwards.
    const std::vector<const Json*> strata = onSheet(QStringLiteral("strata"), true);
    if (strata.empty())
        return geometry.y(sheet.start);
    const bool core = sheet.family == LogSheetFamily::core;
    const QString graphicKey = QStringLiteral("graphic");
    const QString classKey = QStringLiteral("class");
    const QString rlKey = QStringLiteral("rl");
    const QString descriptionKey = QStringLiteral("description");
    const bool hasGraphic = geometry.has(graphicKey);
    const bool hasClass = geometry.has(classKey) && !core;
    const bool hasRl = geometry.has(rlKey) && valueAt(options(rlKey), "style") != "axis";
    // A boundary at the very end of the sheet does not count, which keeps a rule from being drawn
    // on the body's bottom edge.
    auto onSheetBoundary = [this](const Json& stratum) { return bottom(stratum) < sheet.end - 1e-9; };
    const size_t n = strata.size();

    // Step one: where each class code goes, and how far down each class cell's text
    // reaches, so the boundary under it can step below it.
    std::vector<std::optional<double>> classCursor(n);
    std::vector<std::optional<double>> sideRoom(n);
    std::vector<ClassBlock> blocks;
    if (hasClass) {
        const QRectF column = geometry.column(classKey);
        const double w = column.width() - 1.5;
        const double s = page.band_text_size;
        double cursor = lowest;
        double lastBottom = lowest;
        for (size_t i = 0; i < n; ++i) {
            const Json& stratum = *strata[i];
            const QString code = codeOf(stratum);
            const double yb = geometry.y(std::min(bottom(stratum), sheet.end));
            // Strata with the same code and a dashed boundary between them show the code once, in
            // the first of them on the sheet. An empty code never counts as repeated.
            const bool repeated = i > 0 && valueAt(*strata[i - 1], "boundary_type") == "dashed"
                                  && !code.isEmpty() && codeOf(*strata[i - 1]) == code;
            if (!repeated) {
                const double yt = geometry.y(std::max(top(stratum), sheet.start));
                double size = s;
                if (const double full = width(code, {.fontSize = s}); full > w)
                    size = std::max(s * w / full, 3.2);
                QStringList lines{code};
                if (width(code, {.fontSize = size}) > w + 0.05) {
                    size = std::min(s, 3.8);
                    lines = wrap(code, w, size);
                }
                double a = yt + 0.9;
                // A wrapped code that would run past the body goes back to one line. Widths grow
                // in proportion to size, so the width at size 1 gives the size that fills the
                // room.
                if (lines.size() >= 2 && a + double(lines.size()) * size * 1.1 > page.body_bottom - 0.8) {
                    lines = QStringList{code};
                    size = std::max(w / width(code, {.fontSize = 1}), 2.4);
                }
                const double h = double(lines.size()) * size * 1.1;
                if (valueAt(options(classKey), "align") == "middle")
                    a = std::max(a, (yt + yb) / 2 - h / 2);
                // The order of these two lines matters: the code is first lifted clear of the
                // body's bottom, then pushed below the code above, so avoiding an overlap wins.
                a = std::min(a, page.body_bottom - h - 0.8);
                a = std::max(a, cursor + 0.9);
                // With no room left here, the code of a stratum that goes on is left to the next
                // sheet. The cursor still moves to the boundary.
                if (a + h > page.body_bottom - 0.3 && bottom(stratum) > sheet.end + 1e-9) {
                    cursor = std::max(cursor, yb);
                    classCursor[i] = cursor;
                    continue;
                }
                double widest = 0;
                for (const QString& line : lines)
                    widest = std::max(widest, width(line, {.fontSize = size}));
                blocks.push_back({.lines = lines, .top = a, .size = size});
                sideRoom[i] = (column.width() - widest) / 2;
                // An empty code takes up no height, so it must not push the rule or the next code
                // down.
                if (!code.isEmpty())
                    lastBottom = a + h;
            }
            // With the boundary at 200 and text ending at 203, the cursor is 203.6 and the rule
            // steps down to it. Text ending well above 200 leaves it at the boundary.
            cursor = std::max(lastBottom + 0.6, yb);
            classCursor[i] = cursor;
        }
    }

    // Step two: the graphic log and the lines at the boundaries.
    const QString source = snapshot.options().graphicSource();
    const std::vector<std::pair<QString, QString>> colours = snapshot.unitColours();
    static const QRegularExpression colourText(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    for (size_t i = 0; i < n; ++i) {
        const Json& stratum = *strata[i];
        const double b = geometry.y(bottom(stratum));
        const bool boundary = onSheetBoundary(stratum);
        if (hasGraphic) {
            const QRectF r = interval(graphicKey, stratum);
            const auto [code, recipe] = hatchOf(stratum, snapshot.ground());
            std::optional<QString> filled;
            // The source option decides between colour and hatch: "material" leaves out the unit
            // colours, "unit_fill" leaves out the hatch, and any other value draws the hatch over
            // the colour.
            if (source != QLatin1String("material")) {
                const QString unit = valueText(valueAt(stratum, "geology_unit"));
                for (const auto& [key, colour] : colours)
                    if (key == unit)
                        filled = colour;
                // Only a "#" with six hex digits is accepted. Otherwise the colour is reset, so
                // pattern() puts the hatch on white instead of on a ground that was never painted.
                if (filled && colourText.match(*filled).hasMatch())
                    rect(r, QColor(*filled), true);
                else
                    filled.reset();
            }
            if (!code.isEmpty() && source != QLatin1String("unit_fill"))
                pattern(r, code, recipe, filled);
            hit(r, QStringLiteral("strata"), stratum, top(stratum));
            if (boundary) {
                const Json& type = valueAt(stratum, "boundary_type");
                // A missing boundary type counts as solid. Dashed and absent boundaries get no
                // line in the graphic log.
                if (type != "dashed" && type != "none") {
                    line(r.left(), b, r.right(), b);
                    if (hasClass)
                        stepRule(geometry.column(classKey), b, classCursor[i].value_or(b),
                                 std::clamp(sideRoom[i].value_or(1.5) - 0.3, 0.2, 1.2));
                }
            }
        }
        // The line in the RL column is drawn for every boundary type, since the depth written
        // beside it holds in each case.
        if (hasRl && boundary) {
            const QRectF r = geometry.column(rlKey);
            line(r.left(), b, r.right(), b);
        }
    }

    // Step three: the boundary depths and the levels beside them.
    std::vector<double> depths;
    for (const Json* stratum : strata) {
        const double d = bottom(*stratum);
        // Unlike the rules above, a depth at the sheet's end is included here. Strata ending at
        // the same depth give one entry.
        if (sheet.start < d && d <= sheet.end + 1e-9 && std::find(depths.begin(), depths.end(), d) == depths.end())
            depths.push_back(d);
    }
    std::sort(depths.begin(), depths.end());
    // Where coring starts on this sheet, its starting depth is labelled too. Inserting it in front
    // keeps the list sorted, as the other depths are all greater.
    if (sheet.coringStartsHere && std::find(depths.begin(), depths.end(), sheet.start) == depths.end())
        depths.insert(depths.begin(), sheet.start);
    const std::optional<double> ground = logNumber(valueAt(snapshot.hole, "ground_level"));
    if (hasRl) {
        struct Label {
            QString text;
            double y;
            bool italic;
        };
        std::vector<Label> labels;
        const double startY = geometry.y(sheet.start);
        if (!core && sheet.start == 0 && ground)
            labels.push_back({twoDecimals(*ground), geometry.y(0) + 0.6, false});
        for (double d : depths) {
            const double y = geometry.y(d);
            // The depth stands above its line, unless that would reach over the top of the sheet.
            // With the sheet's start at 100, a line at 150 gives 143.4, but a line at 105 puts the
            // label below, at 105.6.
            labels.push_back({twoDecimals(d), y - 6.6 < startY + 0.6 ? y + 0.6 : y - 6.6, true});
            // The level is the ground level less the depth: 52.30 and 3.45 give 48.85. Without a
            // ground level only depths appear, and at a sheet's end the level is written on core
            // sheets alone.
            if (ground && (core || d < sheet.end - 1e-9))
                labels.push_back({twoDecimals(*ground - d), y + 0.6, false});
        }
        const double x = geometry.column(rlKey).left() + 3.5;
        double floorY = lowest;
        for (size_t k = 0; k < labels.size(); ++k) {
            const Label& label = labels[k];
            // A level that would run into the next depth is dropped, so the depth keeps its place.
            // For lines at 150 and 160 with a line gap of 6, the level would reach 156.6 while the
            // next depth starts at 153.4.
            if (!label.italic && k + 1 < labels.size() && labels[k + 1].italic
                && label.y + page.line_gap > labels[k + 1].y - 0.2)
                continue;
            // Labels that remain too close are pushed down rather than printed over one another.
            const double y = std::max(label.y, floorY);
            text(label.text, x, y, {.fontSize = page.text_size, .slant = label.italic});
            floorY = y + page.line_gap;
        }
    }

    // Steps four to six: the descriptions, the rules carried through other columns and
    // the boundary labels at the left.
    double end = geometry.y(sheet.start);
    if (geometry.has(descriptionKey)) {
        const Json& own = options(descriptionKey);
        const Json& indentOption = valueAt(own, "indent");
        const double indent = indentOption.is_number() ? indentOption.get<double>() : 0;
        // This is 2 narrower than the room stack() allows for left-set text, so lines wrapped to
        // it are not shrunk or wrapped again there.
        const double room = geometry.column(descriptionKey).width() - 6 - indent;
        const QString& carried = geometry.logTemplate().wording.continued_layer;
        std::vector<LogStackEntry> entries;
        for (const Json* stratum : strata) {
            QString text = valueText(valueAt(*stratum, "description"));
            // A stratum that began on an earlier sheet repeats its description here with the
            // template's continuation wording added.
            if (top(*stratum) < sheet.start - 1e-9)
                text += carried;
            entries.push_back({.bottom = bottom(*stratum),
                               .fontSize = page.text_size,
                               .lines = wrap(text, room, page.text_size),
                               .row = stratum,
                               .rule = rule(*stratum),
                               .top = top(*stratum),
                               .type = QStringLiteral("strata")});
        }
        // Must run before the left-hand labels below, which read the descriptionEnds it fills.
        end = stack(descriptionKey, entries, indent);

        QStringList through;
        for (const Json& key : kit::listAt(own, "rule_through"))
            through << valueText(key);
        for (const Json* stratum : strata) {
            const std::optional<QString> kind = rule(*stratum);
            if (!kind || !onSheetBoundary(*stratum))
                continue;
            // These rules lie at the true boundary depth, not at the height to which the
            // description's rule may have stepped.
            const double y = geometry.y(bottom(*stratum));
            for (const QString& key : through)
                if (geometry.has(key))
                    deferred.push_back([this, key, y, dashed = kind == QLatin1String("dashed")] {
                        ruleAround(geometry.column(key), y, {.dashed = dashed});
                    });
        }

        if (valueAt(own, "boundary_labels") == "left") {
            const double x = geometry.column(descriptionKey).left() + 1.5;
            const double startY = geometry.y(sheet.start);
            double previous = lowest;
            for (double d : depths) {
                double w = geometry.y(d);
                // Where the description's rule was pushed down by its text, the label follows the
                // rule instead of the depth's own height.
                for (const auto& [depth, y] : descriptionEnds)
                    if (std::abs(depth - d) < 1e-9)
                        w = y;
                double y = w - 5.4 < startY + 0.6 ? w + 0.6 : w - 5.4;
                // Labels are at least 4.8 apart: if two would fall at 140 and 142, the second goes
                // to 144.8.
                y = std::max(y, previous + 4.8);
                text(twoDecimals(d) + QLatin1Char('m'), x, y, {.fontSize = 4.5});
                previous = y;
            }
        }
    }

    // Step seven: the class codes.
    if (hasClass) {
        const double centre = geometry.column(classKey).center().x();
        for (const ClassBlock& block : blocks)
            for (qsizetype k = 0; k < block.lines.size(); ++k)
                centred(block.lines[k], centre, block.top + double(k) * block.size * 1.1, {.fontSize = block.size});
    }
    if (core)
        return end;

    // Step eight: moisture and consistency of the strata themselves.
    const std::pair<const char*, std::pair<const char*, const char*>> fromStrata[] = {
        {"moisture", {"moisture_bands", "moisture_condition"}},
        {"consistency", {"consistency_bands", "consistency_density"}},
    };
    for (const auto& [column, bands] : fromStrata) {
        const QString key = QString::fromLatin1(column);
        // The whole hole is checked, not just this sheet: one logged band anywhere turns the
        // substitute off for that column.
        if (!snapshot.rows(QString::fromLatin1(bands.first)).empty() || !geometry.has(key))
            continue;
        const double wide = geometry.column(key).width() - 1;
        std::vector<LogStackEntry> entries;
        for (const Json* stratum : strata)
            entries.push_back(
                {.bottom = bottom(*stratum),
                 .centreH = true,
                 .centreV = true,
                 .fontSize = page.band_text_size,
                 .lines = words(valueText(valueAt(*stratum, bands.second)), wide, page.band_text_size),
                 .rule = valueAt(*stratum, "boundary_type") == "none" ? std::nullopt
                                                                      : std::optional<QString>(QStringLiteral("solid")),
                 .top = top(*stratum),
                 .type = {}});
        // The y returned is ignored on purpose, as the method reports the end of the descriptions
        // and not of these columns.
        stack(key, entries, 0, page.band_line_gap);
    }
    return end;
}

} // namespace drelk
