/*
 * Keeps the user waiting behind a spinner while the server works, and lets them stop. Both entry
 * points start a detached coroutine that shares one heap-held state with the dialog. The coroutine
 * stores its result there and then closes the dialog; the dialog's finished handler marks the
 * state cancelled if it finds no result. Once the dialog is gone, the entry point reads the same
 * state to tell an answer, a failure and a cancel apart, so the result has to be stored before the
 * close.
 */
#include "app/desktop/import/reading_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/import/notice_dialog.h"
#include "app/import/import_source.h"
#include "core/src/clock.h"
#include "core/src/ui/activity_spinner.h"
#include "core/src/ui/detached_task.h"

#include <nlohmann/json.hpp>

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>

namespace drelk {

namespace {

// A row of a spinner and the text, under a title when there is one, and "Cancel".
QWidget* waitingContent(kit::OfficeDialog& dialog, const QString& title, const QString& text, QLabel** shown)
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("server-reading"));
    content->setFixedWidth(440);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title);
        heading->setProperty("officeRole", "dialogTitle");
        column->addWidget(heading);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(new kit::ActivitySpinner(20), 0, Qt::AlignTop);
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    row->addWidget(label, 1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setFlat(true);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, [&dialog] { dialog.dismiss(); });
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    *shown = label;
    return content;
}

// Shared by the detached job, the dialog's handlers and readOnServer, so it lives until the last
// of them lets go. The dialog and label are guarded pointers because progress can arrive after
// both are destroyed.
struct ReadingJob {
    bool cancelled = false;
    QPointer<kit::OfficeDialog> dialog;
    QPointer<QLabel> text;
    std::optional<ReadingOutcome> outcome;
};

// The job may run on for a while after a cancel, until the polling asks `cancelled` again, so
// `api` and `clock` must outlive the dialog too.
QCoro::Task<> runJob(std::shared_ptr<ReadingJob> job, kit::Api& api, kit::Clock& clock, ReadingSteps steps, ReadingTimes times)
{
    auto running = runServerReading(
        api, clock, std::move(steps), [job] { return job->cancelled; },
        [job](const QString& text) {
            if (job->text)
                job->text->setText(text);
        },
        times);
    ReadingOutcome outcome = co_await std::move(running);
    if (job->cancelled || !job->dialog || job->dialog->isFinished())
        co_return;
    if (!outcome.answer && !outcome.failure)
        co_return;
    // Stored before the close: the finished handler would otherwise take this for a cancel and
    // readOnServer would return nothing.
    job->outcome = std::move(outcome);
    job->dialog->closeWith(true);
}

struct Request {
    bool cancelled = false;
    QPointer<kit::OfficeDialog> dialog;
    std::optional<kit::Json> answer;
    std::exception_ptr failure;
};

QCoro::Task<> awaitRequest(std::shared_ptr<Request> state, QCoro::Task<kit::Json> request, QPointer<QWidget> context,
                           QString failureTitle)
{
    // A coroutine may not await inside a catch handler, so the text is carried out of it and told
    // below.
    std::optional<QString> lateFailure;
    try {
        kit::Json answer = co_await std::move(request);
        if (state->cancelled)
            co_return;
        state->answer = std::move(answer);
    } catch (const std::exception& failure) {
        // After a cancel awaitOnServer no longer waits, so only the text is of use. Before one,
        // the exception itself is kept, with its type, to be rethrown there.
        if (state->cancelled)
            lateFailure = importServerFailure(failure);
        else
            state->failure = std::current_exception();
    }
    if (lateFailure) {
        // The user has gone on; the failure is still told.
        if (context) {
            auto telling = showNotice(context, failureTitle, *lateFailure);
            co_await std::move(telling);
        }
        co_return;
    }
    // A request that ended before its dialog was built finds a null pointer here and has nothing
    // to close.
    if (state->dialog && !state->dialog->isFinished())
        state->dialog->closeWith(true);
}

} // namespace

QCoro::Task<std::optional<kit::Json>> readOnServer(QWidget* context, kit::Api& api, ReadingSteps steps, QString title,
                                                   kit::Clock* clock, ReadingTimes times)
{
    QPointer<QWidget> view(context);
    auto job = std::make_shared<ReadingJob>();
    kit::Clock& ticking = clock ? *clock : kit::Clock::system();
    auto showing = showDesktopDialog<bool>(context, [job, &api, &ticking, steps, title, times](kit::OfficeDialog& dialog) {
        QLabel* text = nullptr;
        QWidget* content = waitingContent(dialog, title, sendingText, &text);
        job->dialog = &dialog;
        job->text = text;
        // Any way the dialog closes before the job ends stops the polling.
        QObject::connect(&dialog, &kit::OfficeDialog::finished, &dialog, [job] {
            if (!job->outcome)
                job->cancelled = true;
        });
        // Started only after the dialog and label are recorded, because the task may run at once
        // and a result without a dialog is dropped.
        kit::runDetached(runJob(job, api, ticking, steps, times), "Reading on the server");
        return content;
    });
    co_await std::move(showing);
    if (!job->outcome)
        co_return std::nullopt;
    // The failure is told here and not thrown, so callers see the same empty result as after a
    // cancel.
    if (job->outcome->failure) {
        if (view) {
            auto telling = showNotice(view, title, *job->outcome->failure);
            co_await std::move(telling);
        }
        co_return std::nullopt;
    }
    co_return std::move(job->outcome->answer);
}

QCoro::Task<std::optional<kit::Json>> awaitOnServer(QWidget* context, QCoro::Task<kit::Json> request, QString text,
                                                    QString failureTitle)
{
    auto state = std::make_shared<Request>();
    // A QCoro task runs at once up to its first real wait. A request that is already finished has
    // therefore filled the state by the next line, and no dialog flashes up.
    kit::runDetached(awaitRequest(state, std::move(request), QPointer<QWidget>(context), failureTitle),
                     "Waiting on the server");
    if (!state->answer && !state->failure) {
        auto showing = showDesktopDialog<bool>(context, [state, text](kit::OfficeDialog& dialog) {
            QLabel* shown = nullptr;
            QWidget* content = waitingContent(dialog, QString(), text, &shown);
            state->dialog = &dialog;
            QObject::connect(&dialog, &kit::OfficeDialog::finished, &dialog, [state] {
                if (!state->answer && !state->failure)
                    state->cancelled = true;
            });
            return content;
        });
        co_await std::move(showing);
    }
    if (state->failure)
        std::rethrow_exception(state->failure);
    // Still empty after a cancel, which is how the caller learns of it.
    co_return std::move(state->answer);
}

} // namespace drelk
