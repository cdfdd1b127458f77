/*
 * Holds the small widgets and style helpers that pages are built from. Each themed widget keeps
 * its content apart from its look: setters change the text or the action, while restyle writes a
 * style sheet from the theme found at the widget's place in the tree. Restyling is set off by
 * polish, a new parent or a theme change, so a widget built before it has its final parent still
 * ends up with the right colours. Backdrop needs none of this, as it asks for the colour at each
 * paint.
 */
#include "core/src/ui/shared_views.h"

#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"

#include <QAccessible>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kit {

// Passing the owner to the layout installs it there, so the owner must not have a layout yet.
QVBoxLayout* column(QWidget* owner, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Returns bare declarations without a selector, each ended by a semicolon, so callers can append
// more or put them inside a rule's braces.
QString textStyle(const QColor& colour, int size, int weight)
{
    return QStringLiteral("color:%1;font-size:%2px;font-weight:%3;background:transparent;")
        .arg(cssColour(colour)).arg(size).arg(weight);
}

QColor tertiaryFill(bool dark)
{
    // The first byte is the alpha: 0x3D is 61 of 255, about 24 %, on dark, and 0x1E is 30, about
    // 12 %, on light.
    return QColor::fromRgba(dark ? 0x3D767680 : 0x1E767680);
}

bool ThemedView::event(QEvent* event)
{
    // The first styling waits for Polish, which Qt sends before a widget is first shown, because a
    // base constructor could not reach the subclass's restyle.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || event->type() == themeChangeEvent())
        restyle();
    return QWidget::event(event);
}

PageHeading::PageHeading(const QString& title, const QString& subtitle, QWidget* parent)
    : ThemedView(parent)
    , title_(new QLabel(this))
    , subtitle_(new QLabel(this))
{
    auto* layout = column(this, 8);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->addWidget(title_);
    layout->addWidget(subtitle_);
    title_->setWordWrap(true);
    subtitle_->setWordWrap(true);
    setTexts(title, subtitle);
}

void PageHeading::setTexts(const QString& title, const QString& subtitle)
{
    title_->setText(title);
    subtitle_->setText(subtitle);
    // Hidden when empty, so that the layout drops both its line and the spacing of 8 above it.
    subtitle_->setVisible(!subtitle.isEmpty());
}

void PageHeading::restyle()
{
    const TextTheme& text = themeAt(this).text;
    title_->setStyleSheet(textStyleSheet(text.headlineLarge));
    subtitle_->setStyleSheet(textStyleSheet(text.bodyLarge, themeMuted(this)));
}

SectionHeader::SectionHeader(const QString& title, QWidget* parent)
    : ThemedView(parent)
    , label_(new QLabel(title.toUpper(), this))
{
    auto* layout = column(this, 0);
    layout->setContentsMargins(4, 0, 0, 2);
    layout->addWidget(label_);
}

void SectionHeader::restyle()
{
    label_->setStyleSheet(textStyle(themeMuted(this), 13) + QStringLiteral("letter-spacing:0.2px;"));
}

AppButton::AppButton(const QString& label, std::function<void()> onPressed, bool filled, QWidget* parent)
    : QPushButton(label, parent)
    , filled_(filled)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(50);
    setCursor(Qt::PointingHandCursor);
    // Reads the stored action at click time, so setOnPressed can swap it while this one connection
    // stays.
    connect(this, &QPushButton::clicked, this, [this] {
        if (onPressed_)
            onPressed_();
    });
    setOnPressed(std::move(onPressed));
}

void AppButton::setOnPressed(std::function<void()> onPressed)
{
    onPressed_ = std::move(onPressed);
    // An empty function disables the button, which then sends no clicks and takes the disabled
    // colours of the sheet.
    setEnabled(bool(onPressed_));
    restyle();
}

bool AppButton::event(QEvent* event)
{
    // The same three events as in ThemedView, repeated because this class derives from QPushButton
    // instead.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || event->type() == themeChangeEvent())
        restyle();
    return QPushButton::event(event);
}

void AppButton::restyle()
{
    const QColor accent = themeAccent(this);
    const QColor background = filled_ ? accent : mixColour(accent, QColor(accent.red(), accent.green(), accent.blue(), 0), 0.85);
    const QColor foreground = filled_ ? themeOnAccent(this) : accent;
    const QColor disabled = tertiaryFill(themeIsDark(this));
    setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:14px;"
                                 "font-size:16px;font-weight:600;padding:0 16px;}"
                                 "QPushButton:pressed{background:%3;}"
                                 "QPushButton:disabled{background:%4;color:%5;}")
            .arg(cssColour(background), cssColour(foreground), cssColour(mixColour(background, Qt::black, 0.12)),
                cssColour(disabled), cssColour(themeMuted(this))));
}

MessageBox::MessageBox(std::optional<QString> text, bool error, QWidget* parent)
    : ThemedView(parent)
    , label_(new QLabel(this))
    , error_(error)
{
    auto* layout = column(this, 0);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->addWidget(label_);
    label_->setWordWrap(true);
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setText(std::move(text), error);
}

void MessageBox::setText(std::optional<QString> text, bool error)
{
    // Compared before the fields are overwritten; afterwards the old text would be gone.
    const bool changed = text != text_ || error != error_;
    text_ = std::move(text);
    error_ = error;
    // Only a missing text hides the box: an empty string that is present still shows it.
    setVisible(text_.has_value());
    label_->setText(text_.value_or(QString()));
    label_->setAccessibleName(text_.value_or(QString()));
    restyle();
    // Screen readers hear of a message only when its text or kind really changed, so setting the
    // same one again is silent. The label's accessible name is already up to date by then.
    if (changed && text_ && QAccessible::isActive()) {
        QAccessibleEvent announce(label_, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announce);
    }
}

void MessageBox::restyle()
{
    const ColourScheme& s = themeAt(this).scheme;
    // A scheme may leave out the container colours; the plain error pair then stands in. Box and
    // ink fall back separately, so a scheme should give both or neither.
    const QColor box = error_ ? s.errorContainer.value_or(s.error) : themeSoft(this);
    const QColor ink = error_ ? s.onErrorContainer.value_or(s.onError) : themeInk(this);
    label_->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:10px;padding:16px;font-size:%3px;")
                              .arg(cssColour(box), cssColour(ink)).arg(themeAt(this).text.bodyMedium.size));
}

Backdrop::Backdrop(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Backdrop::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), themePaper(this));
}

CallbackShortcutsEsc::CallbackShortcutsEsc(std::function<void()> onEscape, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , onEscape_(std::move(onEscape))
{
    // Key presses go to the focused widget, so this one must be able to take the focus, which
    // showEvent gives it. Keys that a focused child ignores also arrive here.
    setFocusPolicy(Qt::StrongFocus);
    column(this, 0)->addWidget(child);
}

void CallbackShortcutsEsc::keyPressEvent(QKeyEvent* event)
{
    // Escape with a modifier, or without a callback, goes on to the base class, which leaves it
    // for the parent to handle.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && onEscape_) {
        onEscape_();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CallbackShortcutsEsc::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    setFocus();
}

} // namespace kit
