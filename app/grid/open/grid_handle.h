#pragma once
// One open grid: its controller, its column preferences and what keeps it fed from the
// repository's streams. `ready` completes once the first value of each of its main
// feeds has arrived; `dispose` ends the feeds, then the controller and the preferences.

#include "app/grid/column_prefs.h"
#include "app/grid/grid_controller.h"

#include <QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <vector>

namespace drelk {

class GridHandle : public QObject {
    Q_OBJECT
public:
    // `feeds` is the number of main feeds whose first values complete `ready`.
    GridHandle(std::unique_ptr<GridController> controller, std::unique_ptr<ColumnPrefs> prefs, int feeds);
    ~GridHandle() override;

    GridController& controller() const { return *controller_; }
    ColumnPrefs& prefs() const { return *prefs_; }
    bool isReady() const { return waiting_.empty(); }
    // Completes at once when the grid is ready.
    QCoro::Task<> ready();
    bool disposed() const { return disposed_; }
    // Runs the cancellers in order, then disposes the preferences; later calls do nothing.
    void dispose();

    // Run in order by `dispose`.
    std::vector<std::function<void()>> cancellers;
    // Marks the first value of feed `feed` (0-based) as arrived; a feed already in
    // changes nothing.
    void arrived(int feed);

signals:
    void readied();

private:
    std::unique_ptr<GridController> controller_;
    std::unique_ptr<ColumnPrefs> prefs_;
    std::vector<int> waiting_;
    bool disposed_ = false;
};

} // namespace drelk
