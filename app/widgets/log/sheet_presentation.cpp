/*
 * Shows a finished form in one of two frames and completes when that frame closes. The frame is
 * picked once, at opening, by walking up from the context widget, so a phone mark set later has no
 * effect on a sheet already shown. Both paths build the title and × from the same helpers and put
 * the form in a `SheetScroll`; the phone path also places a `KeyboardSpace` below the form. The
 * form travels as a `QPointer`, so one deleted before the frame is built leaves a titled, empty
 * frame instead of a dangling pointer.
 */
#include "app/widgets/log/sheet_presentation.h"

#include "core/src/office/app_shell.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "core/src/ui/action_sheet.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/shared_views.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace drelk {

namespace {

const char* const phoneLayoutProperty = "drelk.phoneLayout";

// A scrolling list that is as tall as its form until its frame limits it.
class SheetScroll : public QScrollArea {
public:
    SheetScroll(QWidget* form, int width, QWidget* parent)
        : QScrollArea(parent)
        , width_(width)
    {
        setObjectName(QStringLiteral("record-sheet"));
        setFrameShape(QFrame::NoFrame);
        // The form follows the viewport's width. With the horizontal bar off, anything wider than
        // the viewport would be cut off with no way to reach it.
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The scroll area takes ownership of the form here, so the form dies with its frame.
        setWidget(form);
        // `setWidget` turns on background filling for the form, so the second selector reaches it
        // as the viewport's child. The child combinators stop there, leaving the backgrounds of
        // widgets deeper in the form alone.
        setStyleSheet(QStringLiteral("QScrollArea#record-sheet, QScrollArea#record-sheet > QWidget > QWidget{background:transparent;}"));
    }
    // Computed from the form because QScrollArea's own hint is capped at a size derived from the
    // font, which would make a long form scroll before its frame is full.
    QSize sizeHint() const override
    {
        const int height = widget() ? widget()->sizeHint().height() : 0;
        return {width_, height + 2 * frameWidth()};
    }
    // Lets the frame squeeze the list far below its hint: a width of 588 still accepts 280, and
    // past that height the content scrolls.
    QSize minimumSizeHint() const override { return {std::min(width_, 280), 80}; }

private:
    int width_;
};

QLabel* titleLabel(const QString& title, QWidget* at, int size)
{
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("sheet-title"));
    label->setWordWrap(true);
    label->setStyleSheet(kit::textStyle(kit::themeInk(at), size, 600));
    return label;
}

// `at` lends its theme colours only; the button gets its parent when the caller's layout is
// installed.
QToolButton* closeButton(QWidget* at, bool round)
{
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("sheet-close"));
    close->setText(QStringLiteral("×"));
    close->setCursor(Qt::PointingHandCursor);
    if (round) {
        close->setFixedSize(32, 32);
        close->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:16px;background:%1;color:%2;font-size:20px;}")
                                 .arg(kit::cssColour(kit::tertiaryFill(kit::themeIsDark(at))), kit::cssColour(kit::themeMuted(at))));
    } else {
        close->setToolTip(QStringLiteral("Close (Esc)"));
        close->setFixedSize(28, 28);
        close->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;color:%1;font-size:18px;}"
                                            "QToolButton:hover{background:%2;border-radius:4px;}")
                                 .arg(kit::cssColour(kit::themeMuted(at)), kit::cssColour(kit::tertiaryFill(kit::themeIsDark(at)))));
    }
    return close;
}

QCoro::Task<> showDialog(QWidget* context, QPointer<QWidget> child, QString title)
{
    QWidget* window = context->window();
    // The height limit is measured once at opening: a window 1000 high allows a dialog of 880.
    kit::OfficeDialogFrame frame{.margins = {20, 14, 12, 16},
        .maximum = QSize(620, int(window->height() * 0.88)),
        .floating = true};
    auto showing = kit::showOfficeDialogAny(context, [child, title, context](kit::OfficeDialog& dialog) -> QWidget* {
        auto* content = new QWidget;
        auto* column = kit::column(content, 10);
        auto* top = new QHBoxLayout;
        top->setContentsMargins(0, 0, 0, 0);
        top->addWidget(titleLabel(title, context, 16), 1);
        QToolButton* close = closeButton(context, false);
        QObject::connect(close, &QToolButton::clicked, &dialog, [d = &dialog] { d->dismiss(); });
        top->addWidget(close, 0, Qt::AlignTop);
        column->addLayout(top);
        if (child) {
            child->setContentsMargins(0, 0, 8, 0);
            // The dialog's maximum width less its left and right margins: 620 - (20 + 12) = 588.
            column->addWidget(new SheetScroll(child, 620 - 32, content), 1);
        }
        return content;
    }, frame);
    co_await std::move(showing);
}

QCoro::Task<> showPhoneSheet(QWidget* context, QPointer<QWidget> child, QString title)
{
    QPointer<kit::ModalLayer> layer = new kit::ModalLayer(context, kit::ModalLayer::Placement::sheet);
    layer->setObjectName(QStringLiteral("phone-sheet"));
    layer->setHeightFraction(0.92);
    // Far wider than a screen, so that this maximum does not narrow the sheet.
    layer->setMaximumCardWidth(100000);
    layer->setCardRadius(16);
    auto* column = layer->content();
    column->setContentsMargins(20, 16, 16, 0);
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    top->addWidget(titleLabel(title, context, 20), 1);
    QToolButton* close = closeButton(context, true);
    // Closing needs no value, since the answer awaited at the end is discarded.
    QObject::connect(close, &QToolButton::clicked, layer, [l = layer.data()] { l->finish(std::nullopt); });
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* body = new QWidget;
    auto* inner = kit::column(body, 0);
    if (child) {
        child->setContentsMargins(0, 0, 4, 0);
        inner->addWidget(child);
    }
    // Inside the scrolled body, so that the last rows can be scrolled up past the keyboard. The
    // stretch after it takes the spare height when the form is shorter than the sheet.
    inner->addWidget(new KeyboardSpace(body));
    inner->addStretch();
    column->addWidget(new SheetScroll(body, 600, layer->card()), 1);
    layer->place();
    layer->show();
    layer->raise();
    layer->setFocus(Qt::OtherFocusReason);
    auto answering = layer->answer();
    co_await std::move(answering);
}

} // namespace

// The walk starts at the context itself and crosses window borders, since a dialog's
// `parentWidget` is the widget it was opened from. A widget without the property reads as false,
// and a null context gives the desktop layout.
bool usesPhoneLayout(const QWidget* context)
{
    for (const QWidget* at = context; at; at = at->parentWidget()) {
        if (at->property(phoneLayoutProperty).toBool() || dynamic_cast<const kit::AppShell*>(at))
            return true;
    }
    return false;
}

void markPhoneLayout(QWidget* window)
{
    window->setProperty(phoneLayoutProperty, true);
}

KeyboardSpace::KeyboardSpace(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("keyboard-space"));
    QInputMethod* method = QGuiApplication::inputMethod();
    // With `this` as the receiver, the connection ends when the space is destroyed along with its
    // sheet.
    connect(method, &QInputMethod::keyboardRectangleChanged, this,
        [this, method] { setInset(int(method->keyboardRectangle().height())); });
    // The signal reports changes only; a keyboard already up when the sheet opens is picked up
    // here.
    setInset(int(method->keyboardRectangle().height()));
}

void KeyboardSpace::setInset(int inset)
{
    // A negative inset counts as none: 300 gives a height of 320, while -5 gives 20.
    inset_ = std::max(0, inset);
    setFixedHeight(20 + inset_);
}

QCoro::Task<> showRecordSheet(QWidget* context, QWidget* child, QString title)
{
    QPointer<QWidget> form(child);
    if (usesPhoneLayout(context)) {
        auto showing = showPhoneSheet(context, form, std::move(title));
        co_await std::move(showing);
    } else {
        auto showing = showDialog(context, form, std::move(title));
        co_await std::move(showing);
    }
}

} // namespace drelk
