// The office chrome colours and dialogs opened with showOfficeDialog: their theme and
// sizes, how they end (barrier click, Escape, a close with a value), and the keys typed
// into one opened from a popup panel.
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "office_test_support.h"

#include <QCoroTask>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

using namespace kit;

namespace {

void expectRgb(const QColor& colour, double r, double g, double b)
{
    EXPECT_NEAR(colour.redF() * 255, r, 0.6);
    EXPECT_NEAR(colour.greenF() * 255, g, 0.6);
    EXPECT_NEAR(colour.blueF() * 255, b, 0.6);
}

// Opens a small form dialog; "OK" closes it with the typed text.
struct OpenDialog {
    std::optional<std::optional<QString>> result;
    OfficeDialog* dialog = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QLineEdit* field = nullptr;

    explicit OpenDialog(QWidget* context)
    {
        task_.emplace(open(this, context));
        QApplication::processEvents();
    }
    void settle()
    {
        for (int i = 0; i < 5 && !result; ++i)
            QApplication::processEvents();
    }

private:
    // A coroutine of its own, not a lambda: a lambda's captures would go with the lambda.
    static QCoro::Task<> open(OpenDialog* self, QWidget* context)
    {
        auto shown = showOfficeDialog<QString>(context, [self](OfficeDialog& d) { return self->build(d); });
        self->result = co_await std::move(shown);
    }
    QWidget* build(OfficeDialog& d)
    {
        dialog = &d;
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* title = new QLabel(QStringLiteral("Rename the hole"));
        title->setProperty("officeRole", "dialogTitle");
        column->addWidget(title);
        column->addWidget(new QLabel(QStringLiteral("The new identifier is used on every sheet.")));
        field = new QLineEdit;
        column->addWidget(field);
        auto* buttons = new QDialogButtonBox;
        cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        cancel->setFlat(true);
        ok = buttons->addButton(QStringLiteral("Rename"), QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
        QObject::connect(cancel, &QPushButton::clicked, &d, [&d] { d.dismiss(); });
        QObject::connect(ok, &QPushButton::clicked, &d, [this, &d] { d.closeWith(field->text()); });
        column->addWidget(buttons);
        return content;
    }
    std::optional<QCoro::Task<>> task_;
};

} // namespace

TEST(OfficeColours, LightChrome)
{
    office_test::Host host;
    expectRgb(officeChrome(&host.window), 240.0, 240.0, 241.0);
    expectRgb(officeRibbonPanel(&host.window), 251.0, 251.0, 252.0);
    const QColor hover = officeHover(&host.window);
    EXPECT_NEAR(hover.alphaF(), 0.06, 0.005);
    EXPECT_EQ(hover.rgb(), themeInk(&host.window).rgb());
}

TEST(OfficeDialogs, DarkAndCompact)
{
    office_test::Host host(Brightness::dark, QSize(720, 480));
    auto* page = new QWidget;
    host.column->addWidget(page);
    host.show();
    OpenDialog open(page);
    ASSERT_NE(open.dialog, nullptr);
    EXPECT_TRUE(themeIsDark(open.dialog));
    EXPECT_EQ(themeSurface(open.dialog), themeSurface(page));
    EXPECT_EQ(open.cancel->height(), 32);
    EXPECT_EQ(open.ok->height(), 32);
    const QFontMetrics metrics(open.cancel->font());
    EXPECT_NEAR(open.cancel->width(), metrics.horizontalAdvance("Cancel") + 2 * 10, 1);
    EXPECT_NEAR(open.ok->width(), metrics.horizontalAdvance("Rename") + 2 * 14, 1);
    EXPECT_EQ(open.cancel->font().pixelSize(), 13);
    office_test::screenshot(host.window, "dialog_dark");
    QTest::keyClick(open.field, Qt::Key_Escape);
    open.settle();
    ASSERT_TRUE(open.result);
    EXPECT_EQ(*open.result, std::nullopt);
}

TEST(OfficeDialogs, EndingsWithRealInput)
{
    office_test::Host host(Brightness::light, QSize(720, 480));
    auto* page = new QWidget;
    host.column->addWidget(page);
    host.show();

    // A click on the barrier, outside the card, gives none.
    {
        OpenDialog open(page);
        QWidget* barrier = open.dialog->parentWidget();
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(10, 10));
        open.settle();
        ASSERT_TRUE(open.result);
        EXPECT_EQ(*open.result, std::nullopt);
    }
    // A click inside the card does not end it; typing and the default button give the text.
    {
        OpenDialog open(page);
        office_test::screenshot(host.window, "dialog_light");
        QTest::mouseClick(open.dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        EXPECT_FALSE(open.result);
        QTest::keyClicks(open.field, "BH-07");
        QTest::mouseClick(open.ok, Qt::LeftButton);
        open.settle();
        ASSERT_TRUE(open.result);
        EXPECT_EQ(*open.result, QString("BH-07"));
    }
    // While open, the window's shortcuts are held back.
    {
        int fired = 0;
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), &host.window);
        QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
        OpenDialog open(page);
        QTest::keyClick(open.field, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(fired, 0);
        open.dialog->dismiss();
        open.settle();
        QApplication::processEvents();
        QTest::keyClick(&host.window, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(fired, 1);
    }
}

TEST(OfficeDialogs, WindowGoneWhileOpen)
{
    auto host = std::make_unique<office_test::Host>();
    host->show();
    OpenDialog open(&host->window);
    host.reset();
    open.settle();
    ASSERT_TRUE(open.result);
    EXPECT_EQ(*open.result, std::nullopt);
}

// A dialog opened by an item of a panel that pops up over the window (a toolbar's "More"
// panel) gets the keys as the platform delivers them, through the window, the first
// ones too: the panel closes as the dialog opens instead of keeping the keys.
TEST(OfficeDialogs, KeysTypedAtOnceReachADialogOpenedFromAPopupPanel)
{
    office_test::Host host(Brightness::light, QSize(720, 480));
    auto* page = new QWidget;
    host.column->addWidget(page);
    host.show();
    auto* panel = new QFrame(&host.window, Qt::Popup);
    auto* item = new QPushButton(QStringLiteral("Volumes…"), panel);
    panel->adjustSize();
    panel->show();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activePopupWidget(), panel);

    std::optional<OpenDialog> open;
    QObject::connect(item, &QPushButton::clicked, [&] { open.emplace(page); });
    QTest::mouseClick(item, Qt::LeftButton);
    ASSERT_TRUE(open && open->field);
    EXPECT_FALSE(panel->isVisible());
    // The dialog puts the keys in its field, as the volumes dialog does its RL.
    open->field->setFocus(Qt::TabFocusReason);
    for (const char c : std::string("95.25"))
        QTest::keyClick(host.window.windowHandle(), c);
    EXPECT_EQ(open->field->text(), QStringLiteral("95.25"));
    QTest::mouseClick(open->ok, Qt::LeftButton);
    open->settle();
    ASSERT_TRUE(open->result);
    EXPECT_EQ(*open->result, QString("95.25"));
}
