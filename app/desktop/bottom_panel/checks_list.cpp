/*
 * Shows a hole's findings as a scrolling column of clickable rows, or one all-clear message when
 * there are none. The list is built once in the constructor and keeps no findings itself: each row
 * owns its finding and a copy of the action, and hands the one to the other when clicked. The rows
 * draw themselves, calling paintCheckLevel() for the icon, which takes its theme colours from the
 * widget passed in.
 */
#include "app/desktop/bottom_panel/checks_list.h"

#include "app/desktop/bottom_panel/centred_message.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace drelk {

namespace {

constexpr int rowHeight = 26;
const QColor amber800(0xFF, 0x8F, 0x00);

class CheckRow : public QWidget {
public:
    CheckRow(HoleCheck finding, std::function<void(const HoleCheck&)> action)
        : finding_(std::move(finding)), action_(std::move(action))
    {
        setFixedHeight(rowHeight);
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
        setToolTip(finding_.message);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            painter.fillRect(rect(), kit::officeHover(this));
        // The 14 pixel icon sits 6 below the row's top, (26 - 14) / 2, and spans 12 to 26 across;
        // the text starts at 34, 8 further on.
        paintCheckLevel(painter, QRectF(12, (rowHeight - 14) / 2.0, 14, 14), finding_.level, this);
        painter.setFont(kit::themeFont(this, 13));
        painter.setPen(kit::themeInk(this));
        const QRect text = rect().adjusted(34, 0, -12, 0);
        painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(finding_.message, Qt::ElideRight, text.width()));
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing the button outside the row cancels the click, and an empty action makes clicks
        // do nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_)
            action_(finding_);
    }

private:
    HoleCheck finding_;
    std::function<void(const HoleCheck&)> action_;
};

} // namespace

void paintCheckLevel(QPainter& painter, const QRectF& rect, CheckLevel level, const QWidget* themed)
{
    const QColor colour = level == CheckLevel::error     ? kit::themeAt(themed).scheme.error
                          : level == CheckLevel::warning ? amber800
                                                         : kit::themeMuted(themed);
    painter.save();
    painter.setPen(QPen(colour, 1.4));
    painter.setBrush(Qt::NoBrush);
    // Pulled in by 1 so that the 1.4 wide stroke, half of which falls outside the path, stays
    // within the rectangle.
    const QRectF box = rect.adjusted(1, 1, -1, -1);
    if (level == CheckLevel::warning) {
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        painter.drawPath(triangle);
    } else {
        painter.drawEllipse(box);
    }
    QFont font = kit::themeFont(themed, 9, 700);
    painter.setFont(font);
    // A triangle is narrow at the top, so the mark is centred in a box moved down towards its wide
    // part.
    const QRectF mark = level == CheckLevel::warning ? box.adjusted(0, 3, 0, 1) : box;
    painter.drawText(mark, Qt::AlignCenter, level == CheckLevel::info ? QStringLiteral("i") : QStringLiteral("!"));
    painter.restore();
}

ChecksList::ChecksList(std::vector<HoleCheck> findings, std::function<void(const HoleCheck&)> action, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (findings.empty()) {
        layout->addWidget(new CentredMessage(allClear));
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    // The list was taken by value, so its findings can be moved into the rows; the action is
    // copied for each.
    for (HoleCheck& finding : findings)
        column->addWidget(new CheckRow(std::move(finding), action));
    // Takes up the spare height, so that a few rows stay together at the top.
    column->addStretch();
    scroll->setWidget(rows);
    scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(scroll);
}

} // namespace drelk
