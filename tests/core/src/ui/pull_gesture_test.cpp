// Pull to refresh over a scroll area, its list long or short: a pull past the distance
// refreshes once a gesture, however long it is held and however quickly the refresh ends;
// the next gesture refreshes again; a short pull does nothing; the list bounces whatever
// its height, so a short one is pulled as a long one.
#include "core/src/ui/pull_gesture.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollEvent>
#include <QScroller>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace pull_gesture_test {

QCoro::Task<> counted(int* refreshes)
{
    ++*refreshes;
    co_return;
}

void scroll(QScrollArea& area, QScrollEvent::ScrollState state, double pulled)
{
    QScrollEvent event(QPointF(0, -pulled), QPointF(0, -pulled), state);
    QCoreApplication::sendEvent(area.viewport(), &event);
    QApplication::processEvents();
}

TEST(PullGesture, RefreshesOnceAGestureOnLongAndShortLists)
{
    for (const int rows : {3, 40}) {
        SCOPED_TRACE(rows);
        QScrollArea area;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        for (int i = 0; i < rows; ++i)
            column->addWidget(new QLabel(QStringLiteral("Hole BH%1").arg(i + 1)));
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(390, 600);
        area.show();
        int refreshes = 0;
        std::vector<bool> running;
        new kit::PullGesture(area, [&refreshes] { return counted(&refreshes); },
                             [&running](bool on) { running.push_back(on); });
        const QScrollerProperties properties = QScroller::scroller(area.viewport())->scrollerProperties();
        EXPECT_EQ(properties.scrollMetric(QScrollerProperties::VerticalOvershootPolicy)
                      .value<QScrollerProperties::OvershootPolicy>(),
                  QScrollerProperties::OvershootAlwaysOn)
            << "the list bounces whatever its height";

        const double distance = kit::PullGesture::distance;
        scroll(area, QScrollEvent::ScrollStarted, 0);
        scroll(area, QScrollEvent::ScrollUpdated, distance - 10);
        EXPECT_EQ(refreshes, 0) << "a short pull";
        // Held past the distance, the refresh ending at once: one refresh.
        for (const double pulled : {distance + 4, distance + 30, distance + 50, distance + 20})
            scroll(area, QScrollEvent::ScrollUpdated, pulled);
        EXPECT_EQ(refreshes, 1);
        EXPECT_EQ(running, (std::vector<bool>{true, false}));
        scroll(area, QScrollEvent::ScrollFinished, 0);
        EXPECT_EQ(refreshes, 1);
        // The next pull refreshes again.
        scroll(area, QScrollEvent::ScrollStarted, 0);
        scroll(area, QScrollEvent::ScrollUpdated, distance + 4);
        scroll(area, QScrollEvent::ScrollUpdated, distance + 8);
        scroll(area, QScrollEvent::ScrollFinished, 0);
        EXPECT_EQ(refreshes, 2);
    }
}

} // namespace pull_gesture_test
