#pragma once
// A workspace's office edits of a base template, kept beside it as an options map:
// the name, sheet titles, column heading lines, hidden columns, scale edges, the date
// format, wording texts and how defects are labelled. `apply` makes the template JSON
// that is printed; the renderer reads only that result.
//
// Options of the wrong JSON kind (a "hidden" entry that is not a list, an edge that
// is not a number, ...) throw kit::JsonFormatError naming the key.

#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

using kit::Json;
struct LogTemplate;

// Texts by key, in the order of the options map.
using LogTextMap = std::vector<std::pair<QString, QString>>;

struct LogTemplateOptions {
    Json options = Json::object();

    std::optional<QString> name() const;
    std::optional<QString> date() const;
    // Family key to sheet title.
    LogTextMap titles() const;
    // Wording key to text.
    LogTextMap wording() const;
    // Column key to heading text (one line per line feed) for one family.
    LogTextMap headings(const QString& family) const;
    // The columns left out of a family; never "depth" or "description".
    QStringList hidden(const QString& family) const;
    // "strength_edges" or "spacing_edges"; none when not set.
    std::optional<std::vector<double>> edges(const char* key) const;

    // The base's JSON with the options applied, checked by reading it as a template;
    // a template that does not read throws the reader's TemplateFormatError.
    Json apply(const LogTemplate& base) const;
};

} // namespace drelk
