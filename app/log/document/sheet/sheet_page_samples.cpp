// The samples column: samples and in-situ tests as labels (the default), as blocks with
// their depths ("block"), or as point loads ("is50"), and the recovered bars beside it.
#include "app/log/document/sheet/sheet_page.h"

#include "app/log/document/sheet/labels/log_test_label.h"
#include "app/log/log_json.h"
#include "app/log/value_text.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The reporting form for pp values depends on the snapshot's region as well as its options.
QString ppReporting(const LogSnapshot& snapshot) { return snapshot.options().ppAsFor(snapshot.region()); }

// A project that sets no refusal style gets "mm".
QString refusalStyle(const LogSnapshot& snapshot)
{
    const Json& style = valueAt(snapshot.project, "spt_refusal_style");
    return style.is_null() ? QStringLiteral("mm") : valueText(style);
}

bool isPointLoad(const QString& table, const Json& record)
{
    return table == QLatin1String("tests") && valueAt(record, "test_type") == "IS50";
}

} // namespace

// Chooses the column's form by its style option. Any style other than "is50" and "block" falls
// through to plain labels, which are gathered first and then laid out together by place.
void SheetPage::samples()
{
    const Json& style = valueAt(options(QStringLiteral("samples")), "style");
    if (style == "is50") {
        pointLoads();
        return;
    }
    const QRectF r = geometry.column(QStringLiteral("samples"));
    if (style == "block") {
        sampleBlocks(r);
        return;
    }
    const QString pp = ppReporting(snapshot);
    const QString refusal = refusalStyle(snapshot);
    std::vector<Annotation> labels;
    for (const char* table : {"samples", "tests"}) {
        const QString name = QString::fromLatin1(table);
        for (const Json& record : snapshot.rows(name)) {
            // Records that start on the sheet and those that reach into it from above both get a
            // label.
            if (!sheet.holds(top(record)) && !sheet.intersects(top(record), bottom(record)))
                continue;
            const QString label = name == QLatin1String("samples")
                                      ? valueText(valueAt(record, "sample_number")) + QLatin1Char(' ')
                                            + sampleCode(valueAt(record, "sample_type"))
                                      : logTestLabel(record, pp, refusal);
            // The label points into the snapshot's rows, so they must stay in place until the
            // labels are laid out. A record that began on an earlier sheet is labelled at this
            // sheet's start.
            labels.push_back({.table = name,
                              .record = &record,
                              .depth = std::max(top(record), sheet.start),
                              .lines = wrap(label, r.width() - 6)});
            // Called for tests as well, which recovered ignores.
            recovered(name, record);
        }
    }
    place(labels, r);
}

// Builds a list of blocks and depth marks in depth order: for most records a start mark, the block
// and an end mark. Point loads have their depth inside the block instead.
void SheetPage::sampleBlocks(const QRectF& column)
{
    std::vector<std::pair<QString, const Json*>> records;
    for (const char* table : {"samples", "tests"})
        for (const Json& record : snapshot.rows(QString::fromLatin1(table)))
            if (sheet.holds(top(record)) || sheet.intersects(top(record), bottom(record)))
                records.emplace_back(QString::fromLatin1(table), &record);
    // Samples are collected before tests, and the stable sort keeps them first at equal depths.
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return top(*a.second) < top(*b.second); });

    std::vector<QString> pointLoadDepths;
    // Pairs a printed depth with its index in labels. The indexes hold because labels is only
    // appended to or overwritten in place.
    std::vector<std::pair<QString, size_t>> depthLabels;
    std::vector<Annotation> labels;
    // Prints a depth once, however many records share it to two decimals, with a start mark
    // winning over an end mark. If a sample ends at 1.45 and a test starts there, the test's
    // strong mark replaces the weak one at the same index. A weak mark never replaces an existing
    // one.
    const auto depthLabel = [&](const QString& table, const Json& record, double depth, bool strong) {
        const QString label = QString::number(depth, 'f', 2) + QLatin1Char('m');
        const Annotation mark{.table = table, .record = &record, .depth = depth, .lines = {label}, .strong = strong,
                              .depthMark = true};
        const auto seen = std::find_if(depthLabels.begin(), depthLabels.end(),
                                       [&](const auto& entry) { return entry.first == label; });
        if (seen == depthLabels.end()) {
            depthLabels.emplace_back(label, labels.size());
            labels.push_back(mark);
        } else if (strong) {
            labels[seen->second] = mark;
        }
    };
    for (const auto& [table, record] : records) {
        const double t = top(*record);
        const double at = std::max(t, sheet.start);
        if (isPointLoad(table, *record)) {
            const QString key = QString::number(t, 'f', 3);
            // One block stands for the point loads at a depth, because sampleBlock gathers their
            // values itself. Later tests with the same depth to three decimals are skipped.
            if (std::find(pointLoadDepths.begin(), pointLoadDepths.end(), key) != pointLoadDepths.end())
                continue;
            pointLoadDepths.push_back(key);
            labels.push_back({.table = table,
                              .record = record,
                              .depth = at,
                              .lines = QStringList{QString::number(t, 'f', 2) + QLatin1Char('m')}
                                       + sampleBlock(table, *record),
                              .centred = true});
            continue;
        }
        // A record that starts at the sheet's start or above it gets no start mark here.
        if (t > sheet.start + 1e-6)
            depthLabel(table, *record, t, true);
        labels.push_back({.table = table, .record = record, .depth = at, .lines = sampleBlock(table, *record)});
        const double b = bottom(*record);
        // The end is marked if it lies below the block's depth and on this sheet, so a record
        // without thickness gets no end mark.
        if (b > at && b <= sheet.end + 1e-9)
            depthLabel(table, *record, b, false);
        recovered(table, *record);
    }
    place(labels, column, {.size = 4.5, .gap = 5.0, .leaders = QStringLiteral("none")});
}

// Returns the lines of one block: a sample's code, the joined point load values at the record's
// depth, a split SPT result, or the wrapped label of another test.
QStringList SheetPage::sampleBlock(const QString& table, const Json& record) const
{
    if (table == QLatin1String("samples"))
        return {sampleCode(valueAt(record, "sample_type"))};
    const QString type = valueText(valueAt(record, "test_type"));
    if (type == QLatin1String("IS50")) {
        const double t = top(record);
        QString diametral;
        QString axial;
        for (const Json& test : snapshot.rows(QStringLiteral("tests"))) {
            if (valueAt(test, "test_type") != "IS50" || std::abs(top(test) - t) > 1e-6)
                continue;
            const Json& kind = valueAt(valueAt(test, "result_data"), "is50_type");
            QString& value = kind == "diametral" ? diametral : axial;
            // The reference above falls to axial for any kind but diametral, so this check is what
            // keeps other kinds out of the axial value. The first value found for a kind is kept.
            // Values of 1.2 and 0.8 give the lines Is(50), d=1.2, a=0.8 and MPa.
            if ((kind == "diametral" || kind == "axial") && value.isEmpty())
                value = formatNumber(valueAt(test, "result_value"));
        }
        QStringList lines{QStringLiteral("Is(50)")};
        if (!diametral.isEmpty())
            lines << QStringLiteral("d=") + diametral;
        if (!axial.isEmpty())
            lines << QStringLiteral("a=") + axial;
        return lines << QStringLiteral("MPa");
    }
    if (type == QLatin1String("SPT")) {
        static const QRegularExpression lead(QStringLiteral("^SPT\\s*"));
        // The leading SPT goes because it becomes a line of its own. A label "SPT 4,6,8 N=14"
        // would give SPT, then "4, 6, 8", then N=14. Splitting an empty text still yields one
        // empty piece, so front is valid below.
        const QStringList pieces
            = logTestLabel(record, ppReporting(snapshot), refusalStyle(snapshot)).remove(lead).split(QLatin1Char(' '));
        QStringList lines{QStringLiteral("SPT")};
        if (!pieces.front().isEmpty())
            lines << QString(pieces.front()).replace(QLatin1Char(','), QStringLiteral(", "));
        for (qsizetype i = 1; i < pieces.size(); ++i)
            lines << pieces[i];
        return lines;
    }
    // Wrapped at 4.5, the size at which sampleBlocks places its labels. The two must change
    // together or lines will be broken for the wrong width.
    return wrap(logTestLabel(record, ppReporting(snapshot)), geometry.column(QStringLiteral("samples")).width() - 6,
                4.5);
}

// Looks the type up in lower case, and shows it in capitals when there is no table or no code for
// it.
QString SheetPage::sampleCode(const Json& sampleType) const
{
    const QString type = valueText(sampleType);
    if (const LogCodeTable* codes = snapshot.codeTable(QStringLiteral("sample")))
        if (const std::optional<QString> code = codes->code(type.toLower()))
            return *code;
    return type.toUpper();
}

void SheetPage::recovered(const QString& table, const Json& record)
{
    if (table != QLatin1String("samples") || !geometry.has(QStringLiteral("recovered")))
        return;
    const double y0 = geometry.y(std::max(top(record), sheet.start));
    // A bar is at least 2 high so that a thin sample stays visible. One from 300 to 300.5 is drawn
    // to 302.
    const double y1 = std::max(y0 + 2, geometry.y(std::min(bottom(record), sheet.end)));
    rect(geometry.column(QStringLiteral("recovered"), y0, y1), Qt::black, true);
}

// Paints each point load as a letter above its depth and the value below it. When tests lie close
// together the text moves down, while the tick and the hit area stay at the true depth.
void SheetPage::pointLoads()
{
    std::vector<const Json*> tests;
    for (const Json& record : snapshot.rows(QStringLiteral("tests")))
        if (valueAt(record, "test_type") == "IS50" && sheet.holds(top(record)))
            tests.push_back(&record);
    // Depth order is required, since nextFree tracks just the foot of the text painted last.
    std::stable_sort(tests.begin(), tests.end(), [](const Json* a, const Json* b) { return top(*a) < top(*b); });
    const QRectF r = geometry.column(QStringLiteral("samples"));
    const double s = geometry.logTemplate().page.band_text_size;
    const double cx = r.center().x();
    // Minus infinity means that nothing is in the way of the first test.
    double nextFree = -std::numeric_limits<double>::infinity();
    for (const Json* test : tests) {
        const double y = geometry.y(top(*test));
        const Json& kind = valueAt(valueAt(*test, "result_data"), "is50_type");
        const QString letter = kind == "axial"       ? QStringLiteral("A")
                               : kind == "diametral" ? QStringLiteral("D")
                               : kind == "irregular" ? QStringLiteral("I")
                                                     : QString();
        // The push is how far this text must drop to clear the one before. With size 5 and tests
        // at 200 and 206, the first leaves nextFree at 205.7. The second would start at 200.7, so
        // it drops by 5, with its letter at 205.7 and its value at 211.4. Space for the letter is
        // kept even when the kind has none.
        const double push = std::max(0.0, nextFree - (y - s - 0.3));
        if (!letter.isEmpty())
            centred(letter, cx, y - s - 0.3 + push, {.fontSize = s});
        const double valueTop = y + 0.4 + push;
        centred(formatNumber(valueAt(*test, "result_value")), cx, valueTop, {.fontSize = s});
        line(r.right() - 3.5, y, r.right(), y, {.weight = 0.4});
        hit(QRectF(QPointF(r.left(), y - s), QPointF(r.right(), y + s)), QStringLiteral("tests"), *test, top(*test));
        nextFree = valueTop + s + 0.3;
    }
}

} // namespace drelk
