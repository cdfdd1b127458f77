#pragma once
// Two-tone command icons: outline artwork with a tinted fill copy under each closed
// shape, the outline in ink and the fill in the command's colour.

#include "core/src/office/office_icon_data.h"

#include <QColor>
#include <QIcon>
#include <QWidget>
#include <optional>

class QPainter;

namespace kit {

// The icon with the fill copies first, then its own elements. The result is worked once
// per icon data object and kept while that object lives.
IconData twoTone(const IconData& icon);

// Draws icon data in a 24 × 24 view box scaled into the rectangle: "currentColor" is the
// secondary colour on elements with an "opacity" and the primary colour on the others;
// a given stroke width replaces every element's own.
void paintIcon(QPainter& painter, const QRectF& rect, const IconData& icon, const QColor& primary,
    const QColor& secondary, std::optional<double> strokeWidth = std::nullopt);

// Draws the two-tone form of the icon as an office icon at the widget's theme.
void paintOfficeIcon(QPainter& painter, const QRectF& rect, const IconData& icon, const std::optional<QColor>& colour,
    bool enabled, const QWidget* themed);

// An office icon as a view of its own size.
class OfficeIcon : public QWidget {
public:
    OfficeIcon(IconData icon, std::optional<QColor> colour, int size, bool enabled, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IconData icon_;
    std::optional<QColor> colour_;
    bool enabled_;
};

// The icon in one colour as a button's picture: 24 px in a clear 32 px square.
QIcon flatIcon(const IconData& icon, const QColor& colour);

} // namespace kit
