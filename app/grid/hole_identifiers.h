#pragma once
// Hole identifiers of the holes table: the next free identifier after a given one, and
// the hole type that an identifier's letters suggest.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace drelk {

// The identifier after `previous` (counting on its last run of digits, keeping their
// width; "BH01" without one) whose lower-cased form `inUse` does not take (it is asked
// with the lower-cased candidates, in turn, and answers for the trimmed, lower-cased
// identifiers in use).
QString nextIdentifier(const std::optional<QString>& previous, const std::function<bool(const QString& key)>& inUse);

// The type key that the leading letters of `identifier` suggest ("BH" a borehole, "TP"
// a trial pit, ...), or none.
std::optional<QString> guessType(const QString& identifier);

} // namespace drelk
