// The sign-in page as it is laid out: the maker's logo at its size, the welcome heading
// that grows in a window 500 wide, the second provider's button with its mark, and the
// expiry page's heading. Screenshots of the welcome and expiry pages, light and dark, go
// to artefacts/ui.
#include "core/src/api.h"
#include "core/src/device_store.h"
#include "core/src/session.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/filled_button.h"
#include "core/src/ui/input_field.h"
#include "core/src/ui/kelvorand_brand.h"
#include "core/src/ui/sign_in_page.h"
#include "core/src/ui/theme_switch.h"
#include "tests/core/src/await_task.h"
#include "tests/core/src/token_answer.h"
#include "tests/support/screenshot.h"
#include "tests/support/settle.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A signed-out session over a server that is never asked.
struct SignedOut {
    // Members are constructed in the order declared, so the store and the api must stay above the
    // session that is built from them.
    kit::MemoryDeviceStore store;
    kit::Api api{QStringLiteral("https://logging.example.com")};
    kit::Session session{api, store};
};

// A window of the given width holding the page.
struct PageWindow {
    QWidget window;
    // Owned by `window`, its parent, and deleted with it.
    kit::SignInPage* page;
    PageWindow(kit::Session& session, bool welcome, bool sessionEnded, int width,
        kit::Brightness brightness = kit::Brightness::light)
    {
        kit::applyTheme(&window, kit::appTheme(brightness));
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        // An ended session takes precedence: this branch passes false for the welcome layout,
        // whatever `welcome` says.
        page = sessionEnded ? new kit::SignInPage(session, QStringLiteral("Kelvorand"),
                                  QStringLiteral("Enter your email to sign in or create an account."), false, true, &window)
                            : new kit::SignInPage(session, QStringLiteral("Borehole logging"),
                                  QStringLiteral("Sign in or create an account to start logging."), welcome, false,
                                  &window);
        layout->addWidget(page);
        window.resize(width, 900);
        window.show();
        // Lets the work queued by building and showing the page finish, so that tests read a
        // settled layout.
        testing_support::runQueued();
    }
    // Finds the label even when it is hidden, so a test of the layout must ask isVisible() as
    // well.
    QLabel* welcomeTitle() const { return page->findChild<QLabel*>(QStringLiteral("welcome-title")); }
};

int pixelSize(QLabel* label)
{
    // A style sheet's font reaches a label only when it is polished; read earlier, the size could
    // be the default one. pixelSize() is -1 for a font sized in points.
    label->ensurePolished();
    return label->font().pixelSize();
}

TEST(SignInPage, TheLogoIsTheMakersMarkAtItsSize)
{
    SignedOut s;
    PageWindow shown(s.session, true, false, 520);
    const auto brands = shown.page->findChildren<kit::KelvorandBrand*>();
    // Stops the test before brands[0] is read from an empty list.
    ASSERT_EQ(brands.size(), 1);
    EXPECT_EQ(brands[0]->accessibleName(), "Kelvorand");
    // 200 * 520 / 1900 is 54.7, rounded to 55.
    EXPECT_EQ(brands[0]->size(), QSize(200, 55)) << "200 wide, 520/1900 of that high";
    for (const QLabel* label : shown.page->findChildren<QLabel*>())
        EXPECT_NE(label->text(), "Kelvorand") << "no text stands in for the logo";
}

TEST(SignInPage, TheWelcomeHeadingIs36HighOnceTheWindowIs500Wide)
{
    SignedOut s;
    struct Case {
        int width;
        int size;
    };
    // 499 and 500 pin the threshold to the pixel: the larger heading starts at 500 itself.
    for (const Case c : {Case{420, 30}, Case{499, 30}, Case{500, 36}, Case{900, 36}}) {
        PageWindow shown(s.session, true, false, c.width);
        ASSERT_NE(shown.welcomeTitle(), nullptr);
        EXPECT_TRUE(shown.welcomeTitle()->isVisible());
        EXPECT_EQ(pixelSize(shown.welcomeTitle()), c.size) << c.width;
    }
    // The heading follows the window as it is resized.
    PageWindow resized(s.session, true, false, 420);
    resized.window.resize(640, 900);
    // The size may change only after the resize event has been handled, so the test waits for it.
    // Growing and then shrinking shows that the switch works in both directions.
    ASSERT_TRUE(testing_support::settle([&] { return pixelSize(resized.welcomeTitle()) == 36; }));
    resized.window.resize(460, 900);
    ASSERT_TRUE(testing_support::settle([&] { return pixelSize(resized.welcomeTitle()) == 30; }));
}

TEST(SignInPage, TheMainButtonAndFieldsAreTheThemes)
{
    SignedOut s;
    PageWindow shown(s.session, false, false, 520);
    // findChild matches the class as well as the name, so a plain QPushButton called "sign-in"
    // would give null here.
    EXPECT_NE(shown.page->findChild<kit::FilledButton*>(QStringLiteral("sign-in")), nullptr);
    EXPECT_NE(shown.page->findChild<kit::InputField*>(QStringLiteral("sign-in-email")), nullptr);
    EXPECT_NE(shown.page->findChild<kit::InputField*>(QStringLiteral("sign-in-code")), nullptr);
    EXPECT_NE(shown.page->findChild<kit::InputField*>(QStringLiteral("sign-in-pasted-code")), nullptr);
}

TEST(SignInPage, TheWelcomeLayoutsGoogleButtonCarriesItsMark)
{
    SignedOut s;
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        PageWindow shown(s.session, true, false, 520, brightness);
        auto* google = shown.page->findChild<QPushButton*>(QStringLiteral("sign-in-google"));
        ASSERT_NE(google, nullptr);
        EXPECT_EQ(google->text(), "Continue with Google");
        EXPECT_FALSE(google->icon().isNull());
        // A pixmap that is all grey would mean the mark was drawn in a single neutral tint.
        EXPECT_FALSE(google->icon().pixmap(20, 20).toImage().allGray()) << "the mark is in colour";
        EXPECT_TRUE(google->isEnabled());
        drelk::test::screenshot(shown.window, QStringLiteral("ui"),
            brightness == kit::Brightness::dark ? QStringLiteral("sign-in-welcome-dark") : QStringLiteral("sign-in-welcome"));
    }
}

TEST(SignInPage, TheExpiryPageWelcomesTheAccountBack)
{
    SignedOut s;
    testing_support::awaitTask(s.session.completeTokenSignIn(testing_support::tokenAnswer("u1")));
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        PageWindow shown(s.session, false, true, 520, brightness);
        // Only visible labels are gathered, because the page also holds hidden ones such as the
        // welcome title, whose text must not satisfy the checks.
        QStringList shown_;
        for (const QLabel* label : shown.page->findChildren<QLabel*>())
            if (label->isVisible())
                shown_ << label->text();
        EXPECT_TRUE(shown_.contains("Welcome back")) << shown_.join(" | ").toStdString();
        EXPECT_TRUE(shown_.contains(
            "Your session ended. Sign in again as u1@example.com to keep working; everything on this device is kept."));
        // The title is still part of the page here, only hidden; if it were not created at all,
        // this call would go through a null pointer.
        EXPECT_FALSE(shown.welcomeTitle()->isVisible());
        EXPECT_EQ(shown.page->findChildren<kit::KelvorandBrand*>().size(), 1);
        drelk::test::screenshot(shown.window, QStringLiteral("ui"),
            brightness == kit::Brightness::dark ? QStringLiteral("sign-in-expiry-dark") : QStringLiteral("sign-in-expiry"));
    }
}

} // namespace
