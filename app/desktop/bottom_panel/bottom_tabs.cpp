/*
 * Draws the row of tabs on top of the bottom panel, with a button that hides the panel. The row is
 * a snapshot: the selected tab, the count of findings and the warning colour are passed in when it
 * is built. A click changes nothing in the row itself but tells DesktopLayout, and the owner
 * builds a new row to show the outcome. The two counting functions decide what the Checks tab says
 * and whether it warns.
 */
#include "app/desktop/bottom_panel/bottom_tabs.h"

#include "app/desktop/desktop_layout.h"
#include "app/desktop/desktop_theme.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace drelk {

namespace {

// One tab, painted by hand. Its key names it to the layout and also ends its object name, as in
// "bottom-tab-checks".
class BottomTab : public QWidget {
public:
    BottomTab(QString key, QString label, bool selected, bool alarm, DesktopLayout& layout)
        : key_(std::move(key)), label_(std::move(label)), selected_(selected), alarm_(alarm), layout_(layout)
    {
        setObjectName(QStringLiteral("bottom-tab-") + key_);
        setAccessibleName(label_);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(BottomTabs::height);
        // Measured in the heavier weight that the selected state uses, so the label fits in both
        // states and the tab keeps its width. The 28 leaves 14 pixels on each side: a label of 60
        // gives a tab of 88.
        const QFontMetrics metrics(kit::themeFont(this, 11.5, 600));
        setFixedWidth(metrics.horizontalAdvance(label_) + 28);
    }
    const QString& label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (selected_) {
            painter.fillRect(rect(), desktopDocument(this));
            // Painted after the background, so the two-pixel stripe lies on top of it at the upper
            // edge.
            painter.fillRect(QRect(0, 0, width(), 2), kit::themeAt(this).scheme.primary);
        } else if (underMouse()) {
            painter.fillRect(rect(), kit::officeHover(this));
        }
        painter.setFont(kit::themeFont(this, 11.5, selected_ ? 600 : 400));
        painter.setPen(alarm_ ? kit::themeAt(this).scheme.error : kit::themeInk(this));
        painter.drawText(rect(), Qt::AlignCenter, label_);
    }
    // The hover fill depends on underMouse() at paint time, so entering and leaving must ask for a
    // repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release has to fall inside the tab, so dragging off it cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            layout_.showBottom(key_);
    }

private:
    QString key_;
    QString label_;
    bool selected_;
    bool alarm_;
    // Kept by reference, so the layout must outlive the tab.
    DesktopLayout& layout_;
};

class HideButton : public QToolButton {
public:
    explicit HideButton(DesktopLayout& layout)
    {
        setObjectName(QStringLiteral("bottom-hide"));
        setToolTip(QStringLiteral("Hide the panel"));
        setAutoRaise(true);
        setFixedSize(BottomTabs::height, BottomTabs::height);
        connect(this, &QToolButton::clicked, this, [&layout] { layout.toggleBottom(); });
    }

protected:
    // The base class is not called, so the hover fill and the icon are all that is drawn, and the
    // button's own frame does not appear.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            painter.fillRect(rect(), kit::officeHover(this));
        const QColor ink = kit::themeInk(this);
        kit::paintIcon(painter, QRectF(7, 7, 14, 14), kit::icons::chevronDown(), ink, ink, 2.0);
    }
};

} // namespace

// Findings of level info are left out: five findings of which two are info give 3.
int problemCount(const std::vector<HoleCheck>& findings)
{
    return static_cast<int>(std::count_if(findings.begin(), findings.end(),
                                          [](const HoleCheck& check) { return check.level != CheckLevel::info; }));
}

QString checksTabLabel(const std::optional<std::vector<HoleCheck>>& findings)
{
    // The label counts every finding, info included, unlike the warning colour. An empty list
    // gives "Checks (0)"; no result yet gives plain "Checks".
    return findings ? QStringLiteral("Checks (%1)").arg(findings->size()) : QStringLiteral("Checks");
}

BottomTabs::BottomTabs(DesktopLayout& layout, const std::optional<std::vector<HoleCheck>>& findings,
                       const QString& detailLabel, QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString& tab = layout.bottomTab();
    // Without a result the count is 0, so the Checks tab does not warn before a check has run.
    const int count = findings ? problemCount(*findings) : 0;
    row->addWidget(new BottomTab(QStringLiteral("checks"), checksTabLabel(findings), tab == u"checks", count > 0, layout));
    row->addWidget(new BottomTab(QStringLiteral("detail"), detailLabel, tab == u"detail", false, layout));
    row->addWidget(new BottomTab(QStringLiteral("sheet"), QStringLiteral("Field sheet"), tab == u"sheet", false, layout));
    row->addStretch();
    row->addWidget(new HideButton(layout));
}

void BottomTabs::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), desktopChrome(this));
}

} // namespace drelk
