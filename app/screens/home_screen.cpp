#include "app/screens/home_screen.h"

#include "app/data/repository.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icons.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/large_title_page.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/sync_status_pill.h"

#include <QLabel>
#include <QVBoxLayout>

namespace drelk {

namespace {

// One investigation: its number and title over its project and hole count.
QWidget* investigationRow(const InvestigationOnDevice& investigation, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("investigation:") + investigation.investigation.uuid);
    auto* column = kit::column(row, 2);
    column->setContentsMargins(16, 10, 16, 10);
    const QString number = investigation.number();
    const QString title = investigation.title();
    auto* heading = new QLabel(number.isEmpty() ? title : title.isEmpty() ? number : number + QStringLiteral(" · ") + title, row);
    heading->setObjectName(QStringLiteral("investigationTitle"));
    heading->setStyleSheet(kit::textStyle(kit::themeInk(parent), 16, 600));
    column->addWidget(heading);
    const QString holes = investigation.holeCount == 1 ? QStringLiteral("1 hole")
                                                       : QStringLiteral("%1 holes").arg(investigation.holeCount);
    const QString project = investigation.projectName();
    auto* detail = new QLabel(project.isEmpty() ? holes : project + QStringLiteral(" · ") + holes, row);
    detail->setStyleSheet(kit::textStyle(kit::themeMuted(parent), 13));
    column->addWidget(detail);
    return row;
}

} // namespace

HomeScreen::HomeScreen(ScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(services)
    , list_(new QWidget)
{
    setObjectName(QStringLiteral("homeScreen"));
    rows_ = kit::column(list_, 0);
    auto* pill = new kit::SyncStatusPill;
    pill->follow(services_.sync);
    kit::SyncEngine& engine = services_.sync;
    page_ = new kit::LargeTitlePage(QStringLiteral("Investigations"), {list_},
        [&engine]() -> QCoro::Task<> { return engine.sync(); }, pill, this);
    kit::column(this, 0)->addWidget(page_);
    watch_ = services_.repository.watchInvestigations(
        [this](const std::vector<InvestigationOnDevice>& investigations) { show(investigations); });
}

void HomeScreen::show(std::vector<InvestigationOnDevice> investigations)
{
    investigations_ = std::move(investigations);
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* old = item->widget())
            old->deleteLater();
        delete item;
    }
    if (investigations_.empty()) {
        auto* empty = new kit::EmptyState(kit::icons::clipboardList(), QStringLiteral("No investigations yet"),
            QStringLiteral("Investigations of your open jobs appear here once they are on this device. Pull down to sync."),
            list_);
        empty->setObjectName(QStringLiteral("noInvestigations"));
        empty->setMinimumHeight(320);
        rows_->addWidget(empty);
        return;
    }
    for (const InvestigationOnDevice& investigation : investigations_)
        rows_->addWidget(investigationRow(investigation, list_));
}

} // namespace drelk
