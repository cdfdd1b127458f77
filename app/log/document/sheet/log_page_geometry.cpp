/*
 * Maps depths and column keys to page coordinates for one sheet. The constructor picks the
 * template family and flattens its columns into a list of left edges closed by an "end" entry,
 * which column() and has() then search. y() and depthAt() interpolate linearly between the sheet's
 * scale and the template's body.
 */
#include "app/log/document/sheet/log_page_geometry.h"

#include <stdexcept>

namespace drelk {

LogPageGeometry::LogPageGeometry(LogSheet sheet, LogTemplatePtr logTemplate, bool testPit)
    : sheet_(sheet),
      template_(std::move(logTemplate)),
      familyName_(testPit ? QStringLiteral("pit")
                          : sheet.family == LogSheetFamily::core ? QStringLiteral("core") : QStringLiteral("soil"))
{
    family_ = &template_->family(familyName_);
    for (const LogColumn& column : family_->columns)
        columns_.emplace_back(column.key, column.x);
    // Closes the last column: column() takes each right edge from the next entry, so without this
    // one the last key would not be found.
    columns_.emplace_back(QStringLiteral("end"), template_->page.right);
}

bool LogPageGeometry::has(const QString& key) const
{
    if (key == QLatin1String("end"))
        return false;
    for (const auto& entry : columns_)
        if (entry.first == key)
            return true;
    return false;
}

QRectF LogPageGeometry::column(const QString& key, std::optional<double> top, std::optional<double> bottom) const
{
    for (size_t i = 0; i + 1 < columns_.size(); ++i) {
        if (columns_[i].first != key)
            continue;
        const double t = top.value_or(bodyTop());
        const double b = bottom.value_or(bodyBottom());
        return QRectF(QPointF(columns_[i].second, t), QPointF(columns_[i + 1].second, b));
    }
    throw std::logic_error("The sheet has no column " + key.toStdString() + ".");
}

double LogPageGeometry::y(double depth) const
{
    // On a sheet from 10 to 20 m, 12.5 m lies a quarter of the way down the body.
    return bodyTop() + (depth - sheet_.top) / (sheet_.bottom - sheet_.top) * (bodyBottom() - bodyTop());
}

double LogPageGeometry::depthAt(double y) const
{
    return sheet_.top + (y - bodyTop()) / (bodyBottom() - bodyTop()) * (sheet_.bottom - sheet_.top);
}

} // namespace drelk
