/*
 * Shows the row of tabs and, unless the ribbon is collapsed and not peeking, the panel with the
 * shown tab's commands. Clicks on tabs change the controller rather than the views; its changed
 * signal runs rebuild, which makes the row and the part under it anew from fields_ and the
 * controller's state. setFields avoids that when the frame is the same and the panel can refresh
 * in place. What has to outlast a rebuild, such as the last selected tab, is kept in the ribbon
 * itself. Key tip badges are placed from a zero timer, after the new views exist.
 */
#include "core/src/office/office_ribbon.h"

#include "core/src/office/key_tip_badge.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/office/ribbon_panel.h"
#include "core/src/office/sideways_scroll_area.h"
#include "core/src/ui/theme_switch.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace kit {

namespace {

// The fallback when the controller's tab is not among the ribbon's tabs, matched by this exact
// text.
const QString home = QStringLiteral("Home");

// The backstage tab: the label on the accent, at the start of the row.
class BackstageTab : public QAbstractButton {
public:
    BackstageTab(const QString& label, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(label);
        setObjectName(QStringLiteral("backstageTab"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFont(themeFont(parent, 13, 600));
        const QFontMetricsF metrics(font());
        // Rounded up so that a fractional width does not clip the label: 41.3 gives 42 + 28 = 70.
        setFixedSize(int(std::ceil(metrics.horizontalAdvance(label))) + 28, int(std::ceil(metrics.height())) + 10);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(themeAccent(this));
        painter.drawRoundedRect(QRectF(rect()), 5, 5);
        painter.setPen(themeOnAccent(this));
        painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
    }
};

// A contextual group's band: its colour at 8 % with a top border, the caption over the tabs.
class ContextualBand : public QWidget {
public:
    ContextualBand(const OfficeContextualGroup& group, QWidget* parent)
        : QWidget(parent)
        , colour_(group.colour)
    {
        setObjectName(QStringLiteral("contextual:") + group.label);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 2, 0, 0);
        column->setSpacing(0);
        auto* caption = new QWidget(this);
        // An empty spacer for the caption that paintEvent draws at the same place, so the two
        // heights change together. The margin of 2, these 12 and a tab's 30 make 44, the height of
        // the row.
        caption->setFixedHeight(12);
        column->addWidget(caption);
        label_ = group.label;
        tabs = new QHBoxLayout;
        tabs->setContentsMargins(0, 0, 0, 0);
        tabs->setSpacing(0);
        column->addLayout(tabs);
    }
    QHBoxLayout* tabs;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor fill = colour_;
        fill.setAlphaF(0.08f);
        painter.fillRect(rect(), fill);
        painter.fillRect(QRect(0, 0, width(), 2), colour_);
        painter.setPen(colour_);
        painter.setFont(themeFont(this, 10, 600));
        painter.drawText(QRectF(0, 2, width(), 12), Qt::AlignCenter, label_);
    }

private:
    QColor colour_;
    QString label_;
};

QIcon plainIcon(const IconData& icon, int size, const QColor& colour)
{
    // Drawn at twice the size and marked as such: a 16-unit icon holds 32 pixels and stays sharp
    // on dense screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintIcon(painter, QRectF(0, 0, size, size), icon, colour, colour, 1.6);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

// The ribbon's own tabs first, then each group's, in the order rebuild lays them out.
std::vector<QString> allTabs(const OfficeRibbonFields& ribbon)
{
    std::vector<QString> tabs = ribbon.tabs;
    for (const OfficeContextualGroup& group : ribbon.contextualGroups)
        tabs.insert(tabs.end(), group.tabs.begin(), group.tabs.end());
    return tabs;
}

RibbonTab::RibbonTab(QString label, bool selected, bool wasSelected, std::optional<QColor> colour, QWidget* parent)
    : QAbstractButton(parent)
    , label_(std::move(label))
    , selected_(selected)
    , colour_(colour)
    , animation_(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("tab:") + label_);
    setText(label_);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFont(themeFont(parent, 13, selected_ ? 700 : 500));
    // Room for the bold label, so that selecting a tab does not move its neighbours.
    const QFontMetricsF bold(selected_ ? font() : themeFont(parent, 13, 700));
    size_ = QSize(int(std::ceil(bold.horizontalAdvance(label_))) + 24, 30);
    setFixedSize(size_);
    animation_->setDuration(120);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        underline_ = value.toDouble();
        update();
    });
    // Each rebuild makes new tab objects, so wasSelected says whether this label was already
    // selected before. If so the underline stands at full width at once; a newly selected tab
    // grows it from 0. An unselected tab has a target of 0 and starts no animation.
    underline_ = wasSelected ? underlineTarget() : 0;
    if (underline_ < underlineTarget()) {
        animation_->setStartValue(0.0);
        animation_->setEndValue(underlineTarget());
        animation_->start();
    }
}

// Six pixels per character but at least 16: "Home" gives 24, a two-letter label 16.
double RibbonTab::underlineTarget() const
{
    return selected_ ? std::max(16.0, 6.0 * double(label_.size())) : 0.0;
}

QSize RibbonTab::sizeHint() const
{
    return size_;
}

void RibbonTab::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(officeHover(this));
        painter.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    const QFontMetricsF metrics(font());
    const double textHeight = metrics.height();
    // Text, a gap of 3 and the underline's 3 are centred as one block, whether or not the
    // underline shows, so selection does not shift the text vertically. Text 16 high in a height
    // of 30 starts at 4, with the underline from 23 to 26.
    const double top = (height() - textHeight - 3 - 3) / 2;
    painter.setPen(colour_ ? *colour_ : (selected_ ? themeInk(this) : themeMuted(this)));
    painter.setFont(font());
    painter.drawText(QRectF(0, top, width(), textHeight), Qt::AlignCenter, label_);
    if (underline_ > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_ ? *colour_ : themeAccent(this));
        painter.drawRoundedRect(QRectF((width() - underline_) / 2, top + textHeight + 3, underline_, 3), 2, 2);
    }
}

// The controller in the fields must not be null: it is used from the first rebuild on.
OfficeRibbon::OfficeRibbon(OfficeRibbonFields fields, QWidget* parent)
    : QWidget(parent)
    , fields_(std::move(fields))
{
    setObjectName(QStringLiteral("ribbon"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(fields_.controller, &OfficeRibbonController::changed, this, &OfficeRibbon::rebuild);
    // Its icons are drawn in the theme's colours when it is built.
    onThemeChange(this, [this] { rebuild(); });
    rebuild();
}

namespace {

bool sameContextualGroups(const std::vector<OfficeContextualGroup>& a, const std::vector<OfficeContextualGroup>& b)
{
    // Given both ends, std::equal compares the lengths too, so an added or removed group counts as
    // a change, and so does a new order.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.label == y.label && x.tabs == y.tabs && x.colour == y.colour;
    });
}

} // namespace

void OfficeRibbon::setFields(OfficeRibbonFields fields)
{
    // Fields that change only what the commands do, answer or say (each keystroke in a
    // grid gives such) go into the buttons there are instead of making the ribbon again.
    const bool sameFrame = fields.controller == fields_.controller && fields.tabs == fields_.tabs
        && fields.collapsed == fields_.collapsed && fields.backstageLabel == fields_.backstageLabel
        && sameContextualGroups(fields.contextualGroups, fields_.contextualGroups);
    // Done while fields_ still holds the old controller; left connected, that one would go on
    // rebuilding this ribbon.
    if (fields.controller != fields_.controller) {
        disconnect(fields_.controller, nullptr, this, nullptr);
        connect(fields.controller, &OfficeRibbonController::changed, this, &OfficeRibbon::rebuild);
    }
    fields_ = std::move(fields);
    // panelFields and shownTab read fields_, so this follows the assignment. An existing panel is
    // asked to take the new fields, and a false answer leads to a full rebuild. Without a panel
    // there is nothing to update, provided none should be showing now.
    if (sameFrame && (panel_ ? panel_->refresh(panelFields(shownTab())) : !panelShown()))
        return;
    rebuild();
}

RibbonPanelFields OfficeRibbon::panelFields(const QString& shown)
{
    // Stays empty outside the commands stage, so the panel is then given no tips.
    std::optional<QHash<QString, QString>> commandTips;
    if (fields_.controller->stage() == KeyTipStage::commands)
        commandTips = keyTipsForCommands(fields_.commands, shown);
    return RibbonPanelFields{.commands = fields_.commands,
        .tab = shown,
        .groupSettings = fields_.groupSettings,
        .beforeRun = [this] { ran(); },
        .keyTips = commandTips,
        .groupOrder = fields_.groupOrder};
}

// Only answers what to show; the controller keeps its missing tab until the timer set in rebuild
// moves it.
QString OfficeRibbon::shownTab() const
{
    const std::vector<QString> tabs = allTabs(fields_);
    const QString& tab = fields_.controller->tab();
    return std::find(tabs.begin(), tabs.end(), tab) != tabs.end() ? tab : home;
}

bool OfficeRibbon::panelShown() const
{
    return !fields_.collapsed || fields_.controller->peeking;
}

// Null for a label without a tab. The pointer is good only until the next rebuild, which replaces
// the buttons.
RibbonTab* OfficeRibbon::tabButton(const QString& label) const
{
    return tabButtons_.value(label);
}

void OfficeRibbon::select(const QString& tab)
{
    OfficeRibbonController& c = *fields_.controller;
    // On a collapsed ribbon, clicking "Insert" opens the peek, clicking "View" keeps it open on
    // that tab, and clicking "View" again closes it. The flag is set before the calls below, so
    // that a rebuild they set off already sees it; the comparison also needs the old tab, before
    // setTab replaces it.
    if (fields_.collapsed)
        c.peeking = c.peeking ? tab != c.tab() : true;
    else
        c.peeking = false;
    c.setTab(tab);
    c.showKeyTips(std::nullopt);
}

void OfficeRibbon::ran()
{
    OfficeRibbonController& c = *fields_.controller;
    // With no peek and no key tips there is nothing to end, and the controller is left alone so
    // that an ordinary command does not cause a rebuild.
    if (c.peeking || c.stage()) {
        c.peeking = false;
        c.showKeyTips(std::nullopt);
    }
}

void OfficeRibbon::rebuild()
{
    OfficeRibbonController& c = *fields_.controller;
    const std::vector<QString> tabs = allTabs(fields_);
    const QString shown = shownTab();
    const bool showPanel = panelShown();
    // homeQueued_ holds this to one pending timer, however many rebuilds run before it fires.
    if (shown != c.tab() && !homeQueued_) {
        // The tab went away: show "Home" now and move the controller after this frame.
        homeQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            homeQueued_ = false;
            const std::vector<QString> now = allTabs(fields_);
            // Looked up afresh, because the fields or the controller's tab may have changed since
            // the timer was set.
            if (isVisible() && std::find(now.begin(), now.end(), fields_.controller->tab()) == now.end())
                fields_.controller->setTab(home);
        });
    }
    const std::optional<KeyTipStage> stage = c.stage();

    // Old views may be the sender of the click that led here: they go after it.
    for (QWidget* old : {row_, under_}) {
        if (old) {
            // Hidden at once, which takes it out of the layout's reckoning; until the deferred
            // delete it would otherwise take up room beside its replacement.
            old->hide();
            old->deleteLater();
        }
    }
    // The buttons and the panel belong to the views just given up, so the pointers to them are
    // dropped before anything can use them.
    tabButtons_.clear();
    panel_ = nullptr;

    row_ = new QWidget(this);
    row_->setFixedHeight(44);
    auto* row = new QHBoxLayout(row_);
    row->setContentsMargins(8, 0, 0, 0);
    row->setSpacing(0);

    auto* backstage = new BackstageTab(fields_.backstageLabel, this);
    backstage->setParent(row_);
    // The tip is a property of the button itself, so it has to be set again on each new button and
    // ends with it.
    if (stage == KeyTipStage::tabs)
        backstage->setProperty("keyTip", QStringLiteral("F"));
    connect(backstage, &QAbstractButton::clicked, this, [this] {
        fields_.controller->showKeyTips(std::nullopt);
        if (fields_.onBackstage)
            fields_.onBackstage();
    });
    auto* backstageBox = new QVBoxLayout;
    backstageBox->setContentsMargins(0, 0, 6, 3);
    backstageBox->addStretch();
    backstageBox->addWidget(backstage);
    row->addLayout(backstageBox);

    auto* strip = new SidewaysScrollArea(row_);
    auto* tabRow = new QWidget;
    tabRow->setAutoFillBackground(false);
    auto* tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(0);
    const QHash<QString, QString> tips = stage == KeyTipStage::tabs ? keyTipsForTabs(tabs) : QHash<QString, QString>();
    auto makeTab = [&](const QString& label, std::optional<QColor> colour) {
        // A collapsed ribbon that is not peeking marks no tab as selected.
        const bool selected = label == shown && showPanel;
        // The ribbon is the first parent because tabRow has none until setWidget, and the tab
        // works out its font from its parent while being built. The layouts then move the tab
        // under tabRow or its band.
        auto* tab = new RibbonTab(label, selected, selected && label == selectedTab_, colour, this);
        if (tips.contains(label))
            tab->setProperty("keyTip", tips.value(label));
        connect(tab, &QAbstractButton::clicked, this, [this, label] { select(label); });
        tabButtons_.insert(label, tab);
        return tab;
    };
    for (const QString& label : fields_.tabs)
        tabLayout->addWidget(makeTab(label, std::nullopt), 0, Qt::AlignBottom);
    for (const OfficeContextualGroup& group : fields_.contextualGroups) {
        tabLayout->addSpacing(6);
        auto* band = new ContextualBand(group, tabRow);
        for (const QString& label : group.tabs)
            band->tabs->addWidget(makeTab(label, group.colour));
        tabLayout->addWidget(band, 0, Qt::AlignBottom);
    }
    tabLayout->addStretch();
    // Set after the tabs are made, since makeTab compares with the previous value. It is empty
    // while no panel shows, so opening the panel again animates the underline even for the same
    // tab.
    selectedTab_ = showPanel ? shown : QString();
    strip->setWidget(tabRow);
    strip->setWidgetResizable(true);
    strip->setFixedHeight(44);
    // The resizable strip stretches tabRow to its own width; this minimum stops it from squeezing
    // the tabs below what they need. Tabs needing 700 in a strip of 500 scroll instead.
    tabRow->setMinimumWidth(tabLayout->sizeHint().width());
    row->addWidget(strip, 1);

    auto* collapse = new QToolButton(row_);
    collapse->setObjectName(QStringLiteral("ribbonCollapse"));
    collapse->setAutoRaise(true);
    collapse->setFocusPolicy(Qt::NoFocus);
    collapse->setIconSize(QSize(16, 16));
    collapse->setFixedSize(26, 26);
    collapse->setIcon(plainIcon(fields_.collapsed ? icons::chevronDown() : icons::chevronUp(), 16, themeMuted(this)));
    const QString keys = describeShortcut(primary(Qt::Key_F1));
    collapse->setToolTip((fields_.collapsed ? QStringLiteral("Show the ribbon (") : QStringLiteral("Collapse the ribbon ("))
        + keys + u')');
    connect(collapse, &QToolButton::clicked, this, [this] {
        fields_.controller->peek();
        // The ribbon does not flip its collapsed state itself; a new state has to come back
        // through setFields.
        if (fields_.onToggle)
            fields_.onToggle();
    });
    auto* collapseBox = new QVBoxLayout;
    collapseBox->setContentsMargins(0, 0, 4, 2);
    collapseBox->addStretch();
    collapseBox->addWidget(collapse);
    row->addLayout(collapseBox);
    collapse_ = collapse;

    layout()->addWidget(row_);
    if (showPanel) {
        panel_ = new RibbonPanel(panelFields(shown), width(), this);
        // A panel that rebuilds itself has new buttons, so the badges are placed again once
        // control is back in the event loop.
        connect(panel_, &RibbonPanel::rebuilt, this, [this] { QTimer::singleShot(0, this, &OfficeRibbon::placeBadges); });
        under_ = panel_;
    } else {
        under_ = new QWidget(this);
        under_->setObjectName(QStringLiteral("ribbonStrip"));
        under_->setFixedHeight(4);
    }
    layout()->addWidget(under_);
    // 142 with the panel and 48 without. The 44 and the 4 repeat the fixed heights of row_ and the
    // strip, and must change along with them.
    setFixedHeight(44 + (showPanel ? 98 : 4));
    // Waits for the event loop, so that the layout can first give the new views their places; a
    // ribbon destroyed before then cancels the call.
    QTimer::singleShot(0, this, &OfficeRibbon::placeBadges);
}

void OfficeRibbon::placeBadges()
{
    placeKeyTipBadges(this, this);
}

void OfficeRibbon::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The children are laid out anew after a resize, so the badges follow in the next turn of the
    // event loop.
    QTimer::singleShot(0, this, &OfficeRibbon::placeBadges);
}

void OfficeRibbon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), officeChrome(this));
}

} // namespace kit
