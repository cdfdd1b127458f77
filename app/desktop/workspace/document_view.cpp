#include "app/desktop/workspace/document_view.h"

#include "app/data/repository.h"
#include "app/services.h"
#include "core/src/ui/design_colours.h"

#include <QLabel>
#include <QVBoxLayout>

namespace drelk {

DocumentView::DocumentView(const WorkspaceContext& context, const DesktopDocument& document, QWidget* parent)
    : QWidget(parent)
    , context_(context)
    , document_(document)
{
    setObjectName(QStringLiteral("document-view"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hole_ = context.services.repository().watchLocation(document.locationUuid,
        [this](const std::optional<LocationOnDevice>& hole) { answered(hole); });
}

DocumentView::~DocumentView() = default;

void DocumentView::answered(const std::optional<LocationOnDevice>& hole)
{
    if (!hole) {
        if (gone_)
            return;
        gone_ = true;
        auto* notice = new QLabel(goneText);
        notice->setObjectName(QStringLiteral("hole-gone"));
        notice->setAlignment(Qt::AlignCenter);
        notice->setStyleSheet(QStringLiteral("color:%1;").arg(kit::cssColour(kit::themeMuted(this))));
        place(notice);
        return;
    }
    if (!gone_ && page_)
        if (auto* view = dynamic_cast<HoleView*>(page_.data())) {
            view->setHole(*hole);
            return;
        }
    gone_ = false;
    place(context_.pages.page(context_, PageRequest{.document = document_, .hole = &*hole}));
}

void DocumentView::place(QWidget* page)
{
    // Answers come from the watch, never from inside the page, so the page can go now,
    // before the grid it may show is closed. The focus given to the view before its page
    // was there goes on to the page.
    const bool focused = hasFocus();
    delete page_.data();
    page_ = page;
    layout()->addWidget(page);
    setFocusProxy(page);
    if (focused)
        page->setFocus(Qt::OtherFocusReason);
}

} // namespace drelk
