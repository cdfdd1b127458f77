/*
 * Names a line drawn on the map and stores it as an alignment of the project. saveDrawnAlignment
 * opens NewAlignmentView in a dialog and waits for its answer: the trimmed name, or no value when
 * dismissed. The view writes nothing itself; the coroutine builds the alignment, stores it, and
 * asks for a sync once the write has succeeded.
 */
#include "app/desktop/sitemap/drawn_alignment.h"

#include "app/data/repository.h"
#include "app/desktop/commands/command_targets.h"
#include "app/desktop/desktop_theme.h"
#include "app/desktop/sitemap/alignment_dialog.h"
#include "app/log/geometry/site_alignment.h"
#include "app/services.h"
#include "core/src/office/office_dialog.h"
#include "core/src/sync/sync_engine.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

namespace drelk {

// The dialog is kept by reference and must outlive the view, since both buttons close the dialog
// through it.
NewAlignmentView::NewAlignmentView(kit::OfficeDialog& dialog, const QString& name) : dialog_(dialog)
{
    setObjectName(QStringLiteral("newAlignmentDialog"));
    setFixedWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* title = new QLabel(QStringLiteral("New alignment"));
    title->setProperty("officeRole", "dialogTitle");
    column->addWidget(title);
    name_ = new QLineEdit(name);
    name_->setObjectName(QStringLiteral("alignmentName"));
    column->addWidget(unitField(QStringLiteral("Name"), name_, {}));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    cancel_->setFlat(true);
    save_ = new QPushButton(QStringLiteral("Save"));
    save_->setProperty("officeRole", "primary");
    save_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    column->addSpacing(4);
    column->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { dialog_.dismiss(); });
    // Trimmed here, so a name of spaces reaches the coroutine as an empty one and is dropped
    // there.
    connect(save_, &QPushButton::clicked, this, [this] { dialog_.closeWith(name_->text().trimmed()); });
    // Return goes through the Save button, so the key and the click share one path and one
    // trimming.
    connect(name_, &QLineEdit::returnPressed, save_, &QPushButton::click);
    // Focused once the dialog is shown.
    QTimer::singleShot(0, name_, [field = name_] {
        field->setFocus(Qt::OtherFocusReason);
        // With the proposed name selected, the first key typed replaces it.
        field->selectAll();
    });
}

QCoro::Task<> saveDrawnAlignment(QWidget* context, int alignments, std::vector<QPointF> points, QString projectUuid,
                                 AppServices& services)
{
    QPointer<QWidget> guard(context);
    // The argument is how many alignments there are, not a number to use: 3 proposes "Alignment
    // 4".
    const QString proposed = QStringLiteral("Alignment ") + QString::number(alignments + 1);
    auto asking = showDesktopDialog<QString>(
        context, [proposed](kit::OfficeDialog& dialog) { return new NewAlignmentView(dialog, proposed); });
    const std::optional<QString> name = co_await std::move(asking);
    if (!name || name->isEmpty())
        co_return;
    // The points are moved in, so the parameter must not be read after this. The profile starts
    // empty, as a line drawn on the map carries no levels.
    const SiteAlignment alignment{.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces),
                                  .name = *name,
                                  .points = std::move(points),
                                  .startChainage = 0,
                                  .rightPositive = true,
                                  .profile = {}};
    try {
        // Both the call and the wait stand inside the try, so a failure in either is caught below.
        auto creating
            = services.repository().createSection(projectUuid, alignment.toDocument(), *name, QStringLiteral("alignment"));
        co_await std::move(creating);
    } catch (const std::exception& e) {
        // The window may have gone during the dialog or the write; the failure is then passed over
        // without a message.
        if (guard)
            showCommandMessage(guard, QStringLiteral("Could not save ") + *name + QStringLiteral(": ")
                                          + QString::fromUtf8(e.what()));
        co_return;
    }
    services.sync().scheduleSync();
}

} // namespace drelk
