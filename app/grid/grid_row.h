#pragma once
// One row of a record grid: the row as last stored, its identity, the row as edited, the
// keys changed since it was stored, the messages of its cells and whether it is held
// (it failed to save, or came back after a restart, and stays until saved or reverted).
//
// The working map is the stored map until the row is first changed; only then is the
// stored map copied, so a grid of many stored rows holds each record once.

#include "app/grid/field_messages.h"
#include "app/grid/sort_key.h"
#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace drelk {

using kit::Json;

struct GridRow {
    // Empty for a row never saved.
    Json stored = Json::object();
    // The record uuid of a stored row; a fresh uuid for a new row, which becomes the
    // record's uuid when the row is first saved.
    QString key{};
    std::optional<QString> uuid{};
    // In the order the keys were first changed.
    QStringList touched{};
    FieldMessages validationErrors{};
    FieldMessages textErrors{};
    FieldMessages flags{};
    bool held = false;
    // Why the last save of the row failed, for the view; none after a good save.
    std::optional<QString> saveError{};
    // The table's sort key of `stored`, worked out when the rows are first sorted and
    // dropped whenever `stored` is replaced.
    std::shared_ptr<const SortKey> sortKey{};

    static GridRow make(QString key, std::optional<QString> uuid, Json stored);

    // The row as edited; dotted field keys reach into nested maps.
    const Json& working() const { return edited_ ? *edited_ : stored; }
    // The working map to change in place.
    Json& edit();
    void setWorking(Json map) { edited_ = std::move(map); }
    // The working map becomes the stored map again.
    void resetWorking() { edited_.reset(); }

    bool dirty() const { return !touched.isEmpty(); }
    // The stored record still waits to be sent.
    bool unsent() const;
    // The stored row's change was not taken by the server: it waits in the sync review.
    bool inReview() const;
    // The validation messages with the parse messages over them.
    FieldMessages errors() const;
    void touch(const QString& fieldKey);
    // Back to the stored row: edits, messages and the held mark dropped.
    void revert();

private:
    std::optional<Json> edited_{};
};

// The value at a dotted key ("result_data.blows" reaches into nested maps); null when
// absent or when a step is not a map.
const Json* valueAtPath(const Json& map, const QString& dottedKey);

} // namespace drelk
