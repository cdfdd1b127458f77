#pragma once
// Replicating a hole: new planned holes that share one hole's header. A range of new
// identifiers is suggested after the highest number in use with the hole's prefix,
// typed identifiers and ranges ("BH02-BH10") are read, and each new hole's document is
// copied from the source's header.

#include "core/src/json_fwd.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace drelk {

// Typed identifiers that cannot be read; the message is for the user.
class IdentifierFormatError : public std::runtime_error {
public:
    explicit IdentifierFormatError(const QString& message);
    QString message() const;
};

class Replicate {
public:
    Replicate() = delete;

    // At most this many identifiers at once, and in one range.
    static constexpr int maxHoles = 200;

    // "BH08-BH11" for "BH03" when "bh07" is the highest in use with its prefix: four new
    // holes, numbers written to the width of the source's. Empty text for an identifier
    // without trailing digits or with a number too large to follow.
    static QString suggestion(const QString& identifier, const QStringList& existing);

    // The identifiers typed, in order: pieces split at ",", ";" and line feeds, each a
    // single identifier or a range with one prefix ("BH08 .. 10", "BH8–BH12"). Throws
    // IdentifierFormatError on the first piece that cannot be read, or when the text
    // gives more than `maxHoles`.
    static QStringList identifiers(const QString& text);

    // The new hole's document: the identifier, the source's type, contractor and
    // drilling method, status "planned", the final depth with `keepDepth` (else 0), the
    // position and level with `keepPosition`, and the source's borehole and test pit
    // data without what belongs to the source hole alone (its sheet, water, termination,
    // logging, review and survey; its location texts unless `keepPosition`).
    static kit::Json copy(const kit::Json& source, const QString& identifier, bool keepDepth, bool keepPosition);
};

} // namespace drelk
