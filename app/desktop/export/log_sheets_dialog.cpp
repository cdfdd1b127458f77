/*
 * Lets the user tick holes and draws the ticked ones into one PDF. The tick state lives in
 * `chosen_`, which runs parallel to `holes_`; the controls change it and then call refresh(),
 * which sets the widgets from it and from `busy_`. Saving starts exportTicked() as a detached
 * coroutine: it gathers a snapshot for each ticked hole, draws them together on a worker, asks
 * about layout issues and saves the bytes. The dialog can be destroyed during an await, so the
 * coroutine checks a QPointer to itself before it touches members again.
 */
#include "app/desktop/export/log_sheets_dialog.h"

#include "app/data/log_sheets/log_logo.h"
#include "app/data/log_sheets/log_snapshot_for.h"
#include "app/desktop/export/export_dialog_parts.h"
#include "app/desktop/export/export_message.h"
#include "app/desktop/export/log_export.h"
#include "app/desktop/export/log_file_name.h"
#include "app/widgets/log_rendering.h"
#include "app/desktop/save_bytes.h"
#include "app/log/log_json.h"
#include "core/src/office/office_dialog.h"
#include "core/src/json_values.h"
#include "core/src/ui/detached_task.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <exception>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// The issues of each hole that has any: its identifier, their number and the first three.
QString issuesByHole(const std::vector<LogsPdfHoleIssues>& holes)
{
    // The heading carries the full count while the lines are cut: a hole with five issues says "5
    // layout issues" and lists three and an ellipsis.
    QStringList parts;
    for (const LogsPdfHoleIssues& hole : holes) {
        QStringList lines = hole.issues.mid(0, 3);
        if (hole.issues.size() > 3)
            lines << QStringLiteral("…");
        parts << layoutIssuesTitle(hole.title, hole.issues.size()) + QStringLiteral(":\n") + lines.join(QLatin1Char('\n'));
    }
    return parts.join(QStringLiteral("\n\n"));
}

} // namespace

LogSheetsDialog::LogSheetsDialog(kit::OfficeDialog& dialog, Repository& repository, const ReferenceStore& reference,
                                 std::vector<LocationOnDevice> holes, QString title,
                                 std::optional<QStringList> ticked, std::vector<std::pair<QString, QString>> logLabels)
    : dialog_(dialog),
      repository_(repository),
      reference_(reference),
      holes_(std::move(holes)),
      title_(std::move(title))
{
    // No list at all ticks every hole, whereas an empty list ticks none.
    for (const LocationOnDevice& hole : holes_)
        chosen_.push_back(!ticked || ticked->contains(hole.location.uuid));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Log sheets PDF"));
    heading->setProperty("officeRole", "dialogTitle");
    column->addWidget(heading);

    auto* box = new QWidget;
    box->setFixedSize(420, 420);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(8);
    inside->addWidget(exportHelper(QStringLiteral("One PDF, with a bookmark for each hole.")));
    auto* quick = new QHBoxLayout;
    all_ = new QPushButton(QStringLiteral("All"));
    none_ = new QPushButton(QStringLiteral("None"));
    for (QPushButton* button : {all_, none_}) {
        button->setFlat(true);
        quick->addWidget(button);
    }
    quick->addStretch();
    inside->addLayout(quick);
    connect(all_, &QPushButton::clicked, this, [this] {
        chosen_.assign(holes_.size(), true);
        refresh();
    });
    connect(none_, &QPushButton::clicked, this, [this] {
        chosen_.assign(holes_.size(), false);
        refresh();
    });

    if (holes_.empty()) {
        auto* empty = exportHelper(QStringLiteral("No holes here yet."));
        empty->setAlignment(Qt::AlignCenter);
        inside->addWidget(empty, 1);
    } else {
        auto* list = new QWidget;
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(2);
        for (size_t i = 0; i < holes_.size(); ++i) {
            const LocationOnDevice& hole = holes_[i];
            auto* tick = new QCheckBox(hole.identifier());
            QStringList subtitle;
            // A hole whose investigation has no label gets none, and one without a "final_depth"
            // number shows no depth; with both, the line reads like "North · 12.50 m".
            for (const auto& [investigation, label] : logLabels)
                if (investigation == hole.location.investigationUuid)
                    subtitle << label;
            if (const auto depth = kit::readNumber(hole.data(), "final_depth"))
                subtitle << QString::number(*depth, 'f', 2) + QStringLiteral(" m");
            auto* under = exportHelper(subtitle.join(QStringLiteral(" · ")));
            under->setContentsMargins(24, 0, 0, 4);
            rows->addWidget(tick);
            rows->addWidget(under);
            // The index stays valid because `holes_` is const and `chosen_` keeps its length.
            connect(tick, &QCheckBox::toggled, this, [this, i](bool on) {
                chosen_[i] = on;
                refresh();
            });
            // Ticks are added in the order of `holes_`, so refresh() can pair them with `chosen_`
            // by index. Their first state comes from the refresh() that ends the constructor.
            ticks_.push_back(tick);
        }
        rows->addStretch();
        inside->addWidget(exportScroll(list), 1);
    }
    progressLabel_ = exportHelper(QString());
    inside->addWidget(progressLabel_);
    column->addWidget(box);

    const ExportActions actions = exportActions();
    cancel_ = actions.cancel;
    save_ = actions.save;
    column->addLayout(actions.row);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    connect(save_, &QPushButton::clicked, this, [this] { kit::runDetached(exportTicked(), "log sheets export"); });
    // Must come last: refresh() uses the buttons and the progress label, which are null until
    // built.
    refresh();
}

void LogSheetsDialog::refresh()
{
    const auto count = std::count(chosen_.begin(), chosen_.end(), true);
    for (size_t i = 0; i < ticks_.size(); ++i) {
        // Without the blocker setChecked would emit toggled, whose handler calls refresh() again
        // from inside this loop.
        const QSignalBlocker quiet(ticks_[i]);
        ticks_[i]->setChecked(chosen_[i]);
        ticks_[i]->setEnabled(!busy_);
    }
    all_->setEnabled(!busy_);
    none_->setEnabled(!busy_);
    cancel_->setEnabled(!busy_);
    save_->setText(busy_ ? QStringLiteral("Drawing…")
                         : QStringLiteral("Save PDF of %1 %2").arg(count).arg(count == 1 ? "hole" : "holes"));
    save_->setEnabled(!busy_ && count > 0);
    // `progress_` keeps the text of the last hole gathered while the worker draws, and the busy
    // flag hides it afterwards.
    progressLabel_->setText(busy_ ? progress_.value_or(QString()) : QString());
    progressLabel_->setVisible(busy_ && progress_);
}

QCoro::Task<> LogSheetsDialog::fail(QString title, QString message)
{
    // The busy state ends before the message is shown, so the dialog is usable again as soon as
    // the message closes. No member is touched after the await, which lets the dialog go away
    // meanwhile.
    busy_ = false;
    refresh();
    auto telling = showExportMessage(this, std::move(title), std::move(message), {QStringLiteral("OK")});
    co_await std::move(telling);
}

QCoro::Task<> LogSheetsDialog::exportTicked()
{
    QPointer<LogSheetsDialog> self(this);
    busy_ = true;
    std::vector<const LocationOnDevice*> ticked;
    // The pointers lead into `holes_`, which is const and lives as long as the dialog; they are
    // not used once `self` is null. The walk keeps the list's order.
    for (size_t i = 0; i < holes_.size(); ++i)
        if (chosen_[i])
            ticked.push_back(&holes_[i]);
    std::vector<std::shared_ptr<const LogSnapshot>> snapshots;
    QStringList titles;
    std::optional<QString> failedHole;
    QString failure;
    try {
        for (size_t i = 0; i < ticked.size(); ++i) {
            // Set before the await so that an exception leaves the name of the hole that caused
            // it; the reset after the loop means that none failed.
            failedHole = ticked[i]->identifier();
            progress_ = QStringLiteral("Drawing %1 (%2 of %3)…").arg(*failedHole).arg(i + 1).arg(ticked.size());
            // The first pass through here is also what disables the controls, before the coroutine
            // first suspends.
            refresh();
            auto gathering = logSnapshotFor(repository_, reference_, *ticked[i]);
            LogSnapshot snapshot = co_await std::move(gathering);
            if (!self)
                co_return;
            snapshots.push_back(std::make_shared<const LogSnapshot>(std::move(snapshot)));
            titles << *failedHole;
        }
        failedHole.reset();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (failedHole) {
        auto failing = fail(*failedHole + QStringLiteral(" could not be drawn"), failure);
        co_await std::move(failing);
        co_return;
    }
    std::optional<LogsPdfResult> result;
    try {
        // One logo serves the whole PDF: that of the project of the first ticked hole.
        auto loading = logLogo(snapshots.empty() ? std::nullopt : textAt(snapshots.front()->project, "logo_url"));
        std::optional<QByteArray> logo = co_await std::move(loading);
        auto drawing = renderLogsOnWorker(snapshots, titles, std::move(logo));
        result = co_await std::move(drawing);
    } catch (const LogsPdfError& error) {
        // The drawing error names its hole. Its handler stands before the general one because
        // handlers are tried in order and the first match wins.
        failedHole = error.title;
        failure = QString::fromUtf8(error.what());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!result) {
        auto failing = fail(failedHole ? *failedHole + QStringLiteral(" could not be drawn")
                                       : QStringLiteral("Log sheets could not be drawn"),
                            failure);
        co_await std::move(failing);
        co_return;
    }
    if (!result->issues.empty()) {
        auto asking = showExportMessage(this, QStringLiteral("Log sheets have layout issues"),
                                        issuesByHole(result->issues),
                                        {QStringLiteral("Cancel"), QStringLiteral("Save anyway")});
        const int answer = co_await std::move(asking);
        if (!self)
            co_return;
        // 1 is "Save anyway"; 0 is Cancel and -1 a dismissed message, and both return to the
        // dialog with the ticks kept.
        if (answer != 1) {
            busy_ = false;
            refresh();
            co_return;
        }
    }
    auto saving = saveBytes(this, result->bytes, QStringLiteral("pdf"), QStringLiteral("PDF"),
                            QStringLiteral("application/pdf"), safeFileName(title_) + QStringLiteral(".pdf"));
    const bool saved = co_await std::move(saving);
    if (!self)
        co_return;
    if (saved) {
        dialog_.dismiss();
        co_return;
    }
    // Nothing was saved, so the dialog stays open with its choices for another try.
    busy_ = false;
    refresh();
}

} // namespace drelk
