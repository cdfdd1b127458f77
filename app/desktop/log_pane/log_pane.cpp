/*
 * Holds one child at a time, either the content for the active location's hole or a centred note
 * when there is no such location, and swaps them as the documents change. After follow() exactly
 * one of holeLog_ and note_ is set.
 */
#include "app/desktop/log_pane/log_pane.h"

#include "app/desktop/bottom_panel/centred_message.h"
#include "app/desktop/desktop_layout.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/log_pane/hole_log.h"
#include "core/src/ui/design_colours.h"

#include <QPainter>
#include <QVBoxLayout>

namespace drelk {

namespace {

constexpr int noteMargin = 20;

} // namespace

LogPane::LogPane(PreviewServices services, DocumentsController& documents, GridHandles& grids, DesktopLayout* layout,
                 QWidget* parent)
    : QWidget(parent), services_(services), documents_(documents), grids_(grids), layout_(layout)
{
    setObjectName(QStringLiteral("log-pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(&documents_, &DocumentsController::changed, this, &LogPane::follow);
    // The signal tells only of later changes, so the first content is made here.
    follow();
}

void LogPane::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), kit::themeSurface(this));
}

void LogPane::follow()
{
    const std::optional<QString> hole = documents_.activeLocation();
    // Comes before the early returns, so the layout is told even when the content stays.
    if (layout_)
        layout_->setLogHasHole(hole.has_value());
    // Moving between documents of one hole keeps its content, which listens to the documents
    // itself.
    if (hole && holeLog_ && holeLog_->holeUuid() == *hole)
        return;
    if (!hole && note_)
        return;
    // The old content goes once its events are done.
    for (QWidget* old : {static_cast<QWidget*>(std::exchange(holeLog_, nullptr)), std::exchange(note_, nullptr)})
        if (old) {
            old->hide();
            old->deleteLater();
        }
    if (hole) {
        holeLog_ = new HoleLog(services_, documents_, grids_, *hole);
        layout()->addWidget(holeLog_);
    } else {
        note_ = new CentredMessage(noHole, noteMargin);
        layout()->addWidget(note_);
    }
}

} // namespace drelk
