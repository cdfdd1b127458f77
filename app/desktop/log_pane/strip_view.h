#pragma once
// The graphic strip of one hole in a vertical scroll area: the strip log painter drawn
// to the pane's width, at a scale that fits the hole into the height (never under 40
// pixels a metre, deeper holes scroll), with the selected record outlined. A click on a
// record picks it; a click with Alt held on an interval splits it at the clicked depth
// (to the nearest 0.05 m) when a split action is given; with a move action, the pointer
// within 5 pixels of a band's base shows the row-resize cursor and dragging it moves
// the boundary, the dropped depth shown as a dashed line while the drag lasts.

#include "app/log/strip/strip_boundary.h"
#include "core/src/json_fwd.h"

#include <QScrollArea>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace drelk {

class Reference;
class StripPainter;

struct StripViewInput {
    double finalDepth = 0;
    std::optional<double> groundLevel{};
    // The hole's records by table; the view keeps the snapshot while it paints it.
    std::shared_ptr<const kit::Json> records{};
    std::shared_ptr<const Reference> reference{};
    // Uuid of the record drawn selected.
    std::optional<QString> selected{};
    std::function<void(const QString& table, const QString& uuid)> pick{};
    // Left empty: boundaries do not drag and Alt-clicks pick.
    std::function<void(const StripBoundary& boundary, double depth)> move{};
    std::function<void(const QString& table, const QString& uuid, double depth)> split{};
};

class StripView : public QScrollArea {
public:
    static constexpr double minimumScale = 40;

    explicit StripView(StripViewInput input, QWidget* parent = nullptr);
    ~StripView() override;

    // New records, selection or actions; the scroll position and a running drag stay.
    void setInput(StripViewInput input);
    const StripViewInput& input() const { return input_; }

    // The widget the strip is painted on, and its painter of the last build.
    QWidget* canvas() const;
    const StripPainter& painter() const { return *painter_; }
    // The canvas point at the depth, at `fraction` of the width of the column `key`.
    QPoint pointAt(double depth, const QString& column, double fraction = 0.5) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Canvas;
    friend class Canvas;

    void rebuildPainter();
    double scaleFor(double depth) const;
    void hover(QPointF point);
    void press(QPointF point);
    void drag(QPointF point);
    void release(QPointF point, Qt::KeyboardModifiers modifiers);

    StripViewInput input_;
    Canvas* canvas_;
    std::unique_ptr<StripPainter> painter_;
    std::optional<StripBoundary> dragged_;
    std::optional<double> marker_;
    QPointF pressedAt_;
};

} // namespace drelk
