#pragma once
// The SPT panel of the hole strip pane: the chart of a hole's SPTs (N against depth, the
// strata as a band, the water, N60 where it differs, refusals, the focused test ringed)
// and under it the working of the focused test. A click near a test picks it.

#include "app/desktop/spt_panel/spt_chart.h"
#include "app/log/log_options.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace drelk {

class Reference;

struct SptPanelInput {
    double finalDepth = 0;
    LogOptions options;
    kit::Json records;
    std::shared_ptr<const Reference> reference;
    // The working map of the table's focused row, unsaved edits included; none without.
    std::optional<kit::Json> focused;
    std::function<void(const QString& uuid)> onPick;
};

class SptPanel : public QWidget {
public:
    static inline const QString noSelection = QStringLiteral("Select an SPT to see how its N was worked out.");
    static inline const QString noTests = QStringLiteral("No SPTs yet. Type one in the table.");

    explicit SptPanel(SptPanelInput input, QWidget* parent = nullptr);
    const SptChart& chart() const;
    QWidget* chartView() const { return chartView_; }

private:
    QWidget* working(const SptReading& reading);

    SptPanelInput input_;
    QWidget* chartView_;
};

} // namespace drelk
