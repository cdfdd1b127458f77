#pragma once
// The bottom panel's tab row: "Checks" (with the count of findings that are not info
// when findings are given), the detail tab under its label and "Field sheet"; the tab
// of the layout's bottom tab drawn selected, and a button that hides the panel.

#include "app/log/hole_checks.h"

#include <QWidget>
#include <optional>
#include <vector>

namespace drelk {

class DesktopLayout;

class BottomTabs : public QWidget {
public:
    static constexpr int height = 28;

    BottomTabs(DesktopLayout& layout, const std::optional<std::vector<HoleCheck>>& findings,
               const QString& detailLabel, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "Checks" without findings, else "Checks (" + the count of the findings listed, notes
// among them, + ")"; the label is drawn in the error colour only for errors and warnings.
QString checksTabLabel(const std::optional<std::vector<HoleCheck>>& findings);
int problemCount(const std::vector<HoleCheck>& findings);

} // namespace drelk
