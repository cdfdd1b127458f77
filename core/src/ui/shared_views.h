#pragma once
// Shared views of the design kit: headings, buttons, message boxes and the page backdrop
// (the text inputs are in text_fields.h; the empty state, which draws icon data, is in the
// office kit). Their colours come from the theme in effect where they are shown, read
// again whenever they are polished.

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kit {

// A view that styles itself from the theme once it knows its place in the window.
class ThemedView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent* event) override;
    virtual void restyle() = 0;
};

class PageHeading : public ThemedView {
public:
    PageHeading(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

protected:
    void restyle() override;

private:
    QLabel* title_;
    QLabel* subtitle_;
};

class SectionHeader : public ThemedView {
public:
    explicit SectionHeader(const QString& title, QWidget* parent = nullptr);

protected:
    void restyle() override;

private:
    QLabel* label_;
};

// A full-width rounded button; filled or tinted; disabled while it has no action.
class AppButton : public QPushButton {
public:
    AppButton(const QString& label, std::function<void()> onPressed, bool filled, QWidget* parent = nullptr);
    void setOnPressed(std::function<void()> onPressed);

protected:
    bool event(QEvent* event) override;

private:
    void restyle();
    std::function<void()> onPressed_;
    bool filled_;
};

// Nothing (no space) while it has no text; otherwise a rounded box with the text, in the
// error container colours for an error, else the soft accent. Announced when it changes.
class MessageBox : public ThemedView {
public:
    MessageBox(std::optional<QString> text, bool error, QWidget* parent = nullptr);
    void setText(std::optional<QString> text, bool error);
    const std::optional<QString>& text() const { return text_; }

protected:
    void restyle() override;

private:
    QLabel* label_;
    std::optional<QString> text_;
    bool error_;
};

// Fills all its space with the page colour.
class Backdrop : public QWidget {
public:
    explicit Backdrop(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Calls `onEscape` for Escape without modifiers while the child (inside it) has focus.
class CallbackShortcutsEsc : public QWidget {
public:
    CallbackShortcutsEsc(std::function<void()> onEscape, QWidget* child, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> onEscape_;
};

// iOS tertiary system fill colour of the current appearance.
QColor tertiaryFill(bool dark);

// A column without margins, for the views' own layouts.
QVBoxLayout* column(QWidget* owner, int spacing);
// A label's style sheet: colour, size in pixels, weight, no background.
QString textStyle(const QColor& colour, int size, int weight = 400);

} // namespace kit
