#pragma once
// Where things lie on one log sheet, in points from the page's top left corner: each
// column of the sheet's family from its own x to the next column's x (the last to the
// page's right), and each depth of the sheet's scale down the body.

#include "app/log/document/log_template.h"
#include "app/log/document/sheet/log_sheet_plan.h"

#include <QRectF>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

class LogPageGeometry {
public:
    // A test pit's sheets take the "pit" family, others "core" or "soil" by the sheet.
    LogPageGeometry(LogSheet sheet, LogTemplatePtr logTemplate, bool testPit);

    const LogSheet& sheet() const { return sheet_; }
    const LogTemplate& logTemplate() const { return *template_; }
    const LogFamily& family() const { return *family_; }
    // "soil", "pit" or "core".
    const QString& familyName() const { return familyName_; }
    // Column key to left edge, in the family's order, then "end" at the page's right.
    const std::vector<std::pair<QString, double>>& columns() const { return columns_; }

    // The family has a column of that key ("end" never is one).
    bool has(const QString& key) const;
    // The column's rectangle from `top` (default the body's top) to `bottom` (default
    // the body's bottom). The key must be one of the family's columns.
    QRectF column(const QString& key, std::optional<double> top = std::nullopt,
                  std::optional<double> bottom = std::nullopt) const;
    // The y of a depth on the sheet's scale; depths outside it map outside the body.
    double y(double depth) const;
    // The depth at a y; the inverse of `y`.
    double depthAt(double y) const;

    double bodyTop() const { return template_->page.body_top; }
    double bodyBottom() const { return template_->page.body_bottom; }
    double left() const { return template_->page.left; }
    double right() const { return template_->page.right; }
    double width() const { return template_->page.width; }
    double height() const { return template_->page.height; }

private:
    LogSheet sheet_;
    LogTemplatePtr template_;
    const LogFamily* family_;
    QString familyName_;
    std::vector<std::pair<QString, double>> columns_;
};

} // namespace drelk
