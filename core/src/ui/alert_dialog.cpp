/*
 * Builds an alert as a column of texts and a row of buttons on the card of a ModalLayer, shows it
 * and waits for the layer's answer. A button's click finishes the layer with the button's index,
 * which becomes the result of the coroutine; a dismissal comes back as none. The destructive
 * confirmation is a two-action alert whose answer is reduced to a bool.
 */
#include "core/src/ui/alert_dialog.h"

#include "core/src/ui/design_colours.h"
#include "core/src/ui/shared_views.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace kit {

// The strings and actions are taken by value because a coroutine can outlive its caller's
// variables. The context is read only before the wait, so it need not live until the answer comes.
QCoro::Task<std::optional<int>> showAlert(QWidget* context, QString title, QString message,
    std::vector<SheetAction> actions)
{
    QPointer<ModalLayer> layer = new ModalLayer(context, ModalLayer::Placement::centre);
    layer->setObjectName(QString::fromLatin1(alertName));
    layer->setMaximumCardWidth(300);
    QWidget* card = layer->card();
    auto* texts = new QWidget(card);
    auto* textColumn = column(texts, 4);
    textColumn->setContentsMargins(16, 20, 16, 18);
    auto* heading = new QLabel(title, texts);
    heading->setObjectName(QStringLiteral("alert-title"));
    heading->setWordWrap(true);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(textStyle(themeInk(context), 17, 600));
    textColumn->addWidget(heading);
    if (!message.isEmpty()) {
        auto* body = new QLabel(message, texts);
        body->setWordWrap(true);
        body->setAlignment(Qt::AlignCenter);
        body->setStyleSheet(textStyle(themeInk(context), 13));
        textColumn->addWidget(body);
    }
    layer->content()->addWidget(texts);

    // Two actions side by side, more stacked, each under a hairline.
    const bool sideBySide = actions.size() <= 2;
    auto* buttons = new QWidget(card);
    auto* row = new QBoxLayout(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QString line = cssColour(themeLine(context));
    for (int i = 0; i < int(actions.size()); ++i) {
        const SheetAction& action = actions[i];
        auto* button = new QPushButton(action.label, buttons);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(44);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const QColor colour = action.destructive ? themeAt(context).scheme.error : themeAccent(context);
        // The first arg call fills %1 to %3 in one pass, and the next two fill the lowest markers
        // left, %4 and then %5, so their order matters. The left border is complete before it goes
        // in; it divides two buttons side by side, and stacked ones have only the top line.
        button->setStyleSheet(QStringLiteral("QPushButton{border:none;border-top:1px solid %1;%2background:transparent;"
                                             "color:%3;font-size:17px;font-weight:%4;}"
                                             "QPushButton:pressed{background:%5;}")
                                  .arg(line, sideBySide && i > 0 ? QStringLiteral("border-left:1px solid %1;").arg(line) : QString(),
                                      cssColour(colour))
                                  .arg(action.isDefault ? 600 : 400)
                                  .arg(cssColour(tertiaryFill(themeIsDark(context)))));
        // The index is captured by value, so the answer matches the position in actions. With the
        // layer as context object, the connection ends when the layer is destroyed.
        QObject::connect(button, &QPushButton::clicked, layer, [l = layer.data(), i] { l->finish(i); });
        row->addWidget(button);
    }
    layer->content()->addWidget(buttons);
    layer->place();
    layer->show();
    layer->raise();
    // Key events go to the focused widget, so the layer needs the focus for Escape to reach it.
    layer->setFocus(Qt::OtherFocusReason);
    auto answering = layer->answer();
    co_return co_await std::move(answering);
}

QCoro::Task<bool> confirmDestructive(QWidget* context, QString title, QString message, QString action)
{
    auto asking = showAlert(context, std::move(title), std::move(message),
        {{.label = QStringLiteral("Cancel")}, {.label = std::move(action), .destructive = true}});
    const std::optional<int> answer = co_await std::move(asking);
    // Cancel is index 0 and the action index 1. An empty optional never equals 1, so a dismissal
    // counts as false, just like Cancel.
    co_return answer == 1;
}

} // namespace kit
