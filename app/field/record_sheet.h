#pragma once
// The entry sheet of one log record of one hole, for any of the 17 record kinds: a
// working copy of the record, the rows of the kind's field set built from it, Save
// (prepare, the kind's rules and the context rules, write the changed keys, ask for a
// sync, close) and Delete.
//
// The working copy holds numbers typed into number fields as reals, text as typed (so
// the rules report what does not read), choices as their codes and switches as flags; a
// cleared field holds an explicit null. Each text control keeps its own text, made from
// the working copy on first use and never refreshed from it.
//
// A sheet of a hole that is locked or held by another device shows its rows but refuses
// Save and Delete with the hole's message at the top.

#include "app/data/rows_on_device.h"
#include "app/field/field_control.h"
#include "app/field/field_services.h"
#include "app/log/geology_unit.h"
#include "app/log/log_rules.h"
#include "app/log/record_kind.h"
#include "core/src/db/subscription.h"

#include <QObject>
#include <QCoroTask>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kit {
class Clock;
}

namespace drelk {

class RecordSheet : public QObject {
    Q_OBJECT

public:
    // `records` is the list of the hole's records of the kind; `existing` the stored
    // record being edited (with its "uuid"), none for a new one.
    RecordSheet(FieldServices services, const RecordKind& kind, LocationOnDevice hole, kit::Json records,
                std::optional<kit::Json> existing = std::nullopt, kit::Clock* clock = nullptr);
    ~RecordSheet() override;

    const RecordKind& kind() const { return kind_; }
    const LocationOnDevice& hole() const { return hole_; }
    // "New stratum" for a new record, "Stratum" for a stored one.
    QString title() const;
    const kit::Json& draft() const { return draft_; }
    const Problems& errors() const { return errors_; }
    // The message box at the top: the message under "_".
    std::optional<QString> topMessage() const { return errors_.value(QStringLiteral("_")); }
    bool saving() const { return saving_; }
    bool isClosed() const { return closed_; }
    bool canDelete() const { return existing_.has_value(); }
    const std::vector<GeologyUnit>& units() const { return units_; }
    std::shared_ptr<const Reference> reference() const;

    // The rows of the kind's field set, built from the current state.
    std::vector<FieldRow> rows();

    // --- the helpers every field set uses ---
    // The text of a text control, made on first use from the working copy (`format`
    // applied to the value when given, else the value as text).
    QString text(const QString& key, const std::function<QString(const kit::Json&)>& format = {});
    // The text of a control that is not a record key (an SPT cell), made on first use.
    QString textFrom(const QString& key, const std::function<QString()>& start);
    // `text` with the value written with up to 3 decimals.
    QString number(const QString& key);
    // Replaces a control's text (what the user typed, or a value a choice put there).
    void setText(const QString& key, const QString& text);
    // Blank text stores null; else the number it reads as, else the text itself.
    void setNumber(const QString& key, const QString& text);
    // Stores the value; null or blank text stores null.
    void setField(const QString& key, kit::Json value);
    // Stores every key of the map in one change, with the rule of `setField`.
    void setFields(const kit::Json& values);
    // Rebuilds after a change made through `resultData`.
    void rebuild() { emit changed(); }
    // The working copy's own "result_data" map, made when missing.
    kit::Json& resultData();
    std::optional<QString> error(const QString& key) const { return errors_.value(key); }

    // Control builders with the common rules: the control's text, its error and the
    // storing of each change through `setNumber` or `setField` of its key.
    FieldControl numberField(const QString& label, const QString& key, std::optional<QString> unit = std::nullopt);
    FieldControl wordsField(const QString& label, const QString& key, int lines = 1, bool autocorrect = true);
    FieldControl choiceField(const QString& label, const QString& key, std::vector<ChoiceOption> options,
                             bool allowNone = false);
    // "Top depth" and "Bottom depth"; an optional bottom says "Leave empty for a point".
    FieldRow depthPair(bool bottomRequired = true);
    // The closing "Remarks" row.
    FieldRow remarksRow();

    // --- actions ---
    // Checks the record; with problems shows them and writes nothing. An unchanged
    // stored record writes nothing and closes. A failed write keeps the draft and says
    // "Not saved: " and why at the top.
    QCoro::Task<> save();
    // "Delete this core run?"
    QString deleteQuestion() const;
    // Deletes the stored record once the user has answered the question with Delete.
    QCoro::Task<> remove();
    // Cancel, or the frame's own close.
    void close();

signals:
    void changed();
    void closed();

private:
    bool refuseLocked();

    FieldServices services_;
    const RecordKind& kind_;
    LocationOnDevice hole_;
    kit::Json records_;
    std::optional<kit::Json> existing_;
    kit::Json draft_;
    std::unordered_map<QString, QString> texts_;
    Problems errors_;
    bool saving_ = false;
    bool closed_ = false;
    std::vector<GeologyUnit> units_;
    bool unitsLoaded_ = false;
    kit::Subscription unitsWatch_;
};

} // namespace drelk
