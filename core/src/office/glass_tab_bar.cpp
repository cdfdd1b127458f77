/*
 * Stacks a page body over a bottom bar of tabs and reports tab clicks to its owner. A click calls
 * onSelect with the tab's index and changes no tab by itself; the lit tab moves when setSelected
 * is called. Resizing divides the height between body and bar, and the shell paints the page
 * colour behind both.
 */
#include "core/src/office/glass_tab_bar.h"

#include "core/src/office/office_icon.h"
#include "core/src/office/office_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <algorithm>

namespace kit {

namespace {

constexpr int barHeight = 64;

// One tab: the destination's icon at 24 over its label; the selected one in the accent.
class GlassTab : public QAbstractButton {
public:
    GlassTab(const Destination& destination, bool selected, QWidget* parent)
        : QAbstractButton(parent)
        , icon_(destination.icon)
    {
        setObjectName(QStringLiteral("tab:") + destination.label);
        setText(destination.label);
        setAccessibleName(destination.label);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return QSize(72, 56); }

protected:
    // Does nothing, so that a click does not toggle the check mark of a checkable button.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tone = isChecked() ? themeAccent(this) : themeMuted(this);
        // At the hinted width of 72 the icon starts at x = 24 and spans y 8 to 32; the label
        // follows at 36.
        paintIcon(painter, QRectF((width() - 24) / 2.0, 8, 24, 24), icon_, tone, tone);
        painter.setPen(tone);
        painter.setFont(themeFont(this, 11, isChecked() ? 600 : 500));
        painter.drawText(QRectF(0, 36, width(), 16), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    IconData icon_;
};

// A plain translucent panel: the page colour at 88 % with a hairline on top.
class GlassBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor glass = themePaper(this);
        glass.setAlphaF(0.88f);
        painter.fillRect(rect(), glass);
        painter.fillRect(QRect(0, 0, width(), 1), themeLine(this));
    }
};

} // namespace

// Tab indices follow the order of the destinations. onSelect must be callable, as a click calls it
// without a test, and each tab's connection holds its own copy.
GlassTabShell::GlassTabShell(const std::vector<Destination>& destinations, int selected,
    std::function<void(int)> onSelect, QWidget* body, QWidget* parent)
    : QWidget(parent)
    , body_(body)
    , bar_(new GlassBar(this))
{
    setObjectName(QStringLiteral("tabShell"));
    body_->setParent(this);
    // Taking a new parent hides a widget, so the body has to be shown again.
    body_->show();
    bar_->setObjectName(QStringLiteral("glassTabBar"));
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < destinations.size(); ++i) {
        auto* tab = new GlassTab(destinations[i], int(i) == selected, bar_);
        connect(tab, &QAbstractButton::clicked, this, [onSelect, i] { onSelect(int(i)); });
        row->addWidget(tab);
        tabs_.push_back(tab);
    }
    bar_->raise();
}

// An index that matches no tab, such as -1, leaves them all unlit.
void GlassTabShell::setSelected(int index)
{
    for (size_t i = 0; i < tabs_.size(); ++i)
        tabs_[i]->setChecked(int(i) == index);
}

void GlassTabShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The body ends above the bar, so nothing of a page that does not scroll (the strip,
    // a sheet's last row) stands behind it.
    body_->setGeometry(0, 0, width(), std::max(0, height() - barHeight));
    bar_->setGeometry(0, height() - barHeight, width(), barHeight);
    bar_->raise();
}

void GlassTabShell::paintEvent(QPaintEvent*)
{
    // The body ends above the translucent bar, so this fill is what shows through it.
    QPainter(this).fillRect(rect(), themePaper(this));
}

} // namespace kit
