/*
 * Converts between a stored design line and the text fields of its form, with the checks that
 * decide whether the fields make a line.
 */
#include "app/desktop/charts/design_line_form.h"

#include <QRegularExpression>
#include <QUuid>

namespace drelk {

// With no line the defaults of the struct stand: "spt_n", depth, "#C0392B" and no nodes.
DesignLineForm DesignLineForm::of(const std::optional<DesignLine>& line)
{
    DesignLineForm form;
    if (!line)
        return form;
    form.name = line->name;
    form.parameter = line->parameter;
    form.axis = line->axis;
    if (line->colour)
        form.colour = *line->colour;
    form.nodes = DesignLine::nodesText(line->nodes);
    return form;
}

QString DesignLineForm::nodesNote() const
{
    return (axis == ChartAxis::rl ? QStringLiteral("RL") : QStringLiteral("Depth")) +
           QStringLiteral(", value \u2014 one per line");
}

std::variant<DesignLine, QString> DesignLineForm::save(const std::optional<DesignLine>& edited) const
{
    // Parsed first but judged after the name, so an empty name is reported before a fault in the
    // nodes.
    const auto parsed = DesignLine::parseNodes(nodes);
    if (name.trimmed().isEmpty())
        return QStringLiteral("Name the line.");
    if (!parsed)
        return QStringLiteral("One node per line: depth (or RL), then value, such as 2.0, 15.");
    // A single node such as "2.0, 15" parses but stops here.
    if (parsed->size() < 2)
        return QStringLiteral("A line needs at least two nodes.");
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
    // Upper-cased before matching, so " #c0392b " is stored as "#C0392B", while "red" matches
    // nothing and leaves the line without a colour.
    const QString typed = colour.trimmed().toUpper();
    return DesignLine{.uuid = edited ? edited->uuid : QUuid::createUuid().toString(QUuid::WithoutBraces),
                      .name = name.trimmed(),
                      .parameter = parameter,
                      .axis = axis,
                      .colour = hex.match(typed).hasMatch() ? std::optional<QString>(typed) : std::nullopt,
                      .nodes = *parsed};
}

} // namespace drelk
