/*
 * Sorts a picked file by its extension and turns the server's JSON answers about files it reads
 * into progress states, drafts and failure texts. The two draft functions share one path: the
 * server's notes are flattened to plain strings by messagesOf and handed to
 * ImportDraft::fromCorvek beside the draft map. Nothing here keeps state or talks to the network;
 * callers pass in answers they already hold.
 */
#include "app/import/import_source.h"

#include "core/src/api_exception.h"
#include "core/src/json_values.h"

#include <nlohmann/json.hpp>

#include <QFileInfo>

#include <stdexcept>

namespace drelk {

namespace {

// Takes both shapes of note: {"message": "x"} and a bare "x" each give "x". An object without
// "message" is still shown, as its whole text, and anything but an array gives no messages.
QStringList messagesOf(const kit::Json& list)
{
    QStringList out;
    if (!list.is_array())
        return out;
    for (const kit::Json& item : list) {
        if (item.is_object() && item.contains("message"))
            out << kit::jsonText(item.at("message"));
        else
            out << kit::jsonText(item);
    }
    return out;
}

} // namespace

QString importFileName(const QString& path) { return QFileInfo(path).fileName(); }

ImportFileKind importFileKind(const QString& path)
{
    const QString name = importFileName(path);
    // The last dot decides, so "site.v2.PDF" counts as "pdf". A name with no dot, or one ending in
    // a dot, has an empty extension and falls through to AGS.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
    if (extension == QLatin1String("pdf"))
        return ImportFileKind::pdfLogs;
    if (extension == QLatin1String("gpj") || extension == QLatin1String("xlsx") || extension == QLatin1String("xlsm"))
        return ImportFileKind::gint;
    return ImportFileKind::ags;
}

ReadingProgress pdfLogProgress(const kit::Json& answer)
{
    const QString status = kit::textOr(answer, "status");
    ReadingProgress progress { .done = status == QLatin1String("completed") };
    if (status == QLatin1String("failed")) {
        const auto error = answer.find("error");
        const auto message = answer.find("message");
        // A null "error" counts as absent, so a failed job always ends up with some sentence to
        // show.
        progress.error = error != answer.end() && !error->is_null() ? kit::jsonText(*error)
            : message != answer.end() && !message->is_null()        ? kit::jsonText(*message)
                                                                    : QStringLiteral("The server could not read the PDF.");
    }
    progress.message = kit::readString(answer, "message")
                           .value_or(QStringLiteral("The server is reading the logs. A long PDF takes a few minutes."));
    return progress;
}

ImportDraft draftFromServerReading(const kit::Json& answer)
{
    const kit::Json& review = kit::mapAt(answer, "review");
    QStringList messages = messagesOf(kit::listAt(review, "errors"));
    messages << messagesOf(kit::listAt(review, "warnings"));
    return ImportDraft::fromCorvek(kit::mapAt(answer, "draft"), messages);
}

ImportDraft draftFromGint(const kit::Json& answer)
{
    // Looked up with find, so that an absent, null or non-object draft all end in the same
    // exception.
    const auto draft = answer.find("draft");
    if (draft == answer.end() || !draft->is_object())
        throw std::invalid_argument("The server's answer holds no draft.");
    return ImportDraft::fromCorvek(*draft, messagesOf(kit::listAt(answer, "warnings")));
}

QString importServerFailure(const std::exception& failure)
{
    // Offline is told apart first, because the user needs to hear why this kind of file depends on
    // a connection.
    if (const auto* offline = dynamic_cast<const kit::OfflineException*>(&failure))
        return QStringLiteral("A gINT file or PDF logs are read by the server, which could not be reached. ")
            + offline->message;
    return kit::failureText(failure);
}

} // namespace drelk
