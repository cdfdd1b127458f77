/*
 * Builds a labelled one-line input and reports each change of its text through a callback. Typing,
 * text tools and a choice from the list all end in the input's own change signal, so there is a
 * single path out; a flag closes that path while text is pushed in from outside. Whether
 * suggestions were given decides the rest: with them the field gets a chevron, F2 and a popup
 * list, without them the spelling service.
 */
#include "app/desktop/description_builder/part_field.h"

#include "app/desktop/spelling/spelling.h"
#include "app/desktop/text_tools/smart_punctuation.h"
#include "app/desktop/text_tools/text_tools_shortcuts.h"
#include "core/src/office/office_icon.h"
#include "core/src/office/office_icons.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/design_colours.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace drelk {

namespace {

constexpr int chevronBox = 22;

// The button drawn inside the input's right end. It paints itself, so only the hover fill and the
// icon appear, without the style's button frame.
class Chevron final : public QToolButton {
public:
    explicit Chevron(QWidget* parent) : QToolButton(parent)
    {
        setObjectName(QStringLiteral("part-chevron"));
        setToolTip(PartField::choiceTip);
        setCursor(Qt::PointingHandCursor);
        // Clicking the chevron must not take the focus from the input, since losing it could count
        // as leaving the field.
        setFocusPolicy(Qt::NoFocus);
        setAutoRaise(true);
        setFixedSize(chevronBox, chevronBox);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            painter.fillRect(rect(), kit::officeHover(this));
        const QColor muted = kit::themeMuted(this);
        // Centres the 14 pixel icon: in a box of 22 it starts at (22 - 14) / 2 = 4 from the left
        // and the top.
        const QRectF icon(QPointF(width() - 14, height() - 14) / 2, QSizeF(14, 14));
        kit::paintIcon(painter, icon, kit::icons::chevronDown(), muted, muted, 2.0);
    }
};

} // namespace

PartField::PartField(const QString& label, const QString& text, TextMacros& macros, Spelling& spelling,
                     QStringList suggestions, bool enabled, std::function<void(const QString&)> onChange,
                     QWidget* parent)
    : QWidget(parent), line_(new QLineEdit), suggestions_(std::move(suggestions)), onChange_(std::move(onChange))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* title = new QLabel(label);
    title->setFont(kit::themeFont(this, 11));
    title->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(title);

    line_->setAccessibleName(label);
    line_->setFont(kit::themeFont(this, 13));
    line_->setText(text);
    // Setting text leaves the cursor at its end; moving it back shows the beginning of a text
    // longer than the field.
    line_->setCursorPosition(0);
    line_->installEventFilter(this);
    attachSmartPunctuation(line_);
    if (suggestions_.isEmpty()) {
        spelling.attach(line_);
    } else {
        line_->setContextMenuPolicy(Qt::NoContextMenu);
        chevron_ = new Chevron(line_);
        // Keeps typed text from running underneath the chevron, which is a child laid over the
        // input and not part of a layout.
        line_->setTextMargins(0, 0, chevronBox - 4, 0);
        connect(chevron_, &QToolButton::clicked, this, &PartField::openChoices);
    }
    // Connected after the initial text was set, so building the field reports nothing.
    connect(line_, &QLineEdit::textChanged, this, [this](const QString& now) {
        if (!setting_ && onChange_)
            onChange_(now);
    });
    // The text tools set the input's text, which reports the change above.
    column->addWidget(new TextToolsShortcuts(line_, macros, [](const QString&) {}));
    setEditable(enabled);
}

void PartField::offer(const QString& text)
{
    // The focus test protects the cursor and half-typed text from a refresh; the equality test
    // avoids moving the cursor for nothing.
    if (line_->hasFocus() || line_->text() == text)
        return;
    // Setting the text emits the change signal at once, so the flag must be up before the call and
    // down after it. Otherwise a refresh would be reported as if the user had typed it.
    setting_ = true;
    line_->setText(text);
    line_->setCursorPosition(0);
    setting_ = false;
}

void PartField::setEditable(bool enabled)
{
    line_->setEnabled(enabled);
    if (chevron_)
        chevron_->setVisible(enabled);
}

void PartField::openChoices()
{
    // Both the click and F2 arrive here, so the check for a disabled or listless field is made
    // once.
    if (suggestions_.isEmpty() || !line_->isEnabled())
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("part-choices"));
    // Each opening makes a new menu, which deletes itself on closing; without this they would pile
    // up as children of the field.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(kit::themeFont(this, 13));
    menu->setStyleSheet(QStringLiteral("QMenu { background: %1; border: 1px solid %2; padding: 4px 0; }"
                                       "QMenu::item { min-height: 28px; max-height: 28px; padding: 0 14px; color: %3; }"
                                       "QMenu::item:selected { background: %4; }")
                            .arg(kit::cssColour(kit::themeSurface(this)), kit::cssColour(kit::themeLine(this)),
                                 kit::cssColour(kit::themeInk(this)), kit::cssColour(kit::officeHover(this))));
    for (const QString& suggestion : suggestions_)
        connect(menu->addAction(suggestion), &QAction::triggered, this, [this, suggestion] {
            // The setting flag is down here, so the choice is reported through the callback just
            // like typing.
            line_->setText(suggestion);
            line_->setFocus(Qt::PopupFocusReason);
        });
    menu->popup(line_->mapToGlobal(QPoint(0, line_->height())));
}

bool PartField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != line_)
        return QWidget::eventFilter(watched, event);
    // The chevron has no layout, so it is placed again at each resize. In an input 200 wide and 28
    // high it lands at x = 200 - 22 - 2 = 176 and y = (28 - 22) / 2 = 3.
    if (event->type() == QEvent::Resize && chevron_)
        chevron_->move(line_->width() - chevronBox - 2, (line_->height() - chevronBox) / 2);
    // Qt sends ShortcutOverride first to ask whether the focused widget wants the key; accepting
    // it makes the key arrive as a normal KeyPress. The list opens on that second event only, so
    // one press opens it once.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // The keypad flag is ignored, but F2 with Shift, Ctrl or Alt passes through untouched.
        if (!suggestions_.isEmpty() && key.key() == Qt::Key_F2 &&
            (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            // Ours before any window shortcut of the same key.
            event->accept();
            if (event->type() == QEvent::KeyPress)
                openChoices();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace drelk
