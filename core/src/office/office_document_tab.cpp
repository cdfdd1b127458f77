/*
 * Draws one document tab and turns mouse events into its callbacks. setFields stores a new state,
 * and restyle works out from it, the theme and the hover flag how the labels, badge and close
 * button look; hover and theme changes go through restyle too. A left press and its release inside
 * the tab lead to click, which asks the clock whether to select or to keep. Closing goes straight
 * to onClose, from the close button or a middle press.
 */
#include "core/src/office/office_document_tab.h"

#include "core/src/clock.h"
#include "core/src/office/empty_state.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/shared_views.h"
#include "core/src/ui/theme_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace kit {

namespace {

// The icon in one muted tone at its size.
class TabIcon : public QWidget {
public:
    TabIcon(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
        // Lets presses on the icon reach the tab, which handles clicks for its whole area; the
        // title does the same.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    IconData icon;

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!icon)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor muted = themeMuted(this);
        paintIcon(painter, QRectF(rect()), icon, muted, muted);
    }
};

} // namespace

OfficeDocumentTab::OfficeDocumentTab(OfficeDocumentTabFields fields, Clock& clock, QWidget* parent)
    : QWidget(parent)
    , clock_(clock)
    , icon_(new TabIcon(this))
    , title_(new QLabel(this))
    , badge_(new QLabel(QStringLiteral("Preview"), this))
    , close_(new QToolButton(this))
{
    setObjectName(QStringLiteral("documentTab"));
    setAttribute(Qt::WA_Hover);
    onThemeChange(this, [this] { restyle(); });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 4, 0);
    row->setSpacing(0);
    row->addWidget(icon_);
    row->addSpacing(6);
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(title_);
    row->addSpacing(6);
    badge_->setObjectName(QStringLiteral("previewBadge"));
    badge_->setToolTip(previewTooltip);
    row->addWidget(badge_, 0, Qt::AlignVCenter);
    // The close button's box keeps its width whether the button shows or not.
    auto* box = new QWidget(this);
    box->setFixedSize(22, 22);
    close_->setParent(box);
    close_->setObjectName(QStringLiteral("closeTab"));
    close_->setToolTip(QStringLiteral("Close"));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    close_->setFixedSize(22, 22);
    close_->setIconSize(QSize(12, 12));
    close_->setStyleSheet(QStringLiteral("QToolButton{border:none;padding:0;background:transparent;}"
                                         "QToolButton:hover{background:rgba(0,0,0,0.06);border-radius:4px;}"));
    connect(close_, &QToolButton::clicked, this, [this] {
        if (fields_.onClose)
            fields_.onClose();
    });
    row->addWidget(box);
    setFixedHeight(34);
    // Last, because it writes into the labels, badge and button made above.
    setFields(std::move(fields));
}

void OfficeDocumentTab::setFields(OfficeDocumentTabFields fields)
{
    fields_ = std::move(fields);
    // The constructor puts a TabIcon here; the member is a plain QWidget because TabIcon is local
    // to this source.
    static_cast<TabIcon*>(icon_)->icon = fields_.icon;
    title_->setText(fields_.title);
    badge_->setVisible(fields_.preview);
    restyle();
}

void OfficeDocumentTab::restyle()
{
    const QColor muted = themeMuted(this);
    QFont font = themeFont(this, 13, fields_.active ? 600 : 400);
    font.setItalic(fields_.preview);
    title_->setFont(font);
    title_->setStyleSheet(QStringLiteral("color:%1;background:transparent;")
                              .arg(cssColour(fields_.preview ? muted : themeInk(this))));
    badge_->setStyleSheet(QStringLiteral("QLabel{color:%1;font-size:10px;border:1px solid %2;border-radius:3px;"
                                         "padding:1px 5px;background:transparent;}")
                              .arg(cssColour(muted), cssColour(themeLine(this))));
    close_->setIcon(QIcon(oneToneIcon(icons::x(), 12, muted, 2)));
    close_->setVisible(fields_.active || hovered_);
    update();
}

void OfficeDocumentTab::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    hovered_ = true;
    restyle();
}

void OfficeDocumentTab::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    hovered_ = false;
    restyle();
}

// Qt sends the second press of a quick pair as a double-click event, whose default handler calls
// mousePressEvent, so both clicks of a pair pass through here.
void OfficeDocumentTab::mousePressEvent(QMouseEvent* event)
{
    // buttons() is the whole set held down, so this needs the middle button alone; a middle press
    // with the left one held falls through and clears pressed_.
    if (event->buttons() == Qt::MiddleButton) {
        if (fields_.onClose)
            fields_.onClose();
        return;
    }
    pressed_ = event->button() == Qt::LeftButton;
}

void OfficeDocumentTab::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    // Cleared before the position test, so a release outside the tab gives the click up.
    pressed_ = false;
    if (rect().contains(event->position().toPoint()))
        click();
}

// The first click selects at once, without waiting for a second. Clicks at 0, 300 and 500 ms give
// select, keep, select: the second clears lastClick_, so the third starts a new pair. A gap of
// exactly 600 ms counts as a new first click.
void OfficeDocumentTab::click()
{
    const QDateTime now = clock_.now();
    const bool second = lastClick_ && lastClick_->msecsTo(now) < 600;
    lastClick_ = second ? std::nullopt : std::optional(now);
    if (second) {
        if (fields_.onKeep)
            fields_.onKeep();
    } else if (fields_.onSelect) {
        fields_.onSelect();
    }
}

void OfficeDocumentTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (fields_.active) {
        painter.fillRect(rect(), themeSurface(this));
        painter.fillRect(QRect(0, 0, width(), 2), themeAccent(this));
    }
    // Drawn last, so the dividing line also runs through the accent bar of an active tab.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), themeLine(this));
}

} // namespace kit
