/*
 * Ties a pull gesture to a scroll area and shows a spinner, centred near the top, while the
 * refresh runs.
 */
#include "app/screens/hole/pull_to_refresh.h"

#include "core/src/ui/activity_spinner.h"

#include <QAbstractScrollArea>

namespace drelk {

PullToRefresh::PullToRefresh(QAbstractScrollArea& area, Refresh refresh)
    : QObject(&area), spinner_(new kit::ActivitySpinner(22, &area))
{
    spinner_->hide();
    QWidget* spinner = spinner_;
    gesture_ = new kit::PullGesture(area, std::move(refresh), [&area, spinner](bool running) {
        // Placed anew at each report, since the area's width may have changed.
        spinner->setGeometry((area.width() - spinner->width()) / 2, 12, spinner->width(), spinner->height());
        spinner->setVisible(running);
        spinner->raise();
    });
}

} // namespace drelk
