/*
 * Edits one photo of a hole, either a new picture held as bytes or a stored one. Controls write
 * into a JSON draft through setField(), which also thins out the errors of the last save, and
 * rows() builds the view from draft and errors. save() validates, turns typed depths into numbers,
 * then adds the photo or patches the changed keys; remove() deletes a stored one. Both refuse a
 * locked hole first, ask for a sync on success and end in close(), after which neither does
 * anything.
 */
#include "app/field/photo_sheet.h"

#include "app/data/repository.h"
#include "app/field/hole_access.h"
#include "app/log/format_number.h"
#include "app/log/parse_number.h"
#include "app/log/reference.h"
#include "app/log/reference_store.h"
#include "app/log/value_text.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_engine.h"

#include <QPointer>

namespace drelk {

using kit::Json;

namespace {

// The same key refuseLockedHole() writes under, so a lock refusal appears as a message about the
// whole photo.
const QString wholePhoto = QStringLiteral("_");

Json valueAt(const Json& map, const char* key)
{
    // An absent key reads as null. The map must be a JSON object, because value() throws on other
    // types.
    return map.value(key, Json());
}

std::optional<double> depthIn(const Json& draft, const char* key)
{
    // Going through text lets a stored number and a typed string read alike. None means the depth
    // is missing or does not parse.
    return parseNumber(valueText(valueAt(draft, key)));
}

Json numberOrNull(const std::optional<double>& number)
{
    return number ? Json(*number) : Json();
}

} // namespace

PhotoSheet::PhotoSheet(FieldServices services, LocationOnDevice hole, QByteArray bytes, std::optional<int> width,
                       std::optional<int> height)
    : services_(services)
    , hole_(std::move(hole))
    , bytes_(std::move(bytes))
    , width_(width)
    , height_(height)
{
    // A picture of unknown size counts as 4 × 3.
    const bool portrait = width.value_or(4) < height.value_or(3);
    // A 3000 × 4000 picture starts as portrait; a square one counts as landscape, since the width
    // must be strictly smaller.
    draft_ = {{"photo_type", hole_.type() == QLatin1String("trial_pit") ? "site" : "core_tray"},
              {"orientation", portrait ? "portrait" : "landscape"},
              {"include_in_report", true}};
}

// The draft is decoded from photo_, so photo_ has to be declared before draft_ in the class:
// members are initialised in declaration order, whatever the order written here.
PhotoSheet::PhotoSheet(FieldServices services, LocationOnDevice hole, Photo photo)
    : services_(services)
    , hole_(std::move(hole))
    , photo_(std::move(photo))
    , draft_(kit::decodeDocument(photo_->data))
{
}

PhotoSheet::~PhotoSheet() = default;

QString PhotoSheet::title() const
{
    return photo_ ? QStringLiteral("Photo") : QStringLiteral("New photo");
}

double PhotoSheet::aspectRatio() const
{
    // Width over height: 3 / 4 for portrait, and 4 / 3 for everything else, including a draft with
    // no orientation.
    return kit::textOr(draft_, "orientation") == QLatin1String("portrait") ? 0.75 : 4.0 / 3.0;
}

QString PhotoSheet::text(const QString& key)
{
    // The text is made from the draft once and then kept, so a half-typed number such as "12." is
    // not reformatted under the user's cursor.
    auto at = texts_.find(key);
    if (at == texts_.end()) {
        const Json value = draft_.value(kit::toStdString(key), Json());
        const bool depth = key.endsWith(QLatin1String("_depth"));
        at = texts_.emplace(key, depth ? formatNumber(value, 3) : valueText(value)).first;
    }
    return at->second;
}

void PhotoSheet::setField(const QString& key, Json value)
{
    // Blank text becomes null, so a cleared depth counts as missing in validate() and is saved as
    // null.
    if (value.is_string() && kit::toQString(value.get<std::string>()).trimmed().isEmpty())
        value = nullptr;
    draft_[kit::toStdString(key)] = std::move(value);
    // A field's message from the last save goes once the change mends it (a kind that no
    // longer asks for depths, a depth put right) and follows what is still wrong; the
    // messages of the whole photo stay until the next save.
    if (!errors_.empty()) {
        // The draft already holds the new value here. Only fields that had a message are looked up
        // again, so a problem this change introduces elsewhere is not shown before the next save.
        const Problems now = validate();
        Problems kept;
        for (const auto& [field, message] : errors_.entries())
            if (field == wholePhoto)
                kept.set(field, message);
            else if (const std::optional<QString> still = now.value(field))
                kept.set(field, *still);
        errors_ = std::move(kept);
    }
    rebuild();
}

FieldControl PhotoSheet::textField(FieldControl::Type type, const QString& label, const QString& key)
{
    return {.type = type,
            .label = label,
            .key = key,
            .errorKey = key,
            .error = errors_.value(key),
            .text = text(key),
            .keyboard = type == FieldControl::Type::number ? Keyboard::decimal : Keyboard::text,
            .onText = [this, key](const QString& typed) {
                // The typed text is cached before the draft changes, so text() returns exactly
                // what was typed when the rows are built again. The callback holds a bare this, so
                // a control must not be used after its sheet is gone.
                texts_[key] = typed;
                setField(key, kit::jsonOf(typed));
            }};
}

std::vector<FieldRow> PhotoSheet::rows()
{
    std::vector<FieldRow> rows;
    // The lock adds a message but the fields are still built; the refusal itself happens in save()
    // and remove().
    if (auto lock = holeLockMessage(hole_))
        rows.push_back(FieldRow::of({.type = FieldControl::Type::message, .text = *lock}));
    const Json uploadError = valueAt(draft_, "_upload_error");
    if (!uploadError.is_null())
        rows.push_back(FieldRow::of(
            {.type = FieldControl::Type::message, .text = QStringLiteral("Not sent yet: ") + valueText(uploadError), .on = true}));
    if (auto message = errors_.value(wholePhoto))
        rows.push_back(FieldRow::of({.type = FieldControl::Type::message, .text = *message, .on = true}));

    std::vector<ChoiceOption> kinds;
    for (const QString& code : services_.reference.reference()->photoTypes)
        kinds.push_back({code, Vocab::label(code)});
    const auto choice = [this](const QString& label, const QString& key, std::vector<ChoiceOption> options) {
        const Json value = draft_.value(kit::toStdString(key), Json());
        return FieldControl{.type = FieldControl::Type::choice,
                            .label = label,
                            .key = key,
                            .options = std::move(options),
                            .value = value.is_null() ? std::nullopt : std::optional(valueText(value)),
                            .onChoice = [this, key](const std::optional<QString>& picked) {
                                // An empty pick is ignored, so a kind or orientation can be
                                // changed but not cleared.
                                if (picked)
                                    setField(key, kit::jsonOf(*picked));
                            }};
    };
    rows.push_back(FieldRow::of(choice(QStringLiteral("Kind"), QStringLiteral("photo_type"), std::move(kinds))));
    rows.push_back(FieldRow::of(choice(QStringLiteral("Orientation"), QStringLiteral("orientation"),
                                       {{"landscape", "Landscape"}, {"portrait", "Portrait"}})));
    FieldControl top = textField(FieldControl::Type::number, QStringLiteral("From depth"), QStringLiteral("top_depth"));
    FieldControl bottom = textField(FieldControl::Type::number, QStringLiteral("To depth"), QStringLiteral("bottom_depth"));
    top.unit = bottom.unit = QStringLiteral("m");
    top.hint = bottom.hint = QString();
    rows.push_back(FieldRow::pair(std::move(top), std::move(bottom)));
    // The row depends on the kind in the draft, so choosing another kind hides it while the typed
    // tray number stays in the draft.
    if (kit::textOr(draft_, "photo_type") == QLatin1String("core_tray"))
        rows.push_back(FieldRow::of(textField(FieldControl::Type::words, QStringLiteral("Tray number"), QStringLiteral("tray_number"))));
    FieldControl caption = textField(FieldControl::Type::words, QStringLiteral("Caption"), QStringLiteral("caption"));
    caption.lines = 3;
    caption.autocorrect = true;
    rows.push_back(FieldRow::of(std::move(caption)));
    // A missing or null value shows as on, matching save(), which writes true for it.
    rows.push_back(FieldRow::of({.type = FieldControl::Type::toggle,
                                 .label = QStringLiteral("Include in report"),
                                 .key = QStringLiteral("include_in_report"),
                                 .on = valueAt(draft_, "include_in_report") != false,
                                 .onToggle = [this](bool on) { setField(QStringLiteral("include_in_report"), on); }}));
    return rows;
}

Problems PhotoSheet::validate() const
{
    Problems problems;
    const std::optional<double> top = depthIn(draft_, "top_depth");
    const std::optional<double> bottom = depthIn(draft_, "bottom_depth");
    // An unreadable depth counts as missing here, because depthIn() returns none for both.
    if (kit::textOr(draft_, "photo_type") == QLatin1String("core_tray") && (!top || !bottom))
        problems.set(QStringLiteral("top_depth"), QStringLiteral("Core tray photos require both a top and bottom depth."));
    // Depths grow downwards, so 3.0 to 3.0 is refused as well as 3.0 to 2.5. For kinds other than
    // core trays, a single depth passes.
    if (top && bottom && *bottom <= *top)
        problems.set(QStringLiteral("bottom_depth"), QStringLiteral("The bottom depth must be below the top depth."));
    const double finalDepth = hole_.finalDepth();
    // The bottom depth is tested, or the top when there is no bottom: with a final depth of 10, a
    // lone top of 12 is refused. A final depth of zero turns the check off.
    if (finalDepth > 0 && bottom.value_or(top.value_or(0)) > finalDepth)
        problems.set(QStringLiteral("bottom_depth"),
                     QStringLiteral("Photo depth cannot exceed the final depth of %1 m.").arg(finalDepth, 0, 'f', 2));
    // QString counts UTF-16 units, so a character outside the basic plane, such as an emoji, uses
    // two of the 80.
    if (valueText(valueAt(draft_, "tray_number")).size() > 80)
        problems.set(QStringLiteral("tray_number"), QStringLiteral("At most 80 characters."));
    if (valueText(valueAt(draft_, "caption")).size() > 2000)
        problems.set(QStringLiteral("caption"), QStringLiteral("At most 2000 characters."));
    // A depth that does not read would otherwise be dropped on save.
    for (const char* key : {"top_depth", "bottom_depth"})
        if (!valueAt(draft_, key).is_null() && !depthIn(draft_, key))
            problems.set(QString::fromLatin1(key), QStringLiteral("Enter the depth in metres."));
    return problems;
}

bool PhotoSheet::refuseLocked()
{
    if (!refuseLockedHole(hole_, errors_))
        return false;
    rebuild();
    return true;
}

QCoro::Task<> PhotoSheet::save()
{
    // refuseLocked() comes last because it replaces the errors; a sheet that is saving or closed
    // is left untouched.
    if (saving_ || closed_ || refuseLocked())
        co_return;
    const Problems problems = validate();
    if (!problems.empty()) {
        errors_ = problems;
        rebuild();
        co_return;
    }
    // Set before the first suspension, so a second save() started while this one waits returns at
    // once.
    saving_ = true;
    errors_ = {};
    rebuild();

    const Json include = valueAt(draft_, "include_in_report");
    // The draft holds typed depths as text; here "12.5" becomes the number 12.5.
    const Json attributes{{"photo_type", valueAt(draft_, "photo_type")},
                          {"orientation", valueAt(draft_, "orientation")},
                          {"top_depth", numberOrNull(depthIn(draft_, "top_depth"))},
                          {"bottom_depth", numberOrNull(depthIn(draft_, "bottom_depth"))},
                          {"tray_number", valueAt(draft_, "tray_number")},
                          {"caption", valueAt(draft_, "caption")},
                          {"include_in_report", include.is_null() ? Json(true) : include}};
    // The sheet may be destroyed during the await. The guarded pointer tells whether it still
    // exists, and the copied services stay usable from the coroutine's own frame.
    QPointer<PhotoSheet> self(this);
    FieldServices services = services_;
    try {
        if (!photo_) {
            // An unknown height or width is passed as 0.
            auto add = services.repository.addPhoto(hole_.location.uuid, bytes_, attributes, height_.value_or(0),
                                                    width_.value_or(0));
            co_await std::move(add);
        } else {
            // Values are compared as text, so a stored 12.5 and a typed "12.5" count as equal.
            // With no differences nothing is written, yet the sheet still closes.
            const Json stored = kit::decodeDocument(photo_->data);
            Json changes = Json::object();
            for (const auto& [key, value] : attributes.items())
                if (valueText(stored.value(key, Json())) != valueText(value))
                    changes[key] = value;
            if (!changes.empty()) {
                auto update = services.repository.updatePhoto(photo_->uuid, changes);
                co_await std::move(update);
            }
        }
    } catch (const std::exception& failure) {
        // Clearing saving_ lets the user try again with the draft intact.
        if (self) {
            saving_ = false;
            errors_.set(wholePhoto, QStringLiteral("Not saved: ") + QString::fromUtf8(failure.what()));
            rebuild();
        }
        co_return;
    }
    // The write has succeeded by now, so the sync is requested even if the sheet has gone. saving_
    // stays set, as close() ends the sheet's use.
    services.sync.scheduleSync();
    if (self)
        close();
}

QString PhotoSheet::deleteExplanation() const
{
    return photo_ && photo_->uploaded ? QStringLiteral("It will be removed from the log in the office too.")
                                      : QStringLiteral("It has not been sent yet and will be gone for good.");
}

QCoro::Task<> PhotoSheet::remove()
{
    // A new picture has no stored row to delete, so this does nothing for it.
    if (!photo_ || closed_ || refuseLocked())
        co_return;
    QPointer<PhotoSheet> self(this);
    FieldServices services = services_;
    try {
        auto deleting = services.repository.deletePhoto(photo_->uuid);
        co_await std::move(deleting);
    } catch (const std::exception& failure) {
        if (self) {
            errors_.set(wholePhoto, QStringLiteral("Not deleted: ") + QString::fromUtf8(failure.what()));
            rebuild();
        }
        co_return;
    }
    services.sync.scheduleSync();
    if (self)
        close();
}

void PhotoSheet::close()
{
    if (closed_)
        return;
    // Set before the signal, so a slot that calls back into the sheet finds it closed and closed()
    // is emitted only once.
    closed_ = true;
    emit closed();
}

} // namespace drelk
