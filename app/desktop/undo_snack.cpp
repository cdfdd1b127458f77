/*
 * Offers to take back a change through a message bar with an "Undo" action. showUndoSnack notes
 * the time and shows the bar; pressing the action checks that the host is there, that the time has
 * not run out and that the page is still in the host's window, in that order. Only then does
 * confirmAndUndo ask the question and, on a yes, await the undo.
 */
#include "app/desktop/undo_snack.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/message_bar_host.h"
#include "core/src/ui/detached_task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace drelk {

namespace {

constexpr std::chrono::milliseconds barTime{12000};
constexpr qint64 undoWindowMs = 120000;

QWidget* buildConfirmation(kit::OfficeDialog& dialog, const QString& question)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Undo?"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);
    auto* body = new QLabel(question);
    body->setWordWrap(true);
    body->setMinimumWidth(360);
    column->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto* keep = new QPushButton(QStringLiteral("Keep it"));
    keep->setFlat(true);
    auto* undo = new QPushButton(QStringLiteral("Undo"));
    undo->setDefault(true);
    buttons->addWidget(keep);
    buttons->addWidget(undo);
    QObject::connect(keep, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(false); });
    QObject::connect(undo, &QPushButton::clicked, &dialog, [&dialog] { dialog.closeWith(true); });
    column->addLayout(buttons);
    return content;
}

// The parameters are taken by value so that the coroutine keeps its own copies: it runs detached,
// and undo with all it captured must stay alive while the task it returned is awaited.
QCoro::Task<> confirmAndUndo(QPointer<QWidget> context, QString question, std::function<QCoro::Task<>()> undo)
{
    auto asking = showDesktopDialog<bool>(context, [question](kit::OfficeDialog& dialog) {
        return buildConfirmation(dialog, question);
    });
    const std::optional<bool> answer = co_await std::move(asking);
    // A dialog that ends without an answer counts as "Keep it".
    if (answer.value_or(false)) {
        auto undoing = undo();
        co_await std::move(undoing);
    }
}

} // namespace

void showUndoSnack(QWidget* context, QString question, QString message, std::function<QCoro::Task<>()> undo)
{
    QPointer<MessageBarHost> host = MessageBarHost::of(context);
    if (!host)
        return;
    // The host's clock gives both this time and the one at the press, so the two can be compared.
    const QDateTime shownAt = host->clock().now();
    QPointer<QWidget> page(context);
    host->showBar({.text = std::move(message),
        .time = barTime,
        .persist = true,
        .actionLabel = QStringLiteral("Undo"),
        .action = [host, shownAt, page, question = std::move(question), undo = std::move(undo)] {
            if (!host)
                return;
            // A press at exactly 120000 ms still goes through; one at 120001 ms gets the message
            // instead.
            if (shownAt.msecsTo(host->clock().now()) > undoWindowMs) {
                host->showBar({.text = QStringLiteral("Too late to undo from here: change it back where it was made.")});
                return;
            }
            if (page && page->window() == host->window())
                kit::runDetached(confirmAndUndo(page, question, undo), "undoing a change");
        }});
}

} // namespace drelk
