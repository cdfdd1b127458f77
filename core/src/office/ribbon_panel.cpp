/*
 * Shows one tab's commands as a row of groups in a sideways scrolling strip, folded to suit the
 * panel's width. setFields() derives groups_, settings_ and folds_, three lists that share one
 * index, and build() then replaces all widgets from them. refresh() is the cheaper path: when the
 * new fields would look the same, it passes the new commands to the existing buttons, and
 * otherwise it returns false. A resize folds again and rebuilds just when some group's state
 * changes.
 */
#include "core/src/office/ribbon_panel.h"

#include "core/src/office/office_icons.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_theme.h"
#include "core/src/office/ribbon_button.h"
#include "core/src/office/sideways_scroll_area.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace kit {

namespace {

// The content is 98 - 6 - 2 = 90 high. The label line takes 16 and leaves 74, enough for a column
// of three small buttons: 3 + 3 * 23 = 72.
constexpr int panelHeight = 98;
constexpr int margin = 6;
constexpr int labelLine = 16;

// The group label line: the label in muted at 10.5 and, with a settings callback, a
// small button that calls it.
QWidget* labelLineOf(const QString& label, const std::function<void()>& settings, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(labelLine);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // This stretch and the one at the end keep the label and its button centred together under the
    // group.
    row->addStretch();
    auto* text = new QLabel(label, line);
    text->setFont(themeFont(parent, 10.5));
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, themeMuted(parent));
    text->setPalette(palette);
    row->addWidget(text);
    if (settings) {
        auto* button = new QToolButton(line);
        button->setObjectName(QStringLiteral("groupSettings"));
        button->setAutoRaise(true);
        button->setFixedSize(15, 15);
        button->setIconSize(QSize(11, 11));
        // Drawn at twice the size, like the menu icons, for an 11 by 11 picture.
        QPixmap pixmap(22, 22);
        pixmap.setDevicePixelRatio(2);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintIcon(painter, QRectF(0, 0, 11, 11), icons::arrowDownRight(), themeMuted(parent), themeMuted(parent), 2.0);
        painter.end();
        button->setIcon(QIcon(pixmap));
        button->setToolTip(label + QStringLiteral(" settings"));
        QObject::connect(button, &QToolButton::clicked, button, settings);
        row->addWidget(button);
    }
    row->addStretch();
    return line;
}

// The one button of a folded group: its label and first icon over a menu of its commands.
OfficeCommand foldedCommand(const RibbonGroup& group)
{
    // Needs a group with at least one command, which ribbonGroups() ensures by dropping empty
    // groups. The run function stays unused, since runOrMenu() opens the menu instead. The menu
    // holds its own copy of the commands, so a refresh needs a newly made folded command.
    const OfficeCommand& first = group.commands.front();
    return OfficeCommand{
        .id = QStringLiteral("group:") + group.label,
        .label = group.label,
        .tab = first.tab,
        .group = group.label,
        .icon = first.icon,
        .run = [] {},
        .colour = first.colour,
        .menu = [commands = group.commands] { return commands; },
    };
}

bool sameIcon(const IconData& a, const IconData& b)
{
    // Shared icon data is settled by this quick test; separately built icons are compared element
    // by element below.
    if (a == b)
        return true;
    if (!a || !b || a->size() != b->size())
        return false;
    for (size_t i = 0; i < a->size(); ++i)
        if ((*a)[i].tag != (*b)[i].tag || (*a)[i].attributes != (*b)[i].attributes)
            return false;
    return true;
}

// Whether two commands take the same button: what its size and picture are made of.
bool sameLook(const OfficeCommand& a, const OfficeCommand& b)
{
    // Run function, tooltip, shortcut and enabled test are left out on purpose:
    // RibbonButton::refresh() can take over changes in those without a rebuild.
    return a.id == b.id && a.label == b.label && a.size == b.size && a.colour == b.colour && bool(a.menu) == bool(b.menu)
        && sameIcon(a.icon, b.icon);
}

// Compares position by position, so the same commands in another order count as a different look.
bool sameLook(const std::vector<RibbonGroup>& a, const std::vector<RibbonGroup>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].label != b[i].label || a[i].commands.size() != b[i].commands.size())
            return false;
        for (size_t j = 0; j < a[i].commands.size(); ++j)
            if (!sameLook(a[i].commands[j], b[i].commands[j]))
                return false;
    }
    return true;
}

// One group: its columns of buttons over the label line, 2 at each side.
QWidget* groupView(const RibbonGroup& group, Fold fold, const RibbonPanelFields& fields, const RibbonMeasure& measure,
    bool hasSettings, QWidget* parent)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("group:") + group.label);
    // The same measurement that chose the folds sets the width, rounded up to whole pixels.
    view->setFixedWidth(int(std::ceil(measure.groupWidth(group, fold, hasSettings))));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(2, 0, 2, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto tipOf = [&](const QString& id) -> QVariant {
        // Without tips, or for an id that has none, the property gets an invalid value, which
        // amounts to not setting it.
        if (fields.keyTips && fields.keyTips->contains(id))
            return fields.keyTips->value(id);
        return {};
    };
    if (fold == Fold::folded) {
        auto* button = new RibbonButton(foldedCommand(group), RibbonButton::Kind::large, measure, fields.beforeRun, view);
        // A folded group shows one button, and that button carries the tip of the group's first
        // command.
        button->setProperty("keyTip", tipOf(group.commands.front().id));
        row->addStretch();
        row->addWidget(button, 0, Qt::AlignTop);
        row->addStretch();
    } else {
        const auto sizes = buttonSizes(group.commands, fold);
        const auto kind = fold == Fold::iconOnly ? RibbonButton::Kind::iconOnly : RibbonButton::Kind::small;
        for (const RibbonColumn& c : buttonColumns(sizes)) {
            if (c.large) {
                const OfficeCommand& command = group.commands[size_t(c.commands.front())];
                auto* button = new RibbonButton(command, RibbonButton::Kind::large, measure, fields.beforeRun, view);
                button->setProperty("keyTip", tipOf(command.id));
                row->addWidget(button, 0, Qt::AlignTop);
                continue;
            }
            auto* stack = new QVBoxLayout;
            // The 3 at the top belongs to the height sum of the panel; a larger margin here could
            // push the third button out of its space.
            stack->setContentsMargins(0, 3, 0, 0);
            stack->setSpacing(0);
            for (int i : c.commands) {
                const OfficeCommand& command = group.commands[size_t(i)];
                auto* button = new RibbonButton(command, kind, measure, fields.beforeRun, view);
                button->setProperty("keyTip", tipOf(command.id));
                stack->addWidget(button, 0, Qt::AlignLeft);
            }
            stack->addStretch();
            row->addLayout(stack);
        }
        // Takes up the spare width when the group is wider than its columns, for example because
        // of a long label, so the buttons stay at the left.
        row->addStretch();
    }
    column->addLayout(row, 1);
    // A null settings function makes the label line leave out the settings button.
    column->addWidget(labelLineOf(group.label, hasSettings ? fields.groupSettings.value(group.label) : nullptr, view));
    return view;
}

// The divider between two groups: 9 wide, its line inset 10 at top and bottom.
class GroupDivider : public QWidget {
public:
    explicit GroupDivider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedWidth(9);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(4, 10, 1, height() - 20), themeLine(this));
    }
};

} // namespace

// The width has to be set by resize() before setFields(), which folds the groups by the current
// width. Measuring uses the parent's theme font.
RibbonPanel::RibbonPanel(RibbonPanelFields fields, int width, QWidget* parent)
    : QWidget(parent)
    , fields_(std::move(fields))
    , measure_(themeAt(parent).font)
    , scroll_(new SidewaysScrollArea(this))
{
    setObjectName(QStringLiteral("ribbonPanel"));
    setFixedHeight(panelHeight);
    resize(width, panelHeight);
    // The content keeps its own width, so groups that do not fit even when folded can be scrolled
    // to.
    scroll_->setWidgetResizable(false);
    // Scrolling moves the buttons just as a rebuild does, so it is announced by the same signal.
    connect(scroll_->horizontalScrollBar(), &QScrollBar::valueChanged, this, &RibbonPanel::rebuilt);
    setFields(std::move(fields_));
}

void RibbonPanel::setFields(RibbonPanelFields fields)
{
    fields_ = std::move(fields);
    groups_ = ribbonGroups(fields_.commands, fields_.tab, fields_.groupOrder);
    // Filled in the order of groups_ and before the folding, because a settings button makes a
    // group's label line wider.
    settings_.clear();
    for (const RibbonGroup& group : groups_)
        settings_.push_back(fields_.groupSettings.contains(group.label));
    folds_ = measure_.fold(groups_, settings_, availableWidth());
    build();
}

// All tests come before the first assignment, so a false result leaves the panel as it was and the
// caller can go on to setFields(). Changed key tips also give false, since the tips are set on the
// buttons when they are built.
bool RibbonPanel::refresh(RibbonPanelFields fields)
{
    if (fields.tab != fields_.tab || fields.groupOrder != fields_.groupOrder || fields.keyTips != fields_.keyTips)
        return false;
    std::vector<RibbonGroup> groups = ribbonGroups(fields.commands, fields.tab, fields.groupOrder);
    if (!sameLook(groups, groups_))
        return false;
    for (size_t i = 0; i < groups.size(); ++i)
        if (fields.groupSettings.contains(groups[i].label) != settings_[i])
            return false;
    fields_ = std::move(fields);
    groups_ = std::move(groups);
    // The pointers lead into groups_, so this table is valid just as long as groups_ is not
    // changed.
    QHash<QString, const OfficeCommand*> byId;
    for (const RibbonGroup& group : groups_)
        for (const OfficeCommand& command : group.commands)
            byId.insert(command.id, &command);
    for (RibbonButton* button : content_->findChildren<RibbonButton*>()) {
        const QString id = button->command().id;
        if (const OfficeCommand* command = byId.value(id)) {
            button->refresh(*command);
            continue;
        }
        // A folded group's button has an id made from the group label, which no command lookup
        // finds, so it is matched by that label and given a new menu.
        for (const RibbonGroup& group : groups_)
            if (id == QStringLiteral("group:") + group.label)
                button->refresh(foldedCommand(group));
    }
    return true;
}

double RibbonPanel::availableWidth() const
{
    // The same width the scroll area gets: a panel of 800 leaves 786. A very narrow panel gives 0
    // rather than a negative width.
    return std::max(0, width() - 2 * margin - 2);
}

void RibbonPanel::build()
{
    // takeWidget() passes ownership back to the panel, so the old content must be deleted here,
    // along with its buttons. On the first build it is null, which delete accepts.
    QWidget* old = scroll_->takeWidget();
    delete old;
    content_ = new QWidget;
    auto* row = new QHBoxLayout(content_);
    row->setContentsMargins(4, 0, 4, 0);
    row->setSpacing(0);
    for (size_t i = 0; i < groups_.size(); ++i) {
        if (i > 0)
            row->addWidget(new GroupDivider(content_));
        // The group is created under the panel, so that fonts and colours can be read from the
        // panel's theme while content_ has no parent. Adding it to the row then moves it under
        // content_.
        row->addWidget(groupView(groups_[i], folds_[i], fields_, measure_, settings_[i], this));
    }
    // The content takes its parent's theme once it is in the scroll area, which would
    // fill it with the window colour: the panel's own colour shows through instead.
    scroll_->setWidget(content_);
    content_->setAutoFillBackground(false);
    content_->setFixedSize(std::max(content_->sizeHint().width(), 0), panelHeight - margin - 2);
    scroll_->setGeometry(margin + 1, 1, width() - 2 * margin - 2, panelHeight - margin - 2);
    emit rebuilt();
}

void RibbonPanel::resizeEvent(QResizeEvent*)
{
    scroll_->setGeometry(margin + 1, 1, width() - 2 * margin - 2, panelHeight - margin - 2);
    // Most resizes leave the states equal, and then the existing buttons are kept, with their
    // hover state.
    const std::vector<Fold> folds = measure_.fold(groups_, settings_, availableWidth());
    if (folds != folds_) {
        folds_ = folds;
        build();
    }
}

void RibbonPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A soft shadow one pixel down, then the panel.
    painter.setPen(Qt::NoPen);
    // Three faint rectangles, each half a pixel smaller per side than the one before, overlap so
    // that the shadow is weakest at its outer edge.
    for (int spread = 2; spread >= 0; --spread) {
        painter.setBrush(QColor(0, 0, 0, 4));
        painter.drawRoundedRect(QRectF(margin - spread * 0.5, 1 - spread * 0.5, width() - 2 * margin + spread,
                                    panelHeight - margin + spread), 8 + spread * 0.5, 8 + spread * 0.5);
    }
    painter.setPen(QPen(themeLine(this), 1));
    painter.setBrush(officeRibbonPanel(this));
    // The half pixel offset places the 1 wide outline on whole pixels, so it is drawn crisp.
    painter.drawRoundedRect(QRectF(margin + 0.5, 0.5, width() - 2 * margin - 1, panelHeight - margin - 1), 8, 8);
}

} // namespace kit
