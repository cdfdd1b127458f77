/*
 * Turns the status and stored JSON verdict of a change into the words and the way out shown for
 * it. reviewTextOf() parses the verdict once and hands it to the helpers, which keep no state.
 * Whatever the verdict lacks is replaced by a fixed sentence, so a missing or broken verdict still
 * gives a complete text.
 */
#include "app/screens/review/review_texts.h"

#include "app/log/record_schema.h"
#include "core/src/json_values.h"

#include <QStringList>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

using kit::Json;

// The verdict as a JSON object; a missing or unreadable one is empty.
Json verdictOf(const kit::Mutation& mutation)
{
    if (!mutation.result)
        return Json::object();
    // Text that does not parse throws and ends as an empty object. Valid JSON of another kind,
    // such as a list, is treated the same way, so the helpers can count on an object.
    try {
        Json verdict = kit::parseJson(kit::toStdString(*mutation.result));
        return verdict.is_object() ? verdict : Json::object();
    } catch (const std::exception&) {
        return Json::object();
    }
}

// An absent key and a value that is not text both give an empty string, so callers need only one
// test.
QString textOf(const Json& verdict, const char* key)
{
    const auto it = verdict.find(key);
    return it != verdict.end() && it->is_string() ? kit::toQString(it->get<std::string>()) : QString();
}

QString statusTitle(const QString& status)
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
        return QStringLiteral("Deleted in the office");
    // A status without a title of its own is shown as it stands.
    return status;
}

QString operationWord(const QString& operation)
{
    if (operation == u"create")
        return QStringLiteral("new");
    if (operation == u"delete")
        return QStringLiteral("deleted");
    // Any operation other than create and delete reads as a change.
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
    // The key "_" holds messages that belong to no field and gets no label. For example, "_" with
    // "Try later" and "top_depth" with "is required" and "must be a number" give the lines "Try
    // later" and "top depth: is required must be a number".
    for (const auto& [key, messages] : errors->items()) {
        const QString field = kit::toQString(key);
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
    // A verdict without an "errors" object answers false, whereas an object with no entries passes
    // through the loop and answers true.
    const auto errors = verdict.find("errors");
    if (errors == verdict.end() || !errors->is_object())
        return false;
    for (const auto& entry : errors->items()) {
        if (entry.key() != "_")
            return false;
    }
    return true;
}

// The order of sources differs by status. A conflict and an orphaned change use fixed sentences; a
// held or locked one prefers the server's message. Any other status shows the error lines first,
// then the message, then a general sentence.
QString explanationOf(const QString& status, const Json& verdict, bool identifierTaken)
{
    const QString message = textOf(verdict, "message");
    if (status == u"conflict") {
        return identifierTaken
            ? QStringLiteral("Another hole with this identifier already exists in the investigation. Rename this one "
                             "and save again, or drop it.")
            : QStringLiteral("The office changed this record while it was queued here. Keep your version or take "
                             "theirs.");
    }
    if (status == u"quarantined") {
        return !message.isEmpty() ? message
                                  : QStringLiteral("The office took this investigation back while the device was "
                                                   "offline. Your changes are held on the server for review.");
    }
    if (status == u"rejected_locked")
        return !message.isEmpty() ? message : QStringLiteral("This record is locked.");
    if (status == u"orphaned")
        return QStringLiteral("The hole or record this belonged to was deleted in the office.");
    const QString errors = errorLines(verdict);
    if (!errors.isEmpty())
        return errors;
    return !message.isEmpty() ? message : QStringLiteral("The server refused this change.");
}

} // namespace

QString reviewSubject(const QString& subjectType, const RecordSchema& schema)
{
    QString key = subjectType;
    const QString prefix = QStringLiteral("geo_subsurface_");
    // Only the prefix is cut out, so "geo_subsurface_locations" becomes "locations" and reads
    // "hole". A type the schema lacks, such as "geo_subsurface_water_strikes", reads "water
    // strikes row".
    if (const qsizetype at = key.indexOf(prefix); at >= 0)
        key.remove(at, prefix.size());
    if (key == u"locations")
        return QStringLiteral("hole");
    if (key == u"investigations")
        return QStringLiteral("investigation");
    const RecordTypePtr type = schema.type(key);
    const QString label = type ? type->label : QString(key).replace(u'_', u' ');
    return label.toLower() + QStringLiteral(" row");
}

ReviewText reviewTextOf(const kit::Mutation& mutation, const RecordSchema& schema)
{
    const Json verdict = verdictOf(mutation);
    const QString& status = mutation.status;
    // The reason matters only for a conflict, where it selects both the explanation and the way
    // out.
    const bool identifierTaken = textOf(verdict, "reason") == u"identifier_taken";
    ReviewText text;
    text.title = statusTitle(status) + QStringLiteral(" · ") + operationWord(mutation.operation) + u' '
                 + reviewSubject(mutation.subjectType, schema);
    text.explanation = explanationOf(status, verdict, identifierTaken);
    // A taken identifier offers no choice of versions, as the clash is with another hole and the
    // explanation asks for a rename. Refusals with field errors, orphaned changes and unlisted
    // statuses keep the default, none.
    if (status == u"conflict")
        text.resolution = identifierTaken ? ReviewResolution::none : ReviewResolution::keepOrTake;
    else if (status == u"rejected_locked" || status == u"quarantined"
             || (status == u"rejected_validation" && onlyGeneralErrors(verdict)))
        text.resolution = ReviewResolution::tryAgain;
    return text;
}

} // namespace drelk
