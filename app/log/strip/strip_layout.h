#pragma once
// The column layouts of the strip log: each column begins at a fraction of the width,
// and "end" at 1.0 closes the last one. Holes with rock records use the rock layout,
// which drops the moisture and consistency columns for five rock columns.

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace drelk {

class StripLayout {
public:
    struct Column {
        QString key;
        double start;
    };

    static const StripLayout& soil();
    static const StripLayout& rock();

    // The columns in order, "end" last.
    const std::vector<Column>& columns() const { return columns_; }
    bool has(QStringView key) const { return index(key).has_value(); }
    // Left edge of the column; a key the layout lacks gives the full width.
    double x(QStringView key, double width) const;
    // Left edge of the column that follows; the last column ends at the full width.
    double right(QStringView key, double width) const;
    // The column whose span holds x (left edge included); none outside 0 … width.
    std::optional<QString> columnAt(double x, double width) const;

    // The header title of a column, the short one for narrow strips.
    static QString title(QStringView key, bool narrow);

private:
    explicit StripLayout(std::vector<Column> columns) : columns_(std::move(columns)) {}
    std::optional<std::size_t> index(QStringView key) const;

    std::vector<Column> columns_;
};

} // namespace drelk
