/*
 * Shows the state of the update service and turns button presses into calls on it. Each change
 * signal of the service runs rebuild, which throws the body away and makes it anew from the
 * service's current values, so no widget has to be kept in step by hand. An event filter on the
 * dialog and its parent holds a required update open. Restarting first awaits the caller's
 * preparation, then the install, and ends the program only if the install started.
 */
#include "app/desktop/updater/update_dialog.h"

#include "app/desktop/desktop_theme.h"
#include "app/desktop/updater/update_service.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/detached_task.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace drelk {

namespace {

constexpr int contentWidth = 420;

QLabel* wrapped(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

UpdateDialogContent::UpdateDialogContent(kit::OfficeDialog& dialog, UpdateService& service,
    BeforeInstall beforeInstall, QString currentVersion)
    : dialog_(dialog), service_(service), beforeInstall_(std::move(beforeInstall)), current_(std::move(currentVersion))
{
    setFixedWidth(contentWidth);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    // Two filters are needed: Escape arrives at the dialog, while a click beside it arrives at the
    // dialog's parent.
    dialog.installEventFilter(this);
    if (dialog.parentWidget())
        dialog.parentWidget()->installEventFilter(this);
    connect(&service, &UpdateService::changed, this, &UpdateDialogContent::rebuild);
    // The service goes with its window; the dialog, which may outlive that window's
    // workspace, stops asking it and goes too.
    connect(&service, &QObject::destroyed, this, [this] {
        // The filters go first: eventFilter reads service_, which is no longer usable here, and
        // dismissing the dialog can send further events.
        dialog_.removeEventFilter(this);
        if (dialog_.parentWidget())
            dialog_.parentWidget()->removeEventFilter(this);
        // The service may go while the dialog is already finished, and then there is nothing left
        // to dismiss.
        if (!dialog_.isFinished())
            dialog_.dismiss();
    });
    rebuild();
}

bool UpdateDialogContent::eventFilter(QObject* watched, QEvent* event)
{
    // Read afresh at each event, so an update that becomes required while the dialog is open is
    // held from then on.
    const bool required = service_.latest() && service_.latest()->required;
    if (!required)
        return false;
    // Escape can come as a ShortcutOverride before its KeyPress, so both are stopped.
    if (watched == &dialog_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        event->accept();
        return true;
    }
    // A click on the barrier beside the dialog.
    if (watched == dialog_.parentWidget() && event->type() == QEvent::MouseButtonPress)
        return true;
    return false;
}

void UpdateDialogContent::rebuild()
{
    // Deleting the body removes all the labels and buttons of the last build with it; on the first
    // run it is null and nothing happens. Pointers to widgets in the body must not be kept across
    // a rebuild.
    delete body_;
    body_ = new QWidget;
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column_->addWidget(body_);

    const std::optional<AppUpdate>& update = service_.latest();
    const UpdateState state = service_.state();
    auto* title = new QLabel(update ? QStringLiteral("Borehole Logging ") + update->version : QStringLiteral("Updates"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);
    column->addSpacing(12);
    const QColor error = kit::themeAt(&dialog_).scheme.error;

    // Without an update on offer, one line of text tells a failed check, a running check and being
    // up to date apart.
    if (!update) {
        QString text = QStringLiteral("Borehole Logging ") + current_ + QStringLiteral(" is the newest version.");
        if (state == UpdateState::failed)
            text = service_.error().value_or(QStringLiteral("Something went wrong."));
        else if (state == UpdateState::checking)
            text = QStringLiteral("Checking…");
        column->addWidget(wrapped(text));
    } else {
        QString lead;
        if (update->required)
            lead = QStringLiteral("This version (") + current_ + QStringLiteral(") can no longer sync. Update to ")
                   + update->version + QStringLiteral(" to carry on; what is on this computer is kept.");
        else {
            lead = QStringLiteral("You have ") + current_ + QStringLiteral(".");
            // The size is left out when the service does not know it. It is counted in units of
            // 1048576 bytes and rounded: 73400320 bytes are shown as 70 MB.
            if (update->sizeBytes)
                lead += QStringLiteral(" · ") + QString::number(std::lround(double(*update->sizeBytes) / 1048576.0))
                        + QStringLiteral(" MB");
        }
        column->addWidget(wrapped(lead));
        if (!update->notes.trimmed().isEmpty()) {
            column->addSpacing(12);
            auto* notes = wrapped(update->notes.trimmed());
            auto* scroll = new QScrollArea;
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setWidget(notes);
            scroll->viewport()->setAutoFillBackground(false);
            notes->setAutoFillBackground(false);
            scroll->setMaximumHeight(220);
            // Short notes take just the height they need and long ones scroll: a label 100 high
            // gets an area of at least 104, one 500 high stops at 220.
            scroll->setMinimumHeight(std::min(220, notes->heightForWidth(contentWidth) + 4));
            column->addWidget(scroll);
        }
        if (state == UpdateState::downloading) {
            column->addSpacing(14);
            auto* bar = new QProgressBar;
            bar->setTextVisible(false);
            bar->setFixedHeight(6);
            // The progress is a fraction, shown in thousandths: 0.256 sets the bar to 256 of 1000.
            // While it is unknown, the range 0 to 0 makes Qt show a busy bar without a value.
            if (service_.progress()) {
                bar->setRange(0, 1000);
                bar->setValue(int(std::lround(*service_.progress() * 1000)));
            } else {
                bar->setRange(0, 0);
            }
            column->addWidget(bar);
        }
        if (state == UpdateState::failed) {
            column->addSpacing(12);
            auto* failure = wrapped(service_.error().value_or(QString()));
            failure->setStyleSheet(QStringLiteral("color: ") + kit::cssColour(error));
            column->addWidget(failure);
        }
        if (state == UpdateState::ready) {
            column->addSpacing(12);
            // An installer with an empty note installs by itself, so the text describes the
            // restart. A note that is not empty takes its place, and the restart button below is
            // then left out.
            const QString note = service_.installer().installNote(service_.downloadedFile().value_or(QString()));
            column->addWidget(wrapped(note.isEmpty() ? QStringLiteral("What you have typed is saved and sent first. The "
                                                                      "app closes, updates and opens again.")
                                                     : note));
        }
    }

    column->addSpacing(16);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    // The action is a generic parameter because each lambda passed in has a type of its own. The
    // references captured here are used only while rebuild runs; the click handlers themselves
    // capture just this.
    const auto button = [&](const QString& text, bool filled, auto action) {
        auto* added = new QPushButton(text);
        added->setFlat(!filled);
        added->setDefault(filled);
        connect(added, &QPushButton::clicked, this, action);
        buttons->addWidget(added);
    };
    // Keeps "Check again" from starting a second check while one is running.
    const bool busy = state == UpdateState::checking || state == UpdateState::downloading
                      || state == UpdateState::installing;
    if (!update)
        button(QStringLiteral("Close"), false, [this] { dialog_.dismiss(); });
    // A required update gets no way to put it off, in step with eventFilter, which blocks Escape
    // and clicks beside the dialog.
    if (update && !update->required)
        button(QStringLiteral("Later"), false, [this] { dialog_.dismiss(); });
    if (!update && !busy)
        button(QStringLiteral("Check again"), false,
            [this] { kit::runDetached(service_.check(false), "checking for updates"); });
    if (update && state == UpdateState::available)
        button(QStringLiteral("Download"), true, [this] { kit::runDetached(service_.download(), "downloading the update"); });
    // A failure with an update on offer starts the download again; a failure without one gets
    // "Check again" above.
    if (update && state == UpdateState::failed)
        button(QStringLiteral("Try again"), true, [this] { kit::runDetached(service_.download(), "downloading the update"); });
    // Where the platform installs nothing, the note above says where the file is instead.
    if (update && state == UpdateState::ready
        && service_.installer().installNote(service_.downloadedFile().value_or(QString())).isEmpty())
        button(QStringLiteral("Restart to update"), true, [this] { kit::runDetached(restart(), "installing the update"); });
    column->addLayout(buttons);
}

QCoro::Task<> UpdateDialogContent::restart()
{
    // Taken before the first wait, since this object may be destroyed during it and its members
    // could then no longer be read.
    QPointer<UpdateDialogContent> self(this);
    // The service goes with its window's workspace, which may close while the grids are
    // saved and sent (a revoked access signs out): the content may still be there then.
    QPointer<UpdateService> service(&service_);
    if (beforeInstall_) {
        auto saving = beforeInstall_();
        co_await std::move(saving);
    }
    // From here on the local pointers decide: if either the content or the service has gone,
    // nothing is installed.
    if (!self || !service)
        co_return;
    auto installing = service->install();
    const bool started = co_await std::move(installing);
    // Uses neither the content nor the service, so it needs no second check after the wait. If the
    // install did not start, the program runs on.
    if (started)
        QCoreApplication::exit(0);
}

QCoro::Task<> showUpdateDialog(QWidget* context, UpdateService& service, BeforeInstall beforeInstall,
    QString currentVersion)
{
    auto showing = showDesktopDialog<bool>(context,
        [&service, beforeInstall = std::move(beforeInstall), currentVersion](kit::OfficeDialog& dialog) {
            // The content gets its own copy of the callback, but only a reference to the service,
            // whose end it watches for.
            return new UpdateDialogContent(dialog, service, beforeInstall, currentVersion);
        });
    co_await std::move(showing);
}

} // namespace drelk
