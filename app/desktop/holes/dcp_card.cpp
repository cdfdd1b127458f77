/*
 * Turns a DCP test and its readings into the strings its card shows, and decides whether the card
 * offers removal or a report. A value the test lacks is left out of the line of items, but stays
 * as an empty cell in the readings table so that the later cells keep their columns.
 */
#include "app/desktop/holes/dcp_card.h"

#include "app/log/dcp_on_hole.h"
#include "core/src/json_values.h"

#include <QUrl>
#include <QUuid>
#include <cmath>

namespace drelk {

QString wholeOrOne(double value)
{
    // Whether the value is whole is judged before rounding, so 12 gives "12" but 11.96 gives
    // "12.0".
    if (value == std::floor(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

QStringList dcpItems(const DcpOnHole& test)
{
    const kit::Json& document = test.document;
    QStringList items{test.number(), QString::number(test.startDepth(), 'f', 2) + QStringLiteral("–")
                                         + QString::number(test.endDepth(), 'f', 2) + QStringLiteral(" m")};
    if (const auto method = kit::readString(document, "method_code"))
        items << *method;
    if (const auto day = test.testedAt())
        items << day->toString(QStringLiteral("yyyy-MM-dd"));
    if (const auto average = kit::readNumber(document, "average_cbr_percent"))
        items << QStringLiteral("Average CBR ") + wholeOrOne(*average) + QStringLiteral(" %");
    if (const auto design = kit::readNumber(document, "design_cbr_percent"))
        items << QStringLiteral("Design CBR ") + wholeOrOne(*design) + QStringLiteral(" %");
    if (const auto status = kit::readString(document, "status"))
        items << QString(*status).replace(QLatin1Char('_'), QLatin1Char(' '));
    return items;
}

bool dcpRemovable(const DcpOnHole& test)
{
    // Both conditions must hold. A test with no status compares unequal to "draft", so it is not
    // removable and gets the report action.
    return kit::readString(test.document, "status") == QStringLiteral("draft")
        && test.number().contains(QLatin1String("not yet sent"));
}

QString dcpAction(const DcpOnHole& test)
{
    return dcpRemovable(test) ? QStringLiteral("Remove") : QStringLiteral("Report (PDF)");
}

const QStringList& dcpReadingHeadings()
{
    static const QStringList headings{"From (m)", "To (m)", "Blows", "Blows / 100 mm", "mm / blow", "CBR (%)", "Note"};
    return headings;
}

QStringList dcpReadingCells(const DcpReading& reading)
{
    // Scales the blows to 100 mm: 6 blows over 150 mm give 6 × 100 / 150 = 4. A penetration of
    // zero or less gives 0 instead of a division by zero.
    const double per100 = reading.penetrationMm > 0 ? reading.blows * 100.0 / reading.penetrationMm : 0;
    QStringList note;
    if (reading.refusal)
        note << QStringLiteral("Refusal");
    if (reading.fieldNote)
        note << *reading.fieldNote;
    // The cells follow the order of dcpReadingHeadings; a change to one list needs the same change
    // in the other.
    return {QString::number(reading.top, 'f', 2),
            QString::number(reading.bottom, 'f', 2),
            QString::number(reading.blows),
            wholeOrOne(per100),
            reading.dcpiMmPerBlow ? wholeOrOne(*reading.dcpiMmPerBlow) : QString(),
            reading.estimatedCbrPercent ? wholeOrOne(*reading.estimatedCbrPercent) : QString(),
            note.join(QStringLiteral(" · "))};
}

std::optional<QString> dcpReportPath(const DcpOnHole& test)
{
    const auto text = kit::readString(test.document, "uuid");
    if (!text)
        return std::nullopt;
    const QString typed = text->trimmed();
    // fromString gives a null uuid for text it cannot read, so the all-zero uuid is refused
    // together with unreadable text.
    const QUuid uuid = QUuid::fromString(typed);
    const QString canonical = uuid.toString(QUuid::WithoutBraces);
    // The whole text must be the uuid, with or without braces, in any letter case.
    if (uuid.isNull()
        || (typed.compare(canonical, Qt::CaseInsensitive) != 0
            && typed.compare(uuid.toString(QUuid::WithBraces), Qt::CaseInsensitive) != 0))
        return std::nullopt;
    // The path takes the canonical text and not the typed one, so the braces or capitals accepted
    // above do not reach the server.
    return QStringLiteral("/dcp-tests/") + QString::fromLatin1(QUrl::toPercentEncoding(canonical)) + QStringLiteral("/pdf");
}

} // namespace drelk
