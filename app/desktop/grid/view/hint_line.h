#pragma once
// The line under the record grid's table: one hint about the focus cell (its error, the
// held row's first message, its flag or lock, or the keys to use) and a legend of the
// cell tints the grid shows at the moment. It keeps no state: the grid rebuilds it from
// the controller on every change.

#include "app/grid/grid_controller.h"

#include <QWidget>
#include <vector>

namespace drelk {

class ElidedLabel;

enum class HintTone { muted, flag, error };

struct GridHint {
    QString text;
    HintTone tone = HintTone::muted;
    bool operator==(const GridHint&) const = default;
};

class HintLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int height = 22;
    static constexpr const char* keySummary = "Type to enter \u00B7 F2 edit \u00B7 Enter \u2193 \u00B7 Tab \u2192 \u00B7 "
                                              "Esc undo row \u00B7 Ctrl+V paste \u00B7 Ctrl+D fill down \u00B7 "
                                              "Ctrl+Z undo \u00B7 Ctrl+- delete rows";

    explicit HintLine(GridController& controller, QWidget* parent = nullptr);

    // The hint for the controller's focus cell.
    static GridHint hintFor(const GridController& controller);
    // The roles the legend lists, in order.
    static std::vector<CellRole> rolesOf(const GridController& controller);
    static QString roleLabel(CellRole role);

    void refresh();
    GridHint hint() const { return hint_; }
    const std::vector<CellRole>& roles() const { return roles_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GridController& controller_;
    ElidedLabel* text_;
    GridHint hint_;
    std::vector<CellRole> roles_;
    int legendWidth_ = 0;
};

} // namespace drelk
