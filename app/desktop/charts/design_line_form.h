#pragma once
// What the design line dialog edits: the name, parameter, axis, colour and nodes as
// typed, and the line they make when saved, or the message that keeps the dialog open.

#include "app/log/charts/design_line.h"

#include <QString>

#include <optional>
#include <variant>

namespace drelk {

struct DesignLineForm {
    QString name{};
    QString parameter = QStringLiteral("spt_n");
    ChartAxis axis = ChartAxis::depth;
    QString colour = QStringLiteral("#C0392B");
    QString nodes{};

    // The fields of a line to edit, or of a new one when none.
    static DesignLineForm of(const std::optional<DesignLine>& line);

    // The note under the nodes: "Depth, value — one per line" (or "RL, …").
    QString nodesNote() const;

    // The line the fields make, keeping the uuid of the line edited (a new one for a new
    // line), or the first message that stops saving: "Name the line.", then the node
    // syntax, then "A line needs at least two nodes.". A colour that is not "#" and six
    // hexadecimal digits once trimmed and upper-cased is dropped without a message.
    std::variant<DesignLine, QString> save(const std::optional<DesignLine>& edited) const;
};

} // namespace drelk
