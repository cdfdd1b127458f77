// The update dialog and the workspace's updater offscreen: the texts and buttons of the
// states, a required update opened once by itself that neither Escape nor a click
// beside it closes; screenshots light and dark.
#include "app/desktop/updater/linux_installer.h"
#include "app/desktop/updater/update_indicator.h"
#include "app/desktop/updater/workspace_updater.h"
#include "core/src/api_exception.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {

using drelk::UpdateState;

// The order of the members matters. The installer needs the path of `downloads`, and the updater
// is handed the window, its clock and the installer, so it comes last and is destroyed first.
struct Updater {
    desktop_test::Window window;
    QTemporaryDir downloads;
    drelk::LinuxInstaller installer{downloads.path()};
    // Read anew at each fetch, so a test changes what the feed says by assigning here before the
    // next check.
    kit::Json answer;
    bool failing = false;
    int fetched = 0;
    drelk::WorkspaceUpdater updater;

    Updater(kit::Json feed, kit::Brightness brightness = kit::Brightness::light)
        : window(brightness), answer(std::move(feed)),
          updater(&window.window, [this](QString) { return fetch(); }, {}, window.clock, installer)
    {
        updater.start();
        // The state alone would not do: before the first check has begun it may also be something
        // other than `checking`, and the wait would end too early. `fetched > 0` rules that out.
        EXPECT_TRUE(desktop_test::settle([&] { return fetched > 0 && updater.service()->state() != UpdateState::checking; }));
    }
    QCoro::Task<kit::Json> fetch()
    {
        ++fetched;
        if (failing)
            throw kit::OfflineException(QStringLiteral("The server could not be reached."));
        co_return answer;
    }
    // Gives the texts in the order `findChildren` finds the buttons, so comparisons cover order as
    // well as content. `isVisibleTo` asks about hiding inside the dialog only, and without a
    // dialog the list is empty.
    QStringList buttons() const
    {
        QStringList texts;
        if (auto* dialog = window.dialog())
            for (auto* button : dialog->findChildren<QPushButton*>())
                if (button->isVisibleTo(dialog))
                    texts << button->text();
        return texts;
    }
    // Compares a label's whole text, so a missing space or an untrimmed line counts as not said.
    bool says(const QString& text) const
    {
        if (auto* dialog = window.dialog())
            for (auto* label : dialog->findChildren<QLabel*>())
                if (label->text() == text)
                    return true;
        return false;
    }
};

kit::Json offer(bool required)
{
    // Two values are chosen for how the dialog shows them. 88080384 is 84 × 1024 × 1024, expected
    // as "84 MB", where a count in millions would give 88. The notes have spaces at both ends,
    // which must go, and a line break inside, which must stay.
    return {{"update_available", true}, {"required", required},
        {"latest", {{"version", "9.1.0"}, {"url", "https://127.0.0.1:9/releases/drelk-9.1.0.AppImage"},
                       {"sha256", std::string(64, 'a')}, {"size_bytes", 88080384},
                       {"notes", "  Sync sends photos in the background.\nLog sheets print faster.  "}}}};
}

TEST(UpdateDialog, anUpdateOnOfferAndTheNewestVersion)
{
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        // Each brightness gets its own updater, so the second pass starts from a first check and
        // not from what the first pass left.
        Updater u(offer(false), brightness);
        ASSERT_EQ(u.updater.service()->state(), UpdateState::available);
        EXPECT_EQ(u.window.dialog(), nullptr) << "only a required update opens by itself";
        auto* indicator = u.updater.indicator(u.window.page);
        EXPECT_EQ(indicator->text(), QStringLiteral("Update 9.1.0 available"));

        // The task is held and not awaited, because the test itself has to press the buttons of
        // the dialog it opens.
        auto opening = u.updater.openUpdates();
        ASSERT_TRUE(desktop_test::settle([&] { return u.window.dialog() != nullptr; }));
        EXPECT_TRUE(u.says(QStringLiteral("Borehole Logging 9.1.0")));
        EXPECT_TRUE(u.says(QStringLiteral("You have ") + drelk::programVersion() + QStringLiteral(". · 84 MB")));
        EXPECT_TRUE(u.says(QStringLiteral("Sync sends photos in the background.\nLog sheets print faster.")));
        EXPECT_EQ(u.buttons(), (QStringList{"Later", "Download"}));
        const bool dark = brightness == kit::Brightness::dark;
        desktop_test::screenshot(u.window.window, dark ? QStringLiteral("update_available_dark") : QStringLiteral("update_available"),
            QStringLiteral("updater"));
        // The download fails (nothing listens there): the failure and "Try again".
        QTest::mouseClick(u.window.dialogButton(QStringLiteral("Download")), Qt::LeftButton);
        // Waits for the state and for a dialog that has buttons again, since the next line
        // compares those buttons at once.
        ASSERT_TRUE(desktop_test::settle([&] {
            return u.updater.service()->state() == UpdateState::failed && !u.buttons().isEmpty();
        }));
        EXPECT_EQ(u.buttons(), (QStringList{"Later", "Try again"}));
        EXPECT_EQ(indicator->text(), QStringLiteral("Update failed"));
        desktop_test::screenshot(u.window.window, dark ? QStringLiteral("update_failed_dark") : QStringLiteral("update_failed"),
            QStringLiteral("updater"));
        // An update that is not required can be closed with Escape, even after a failure; the
        // required one below cannot.
        QTest::keyClick(u.window.dialog(), Qt::Key_Escape);
        ASSERT_TRUE(desktop_test::settle([&] { return u.window.dialog() == nullptr; }));

        // Nothing newer: the newest version, Close and Check again.
        u.answer = {{"update_available", false}};
        // The earlier call showed the offer already fetched. Passing true asks the feed again, and
        // that brings in the answer changed above.
        auto checking = u.updater.openUpdates(true);
        // "Check again" is the sign that the check has ended; a dialog alone could still be
        // showing an earlier state.
        ASSERT_TRUE(desktop_test::settle([&] { return u.window.dialog() && u.buttons().contains(QStringLiteral("Check again")); }));
        EXPECT_TRUE(u.says(QStringLiteral("Borehole Logging ") + drelk::programVersion()
                           + QStringLiteral(" is the newest version.")));
        EXPECT_EQ(u.buttons(), (QStringList{"Close", "Check again"}));
        // The indicator said "Update failed" a moment ago. With nothing newer on the feed it
        // disappears altogether.
        EXPECT_FALSE(indicator->isVisible());
        desktop_test::screenshot(u.window.window, dark ? QStringLiteral("update_newest_dark") : QStringLiteral("update_newest"),
            QStringLiteral("updater"));
        QTest::mouseClick(u.window.dialogButton(QStringLiteral("Close")), Qt::LeftButton);
        ASSERT_TRUE(desktop_test::settle([&] { return u.window.dialog() == nullptr; }));
    }
}

TEST(UpdateDialog, aRequiredUpdateOpensOnceAndCannotBePutOff)
{
    Updater u(offer(true));
    // Nothing here calls `openUpdates`: the `start()` in the constructor is enough to bring this
    // dialog up.
    ASSERT_TRUE(desktop_test::settle([&] { return u.window.dialog() != nullptr; }));
    EXPECT_TRUE(u.says(QStringLiteral("This version (") + drelk::programVersion()
                       + QStringLiteral(") can no longer sync. Update to 9.1.0 to carry on; what is on this computer is kept.")));
    // "Later" is missing, so the buttons offer no way to put the update off.
    EXPECT_EQ(u.buttons(), QStringList{"Download"});
    desktop_test::screenshot(u.window.window, QStringLiteral("update_required"), QStringLiteral("updater"));
    QTest::keyClick(u.window.dialog(), Qt::Key_Escape);
    // The click goes to the dialog's parent, 5 pixels in from its corner, and so lands beside the
    // dialog and not on it.
    QTest::mouseClick(u.window.dialog()->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QApplication::processEvents();
    ASSERT_NE(u.window.dialog(), nullptr);
    // Later notifications open no second dialog.
    QCoro::waitFor(u.updater.service()->check());
    // The check above brought the same required offer once more. Events it queued run now, so a
    // second dialog would be there to count.
    QApplication::processEvents();
    int open = 0;
    // A finished dialog can remain a child of the window until it is deleted, so only those not
    // finished are counted.
    for (auto* d : u.window.window.findChildren<kit::OfficeDialog*>())
        open += d->isFinished() ? 0 : 1;
    EXPECT_EQ(open, 1);
}

} // namespace
