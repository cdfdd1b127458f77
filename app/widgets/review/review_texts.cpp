/*
 * Turns a change that was not taken into the wording and choices of its review card.
 * `reviewTextOf` parses the server's verdict once and passes it to helpers for the title, subject,
 * explanation and clashes, then picks the resolution. Unreadable JSON is treated as missing data,
 * so a card still gets its text. The title, the explanation and the resolution test the status
 * string separately, so a new status has to be considered in all three.
 */
#include "app/widgets/review/review_texts.h"

#include "app/log/log_json.h"
#include "app/log/record_schema.h"
#include "core/src/json_values.h"

#include <QStringList>
#include <algorithm>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// The verdict as a JSON object; a missing or unreadable one is empty.
Json verdictOf(const kit::Mutation& mutation)
{
    if (!mutation.result)
        return Json::object();
    try {
        Json verdict = kit::parseJson(kit::toStdString(*mutation.result));
        // An array or a bare text is valid JSON too, but the lookups by key that follow need an
        // object.
        return verdict.is_object() ? verdict : Json::object();
    } catch (const std::exception&) {
        return Json::object();
    }
}

// The type is checked before reading, because `get` throws on a value that is not text; a missing
// key or a number gives an empty text.
QString textOf(const Json& verdict, const char* key)
{
    const auto it = verdict.find(key);
    return it != verdict.end() && it->is_string() ? kit::toQString(it->get<std::string>()) : QString();
}

QString statusTitle(const QString& status, ReviewSide side)
{
    if (status == u"conflict")
        return QStringLiteral("Conflict");
    if (status == u"rejected_validation")
        return QStringLiteral("Refused");
    if (status == u"rejected_locked")
        return QStringLiteral("Locked");
    if (status == u"quarantined")
        return QStringLiteral("Held for review");
    if (status == u"orphaned")
        return side == ReviewSide::office ? QStringLiteral("Deleted on another device")
                                          : QStringLiteral("Deleted in the office");
    if (status == u"waiting")
        return QStringLiteral("Waiting");
    // A status unknown here is shown as it came, so the title is not left without its first part.
    return status;
}

QString operationWord(const QString& operation)
{
    if (operation == u"create")
        return QStringLiteral("new");
    if (operation == u"delete")
        return QStringLiteral("deleted");
    // Whatever is neither a creation nor a deletion reads as a change.
    return QStringLiteral("changed");
}

// The messages of one error entry joined by spaces; a lone text counts as one message.
QString messagesOf(const Json& messages)
{
    QStringList parts;
    if (messages.is_string())
        parts << kit::toQString(messages.get<std::string>());
    else if (messages.is_array()) {
        for (const Json& message : messages) {
            // Entries that are not text are skipped: ["too deep", 3, "check"] gives "too deep
            // check".
            if (message.is_string())
                parts << kit::toQString(message.get<std::string>());
        }
    }
    return parts.join(u' ');
}

// One line per entry of the verdict's "errors" map, in its order; empty without entries.
QString errorLines(const Json& verdict)
{
    const auto errors = verdict.find("errors");
    if (errors == verdict.end() || !errors->is_object())
        return {};
    QStringList lines;
    for (const auto& [key, messages] : errors->items()) {
        const QString field = kit::toQString(key);
        // The key "_" holds errors of no particular field, so its messages stand without a label.
        // Under a field's key, "top_depth" with ["is required"] becomes "top depth: is required".
        if (field == u"_")
            lines << messagesOf(messages);
        else
            lines << QString(field).replace(u'_', u' ') + QStringLiteral(": ") + messagesOf(messages);
    }
    return lines.join(u'\n');
}

// Errors that belong to no field only (none at all counts): sending again may pass.
bool onlyGeneralErrors(const Json& verdict)
{
    const auto errors = verdict.find("errors");
    if (errors == verdict.end() || !errors->is_object())
        return false;
    for (const auto& entry : errors->items()) {
        if (entry.key() != "_")
            return false;
    }
    return true;
}

// Whether the server did not judge the change itself: it refused it for want of its hole,
// which the server does not hold yet (its creation waits in the review too).
bool waitsForItsHole(const QString& status, const Json& verdict)
{
    if (status == u"waiting")
        return true;
    const auto errors = verdict.find("errors");
    // A validation error under "parent_uuid" is what marks the hole as absent on the server.
    return status == u"rejected_validation" && errors != verdict.end() && errors->is_object()
        && errors->contains("parent_uuid");
}

QString explanationOf(const QString& status, const Json& verdict, bool identifierTaken, ReviewSide side,
                      const QString& hole)
{
    const bool office = side == ReviewSide::office;
    const QString message = textOf(verdict, "message");
    // Tested before the statuses: a change refused for want of its hole has the status
    // "rejected_validation" and would otherwise end up in `errorLines` as a bare "parent uuid: …".
    if (waitsForItsHole(status, verdict))
        return (hole.isEmpty() ? QStringLiteral("Waits for its hole to be sorted out")
                               : QStringLiteral("Waits for hole ") + hole + QStringLiteral(" to be sorted out"))
            + QStringLiteral(": it is sent once the server takes the hole.");
    if (status == u"conflict") {
        // A taken identifier concerns a different hole, so the wording about two versions of one
        // record below would not fit.
        if (identifierTaken)
            return QStringLiteral("Another hole with this identifier already exists in the investigation. Rename this "
                                  "one and save again, or drop it.");
        // A deletion date on the server's copy means the other side removed the record, so keeping
        // this version restores it instead of overwriting an edit.
        if (hasValue(valueAt(verdict, "server_record"), "deleted_at"))
            return office ? QStringLiteral("Another device deleted this record while your change was queued here. "
                                           "Keep your version to bring it back, or take the deletion.")
                          : QStringLiteral("The office deleted this record while your change was queued here. Keep "
                                           "your version to bring it back, or take the deletion.");
        return office ? QStringLiteral("Another device changed this record while it was queued here. Keep your "
                                       "version or take theirs.")
                      : QStringLiteral("The office changed this record while it was queued here. Keep your version or "
                                       "take theirs.");
    }
    if (status == u"quarantined") {
        // The server's own message, when there is one, takes precedence over the general wording;
        // a locked record is handled the same way.
        if (!message.isEmpty())
            return message;
        return office ? QStringLiteral("The investigation was taken back on the server while this computer was "
                                       "offline. Your changes are held on the server for review.")
                      : QStringLiteral("The office took this investigation back while the device was offline. Your "
                                       "changes are held on the server for review.");
    }
    if (status == u"rejected_locked")
        return !message.isEmpty() ? message : QStringLiteral("This record is locked.");
    if (status == u"orphaned")
        return office ? QStringLiteral("The hole or record this belonged to was deleted on another device.")
                      : QStringLiteral("The hole or record this belonged to was deleted in the office.");
    // Reached by refused changes and by statuses not handled above. The error lines come first,
    // then the verdict's message, then a fixed sentence, so the explanation does not end up empty.
    const QString errors = errorLines(verdict);
    if (!errors.isEmpty())
        return errors;
    return !message.isEmpty() ? message : QStringLiteral("The server refused this change.");
}

// The key of the subject type without its first "geo_subsurface_".
QString subjectKey(const QString& subjectType)
{
    // "geo_subsurface_locations" becomes "locations", the form the key comparisons and schema
    // lookups here use. A type without the prefix is returned unchanged.
    QString key = subjectType;
    const QString prefix = QStringLiteral("geo_subsurface_");
    if (const qsizetype at = key.indexOf(prefix); at >= 0)
        key.remove(at, prefix.size());
    return key;
}

QString metres(double depth)
{
    return QString::number(depth, 'f', 2);
}

// "1.20–3.40 m", "at 2.50 m", or empty when the row has no depth.
QString depthsOf(const Json& row)
{
    const std::optional<double> top = kit::readNumber(row, "top_depth");
    const std::optional<double> bottom = kit::readNumber(row, "bottom_depth");
    if (top && bottom)
        return metres(*top) + QStringLiteral("\u2013") + metres(*bottom) + QStringLiteral(" m");
    // A top without a bottom counts as a point, so a top of 2.5 gives "at 2.50 m". "depth" is
    // consulted only when there is no top; a bottom alone shows nothing.
    if (const std::optional<double> at = top ? top : kit::readNumber(row, "depth"))
        return QStringLiteral("at ") + metres(*at) + QStringLiteral(" m");
    return {};
}

// The row as it would be sent: what this device stores, with the change's values over it.
Json changedRow(const kit::Mutation& mutation, const ReviewContext& context)
{
    // The stored row is the base because a change may carry just some values: a stored top of 1.2
    // with a changed bottom of 3.4 still reads "1.20–3.40 m". If the attributes cannot be parsed,
    // the stored row is used as it is.
    Json row = context.record.is_object() ? context.record : Json::object();
    try {
        const Json attributes = kit::parseJson(kit::toStdString(mutation.attributes));
        if (attributes.is_object())
            for (const auto& [key, value] : attributes.items())
                row[key] = value;
    } catch (const std::exception&) {
    }
    return row;
}

QString aboutOf(const kit::Mutation& mutation, const ReviewContext& context, const RecordSchema& schema)
{
    const QString key = subjectKey(mutation.subjectType);
    const Json row = changedRow(mutation, context);
    QStringList parts;
    if (key == u"locations") {
        // Read from the merged row, so a renamed hole appears under its new identifier; the
        // identifier in the context is the fallback.
        const QString identifier = kit::textOr(row, "identifier").trimmed();
        if (!identifier.isEmpty())
            parts << QStringLiteral("Hole ") + identifier;
        else if (!context.hole.isEmpty())
            parts << QStringLiteral("Hole ") + context.hole;
    } else if (key == u"investigations" || key == u"projects") {
        const QString name = kit::textOr(row, key == u"projects" ? "name" : "title").trimmed();
        if (!name.isEmpty())
            parts << name;
    } else {
        if (!context.hole.isEmpty())
            parts << context.hole;
        const RecordTypePtr type = schema.type(key);
        parts << (type ? type->label : QString(key).replace(u'_', u' '));
        if (const QString depths = depthsOf(row); !depths.isEmpty())
            parts << depths;
    }
    // Parts that are not known were never added, so no separator is left dangling.
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Keys of a row that are the program's own bookkeeping, not the user's values.
bool bookkeeping(const std::string& key)
{
    static const std::vector<std::string> keys{"uuid",     "id",      "version",    "records",    "photos",
                                               "location_uuid", "record_type", "created_at", "updated_at"};
    // The emptiness test must come first, since `front` on an empty string is undefined.
    return key.empty() || key.front() == '_' || std::find(keys.begin(), keys.end(), key) != keys.end();
}

QString valueShown(const Json* value)
{
    // Missing, null and empty text share one form. `clashesOf` compares these shown forms, so a
    // null here against a key the server lacks is not a clash.
    if (!value || value->is_null() || (value->is_string() && value->get_ref<const std::string&>().empty()))
        return QStringLiteral("blank");
    QString text = kit::jsonText(*value);
    // Texts of up to 60 characters stay whole; one of 61 is cut to 59 plus the ellipsis, which
    // makes 60 again.
    if (text.size() > 60)
        text = text.left(59) + QStringLiteral("\u2026");
    // The quotes set a value that really is the word blank apart from the unquoted marker for no
    // value.
    return QStringLiteral("\u201C") + text + QStringLiteral("\u201D");
}

// Fields of a record type that the program keeps by itself beside the user's values: the
// calculated ones, and whether the description was typed over its parts, which follows the
// description.
bool keptByTheProgram(const FieldSpec& field)
{
    return field.key.startsWith(QLatin1String("calc.")) || field.key == QLatin1String("description_overridden");
}

QString clashLine(QString label, const Json* mine, const Json* theirs)
{
    // Indexing an empty QString is not allowed, hence the test. The label is taken by value, so
    // the caller's copy keeps its case.
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label + QStringLiteral(": yours ") + valueShown(mine) + QStringLiteral(", theirs ") + valueShown(theirs);
}

// "Description: yours “Field CLAY”, theirs “Office CLAY”" for each value of the change
// that the server's copy holds otherwise. A record's values are the fields the user enters,
// under their labels, in the schema's order (a value inside a map, such as a description
// part, by its own field); any other row's are its keys but the bookkeeping ones, in the
// change's order.
QStringList clashesOf(const kit::Mutation& mutation, const Json& verdict, const RecordSchema& schema)
{
    // Without the server's copy there is nothing to compare with, so no lines are given.
    const auto server = verdict.find("server_record");
    if (server == verdict.end() || !server->is_object())
        return {};
    Json attributes;
    try {
        attributes = kit::parseJson(kit::toStdString(mutation.attributes));
    } catch (const std::exception&) {
        return {};
    }
    if (!attributes.is_object())
        return {};
    QStringList lines;
    // A type the schema knows is compared through its fields alone. The return after the loop
    // holds even when no line was found, so raw keys are not listed for such a record.
    if (const RecordTypePtr type = schema.type(subjectKey(mutation.subjectType))) {
        for (const FieldSpec& field : type->fields) {
            const Json* mine = field.read(attributes);
            // A field the change does not carry was not touched here, so a different value on the
            // server is no clash.
            if (!mine || keptByTheProgram(field))
                continue;
            const Json* theirs = field.read(*server);
            if (valueShown(mine) != valueShown(theirs))
                lines << clashLine(field.label, mine, theirs);
        }
        return lines;
    }
    for (const auto& [key, mine] : attributes.items()) {
        if (bookkeeping(key))
            continue;
        const auto theirs = server->find(key);
        // A null pointer stands for a key the server's copy lacks, and is shown as blank.
        const Json* theirValue = theirs == server->end() ? nullptr : &*theirs;
        if (valueShown(&mine) != valueShown(theirValue))
            lines << clashLine(kit::toQString(key).replace(u'_', u' '), &mine, theirValue);
    }
    return lines;
}

} // namespace

// Holes and investigations have fixed nouns; other types go through the schema, so a label
// "Strata" gives "strata row".
QString reviewSubject(const QString& subjectType, const RecordSchema& schema)
{
    const QString key = subjectKey(subjectType);
    if (key == u"locations")
        return QStringLiteral("hole");
    if (key == u"investigations")
        return QStringLiteral("investigation");
    const RecordTypePtr type = schema.type(key);
    const QString label = type ? type->label : QString(key).replace(u'_', u' ');
    return label.toLower() + QStringLiteral(" row");
}

ReviewText reviewTextOf(const kit::Mutation& mutation, const RecordSchema& schema, const ReviewContext& context,
                        ReviewSide side)
{
    const Json verdict = verdictOf(mutation);
    const QString& status = mutation.status;
    // This reason splits conflicts into two kinds, which differ in explanation, clashes and
    // resolution.
    const bool identifierTaken = textOf(verdict, "reason") == u"identifier_taken";
    ReviewText text;
    text.title = statusTitle(status, side) + QStringLiteral(" · ") + operationWord(mutation.operation) + u' '
                 + reviewSubject(mutation.subjectType, schema);
    text.about = aboutOf(mutation, context, schema);
    text.explanation = explanationOf(status, verdict, identifierTaken, side, context.hole);
    // With a taken identifier there are no two versions of one record to set side by side, so the
    // clashes stay empty.
    if (status == u"conflict" && !identifierTaken)
        text.clashes = clashesOf(mutation, verdict, schema);
    if (status == u"conflict")
        text.resolution = !identifierTaken                    ? ReviewResolution::keepOrTake
                          : !newHoleIdentifier(mutation).isEmpty() ? ReviewResolution::rename
                                                                   : ReviewResolution::none;
    else if (status == u"rejected_locked" || status == u"quarantined"
             || (status == u"rejected_validation" && onlyGeneralErrors(verdict)))
        text.resolution = ReviewResolution::tryAgain;
    return text;
}

// An empty result also tells `reviewTextOf` that a rename cannot be offered, so an identifier of
// spaces alone, trimmed to nothing, counts as having none. Unreadable attributes give the same
// result.
QString newHoleIdentifier(const kit::Mutation& mutation)
{
    if (mutation.operation != u"create" || subjectKey(mutation.subjectType) != u"locations")
        return {};
    try {
        const Json attributes = kit::parseJson(kit::toStdString(mutation.attributes));
        return kit::textOr(attributes, "identifier").trimmed();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace drelk
