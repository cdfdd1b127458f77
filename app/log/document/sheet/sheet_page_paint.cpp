// The paint order of a sheet. Column painters run in this fixed order, each only when
// the sheet's family has its column; the rules go on last, over fills and patterns.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/log_json.h"
#include "app/log/value_text.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

// Data passes between the steps through members: painters may queue closures in deferred, which
// run after the direct painting and before the rules and frame, and problems are gathered as text
// in issues. The one value handed on directly is the y returned by strata, so strata must run
// before endNote.
void SheetPage::paint()
{
    header();
    groups();
    columnLabels();
    mappingIssues();
    if (geometry.has(QStringLiteral("depth")))
        ruler();
    // Having an rl column is not enough here, as its options must also ask for the "axis" style.
    if (geometry.has(QStringLiteral("rl")) && valueAt(options(QStringLiteral("rl")), "style") == "axis")
        rlAxis();
    if (geometry.has(QStringLiteral("ticks")))
        ticks();
    // The strata give the y below which the sheet's description text ends.
    const double descriptionEnd = strata();
    conditionBands();
    if (geometry.has(QStringLiteral("method")))
        methods();
    if (geometry.has(QStringLiteral("returns")))
        returns();
    if (geometry.has(QStringLiteral("casing")))
        casing();
    if (geometry.has(QStringLiteral("water")))
        water();
    if (geometry.has(QStringLiteral("samples")))
        samples();
    if (geometry.has(QStringLiteral("lab")))
        lab();
    if (geometry.has(QStringLiteral("resistance")))
        resistance();
    if (geometry.has(QStringLiteral("observations")))
        origins();
    // Core recovery, RQD, core loss and the visual column need a core sheet as well as the column
    // itself. Weathering, strength and spacing need just the column.
    const bool cored = sheet.family == LogSheetFamily::core;
    if (cored && geometry.has(QStringLiteral("tcr")))
        runs(QStringLiteral("tcr"), "tcr_percent");
    if (cored && geometry.has(QStringLiteral("rqd")))
        runs(QStringLiteral("rqd"), "rqd_percent");
    if (cored && geometry.has(QStringLiteral("core_loss")))
        coreLoss();
    if (geometry.has(QStringLiteral("weathering")))
        weathering();
    if (geometry.has(QStringLiteral("strength")))
        strength();
    if (geometry.has(QStringLiteral("spacing")))
        spacing();
    if (cored && geometry.has(QStringLiteral("visual")))
        visual();
    // A defects column takes precedence for the annotations. The origins call above still runs on
    // such a sheet if it has an observations column too.
    if (geometry.has(QStringLiteral("defects")))
        annotations(QStringLiteral("defects"));
    else if (geometry.has(QStringLiteral("observations")))
        annotations(QStringLiteral("observations"));
    if (sheet.coringStartsHere)
        coringNote();
    // The note is placed at once, while the end line waits in the queue until the other direct
    // painting is done. A sheet that neither ends the hole nor hands over to coring gets neither
    // of them.
    if (sheet.continuesAsCored || sheet.last) {
        endNote(descriptionEnd);
        deferred.push_back([this] { endLine(); });
    }
    // The size is read again on each pass, so a closure queued by a running one gets its turn as
    // well. An iterator would not survive such growth.
    for (size_t i = 0; i < deferred.size(); ++i)
        deferred[i]();
    ruling();
    frame();
}

// Paints the labels that span several columns, from the left edge of the group's first column to
// the right edge of its last. A group without its own top or bottom falls back to the page's group
// and heading lines.
void SheetPage::groups()
{
    const LogFamily& family = geometry.family();
    const LogPage& page = geometry.logTemplate().page;
    for (const LogGroup& group : family.groups) {
        const double left = geometry.column(group.from).left();
        const double right = geometry.column(group.to).right();
        const double top = group.top.value_or(page.group_top);
        const double bottom = group.bottom.value_or(page.heading_top);
        line(left, top, left, bottom);
        // A group that ends at the page's heading line needs no rule of its own, because ruling
        // draws that one across the page.
        if (group.bottom)
            line(left, bottom, right, bottom);
        // The label is centred by its font size and lowered by 0.3. With top 20, bottom 32 and
        // size 6 it starts at 20 + 3 + 0.3 = 23.3.
        centred(group.label, (left + right) / 2, top + (bottom - top - group.size) / 2 + 0.3,
                {.fontSize = group.size, .strong = family.bold_groups});
    }
}

// Records that this template has no place for yet.
void SheetPage::mappingIssues()
{
    // This test ignores depth, so one installation row raises the issue on whichever sheet is
    // painted.
    if (!snapshot.rows(QStringLiteral("installations")).empty())
        issues << QStringLiteral("Installation tracks are not yet mapped to this template.");
    if (sheet.family != LogSheetFamily::core || geometry.has(QStringLiteral("samples")))
        return;
    // The range includes the start and excludes the end, so a record on the boundary of two sheets
    // counts for the lower one.
    auto onSheet = [this](const Json& record) {
        const double depth = top(record);
        return sheet.start <= depth && depth < sheet.end;
    };
    // True when a record on this sheet has a type other than the mapped one. On core sheets
    // without a samples column, that means tests other than IS50 and samples other than core.
    auto unmapped = [&](const char* table, const char* typeKey, const char* mapped) {
        const Json& rows = snapshot.rows(QString::fromLatin1(table));
        return std::any_of(rows.begin(), rows.end(), [&](const Json& record) {
            return onSheet(record) && valueText(valueAt(record, typeKey)) != QLatin1String(mapped);
        });
    };
    if (unmapped("tests", "test_type", "IS50") || unmapped("samples", "sample_type", "core"))
        issues << QStringLiteral("Cored sample/test symbols are not yet mapped to this template.");
}

namespace {

// Where the sheet's notes start: just inside the description column, past its indent.
double noteX(const SheetPage& page)
{
    if (!page.geometry.has(QStringLiteral("description")))
        return page.geometry.left() + 3;
    // An indent that is absent or not a number counts as zero.
    const Json& indent = valueAt(page.options(QStringLiteral("description")), "indent");
    return page.geometry.column(QStringLiteral("description")).left() + 3 + (indent.is_number() ? indent.get<double>() : 0);
}

} // namespace

// Rules the full width at the depth where coring starts and sets the note 6.8 above that rule.
void SheetPage::coringNote()
{
    const double y = geometry.y(sheet.start);
    line(geometry.left(), y, geometry.right(), y);
    const QString note = say(geometry.logTemplate().wording.coring_starts, sheet.start);
    const double top = y - 6.8;
    // The rule stays even when the note has no room. With the body top at 100 and the rule at 107,
    // the note would start at 100.2, above the limit of 100.6, and is left out.
    if (top < geometry.bodyTop() + 0.6)
        return;
    if (geometry.has(QStringLiteral("description"))
        && valueAt(options(QStringLiteral("description")), "transition") == "centre")
        centred(note, geometry.column(QStringLiteral("description")).center().x(), top);
    else
        text(note, noteX(*this), top);
}

// Puts the closing note below the description or the sheet's end, whichever is lower, and moves it
// above the end when it would run past the body. Continuing as cored wins over being the last
// sheet, so the termination text is then not written.
void SheetPage::endNote(double descriptionEnd)
{
    const LogPage& page = geometry.logTemplate().page;
    const LogWording& wording = geometry.logTemplate().wording;
    const double end = geometry.y(sheet.end);
    const double x = noteX(*this);
    double c = std::max(descriptionEnd, end) + 2.5;
    if (sheet.continuesAsCored) {
        if (c + page.line_gap > page.body_bottom - 0.5)
            c = end - page.line_gap - 1;
        text(wording.continued_as_cored, x, c);
        return;
    }
    // Trimming makes a reason of spaces count as none, which selects the wording without a reason.
    const QString reason = valueText(valueAt(snapshot.settings(), "termination_reason")).trimmed();
    const QString note
        = say(reason.isEmpty() ? wording.terminated : wording.terminated_because, snapshot.finalDepth(), reason);
    const double right = geometry.has(QStringLiteral("description"))
                             ? geometry.column(QStringLiteral("description")).right()
                             : geometry.right();
    const QStringList lines = words(note, right - x - 1);
    const double height = lines.size() * page.line_gap;
    if (snapshot.options().eohAboveDepth() || c + height > page.body_bottom - 0.5)
        c = std::max(end - height - 1, page.body_top);
    // Starting no higher than the body top can still leave a long note too tall. It is painted
    // anyway and the issue reports it.
    if (c + height > page.body_bottom)
        issues << QStringLiteral("Termination note needs more space.");
    for (qsizetype i = 0; i < lines.size(); ++i)
        text(lines[i], x, c + double(i) * page.line_gap);
}

void SheetPage::frame()
{
    const LogTemplate& logTemplate = geometry.logTemplate();
    const LogPage& page = logTemplate.page;
    rect(QRectF(QPointF(page.left, page.frame_top), QPointF(page.right, page.frame_bottom)), Qt::black, false,
         page.lines.frame);
    // The heavier head frame has three sides, since the body top rule from ruling closes it below.
    if (page.lines.head_frame) {
        const double weight = *page.lines.head_frame;
        line(page.left, page.frame_top, page.left, page.body_top, {.weight = weight});
        line(page.right, page.frame_top, page.right, page.body_top, {.weight = weight});
        line(page.left, page.frame_top, page.right, page.frame_top, {.weight = weight});
    }
    if (logTemplate.header.style == QLatin1String("as1726"))
        centred(footnote(), (page.left + page.right) / 2, page.footnote_y, {.fontSize = 6.5});
}

} // namespace drelk
