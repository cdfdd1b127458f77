#pragma once
// The result of checking AGS text against the AGS format rules: by the server, or on
// this computer when the server cannot answer.

#include "core/src/json_fwd.h"

#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct AgsBreach {
    QString desc;
    QString group;
    QString line; // "0" when the breach belongs to no line
    QString rule; // "AGS Format Rule 19a" for the local check

    bool operator==(const AgsBreach&) const = default;
};

struct AgsReport {
    QString label;
    std::vector<AgsBreach> breaches;
    std::optional<long long> count; // the server's total, which may exceed the list
    bool server = false;

    static const QString localLabel;

    // The format rules checked on this computer; never fails on any text.
    static AgsReport local(const QString& text);
    // The server's answer; throws kit::JsonFormatError for a count that is no number.
    static AgsReport fromJson(const kit::Json& answer);

    bool clean() const;
    // The breaches of each rule, rules in the order of their first breach.
    std::vector<std::pair<QString, std::vector<AgsBreach>>> byRule() const;
};

} // namespace drelk
