// The page that asks to sign in again when the server ended the session stays above
// everything in the window: an office dialog opened after it neither covers it nor takes
// its focus, and the content under both stays alive.
#include "core/src/api.h"
#include "core/src/device_store.h"
#include "core/src/office/office_dialog.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/ui/kelvorand_app.h"
#include "core/src/ui/sign_in_page.h"
#include "office_test_support.h"
#include "tests/core/src/await_task.h"
#include "tests/core/src/token_answer.h"
#include "tests/support/settle.h"

#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

TEST(ExpiryPage, StaysAboveAnOfficeDialogOpenedAfterIt)
{
    kit::MemoryDeviceStore store;
    kit::Api api(QStringLiteral("https://logging.example.com"));
    kit::Session session(api, store);
    kit::Preferences preferences(store);
    QPointer<QLineEdit> work;
    kit::KelvorandApp root(QStringLiteral("Kelvorand Borehole Logging"), session, preferences,
        [&work](QWidget* parent) -> QWidget* {
            auto* content = new QWidget(parent);
            work = new QLineEdit(QStringLiteral("BH01 notes"), content);
            return content;
        },
        [&session](QWidget* parent) -> QWidget* {
            return new kit::SignInPage(session, QStringLiteral("Borehole logging"), QStringLiteral("Sign in."), true,
                false, parent);
        });
    root.resize(900, 700);
    root.show();
    testing_support::awaitTask(session.restore());
    testing_support::awaitTask(session.completeTokenSignIn(testing_support::tokenAnswer("u1")));
    ASSERT_TRUE(testing_support::settle([&] { return root.shown() == kit::KelvorandApp::Shown::signedIn; }));

    api.onUnauthorized();
    ASSERT_TRUE(testing_support::settle([&] { return root.expiryPage() != nullptr; }));
    kit::SignInPage* expiry = root.expiryPage();

    // A dialog opened over the content after the session ended.
    QPointer<QLineEdit> asked;
    auto showing = kit::showOfficeDialogAny(root.page(), [&asked](kit::OfficeDialog& dialog) -> QWidget* {
        asked = new QLineEdit(&dialog);
        return asked;
    });
    ASSERT_TRUE(testing_support::settle([&] { return asked && asked->isVisible(); }));
    testing_support::runQueued();

    QWidget* atCentre = root.childAt(root.rect().center());
    ASSERT_NE(atCentre, nullptr);
    EXPECT_TRUE(atCentre == expiry || expiry->isAncestorOf(atCentre)) << "the expiry page is on top";
    EXPECT_FALSE(asked->isAncestorOf(atCentre) || atCentre == asked);
    office_test::screenshot(root, QStringLiteral("expiry_over_dialog"));

    // The expiry page's field keeps the focus it is given; the dialog does not pull it back.
    auto* email = expiry->findChild<QLineEdit*>(QStringLiteral("sign-in-email"));
    ASSERT_NE(email, nullptr);
    root.activateWindow();
    email->setFocus(Qt::MouseFocusReason);
    testing_support::runQueued();
    EXPECT_EQ(QApplication::focusWidget(), email);

    ASSERT_TRUE(work);
    EXPECT_EQ(work->text(), "BH01 notes") << "the content stays alive underneath";
    root.findChild<kit::OfficeDialog*>()->dismiss();
    ASSERT_TRUE(testing_support::settle([&] { return showing.isReady(); }));
}

} // namespace
