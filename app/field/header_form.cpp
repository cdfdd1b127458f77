/*
 * Edits the header of one hole through a draft kept apart from the stored document. rows() turns
 * the draft, texts and errors into controls; their callbacks change that state and end in
 * rebuild(), which files the edits in the HeaderDrafts set and emits changed(). patch() reduces
 * the edits to real differences, and save() checks them, fills in the other pair of coordinates,
 * writes and asks for a sync. setHole() takes in a newer document around the user's edits. save(),
 * locate() and readGrid() can outlast the form, so they test a QPointer before touching it again.
 */
#include "app/field/header_form.h"

#include "app/data/repository.h"
#include "app/grid/cell_codec.h"
#include "app/field/header_drafts.h"
#include "app/field/hole_access.h"
#include "app/field/position_service.h"
#include "app/log/format_number.h"
#include "app/log/grid_system.h"
#include "app/log/parse_number.h"
#include "app/log/record_preparation.h"
#include "app/log/reference.h"
#include "app/log/value_text.h"
#include "core/src/clock.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_engine.h"

#include <QPointer>

namespace drelk {

using kit::Json;

namespace {

// The key for a message that belongs to no single field, such as a failed write. rows() shows it
// in a box near the top, so no field may use this key.
const QString wholeForm = QStringLiteral("_");

std::string key8(const QString& key)
{
    return kit::toStdString(key);
}

Json valueAt(const Json& map, const QString& key)
{
    return map.value(key8(key), Json());
}

// A typed number: the number it reads as, else the text itself for the rules to report.
Json typedNumber(const QString& text)
{
    // A blank field means "no value", so it clears the entry instead of being reported as a bad
    // number.
    if (text.trimmed().isEmpty())
        return nullptr;
    const std::optional<double> number = parseNumber(text);
    return number ? Json(*number) : kit::jsonOf(text);
}

// Goes through the value's text, so a number stored as a string is read as well as a real one.
// Null or unreadable text gives none.
std::optional<double> numberIn(const Json& map, const char* key)
{
    return parseNumber(valueText(map.value(key, Json())));
}

Json laidOver(Json document, const Json& patch)
{
    if (!document.is_object())
        document = Json::object();
    // A null in the patch overwrites the old value with null; the key is not removed.
    for (const auto& [key, value] : patch.items())
        document[key] = value;
    return document;
}

} // namespace

HeaderForm::HeaderForm(FieldServices services, LocationOnDevice hole, PositionService& positions, kit::Clock* clock,
                       HeaderDrafts* drafts)
    : services_(services)
    , hole_(std::move(hole))
    , positions_(positions)
    , clock_(clock ? *clock : kit::Clock::system())
    , drafts_(drafts)
{
    // The draft starts from the current document, and the kept edits are then laid over it. Just
    // the edited keys are copied, so fields the user did not touch show what the document holds
    // now, even if it changed since the edits were put aside.
    startDraft(hole_.data());
    if (const HeaderDraft* kept = drafts_ ? drafts_->find(hole_.location.uuid) : nullptr) {
        for (const QString& key : kept->edited)
            draft_[key8(key)] = valueAt(kept->values, key);
        edited_ = kept->edited;
        texts_ = kept->texts;
        errors_ = kept->errors;
    }
    // Nothing waits for this task. The constructor returns, and a note about the grid arrives
    // through rebuild() when the read is done.
    readGrid();
}

void HeaderForm::rebuild()
{
    // A form made without a set of drafts keeps its edits to itself, and they end with it.
    if (drafts_) {
        if (dirty()) {
            HeaderDraft kept{.values = Json::object(), .edited = edited_, .texts = {}, .errors = errors_};
            for (const QString& key : edited_) {
                // Values and texts are both kept, because the text may hold what the value cannot,
                // such as "12." for 12. A key set without typing, such as a picked status, has no
                // text to keep.
                kept.values[key8(key)] = valueAt(draft_, key);
                if (const auto text = texts_.find(key); text != texts_.end())
                    kept.texts.emplace(key, text->second);
            }
            drafts_->keep(hole_.location.uuid, std::move(kept));
        } else {
            // Once nothing differs from the document, the stored draft must go too, or the next
            // form of this hole would start from edits that are already saved or discarded.
            drafts_->drop(hole_.location.uuid);
        }
    }
    // Emitted last, so a listener that looks into the drafts finds them up to date.
    emit changed();
}

HeaderForm::~HeaderForm() = default;

const QStringList& HeaderForm::draftKeys()
{
    // startDraft() and setHole() walk this list, so a field missing here would not follow the
    // document.
    static const QStringList keys{"final_depth", "ground_level", "latitude", "longitude", "easting", "northing",
                                  "drilling_method", "contractor", "remarks", "status", "started_at", "completed_at"};
    return keys;
}

const QStringList& HeaderForm::numberKeys()
{
    // These keys are parsed in type() and checked again in save(). An editable number field must
    // be listed here, or its input would be stored as plain text.
    static const QStringList keys{"final_depth", "ground_level", "latitude", "longitude", "easting", "northing"};
    return keys;
}

bool HeaderForm::edits(const QString& key)
{
    // Wider than draftKeys(): the identifier and the location type are on the form too, but as
    // read-only boxes without a draft value.
    static const QStringList shown{"final_depth", "ground_level", "latitude", "longitude", "easting", "northing",
                                   "drilling_method", "contractor", "remarks", "identifier", "location_type",
                                   "status", "started_at", "completed_at"};
    return shown.contains(key);
}

void HeaderForm::startDraft(const Json& document)
{
    draft_ = Json::object();
    for (const QString& key : draftKeys())
        draft_[key8(key)] = valueAt(document, key);
}

std::optional<QString> HeaderForm::lockMessage() const
{
    return holeLockMessage(hole_);
}

Json HeaderForm::patch() const
{
    const Json document = hole_.data();
    Json out = Json::object();
    // Values are compared by their text, so a field changed from 12 to 13 and back to 12 drops out
    // of the patch although `edited_` still names it.
    for (const auto& [key, value] : draft_.items())
        if (edited_.contains(kit::toQString(key)) && valueText(document.value(key, Json())) != valueText(value))
            out[key] = value;
    return out;
}

QString HeaderForm::saveLabel() const
{
    if (saving_)
        return QStringLiteral("Saving…");
    return dirty() ? QStringLiteral("Save changes") : QStringLiteral("Saved");
}

QString HeaderForm::text(const QString& key, bool numeric)
{
    // The text is made once and then kept, so a rebuild in the middle of typing does not turn
    // "12." into "12". Code that replaces a draft value from elsewhere must therefore replace or
    // erase the text as well.
    auto at = texts_.find(key);
    if (at == texts_.end()) {
        const Json value = valueAt(draft_, key);
        at = texts_.emplace(key, numeric ? formatNumber(value, 6) : valueText(value)).first;
    }
    return at->second;
}

void HeaderForm::type(const QString& key, const QString& typed)
{
    // The text has to be in place before setField(), because that rebuilds the form and the rows
    // are read from it.
    texts_[key] = typed;
    setField(key, numberKeys().contains(key) ? typedNumber(typed) : kit::jsonOf(typed));
}

void HeaderForm::setField(const QString& key, Json value)
{
    // Blank strings become null, so a cleared field compares equal to one that had no value and
    // does not count as a change.
    if (value.is_string() && kit::toQString(value.get<std::string>()).trimmed().isEmpty())
        value = nullptr;
    draft_[key8(key)] = std::move(value);
    // Added once, at the first edit, which keeps the list in the order the edits began.
    if (!edited_.contains(key))
        edited_ << key;
    rebuild();
}

void HeaderForm::discard()
{
    // All four parts of the state are reset before rebuild(), which otherwise would file the old
    // edits again.
    startDraft(hole_.data());
    texts_.clear();
    edited_.clear();
    errors_ = {};
    rebuild();
}

void HeaderForm::chooseStatus(const QString& status)
{
    // On a locked hole the draft is left alone, but the rows are still rebuilt so that the control
    // falls back to the stored status.
    if (editable())
        setField(QStringLiteral("status"), kit::jsonOf(status));
    else
        rebuild();
}

QString HeaderForm::dateText(const QString& key) const
{
    const Json value = valueAt(draft_, key);
    if (value.is_null())
        return QStringLiteral("Not set");
    // A value that cannot be formatted as a date is shown as it is stored, not hidden.
    return RegionDates::format(value).value_or(valueText(value));
}

HeaderForm::DatePick HeaderForm::datePick(const QString& key) const
{
    const auto dayOf = [this](const char* name) -> std::optional<QDate> {
        // The first ten characters are the date part, so "2026-10-05T07:00" gives 5 October 2026.
        // The time is cut off without any change of zone.
        const QDate day = QDate::fromString(valueText(draft_.value(name, Json())).left(10), Qt::ISODate);
        return day.isValid() ? std::optional(day) : std::nullopt;
    };
    const QDate today = clock_.now().toLocalTime().date();
    std::optional<QDate> initial = dayOf(key8(key).c_str());
    // A completion date not yet set opens at the start date, if there is one, and otherwise at
    // today.
    if (!initial && key == QLatin1String("completed_at"))
        initial = dayOf("started_at");
    // Days can be picked from 1900 up to 3650 days ahead, about ten years. Today comes from the
    // clock passed in, so a test can fix it.
    return {.initial = initial.value_or(today),
            .first = QDate(1900, 1, 1),
            .last = today.addDays(3650),
            .locale = RegionDates::locale()};
}

void HeaderForm::pickDate(const QString& key, const QDate& day)
{
    // Stored as a bare ISO day such as "2026-10-05", without a time.
    if (editable() && day.isValid())
        setField(key, kit::jsonOf(day.toString(Qt::ISODate)));
}

FieldControl HeaderForm::numberField(const QString& label, const QString& key, const QString& unit,
                                     std::optional<QString> hint, bool sign)
{
    // A hint that is present but empty suppresses the "0.00" placeholder. The callback captures
    // the form itself, so these controls must not be used after the form is gone.
    return {.type = FieldControl::Type::number,
            .label = label,
            .key = key,
            .errorKey = key,
            .error = errors_.value(key),
            .hint = std::move(hint),
            .unit = unit.isEmpty() ? std::nullopt : std::optional(unit),
            .text = text(key, true),
            .keyboard = sign ? Keyboard::signedDecimal : Keyboard::decimal,
            .onText = [this, key](const QString& typed) { type(key, typed); }};
}

FieldControl HeaderForm::wordsField(const QString& label, const QString& key, int lines, std::optional<QString> hint)
{
    return {.type = FieldControl::Type::words,
            .label = label,
            .key = key,
            .errorKey = key,
            .error = errors_.value(key),
            .hint = std::move(hint),
            .text = text(key),
            .lines = lines,
            .autocorrect = true,
            .onText = [this, key](const QString& typed) { type(key, typed); }};
}

FieldControl HeaderForm::dateRow(const QString& label, const QString& key)
{
    // There is no callback here: the key tells which date is meant, and datePick() and pickDate()
    // do the rest.
    return {.type = FieldControl::Type::date,
            .label = label,
            .key = key,
            .text = dateText(key),
            .on = !valueAt(draft_, key).is_null(),
            .enabled = editable()};
}

std::vector<FieldRow> HeaderForm::rows()
{
    // Read once for the whole build, so the lock message at the top and the missing Save button at
    // the end agree.
    const std::optional<QString> lock = lockMessage();
    std::vector<FieldRow> rows;
    if (lock)
        rows.push_back(FieldRow::of({.type = FieldControl::Type::message, .text = *lock}));
    if (auto message = errors_.value(wholeForm))
        rows.push_back(FieldRow::of({.type = FieldControl::Type::message, .text = *message, .on = true}));
    rows.push_back(FieldRow::pair(
        {.type = FieldControl::Type::readOnly, .label = QStringLiteral("Identifier"), .key = QStringLiteral("identifier"),
         .text = hole_.identifier()},
        {.type = FieldControl::Type::readOnly, .label = QStringLiteral("Type"), .key = QStringLiteral("location_type"),
         .text = Vocab::label(hole_.type())}));
    std::vector<ChoiceOption> statuses;
    for (const QString code : {"planned", "in_progress", "complete"})
        statuses.push_back({code, Vocab::label(code)});
    // A null status leaves no option chosen instead of looking for an option with empty text.
    const Json status = valueAt(draft_, QStringLiteral("status"));
    rows.push_back(FieldRow::of({.type = FieldControl::Type::choice,
                                 .label = QStringLiteral("Status"),
                                 .key = QStringLiteral("status"),
                                 .errorKey = QStringLiteral("status"),
                                 .error = errors_.value(QStringLiteral("status")),
                                 .options = std::move(statuses),
                                 .value = status.is_null() ? std::nullopt : std::optional(valueText(status)),
                                 .onChoice = [this](const std::optional<QString>& picked) {
                                     if (picked)
                                         chooseStatus(*picked);
                                 }}));
    rows.push_back(FieldRow::pair(
        // A blank depth is a hole not yet drilled: the hint says so rather than show a 0.
        numberField(QStringLiteral("Final depth"), QStringLiteral("final_depth"), QStringLiteral("m"),
                    QStringLiteral("Blank if not yet drilled"), false),
        numberField(QStringLiteral("Ground level"), QStringLiteral("ground_level"), QStringLiteral("m RL"), QString(), true)));
    rows.push_back(FieldRow::pair(
        numberField(QStringLiteral("Easting"), QStringLiteral("easting"), QStringLiteral("m"), QString(), false),
        numberField(QStringLiteral("Northing"), QStringLiteral("northing"), QStringLiteral("m"), QString(), false)));
    rows.push_back(FieldRow::pair(
        numberField(QStringLiteral("Latitude"), QStringLiteral("latitude"), QString(), QString(), true),
        numberField(QStringLiteral("Longitude"), QStringLiteral("longitude"), QString(), QString(), true)));
    // The outcome of the last fix comes before the standing note about the grid, which returns
    // once `fixNote_` is reset.
    rows.push_back(FieldRow::of({.type = FieldControl::Type::button,
                                 .label = locating_ ? QStringLiteral("Getting a fix…") : QStringLiteral("Use current position"),
                                 .note = fixNote_ ? fixNote_ : gridNote_,
                                 .enabled = canLocate(),
                                 .onTap = [this] { locate(); }}));
    rows.push_back(FieldRow::pair(dateRow(QStringLiteral("Started"), QStringLiteral("started_at")),
                                  dateRow(QStringLiteral("Completed"), QStringLiteral("completed_at"))));
    rows.push_back(FieldRow::of(wordsField(QStringLiteral("Drilling method"), QStringLiteral("drilling_method"), 1,
                                           QStringLiteral("Solid flight auger to 6 m, then NMLC"))));
    rows.push_back(FieldRow::of(wordsField(QStringLiteral("Contractor"), QStringLiteral("contractor"), 1, std::nullopt)));
    rows.push_back(FieldRow::of(wordsField(QStringLiteral("Remarks"), QStringLiteral("remarks"), 3, std::nullopt)));
    if (!lock)
        rows.push_back(FieldRow::of({.type = FieldControl::Type::button,
                                     .label = saveLabel(),
                                     .enabled = canSave(),
                                     .onTap = [this] { save(); }}));
    return rows;
}

QCoro::Task<> HeaderForm::save()
{
    if (!canSave())
        co_return;
    Json changes = patch();
    // The rules see the whole document, as a rule may compare several fields, but just the
    // messages of changed keys are kept. An old problem in a field the user did not touch thus
    // does not block the save.
    const Json merged = laidOver(hole_.data(), changes);
    Problems problems;
    const Problems all = LogRules::location(merged, false);
    for (const auto& [key, message] : all.entries())
        if (changes.contains(key8(key)))
            problems.set(key, message);
    // A number field whose text does not read as a number is refused as the grid refuses
    // it, where the hole's rules have no message of their own for it.
    for (const QString& key : numberKeys())
        if (const Json typed = changes.value(key8(key), Json()); typed.is_string() && !problems.value(key))
            problems.set(key, CellCodec::notANumber(kit::toQString(typed.get<std::string>()).trimmed()));
    // Nothing has been written yet. The edits stay, and rebuild() stores the messages with the
    // draft, so they are still there if the form is closed and opened again.
    if (!problems.empty()) {
        errors_ = problems;
        rebuild();
        co_return;
    }
    // Set and shown before the first wait, so the button reads "Saving…" while the write runs.
    saving_ = true;
    errors_ = {};
    rebuild();

    // The form may be closed during the write. The services and the uuid are copied to locals so
    // that what follows does not depend on it.
    QPointer<HeaderForm> self(this);
    FieldServices services = services_;
    const QString uuid = hole_.location.uuid;
    try {
        auto positioned = withGridPosition(changes);
        // The patch is replaced by the one with the converted coordinates, so the write and the
        // local copy below hold the same values.
        changes = co_await std::move(positioned);
        auto write = services.repository.updateLocation(uuid, changes);
        co_await std::move(write);
    } catch (const std::exception& failure) {
        // The draft is not touched on failure, so the user can try again with all edits in place.
        if (self) {
            saving_ = false;
            errors_.set(wholeForm, QStringLiteral("Not saved: ") + QString::fromUtf8(failure.what()));
            rebuild();
        }
        co_return;
    }
    // Comes before the test of `self`: the change is in the repository by now and has to be synced
    // even if the form is gone.
    services.sync.scheduleSync();
    if (!self)
        co_return;
    // The row that the repository's stream brings next holds the same; until then the
    // form compares with what it wrote.
    if (hole_.location.uuid == uuid)
        hole_.location.data = kit::encodeDocument(laidOver(hole_.data(), changes));
    // `edited_` is not cleared. The saved values now equal the document, so patch() leaves them
    // out, while something typed during the write still differs and remains unsaved.
    saving_ = false;
    rebuild();
}

QCoro::Task<std::optional<QString>> HeaderForm::coordinateSystem()
{
    auto read = services_.repository.investigation(hole_.location.investigationUuid);
    const std::optional<Investigation> investigation = co_await std::move(read);
    co_return investigation ? kit::readString(kit::decodeDocument(investigation->data), "coordinate_system")
                            : std::nullopt;
}

QCoro::Task<> HeaderForm::readGrid()
{
    QPointer<HeaderForm> self(this);
    auto reading = coordinateSystem();
    const std::optional<QString> named = co_await std::move(reading);
    // A note is due just when a system is named but cannot be read. An unnamed one gives no note.
    if (!self || !named || named->trimmed().isEmpty() || GridSystem::parse(named))
        co_return;
    gridNote_ = gridUnreadText(*named);
    rebuild();
}

QCoro::Task<Json> HeaderForm::withGridPosition(Json changes)
{
    // The pair the user typed gives the other; both typed, both are kept as typed.
    const bool gridTyped = changes.contains("easting") || changes.contains("northing");
    const bool geographicTyped = changes.contains("latitude") || changes.contains("longitude");
    // Equal means that both pairs changed or neither did; in both cases there is nothing to
    // convert.
    if (gridTyped == geographicTyped)
        co_return changes;
    // The changes are laid over the document so that a single typed coordinate finds its partner:
    // with a new easting alone, the northing comes from the stored header.
    const Json merged = laidOver(hole_.data(), changes);
    const std::optional<double> first = numberIn(merged, gridTyped ? "easting" : "latitude");
    const std::optional<double> second = numberIn(merged, gridTyped ? "northing" : "longitude");
    // Half a pair cannot be converted, so the other pair is left as it is.
    if (!first || !second)
        co_return changes;
    auto reading = coordinateSystem();
    const std::optional<GridSystem> grid = GridSystem::parse(co_await std::move(reading));
    if (!grid)
        co_return changes;
    if (gridTyped) {
        const GeographicPosition position = grid->toGeographic(*first, *second);
        // Eight decimals of a degree are about a millimetre on the ground, in line with the three
        // decimals of a metre used in the other direction.
        changes["latitude"] = roundByText(position.latitude, 8);
        changes["longitude"] = roundByText(position.longitude, 8);
    } else {
        const GridPosition position = grid->toGrid(*first, *second);
        changes["easting"] = roundByText(position.easting, 3);
        changes["northing"] = roundByText(position.northing, 3);
    }
    co_return changes;
}

QCoro::Task<> HeaderForm::locate()
{
    if (!canLocate())
        co_return;
    locating_ = true;
    fixNote_.reset();
    rebuild();

    QPointer<HeaderForm> self(this);
    // A local reference, so that after a wait the service is not reached through a form that may
    // be gone.
    PositionService& positions = positions_;
    std::optional<PositionFix> fix;
    std::optional<QString> failure;
    try {
        auto asked = positions.permission();
        LocationPermission permission = co_await std::move(asked);
        // The user is asked once, and just when the state is denied; any other state short of
        // granted fails below without a request.
        if (permission == LocationPermission::denied) {
            auto requested = positions.requestPermission();
            permission = co_await std::move(requested);
        }
        // Thrown so that a refusal takes the same path as an error from the service and ends up as
        // the note under the button.
        if (permission != LocationPermission::granted)
            throw std::runtime_error("Location permission was not granted.");
        auto position = positions.currentPosition(std::chrono::seconds(20));
        fix = co_await std::move(position);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        // The prefix is 11 characters long, blank included, and is of no use to the user.
        if (failure->startsWith(QLatin1String("Exception: ")))
            failure->remove(0, 11);
    }
    if (!self)
        co_return;
    if (fix) {
        // Just latitude and longitude are set. Easting and northing follow in save(), where
        // withGridPosition() derives them unless they were changed too.
        for (const auto& [key, value] : {std::pair{QStringLiteral("latitude"), fix->latitude},
                                         std::pair{QStringLiteral("longitude"), fix->longitude}}) {
            // Six decimals, about a tenth of a metre, match what the text shows, so draft and
            // field agree.
            const double rounded = roundByText(value, 6);
            // Written directly and not through setField(), so the two coordinates lead to one
            // rebuild at the end and no half-set position is filed or shown.
            draft_[key8(key)] = rounded;
            texts_[key] = formatNumber(rounded, 6);
            if (!edited_.contains(key))
                edited_ << key;
        }
        // The fix is used either way; the note is advice. An accuracy of 23.6 reads "±24 m", while
        // exactly 15 gives no note.
        if (fix->accuracy && *fix->accuracy > 15)
            fixNote_ = QStringLiteral("Fix is ±%1 m; wait and try again for better.")
                           .arg(static_cast<long long>(kit::roundHalfAway(*fix->accuracy)));
    } else {
        fixNote_ = failure;
    }
    locating_ = false;
    rebuild();
}

void HeaderForm::setHole(LocationOnDevice hole)
{
    // Version and dirtiness are taken before `hole_` is replaced, as both are judged against the
    // old document.
    const bool newVersion = hole.location.version != hole_.location.version;
    const bool wasDirty = dirty();
    const QStringList edited = edited_;
    hole_ = std::move(hole);
    if (newVersion) {
        const Json document = hole_.data();
        // A form without edits simply starts over from the new document. Its texts must go too, or
        // text() would keep showing the old ones.
        if (!wasDirty) {
            startDraft(document);
            texts_.clear();
            edited_.clear();
        } else {
            // The user's edits stay; every other key shows the new version.
            for (const QString& key : draftKeys())
                if (!edited.contains(key)) {
                    // Erasing the text makes text() build it again from the new value.
                    draft_[key8(key)] = valueAt(document, key);
                    texts_.erase(key);
                }
        }
    }
    // Runs for an unchanged version as well, since the hole's other data, such as what locks it,
    // may differ.
    rebuild();
}

} // namespace drelk
