/*
 * Checks AGS text line by line against a set of format rules, and reads a server's JSON answer
 * into the same kind of report. The local check cuts a line into its quoted fields, then judges it
 * by what came before: the current group, its headings and the row kinds met so far, so lines must
 * be taken in file order. Groups that must be present are judged after the last line. Both ways
 * fill one AgsReport, so the verdict and the grouping by rule work alike on either.
 */
#include "app/log/import/ags_report.h"

#include "core/src/json_values.h"

#include <QSet>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <QStringView>

namespace drelk {

const QString AgsReport::localLabel = QStringLiteral("AGS format rules (checked on this computer)");

namespace {

// Splits a line made only of double-quoted fields separated by single commas; inside a
// field "" is one quote. False for anything else (text outside the quotes, an
// unclosed field, a trailing comma). Fields without doubled quotes refer to the line.
bool splitQuoted(QStringView line, std::vector<QString>& fields) {
    fields.clear();
    const qsizetype n = line.size();
    qsizetype p = 0;
    while (true) {
        // Reached at the start of the line and after a comma, so an empty line or one that ends in
        // a comma fails here.
        if (p >= n || line[p] != u'"')
            return false;
        ++p;
        const qsizetype start = p;
        QString copy;
        bool doubled = false;
        while (true) {
            if (p >= n)
                return false;
            if (line[p] == u'"') {
                // For the line "a""b" the first quote after a is followed by another: copy takes a
                // and one quote, p moves past both, b is appended, and the next lone quote closes
                // the field as a"b.
                if (p + 1 < n && line[p + 1] == u'"') {
                    if (!doubled) {
                        copy = line.mid(start, p - start).toString();
                        doubled = true;
                    }
                    copy.append(u'"');
                    p += 2;
                    continue;
                }
                break;
            }
            if (doubled)
                copy.append(line[p]);
            ++p;
        }
        // fromRawData copies nothing: such a field points into the checked text and must not
        // outlive it.
        fields.push_back(doubled ? copy : QString::fromRawData(line.data() + start, p - start));
        ++p; // closing quote
        if (p == n)
            return true;
        if (line[p] != u',')
            return false;
        ++p;
    }
}

bool isCode(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

bool codeRun(QStringView text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        if (!isCode(text[i]))
            return false;
    return true;
}

bool isGroupName(QStringView name) { return name.size() == 4 && codeRun(name, 0, 4); }

bool isHeadingName(QStringView name) {
    // Two to four characters before the first underscore and one to four after it: LOCA_ID has its
    // bar at 4 and 7 - 4 - 1 = 2 characters behind. A second underscore fails in codeRun.
    const qsizetype bar = name.indexOf(u'_');
    return bar >= 2 && bar <= 4 && name.size() - bar - 1 >= 1 && name.size() - bar - 1 <= 4 &&
           codeRun(name, 0, bar) && codeRun(name, bar + 1, name.size());
}

// Bits of one mask, so that the row kinds met in the current group can be gathered and tested
// together.
enum Kind : unsigned { heading = 1, unit = 2, type = 4 };

} // namespace

AgsReport AgsReport::local(const QString& text) {
    AgsReport report{.label = localLabel, .breaches = {}, .count = std::nullopt, .server = false};
    QString group;
    bool hasHeadings = false;
    qsizetype headingCount = 0;
    QSet<QString> seen;
    unsigned kinds = 0;
    std::vector<QString> fields;

    // Takes the group current at the time of the call; it is empty for a breach before the first
    // GROUP line.
    auto breach = [&](qsizetype line, const QString& rule, const QString& desc) {
        report.breaches.push_back({desc, group, QString::number(line), QStringLiteral("AGS Format Rule ") + rule});
    };

    const QStringView all(text);
    qsizetype lineNumber = 0;
    qsizetype pos = 0;
    // Running up to and including size() lets the last line end without a newline; empty text
    // makes one blank line, which is skipped.
    while (pos <= all.size()) {
        ++lineNumber;
        qsizetype end = all.indexOf(u'\n', pos);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(pos, end - pos);
        pos = end + 1;
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        // A line that cannot be split changes no state: a badly quoted HEADING leaves hasHeadings
        // as it was, so the rows after it may be reported too.
        if (!splitQuoted(line, fields)) {
            breach(lineNumber, QStringLiteral("5"), QStringLiteral("Not every field is enclosed in double quotes."));
            continue;
        }
        // splitQuoted succeeds with at least one field, so the first is there to read.
        const QString& kind = fields[0];
        const qsizetype values = qsizetype(fields.size()) - 1;
        if (kind == u"GROUP") {
            // A deep copy, because the name goes into the report and into `seen`, while the field
            // still points into the text.
            group = fields.size() > 1 ? QString(fields[1].constData(), fields[1].size()) : QString();
            // A new group must bring its own HEADING, UNIT and TYPE; headingCount may stay stale
            // because it is not read until hasHeadings is set again.
            hasHeadings = false;
            kinds = 0;
            if (!isGroupName(group))
                breach(lineNumber, QStringLiteral("19"), QStringLiteral("A group name is four upper-case letters or digits."));
            if (seen.contains(group))
                breach(lineNumber, QStringLiteral("2"), QStringLiteral("The group appears more than once."));
            seen.insert(group);
        } else if (kind == u"HEADING") {
            hasHeadings = true;
            headingCount = values;
            kinds |= heading;
            for (size_t i = 1; i < fields.size(); ++i)
                if (!isHeadingName(fields[i]))
                    breach(lineNumber, QStringLiteral("19a"),
                           QStringLiteral("Heading \"%1\" is not a group name, an underscore and up to four letters or digits.")
                               .arg(fields[i]));
            // Reports a repeated heading once, at its first place: for A, B, A, A the first A
            // finds a repeat and breaks, and the later two are skipped as having an earlier twin.
            for (size_t i = 1; i < fields.size(); ++i) {
                bool earlier = false;
                for (size_t j = 1; j < i && !earlier; ++j)
                    earlier = fields[j] == fields[i];
                if (earlier)
                    continue;
                for (size_t j = i + 1; j < fields.size(); ++j)
                    if (fields[j] == fields[i]) {
                        breach(lineNumber, QStringLiteral("19b"),
                               QStringLiteral("Heading \"%1\" appears more than once.").arg(fields[i]));
                        break;
                    }
            }
        } else if (kind == u"UNIT" || kind == u"TYPE" || kind == u"DATA") {
            if (!hasHeadings) {
                breach(lineNumber, QStringLiteral("2b"), QStringLiteral("%1 comes before the group's HEADING row.").arg(kind));
                // Leaves before the count is compared, which would otherwise use the headings of a
                // former group.
                continue;
            }
            // Both bits must be set: after UNIT alone the mask gives 2, not 6, and the DATA row is
            // reported.
            if (kind == u"DATA" && (kinds & (unit | type)) != (unit | type))
                breach(lineNumber, QStringLiteral("2b"), QStringLiteral("DATA comes before the group's UNIT and TYPE rows."));
            kinds |= kind == u"UNIT" ? unsigned(unit) : kind == u"TYPE" ? unsigned(type) : 0u;
            if (values != headingCount)
                breach(lineNumber, QStringLiteral("4"),
                       QStringLiteral("%1 has %2 fields for %3 headings.").arg(kind).arg(values).arg(headingCount));
        } else {
            breach(lineNumber, QStringLiteral("3"),
                   QStringLiteral("The line starts with \"%1\", not GROUP, HEADING, UNIT, TYPE or DATA.").arg(kind));
        }
    }
    // Compared with the names as the GROUP lines wrote them, so a lower-case "proj" does not stand
    // for PROJ.
    const std::pair<const char*, const char*> required[] = {{"PROJ", "13"}, {"TRAN", "14"}, {"UNIT", "15"}, {"TYPE", "17"}};
    for (const auto& [name, rule] : required) {
        const QString groupName = QString::fromLatin1(name);
        if (!seen.contains(groupName))
            report.breaches.push_back({QStringLiteral("The %1 group is missing.").arg(groupName), groupName,
                                       QStringLiteral("0"), QStringLiteral("AGS Format Rule ") + QLatin1String(rule)});
    }
    return report;
}

namespace {

// An absent key and a null both give an empty text.
QString textAt(const kit::Json& map, const char* key) {
    auto found = map.find(key);
    if (found == map.end() || found->is_null())
        return {};
    return kit::jsonText(*found);
}

} // namespace

AgsReport AgsReport::fromJson(const kit::Json& answer) {
    AgsReport report;
    report.server = true;
    // The test for the key comes first because reading a missing key from a const Json is
    // undefined.
    report.label = answer.contains("label") && !answer["label"].is_null() ? textAt(answer, "label") : QStringLiteral("AGS");
    if (auto count = kit::strictNumber(answer, "count"))
        report.count = static_cast<long long>(*count);
    for (const kit::Json* item : kit::objectsIn(kit::listAt(answer, "breaches")))
        report.breaches.push_back(
            {textAt(*item, "desc"), textAt(*item, "group"), textAt(*item, "line"), textAt(*item, "rule")});
    return report;
}

// The server's total decides where there is one, as its list may be shorter: a count of 250 with
// 100 breaches listed, or with none, is still a failed check.
bool AgsReport::clean() const { return (count ? *count : static_cast<long long>(breaches.size())) == 0; }

std::vector<std::pair<QString, std::vector<AgsBreach>>> AgsReport::byRule() const {
    std::vector<std::pair<QString, std::vector<AgsBreach>>> rules;
    for (const AgsBreach& breach : breaches) {
        // A linear search instead of a map keeps the rules in the order they were first met, and
        // the breaches within a rule in report order.
        auto found = std::find_if(rules.begin(), rules.end(), [&](const auto& entry) { return entry.first == breach.rule; });
        if (found == rules.end())
            rules.push_back({breach.rule, {breach}});
        else
            found->second.push_back(breach);
    }
    return rules;
}

} // namespace drelk
