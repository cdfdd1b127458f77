/*
 * Exports an investigation as an AGS file and tells the user how it went. `exportAgs` drives it
 * all: it reads the holes for the save dialog's title, asks for a path, syncs, fetches the
 * server's file, writes it, has it checked and counts the changes still queued. The sync must come
 * before the fetch, because the server writes the file from its own data, and the count after the
 * sync, so that it covers only what did not get through. Since the window can close during any
 * wait, the widgets are held in guarded pointers and tested again before use.
 */
#include "app/desktop/ags_export/ags_export.h"

#include "app/data/log_sheets/first_emission.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/desktop/ags_export/ags_report_dialog.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/save_dialog.h"
#include "app/log/import/ags_check.h"
#include "app/services.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QUrl>
#include <QVBoxLayout>

namespace drelk {

namespace {

// Given to the bar as the time of the progress message; `takeDown` normally hides it sooner, once
// the work ends.
constexpr std::chrono::milliseconds writingTime{30000};

// The message is taken by value and copied into the builder, so it outlives the caller's string
// while the coroutine waits. The dialog's result is dropped: there is nothing to choose.
QCoro::Task<> explain(QWidget* context, QString message)
{
    auto showing = showDesktopDialog<bool>(context, [message](kit::OfficeDialog& dialog) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* title = new QLabel(QStringLiteral("AGS export"));
        title->setProperty("officeRole", "dialogTitle");
        column->addWidget(title);
        auto* body = new QLabel(message);
        body->setWordWrap(true);
        body->setMinimumWidth(380);
        column->addWidget(body);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        auto* ok = new QPushButton(QStringLiteral("OK"));
        ok->setDefault(true);
        // The dialog is also the connection's context object, so the connection ends with it and
        // the captured reference is not used afterwards.
        QObject::connect(ok, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(true); });
        buttons->addWidget(ok);
        column->addLayout(buttons);
        return content;
    });
    co_await std::move(showing);
}

// The investigation's changes still queued on this computer.
QCoro::Task<int> changesLeft(Repository& repository, QString investigation)
{
    // Takes a single value from a watch, as the count is wanted only once. `repository` is
    // captured by reference and must outlive the wait.
    auto reading = firstEmission<std::vector<InvestigationOnDevice>>(repository.database,
        [&repository](std::function<void(const std::vector<InvestigationOnDevice>&)> onValue) {
            return repository.watchInvestigations(std::move(onValue));
        });
    const std::vector<InvestigationOnDevice> investigations = co_await std::move(reading);
    for (const InvestigationOnDevice& entry : investigations)
        if (entry.investigation.uuid == investigation)
            co_return entry.pendingCount;
    // An investigation that is not in the list counts as having nothing queued.
    co_return 0;
}

// The identifiers of the holes going into the file, in the log's order, and the log's
// name (its number, else its title).
struct FileHoles {
    QStringList identifiers;
    QString log;
};

QCoro::Task<FileHoles> fileHoles(Repository& repository, QString investigation, QStringList chosen)
{
    auto reading = firstEmission<std::vector<LocationOnDevice>>(repository.database,
        [&repository, investigation](std::function<void(const std::vector<LocationOnDevice>&)> onValue) {
            return repository.watchLocations(investigation, std::move(onValue));
        });
    const std::vector<LocationOnDevice> holes = co_await std::move(reading);
    FileHoles out;
    // The order is that of the watched list, not of `chosen`, and a chosen uuid that is not in the
    // list adds no identifier. An empty `chosen` takes every hole.
    for (const LocationOnDevice& hole : holes)
        if (chosen.isEmpty() || chosen.contains(hole.location.uuid))
            out.identifiers << hole.identifier();
    auto asking = repository.investigation(investigation);
    const std::optional<Investigation> log = co_await std::move(asking);
    // Without a stored investigation the name stays empty, and `agsFileHolds` then says "the log".
    // Trimming comes before the test, so a number made only of spaces also gives way to the title.
    if (log) {
        const kit::Json document = kit::decodeDocument(log->data);
        out.log = kit::textOr(document, "number").trimmed();
        if (out.log.isEmpty())
            out.log = kit::textOr(document, "title").trimmed();
    }
    co_return out;
}

// `QSaveFile` writes to a temporary file and puts it in place only on commit, so a failure leaves
// an earlier file at that path as it was. A short write counts as a failure too. The error is
// thrown for `exportAgs` to show.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(file.errorString().toStdString());
}

} // namespace

// Zero would read "0 changes", so the caller asks only when something is left.
QString changesNotInFile(int count)
{
    return count == 1 ? QStringLiteral("1 change on this computer is not in it yet.")
                      : QString::number(count) + QStringLiteral(" changes on this computer are not in it yet.");
}

QString agsFileHolds(const QStringList& identifiers, bool wholeLog, const QString& log)
{
    const QString of = QStringLiteral(" of ") + (log.isEmpty() ? QStringLiteral("the log") : log);
    // A fixed English locale keeps the grouping the same whatever the computer's settings: 1745
    // becomes "1,745".
    const QLocale english(QLocale::English);
    QString holes;
    if (wholeLog)
        holes = identifiers.size() == 1 ? QStringLiteral("the one hole ") + identifiers.front()
                                        : QStringLiteral("the ") + english.toString(qsizetype(identifiers.size()))
                                              + QStringLiteral(" holes");
    else if (identifiers.size() <= 3)
        holes = identifiers.size() <= 1 ? identifiers.value(0)
                                        : QStringList(identifiers.mid(0, identifiers.size() - 1)).join(QStringLiteral(", "))
                                              + QStringLiteral(" and ") + identifiers.back();
    else
        holes = QStringList(identifiers.mid(0, 3)).join(QStringLiteral(", ")) + QStringLiteral(" and ")
            + english.toString(qsizetype(identifiers.size() - 3)) + QStringLiteral(" more");
    return QStringLiteral("Export AGS4: ") + holes + of;
}

QCoro::Task<> exportAgs(QWidget* context, AppServices& services, QString fileName, QString investigationUuid,
    QStringList holes)
{
    // Both are taken before the first wait, while `context` is sure to exist; either becomes null
    // if its widget is destroyed later.
    QPointer<MessageBarHost> bar = MessageBarHost::of(context);
    QPointer<QWidget> view(context);
    // The comparison is case-sensitive, so "J1234.AGS" becomes "J1234.AGS.ags".
    if (!fileName.endsWith(QLatin1String(".ags")))
        fileName += QStringLiteral(".ags");
    // This and the save dialog run outside the `try`, so an exception from them goes to the caller
    // instead of being explained here.
    auto listing = fileHoles(services.repository(), investigationUuid, holes);
    const FileHoles going = co_await std::move(listing);
    if (!view)
        co_return;
    auto choosing = currentSaveDialog().choose(context,
        {.extension = QStringLiteral("ags"), .label = QStringLiteral("AGS4"),
         .mimeType = QStringLiteral("public.plain-text"), .suggestedName = fileName,
         .title = agsFileHolds(going.identifiers, holes.isEmpty(), going.log)});
    const std::optional<QString> path = co_await std::move(choosing);
    // Cancelling ends the export before anything is synced, fetched or shown.
    if (!path)
        co_return;
    if (bar)
        bar->showBar({.text = QStringLiteral("Writing the AGS file…"), .time = writingTime});
    const auto takeDown = [&bar] {
        if (bar)
            bar->hideBar();
    };
    // A coroutine may not `co_await` inside a catch handler, so the handlers only store the text
    // and the dialog is shown after them.
    std::optional<QString> failed;
    try {
        auto syncing = services.sync().sync();
        co_await std::move(syncing);
        // Being offline is asked after the sync, and ends the export before a request is made or
        // the chosen file is touched.
        if (services.sync().offline()) {
            takeDown();
            if (view) {
                auto explaining = explain(view, QStringLiteral("The AGS file is written by the server, from the "
                                                               "investigation as it holds it. Connect to the internet "
                                                               "and try again."));
                co_await std::move(explaining);
            }
            co_return;
        }
        QString request = QStringLiteral("/investigations/") + investigationUuid + QStringLiteral("/ags");
        // The joined list is encoded as a whole, commas included: uuids a1 and b2 give
        // `?locations=a1%2Cb2`. With no chosen holes the parameter is left out, which asks for the
        // whole investigation.
        if (!holes.isEmpty())
            request += QStringLiteral("?locations=") + QString::fromLatin1(QUrl::toPercentEncoding(holes.join(u',')));
        auto fetching = services.session().api().send(request);
        const kit::ApiResponse answer = co_await std::move(fetching);
        // The bytes are saved exactly as received, and before the check, so broken AGS rules do
        // not keep the file from the user.
        writeFile(*path, answer.body);
        auto checking = checkAgs(services.session().api(), QString::fromUtf8(answer.body));
        const AgsReport report = co_await std::move(checking);
        auto counting = changesLeft(services.repository(), investigationUuid);
        const int left = co_await std::move(counting);
        takeDown();
        // Splits on both kinds of slash and keeps the last part, so the messages show the file's
        // name without its folder.
        const QString name = path->section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
        // What the server left out of the file (records of no group it writes), said with it.
        const QString notWritten = QString::fromUtf8(answer.header("Ags-Left-Out")).trimmed();
        // Each part brings its own leading space, so it can follow a full stop directly: two
        // queued changes give "Saved J1234.ags. 2 changes on this computer are not in it yet."
        const QString lacking = (left > 0 ? QStringLiteral(" ") + changesNotInFile(left) : QString())
            + (notWritten.isEmpty() ? QString() : QStringLiteral(" ") + notWritten);
        // With broken rules the report dialog already says the file was saved, so the bar follows
        // only if something is lacking, and only once the dialog is closed. With none broken, the
        // bar says it all.
        if (!report.clean()) {
            if (view) {
                auto reporting = showAgsReport(view, report, QStringLiteral("Saved ") + name);
                co_await std::move(reporting);
            }
            if (bar && !lacking.isEmpty())
                bar->showBar({.text = QStringLiteral("Saved ") + name + QStringLiteral(".") + lacking});
        } else if (bar) {
            bar->showBar({.text = QStringLiteral("Saved ") + name + QStringLiteral(", ") + report.label
                                  + QStringLiteral(": no AGS rule broken.") + lacking});
        }
    } catch (const kit::ApiException& failure) {
        // The server's failure is shown in its own words; the handler below puts a lead-in before
        // other errors.
        failed = failure.message;
    } catch (const std::exception& failure) {
        failed = QStringLiteral("The AGS file could not be saved: ") + QString::fromUtf8(failure.what());
    }
    if (!failed)
        co_return;
    // The progress message may still be up if the failure came early, so it is hidden before the
    // dialog waits for the user.
    takeDown();
    if (view) {
        auto explaining = explain(view, *failed);
        co_await std::move(explaining);
    }
}

} // namespace drelk
