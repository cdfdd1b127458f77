#pragma once
// The graphic strip of one hole in a vertical scroll area under a header: the title
// ("BH01 · 12.50 m"), the scale (1:200, 1:100 or 1:50 at 40, 80 or 160 points a metre,
// 1:100 to start with) and the button that opens the printed log sheet. The strip log
// painter draws to the pane's width, with the selected record outlined. Without a pick
// action (the hole editor) a tap selects the stratum under it, or none. A click on a
// record picks it; a click with Alt held on an interval splits it at the clicked depth
// (to the nearest 0.05 m) when a split action is given; with a move action, the pointer
// within 5 pixels of a band's base shows the row-resize cursor and dragging it moves
// the boundary, the dropped depth shown as a dashed line while the drag lasts.

#include "app/log/strip/strip_boundary.h"
#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QScrollArea>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace drelk {

class Reference;
class ReferenceStore;
class Repository;
struct LocationOnDevice;
class StripPainter;

struct StripViewInput {
    // None for a hole not yet drilled to a final depth.
    std::optional<double> finalDepth{};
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
    // The hole's identifier, for the title.
    QString identifier{};
    // Without `pick`: the stratum under a tap, or none.
    std::function<void(const std::optional<QString>& uuid)> selectStratum{};
    // The sheet button's action; none leaves the button disabled.
    std::function<QCoro::Task<>()> openSheet{};
};

// Renders the hole's log sheet and opens it in the system's PDF viewer (the file named
// by the hole's identifier, made safe, in the program's private folder); layout issues
// are listed in an alert instead ("3 layout issues"), and a failure says "Sheet not
// available". It never fails itself.
QCoro::Task<> openLogSheet(QWidget* context, Repository& repository, const ReferenceStore& reference,
                           LocationOnDevice hole);
// The alert's title and text for layout issues: at most six lines, then "…".
QString sheetIssuesTitle(int count);
QString sheetIssuesText(const QStringList& issues);

class StripView : public QScrollArea {
public:
    // Points of strip per metre at 1:200, 1:100 and 1:50.
    static constexpr double scales[3] = {40, 80, 160};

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
    int scaleIndex() const { return scaleIndex_; }
    void setScaleIndex(int index);
    QLabel* title() const { return title_; }
    QToolButton* sheetButton() const { return sheet_; }
    // "BH01 · 12.50 m".
    static QString titleOf(const QString& identifier, std::optional<double> finalDepth);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Canvas;
    friend class Canvas;
    class Holder;
    friend class Holder;

    void rebuildPainter();
    void layOutHeader();
    void placeBox();
    void restyleHeader();
    QCoro::Task<> runSheet();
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
    int scaleIndex_ = 1;
    bool opening_ = false;
    bool headerOneRow_ = true;
    QWidget* header_;
    QLabel* title_;
    std::vector<QPushButton*> scaleButtons_;
    QToolButton* sheet_;
};

} // namespace drelk
