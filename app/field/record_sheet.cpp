/*
 * Edits one record of a hole: makes a draft from the stored record or the kind's seed, builds
 * controls that write into it, and saves or deletes through the repository. Typed text is kept
 * apart in texts_, so rebuilding the rows does not rewrite what the user is typing, while draft_
 * holds the value read from it. save() prepares and checks the record, and only then writes. After
 * a successful write or delete a sync is scheduled and the sheet closes; a failure leaves it open
 * with a message.
 */
#include "app/field/record_sheet.h"

#include "app/data/repository.h"
#include "app/field/hole_access.h"
#include "app/field/record_fields.h"
#include "app/log/format_number.h"
#include "app/log/parse_number.h"
#include "app/log/record_preparation.h"
#include "app/log/reference_store.h"
#include "app/log/value_text.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_engine.h"

#include <QPointer>

namespace drelk {

using kit::Json;

namespace {

const QString wholeRecord = QStringLiteral("_");

// Messages under keys that no row shows join the top message, so that nothing blocks
// Save unseen (an SPT's derived end depth beyond the final depth, for one).
Problems withUnseenOnTop(const Problems& problems, const QStringList& shown)
{
    QStringList top;
    if (auto own = problems.value(wholeRecord))
        top << *own;
    for (const auto& [key, message] : problems.entries())
        if (key != wholeRecord && !shown.contains(key))
            top << message;
    // Hidden messages also stay under their own keys. With "A" for the whole record and "B" under
    // a key without a row, the top message becomes "A" and "B" on two lines.
    Problems out = problems;
    if (!top.isEmpty())
        out.set(wholeRecord, top.join(QLatin1Char('\n')));
    return out;
}

} // namespace

RecordSheet::RecordSheet(FieldServices services, const RecordKind& kind, LocationOnDevice hole, Json records,
                         std::optional<Json> existing, kit::Clock* clock)
    : services_(services)
    , kind_(kind)
    , hole_(std::move(hole))
    , records_(records.is_array() ? std::move(records) : Json::array())
    , existing_(std::move(existing))
{
    kit::Clock& now = clock ? *clock : kit::Clock::system();
    // A stored record is copied and not seeded; the clock serves only the seed of a new one.
    draft_ = existing_ ? *existing_ : kind_.seed(records_, hole_.finalDepth(), now);
    if (!draft_.is_object())
        draft_ = Json::object();
    // `draft_` is a copy already, "result_data" included: nothing typed reaches `existing_`.
    // A test without a type shows the SPT rows: it is an SPT, so that Save derives its values.
    if (kind_.id == RecordKind::Id::tests && kit::textOr(draft_, "test_type", QStringLiteral("SPT")) == QLatin1String("SPT"))
        draft_["test_type"] = "SPT";
    if (kind_.id == RecordKind::Id::strata) {
        const QString investigation = hole_.location.investigationUuid;
        unitsWatch_ = services_.repository.watchProjects([this, investigation](const std::vector<ProjectOnDevice>& projects) {
            // Only the first delivery counts, even if it lacks the investigation. The cancel below
            // is queued to run after this callback returns, so the flag turns away deliveries that
            // come in between.
            if (unitsLoaded_)
                return;
            unitsLoaded_ = true;
            for (const ProjectOnDevice& project : projects)
                for (const Investigation& row : project.investigations)
                    if (row.uuid == investigation) {
                        units_ = project.geologyUnits();
                        rebuild();
                        break;
                    }
            // Later changes of the project are not followed.
            QMetaObject::invokeMethod(this, [this] { unitsWatch_.cancel(); }, Qt::QueuedConnection);
        });
    }
}

RecordSheet::~RecordSheet() = default;

QString RecordSheet::title() const
{
    return existing_ ? kind_.singular : QStringLiteral("New ") + kind_.singular.toLower();
}

std::shared_ptr<const Reference> RecordSheet::reference() const
{
    return services_.reference.reference();
}

std::vector<FieldRow> RecordSheet::rows()
{
    return recordFields(*this);
}

QString RecordSheet::text(const QString& key, const std::function<QString(const Json&)>& format)
{
    return textFrom(key, [this, &key, &format] {
        const auto value = draft_.find(kit::toStdString(key));
        if (value == draft_.end())
            return QString();
        return format ? format(*value) : valueText(*value);
    });
}

// `start` runs only the first time a key is asked for; from then on the kept text wins. Code that
// changes a draft value behind a text field must therefore call setText() too, or the field goes
// on showing the old text.
QString RecordSheet::textFrom(const QString& key, const std::function<QString()>& start)
{
    auto at = texts_.find(key);
    if (at == texts_.end())
        at = texts_.emplace(key, start()).first;
    return at->second;
}

QString RecordSheet::number(const QString& key)
{
    return text(key, [](const Json& value) { return formatNumber(value, 3); });
}

void RecordSheet::setText(const QString& key, const QString& text)
{
    texts_[key] = text;
}

void RecordSheet::setNumber(const QString& key, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        setField(key, nullptr);
        return;
    }
    // Text that parseNumber() rejects stays in the draft as a string, so the check on Save sees it
    // instead of an empty value. "12.5" is stored as the number 12.5, blank input as null.
    const std::optional<double> number = parseNumber(text);
    setField(key, number ? Json(*number) : kit::jsonOf(text));
}

void RecordSheet::setField(const QString& key, Json value)
{
    setFields(Json{{kit::toStdString(key), std::move(value)}});
}

void RecordSheet::setFields(const Json& values)
{
    for (const auto& [key, value] : values.items()) {
        // Blank strings are stored as null, so typing only spaces clears a field. All the values
        // go in before the one rebuild().
        const bool blank = value.is_string() && kit::toQString(value.get<std::string>()).trimmed().isEmpty();
        draft_[key] = blank ? Json() : value;
    }
    rebuild();
}

// Even a read puts an object under "result_data" when there is none. The reference points into the
// draft, and writing through it does not call rebuild().
Json& RecordSheet::resultData()
{
    Json& data = draft_["result_data"];
    if (!data.is_object())
        data = Json::object();
    return data;
}

FieldControl RecordSheet::numberField(const QString& label, const QString& key, std::optional<QString> unit)
{
    return {.type = FieldControl::Type::number,
            .label = label,
            .key = key,
            .errorKey = key,
            .error = error(key),
            .unit = std::move(unit),
            .text = number(key),
            .keyboard = Keyboard::decimal,
            .onText = [this, key](const QString& typed) {
                // The typed text is stored first because setNumber() ends in rebuild(), and rows
                // made then must find it: "1.50" stays as typed while the draft holds 1.5.
                setText(key, typed);
                setNumber(key, typed);
            }};
}

FieldControl RecordSheet::wordsField(const QString& label, const QString& key, int lines, bool autocorrect)
{
    return {.type = FieldControl::Type::words,
            .label = label,
            .key = key,
            .errorKey = key,
            .error = error(key),
            .text = text(key),
            .lines = lines,
            .autocorrect = autocorrect,
            .onText = [this, key](const QString& typed) {
                setText(key, typed);
                setField(key, kit::jsonOf(typed));
            }};
}

FieldControl RecordSheet::choiceField(const QString& label, const QString& key, std::vector<ChoiceOption> options,
                                      bool allowNone)
{
    // The choice is read from the draft each time, with no kept text, so a setField() from
    // elsewhere shows at the next build of the rows.
    const auto value = draft_.find(kit::toStdString(key));
    std::optional<QString> chosen;
    if (value != draft_.end() && !value->is_null())
        chosen = valueText(*value);
    return {.type = FieldControl::Type::choice,
            .label = label,
            .key = key,
            .errorKey = key,
            .error = error(key),
            .options = std::move(options),
            .value = chosen,
            .allowNone = allowNone,
            .onChoice = [this, key](const std::optional<QString>& picked) {
                setField(key, picked ? kit::jsonOf(*picked) : Json());
            }};
}

FieldRow RecordSheet::depthPair(bool bottomRequired)
{
    FieldControl top = numberField(QStringLiteral("Top depth"), QStringLiteral("top_depth"), QStringLiteral("m"));
    FieldControl bottom = numberField(QStringLiteral("Bottom depth"), QStringLiteral("bottom_depth"), QStringLiteral("m"));
    // Only the note depends on the flag; whether a bottom depth may be missing is decided by the
    // checks in save().
    if (!bottomRequired)
        bottom.note = QStringLiteral("Leave empty for a point");
    return FieldRow::pair(std::move(top), std::move(bottom));
}

FieldRow RecordSheet::remarksRow()
{
    return FieldRow::of(wordsField(QStringLiteral("Remarks"), QStringLiteral("remarks"), 2, true));
}

bool RecordSheet::refuseLocked()
{
    if (!refuseLockedHole(hole_, errors_))
        return false;
    rebuild();
    return true;
}

QCoro::Task<> RecordSheet::save()
{
    if (saving_ || closed_ || refuseLocked())
        co_return;
    // The checks and the write use this prepared record, not the draft itself.
    const Json prepared = prepareRecord(kind_.key, draft_);
    Problems problems = kind_.validate(prepared, *reference());
    std::optional<QString> uuid;
    if (existing_)
        uuid = kit::readString(*existing_, "uuid");
    problems.merge(LogRules::context(uuid, prepared, kind_.key, records_, hole_.finalDepth()));
    if (!problems.empty()) {
        errors_ = withUnseenOnTop(problems, shownKeys(rows()));
        rebuild();
        co_return;
    }
    // A new record is written whole, a stored one with its changed keys only. When none changed,
    // the sheet closes without a write or a sync.
    const Json attributes = existing_ ? changedAttributes(*existing_, prepared) : prepared;
    if (existing_ && attributes.empty()) {
        close();
        co_return;
    }
    // Set before the first suspension, so a second save() returns at once while the write runs.
    saving_ = true;
    errors_ = {};
    rebuild();

    // The sheet can be destroyed during the write. Past the co_await its members are touched only
    // if `self` is still set, and the copied services let the sync be scheduled even when it is
    // not.
    QPointer<RecordSheet> self(this);
    FieldServices services = services_;
    try {
        auto write = services.repository.saveRecord(attributes, hole_.location.uuid, kind_.key, uuid);
        co_await std::move(write);
    } catch (const std::exception& failure) {
        if (self) {
            saving_ = false;
            errors_.set(wholeRecord, QStringLiteral("Not saved: ") + QString::fromUtf8(failure.what()));
            rebuild();
        }
        co_return;
    }
    services.sync.scheduleSync();
    if (self)
        close();
}

QString RecordSheet::deleteQuestion() const
{
    return QStringLiteral("Delete this ") + kind_.singular.toLower() + QLatin1Char('?');
}

QCoro::Task<> RecordSheet::remove()
{
    // A new record has nothing stored to delete.
    if (!existing_ || closed_ || refuseLocked())
        co_return;
    QPointer<RecordSheet> self(this);
    FieldServices services = services_;
    try {
        auto write = services.repository.deleteRecord(kit::textOr(*existing_, "uuid"));
        co_await std::move(write);
    } catch (const std::exception& failure) {
        if (self) {
            errors_.set(wholeRecord, QStringLiteral("Not deleted: ") + QString::fromUtf8(failure.what()));
            rebuild();
        }
        co_return;
    }
    services.sync.scheduleSync();
    if (self)
        close();
}

void RecordSheet::close()
{
    if (closed_)
        return;
    // Set before the signal, so a slot that calls close() again returns at once and closed() is
    // emitted only once.
    closed_ = true;
    unitsWatch_.cancel();
    emit closed();
}

} // namespace drelk
