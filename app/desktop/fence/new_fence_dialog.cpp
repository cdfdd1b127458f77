/*
 * Asks for a name and a choice of sections, then stores them as a new fence. `showNewFenceDialog`
 * waits for the first list of section rows through `FirstSections`, then shows a `NewFenceDialog`
 * built from a copy of it, so later changes to the sections do not reach an open dialog. Edits to
 * the name and the ticks run through `refresh`, which decides whether the buttons can be used.
 * `create` writes the row, schedules a sync and closes the dialog with the uuid. Both coroutines
 * hold a `QPointer` across their waits, since the widget may be deleted meanwhile.
 */
#include "app/desktop/fence/new_fence_dialog.h"

#include "app/data/repository.h"
#include "app/desktop/desktop_theme.h"
#include "app/log/scene3d/fence_document.h"
#include "app/services.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"
#include "core/src/ui/shared_views.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <coroutine>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// A row without a kind counts as a plain section, so the dialog offers it.
QString kindOf(const SectionOnDevice& row)
{
    const kit::Json data = row.data();
    return kit::textOr(data, "kind", QStringLiteral("section"));
}

// The first list of the project's desktop sections, awaited; the stream ends with it. The
// resumption is posted, so that the stream's callback has returned before it ends.
class FirstSections {
public:
    FirstSections(Repository& repository, QString projectUuid)
        : repository_(repository), projectUuid_(std::move(projectUuid))
    {
    }
    // Suspends every time, because the watch is not started until `await_suspend`.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        // The callback holds `this`, so the object must stay where it is until `await_resume`; in
        // `showNewFenceDialog` it is a local of the waiting coroutine.
        watch_ = repository_.watchSections(projectUuid_, std::nullopt, [this, handle](const auto& rows) {
            // Another list may arrive between the first one and the posted resumption. Taking it
            // would resume the same handle twice, which is undefined.
            if (rows_)
                return;
            rows_ = rows;
            QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); });
        });
    }
    std::vector<SectionOnDevice> await_resume()
    {
        // Ends the watch before the rows are moved out. `rows_` is set by now, as the callback
        // fills it before it posts the resumption.
        watch_.cancel();
        return std::move(*rows_);
    }

private:
    Repository& repository_;
    QString projectUuid_;
    kit::Subscription watch_;
    std::optional<std::vector<SectionOnDevice>> rows_;
};

} // namespace

NewFenceDialog::NewFenceDialog(kit::OfficeDialog& dialog, AppServices& services, QString projectUuid,
                               const std::vector<SectionOnDevice>& rows)
    : dialog_(dialog)
    , services_(services)
    , projectUuid_(std::move(projectUuid))
    , name_(new QLineEdit)
    , error_(new kit::MessageBox(std::nullopt, true))
    , cancel_(new QPushButton(QStringLiteral("Cancel")))
    , create_(new QPushButton(QStringLiteral("Create")))
{
    // Sorts the rows by kind and ignores kinds other than these two. Two sections and one fence
    // give two ticked boxes and the suggested name "Fence 2".
    int fences = 0;
    for (const SectionOnDevice& row : rows) {
        const QString kind = kindOf(row);
        if (kind == QLatin1String("section")) {
            sections_.emplace_back(row.uuid(), row.name());
            ticked_.insert(row.uuid());
        } else if (kind == QLatin1String("fence")) {
            ++fences;
        }
    }
    auto* column = kit::column(this, 12);
    auto* title = new QLabel(QStringLiteral("New fence diagram"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);
    auto* body = new QWidget;
    body->setFixedWidth(400);
    auto* inside = kit::column(body, 0);
    auto* label = new QLabel(QStringLiteral("Name"));
    label->setProperty("officeRole", "fieldLabel");
    label->setBuddy(name_);
    inside->addWidget(label);
    inside->addSpacing(4);
    name_->setText(QStringLiteral("Fence %1").arg(fences + 1));
    name_->setObjectName(QStringLiteral("fenceName"));
    inside->addWidget(name_);
    inside->addSpacing(12);
    // With no sections `ticked_` stays empty, so `refresh` keeps Create disabled and the note
    // explains why.
    if (sections_.empty()) {
        auto* none = new QLabel(noSections);
        none->setWordWrap(true);
        inside->addWidget(none);
    } else {
        inside->addWidget(new QLabel(QStringLiteral("Sections to stand up")));
        inside->addSpacing(4);
        for (const auto& [uuid, name] : sections_) {
            auto* box = new QCheckBox(QStringLiteral("Section ") + name);
            box->setObjectName(QStringLiteral("section:") + uuid);
            // Set before the signal is connected; the uuid is already in `ticked_` from the loop
            // over the rows.
            box->setChecked(true);
            connect(box, &QCheckBox::toggled, this, [this, uuid](bool on) {
                if (on)
                    ticked_.insert(uuid);
                else
                    ticked_.remove(uuid);
                refresh();
            });
            boxes_[uuid] = box;
            inside->addWidget(box);
        }
    }
    inside->addSpacing(8);
    inside->addWidget(error_);
    column->addWidget(body);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    cancel_->setFlat(true);
    cancel_->setAutoDefault(false);
    create_->setDefault(true);
    create_->setAutoDefault(false);
    actions->addWidget(cancel_);
    actions->addWidget(create_);
    column->addLayout(actions);
    setFocusProxy(name_);

    connect(name_, &QLineEdit::textChanged, this, &NewFenceDialog::refresh);
    connect(name_, &QLineEdit::returnPressed, this, [this] {
        // The field sends `returnPressed` whatever the state of the button, so it is checked here.
        if (create_->isEnabled())
            kit::runDetached(create(), "New fence");
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(create_, &QPushButton::clicked, this, [this] { kit::runDetached(create(), "New fence"); });
    // The suggested name was set before `textChanged` was connected, so the buttons get their
    // first state from this call.
    refresh();
}

// Null for a uuid without a box, which includes the project's fences.
QCheckBox* NewFenceDialog::sectionBox(const QString& uuid) const
{
    const auto found = boxes_.find(uuid);
    return found == boxes_.end() ? nullptr : found->second;
}

// Create needs a tick and a name that is more than blanks; both buttons are off while a write
// runs. Call it after each change to `saving_`, `ticked_` or the name.
void NewFenceDialog::refresh()
{
    create_->setEnabled(!saving_ && !ticked_.isEmpty() && !name_->text().trimmed().isEmpty());
    cancel_->setEnabled(!saving_);
}

QCoro::Task<> NewFenceDialog::create()
{
    // Checks again by itself, so a second call during a write ends here instead of storing a
    // second fence.
    if (saving_ || ticked_.isEmpty() || name_->text().trimmed().isEmpty())
        co_return;
    const QString name = name_->text().trimmed();
    QStringList chosen;
    // Walks `sections_` rather than `ticked_`, because a `QSet` has no dependable order and the
    // document should list the sections as the dialog does.
    for (const auto& [uuid, label] : sections_)
        if (ticked_.contains(uuid))
            chosen << uuid;
    // Members must not be read after the wait unless `self` still holds, so the reference to the
    // services is taken into a local first.
    QPointer<NewFenceDialog> self(this);
    AppServices& services = services_;
    saving_ = true;
    error_->setText(std::nullopt, true);
    refresh();
    QString uuid;
    try {
        auto writing = services.repository().createSection(projectUuid_, FenceDocument::create(name, chosen), name,
                                                            QStringLiteral("fence"));
        uuid = co_await std::move(writing);
    } catch (const std::exception& failure) {
        // With the dialog gone there is nowhere to show the message. Otherwise `saving_` is
        // cleared before `refresh`, so that the user can try again or cancel.
        if (!self)
            co_return;
        saving_ = false;
        refresh();
        error_->setText(QStringLiteral("Not saved: ") + QString::fromUtf8(failure.what()), true);
        co_return;
    }
    // Runs even when the dialog is gone, since the row is stored by then.
    services.sync().scheduleSync();
    // `self` is tested first because `dialog_` is a member. A dialog that finished during the
    // write is not closed a second time.
    if (self && !dialog_.isFinished())
        dialog_.closeWith(uuid);
}

// The uuid is taken by value and so lives with the coroutine; `services` is a reference and must
// outlive it.
QCoro::Task<std::optional<QString>> showNewFenceDialog(QWidget* context, QString projectUuid, AppServices& services)
{
    QPointer<QWidget> alive(context);
    FirstSections first(services.repository(), projectUuid);
    const std::vector<SectionOnDevice> rows = co_await std::move(first);
    // A context that is merely hidden by now, not deleted, also gives none, and no dialog appears.
    if (!alive || !alive->isVisible())
        co_return std::nullopt;
    auto shown = showDesktopDialog<QString>(context, [&services, projectUuid, rows](kit::OfficeDialog& dialog) {
        return new NewFenceDialog(dialog, services, projectUuid, rows);
    });
    co_return co_await std::move(shown);
}

} // namespace drelk
