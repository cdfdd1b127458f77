/*
 * Builds a collapsible navigation column beside a content panel and paints both with theme
 * colours. Collapsing, expanding or a changed avatar letter goes through build(), which makes the
 * column's widgets again from the destinations, the selected index, the collapsed flag and the
 * session's account. A click on a destination is passed to the callback, and the highlight moves
 * when setSelected() is called. Session changes arrive at showAccount(), which either refreshes
 * the labels in place or asks for a rebuild.
 */
#include "core/src/office/sidebar_shell.h"

#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/session.h"
#include "core/src/ui/kelvorand_brand.h"
#include "core/src/ui/shared_views.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace kit {

namespace {

// Also used by showAccount() to work out the room for the account texts, so the two stay in step.
constexpr int expandedWidth = 240;
constexpr int collapsedWidth = 64;
constexpr int panelRadius = 12;

// One destination: its icon and, when expanded, its label; filled when selected.
class SidebarItem : public QAbstractButton {
public:
    SidebarItem(const Destination& destination, bool selected, bool collapsed, QWidget* parent)
        : QAbstractButton(parent)
        , icon_(destination.icon)
        , collapsed_(collapsed)
    {
        setObjectName(QStringLiteral("destination:") + destination.label);
        setText(destination.label);
        setAccessibleName(destination.label);
        setToolTip(destination.label);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(42);
    }

protected:
    // A click would otherwise toggle the checked state of a checkable button. Here the state
    // changes through setChecked(), so the highlight follows setSelected() and not the click
    // itself.
    void nextCheckState() override {}
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(themeSelected(this));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const QColor tone = selected ? themeAccent(this) : themeInk(this);
        // Collapsed, an item is 64 - 8 - 8 = 48 wide, so the icon starts at (48 - 20) / 2 = 14 and
        // sits in the middle.
        const double left = collapsed_ ? (width() - 20) / 2.0 : 12;
        paintIcon(painter, QRectF(left, (height() - 20) / 2.0, 20, 20), icon_, tone, tone);
        if (collapsed_)
            return;
        const QFont font = themeFont(this, 13, selected ? 600 : 400);
        painter.setFont(font);
        painter.setPen(selected ? themeInk(this) : themeMuted(this));
        // The text starts after the icon and a gap of 14 and stops 8 before the edge. Expanded, an
        // item is 224 wide, so the text starts at 46 and has 170 before it is elided.
        const QRectF textBox(left + 20 + 14, 0, width() - (left + 20 + 14) - 8, height());
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textBox.width()));
    }

private:
    IconData icon_;
    bool collapsed_;
};

// The collapse toggle: the sidebar icon at 20 in muted with 8 around it.
class SidebarToggle : public QAbstractButton {
public:
    explicit SidebarToggle(QWidget* parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("sidebarToggle"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor muted = themeMuted(this);
        paintIcon(painter, QRectF(8, 8, 20, 20), icons::layoutSidebar(), muted, muted);
    }
};

// A round avatar in the line colour with the letter in ink.
class Avatar : public QWidget {
public:
    Avatar(QString letter, QWidget* parent)
        : QWidget(parent)
        , letter_(std::move(letter))
    {
        setObjectName(QStringLiteral("avatar"));
        // showAccount() compares this with the letter it needs to decide whether the avatar is out
        // of date, so it must stay equal to the drawn letter.
        setAccessibleName(letter_);
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeLine(this));
        painter.drawEllipse(QRectF(rect()));
        painter.setPen(themeInk(this));
        painter.setFont(themeFont(this, 15, 600));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, letter_);
    }

private:
    QString letter_;
};

// Over the content panel: the page colour outside its rounded corners and its border, so
// that the content looks clipped to the corners.
class PanelCorners : public QWidget {
public:
    explicit PanelCorners(QWidget* parent)
        : QWidget(parent)
    {
        // The overlay covers the whole panel, so clicks have to fall through to the content
        // beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No layout manages the overlay; it follows the panel's size by watching the panel's
        // resize events.
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            // Keeps the overlay above its siblings, or the content would cover the corners and the
            // border.
            raise();
        }
        // The event is observed and not consumed, so the panel still handles its own resize.
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()), panelRadius, panelRadius);
        // Fills the rectangle minus the rounded shape, which leaves the four corner pieces.
        painter.fillPath(outside.subtracted(inside), themePaper(this));
        painter.setPen(QPen(themeLine(this), 1));
        painter.setBrush(Qt::NoBrush);
        // Half a pixel inwards, so that the 1 wide line lies wholly inside the widget instead of
        // being cut in half at the edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), panelRadius, panelRadius);
    }
};

} // namespace

// Blanks around the name don't count: "  ana" gives "A", and a name of blanks gives "U". Cutting
// at a grapheme boundary keeps a letter together with its combining accents.
QString avatarLetter(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("U");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = graphemes.toNextBoundary();
    return trimmed.left(end > 0 ? end : 1).toUpper();
}

// The destinations and the session are held by reference and read again on later rebuilds, so both
// must outlive the shell.
SidebarShell::SidebarShell(const std::vector<Destination>& destinations, int selected,
    std::function<void(int)> onSelect, Session& session, QWidget* body, QWidget* parent)
    : QWidget(parent)
    , destinations_(destinations)
    , selected_(selected)
    , onSelect_(std::move(onSelect))
    , session_(session)
    , sidebar_(new QWidget(this))
    , panel_(new QWidget(this))
{
    setObjectName(QStringLiteral("sidebarShell"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_->setObjectName(QStringLiteral("sidebar"));
    row->addWidget(sidebar_);
    auto* panelBox = new QVBoxLayout;
    panelBox->setContentsMargins(0, 8, 8, 8);
    panel_->setObjectName(QStringLiteral("contentPanel"));
    panel_->setAttribute(Qt::WA_StyledBackground);
    panel_->setStyleSheet(QStringLiteral("#contentPanel{background:%1;}").arg(cssColour(themeSurface(parent))));
    column(panel_, 0)->addWidget(body);
    body->setParent(panel_);
    // Changing a widget's parent can leave it hidden, so it is shown explicitly.
    body->show();
    // Made after the body so that it starts above it; the panel owns it as its parent.
    new PanelCorners(panel_);
    panelBox->addWidget(panel_);
    row->addLayout(panelBox, 1);
    // build() fetches this layout from the sidebar and casts it, so it must be there before the
    // first build.
    new QVBoxLayout(sidebar_);
    build();
    connect(&session_, &Session::changed, this, [this] { showAccount(); });
}

// Setting the checked state does not emit clicked, so the callback is not run from here. The index
// is kept for the next rebuild; one that matches no item leaves them all unchecked.
void SidebarShell::setSelected(int index)
{
    selected_ = index;
    for (size_t i = 0; i < items_.size(); ++i)
        items_[i]->setChecked(int(i) == selected_);
}

void SidebarShell::setCollapsed(bool collapsed)
{
    collapsed_ = collapsed;
    build();
}

// Replaces the item, toggle and avatar widgets, so pointers got earlier from the accessors must
// not be kept across a call. It ends in showAccount(), which fills the new labels.
void SidebarShell::build()
{
    auto* layout = static_cast<QVBoxLayout*>(sidebar_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        if (QLayout* inner = item->layout()) {
            while (QLayoutItem* child = inner->takeAt(0)) {
                if (QWidget* old = child->widget()) {
                    old->hide();
                    // The toggle's own click leads here through setCollapsed(), so deleting it at
                    // once would destroy a button that is still delivering its signal. Deletion
                    // waits for the event loop, and hiding takes it off the screen meanwhile.
                    old->deleteLater();
                }
                delete child;
            }
        }
        delete item;
    }
    // The old pointers lead to widgets due for deletion, and setSelected() walks this list.
    items_.clear();
    sidebar_->setFixedWidth(collapsed_ ? collapsedWidth : expandedWidth);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(sidebar_);
    header->setFixedHeight(72);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(collapsed_ ? 0 : 20, 0, 0, 0);
    brand_ = collapsed_ ? new KelvorandBrand(true, 34, header) : new KelvorandBrand(false, 140, header);
    brand_->setObjectName(QStringLiteral("sidebarBrand"));
    headerRow->addWidget(brand_, 0, collapsed_ ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    layout->addWidget(header);
    layout->addSpacing(8);

    auto* items = new QVBoxLayout;
    items->setContentsMargins(8, 0, 8, 0);
    items->setSpacing(2);
    for (size_t i = 0; i < destinations_.size(); ++i) {
        auto* item = new SidebarItem(destinations_[i], int(i) == selected_, collapsed_, sidebar_);
        // The index is captured by value, since the loop variable is gone by the time of a click.
        connect(item, &QAbstractButton::clicked, this, [this, i] { onSelect_(int(i)); });
        items->addWidget(item);
        items_.push_back(item);
    }
    layout->addLayout(items);
    // The stretch takes the spare height and so pushes the toggle and the account to the bottom.
    layout->addStretch(1);

    auto* toggleRow = new QHBoxLayout;
    toggleRow->setContentsMargins(8, 8, 8, 8);
    toggle_ = new SidebarToggle(sidebar_);
    toggle_->setToolTip(collapsed_ ? QStringLiteral("Expand the sidebar") : QStringLiteral("Collapse the sidebar"));
    connect(toggle_, &QAbstractButton::clicked, this, [this] { setCollapsed(!collapsed_); });
    toggleRow->addWidget(toggle_, 0, collapsed_ ? Qt::AlignHCenter : Qt::AlignLeft);
    layout->addLayout(toggleRow);
    auto* divider = new QWidget(sidebar_);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(cssColour(themeLine(this))));
    layout->addWidget(divider);

    auto* account = new QHBoxLayout;
    // The avatar is 36 wide. In the collapsed width a margin of 12 leaves 64 - 24 = 40, while 16
    // would leave 32, too little.
    const int margin = collapsed_ ? 12 : 16;
    account->setContentsMargins(margin, margin, margin, margin);
    account->setSpacing(12);
    const std::optional<Account>& who = session_.account();
    avatar_ = new Avatar(avatarLetter(who ? who->name : QString()), sidebar_);
    account->addWidget(avatar_, 0, collapsed_ ? Qt::AlignHCenter : Qt::AlignLeft);
    // Null labels are how showAccount() recognises the collapsed form, and accountName() and
    // workspaceName() give null then.
    name_ = nullptr;
    workspace_ = nullptr;
    if (!collapsed_) {
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        name_ = new QLabel(sidebar_);
        name_->setObjectName(QStringLiteral("accountName"));
        name_->setStyleSheet(textStyle(themeInk(this), 13, 600));
        workspace_ = new QLabel(sidebar_);
        workspace_->setObjectName(QStringLiteral("workspaceName"));
        workspace_->setStyleSheet(textStyle(themeMuted(this), 10));
        for (QLabel* label : {name_, workspace_}) {
            label->setMinimumWidth(0);
            // With the width hint ignored, a long name cannot demand more room than the sidebar
            // has.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            texts->addWidget(label);
        }
        account->addLayout(texts, 1);
    }
    layout->addLayout(account);
    showAccount();
}

void SidebarShell::showAccount()
{
    const std::optional<Account>& who = session_.account();
    const QString name = who ? who->name : QString();
    // The avatar's letter is fixed when it is made, so a different one needs a rebuild. build()
    // calls back here, but the new avatar then has the matching letter, so the second call goes on
    // to the labels.
    if (static_cast<Avatar*>(avatar_)->accessibleName() != avatarLetter(name)) {
        build();
        return;
    }
    if (!name_)
        return;
    // Left margin, avatar, spacing and right margin taken off: 240 - 16 - 36 - 12 - 16 = 160.
    // Using constants avoids asking the labels for a width before they are laid out.
    const int room = expandedWidth - 16 - 36 - 12 - 16;
    // The font has to match the label's style set in build(), or the text would be elided at the
    // wrong place.
    name_->setText(QFontMetricsF(themeFont(this, 13, 600)).elidedText(name, Qt::ElideRight, room));
    const QString workspace = who ? who->workspaceName : QString();
    workspace_->setText(QFontMetricsF(themeFont(this, 10)).elidedText(workspace, Qt::ElideRight, room));
}

void SidebarShell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), themePaper(this));
    // The panel's soft shadow: black at 0x15, 6 to the left and 4 down, blurred over 24.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF shadow = QRectF(panel_->geometry()).translated(-6, 4);
    // Six passes, from 24 down to 4, each with alpha 21 / 6 = 3. The largest reaches 12 beyond the
    // shadow's rectangle on each side; the overlap makes the shadow darker towards the panel.
    for (int step = 24; step > 0; step -= 4) {
        painter.setBrush(QColor(0, 0, 0, 0x15 / 6));
        painter.drawRoundedRect(shadow.adjusted(-step / 2.0, -step / 2.0, step / 2.0, step / 2.0), panelRadius + step / 2.0,
            panelRadius + step / 2.0);
    }
}

} // namespace kit
