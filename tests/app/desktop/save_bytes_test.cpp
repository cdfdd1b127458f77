// Saving through the save dialog: cancelling, the message naming the file, replacing a
// file, saving without a message bar, and a write that fails.
#include "app/desktop/save_bytes.h"
#include "app/desktop/save_dialog.h"
#include "desktop_test_support.h"
#include "tests/core/src/await_task.h"

#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace drelk;
using namespace desktop_test;
using testing_support::awaitTask;
using namespace std::chrono_literals;

namespace {

// Runs saveBytes() to its end and checks three results: the returned bool, the bytes on disk and
// the text of the window's message bar. In most tests a ScriptedSaveDialog, made before the save,
// stands in for the user: it records each request and gives back its answer as the chosen path.
// The last test works the real QFileDialog instead, so there the save has to run beside the test
// code. contentOf() gives empty bytes for a file that cannot be opened, which therefore fails a
// comparison with the saved text.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Blocks until the save has ended. The result is true when the file was written and false both for
// a cancel and for a failed write; the message bar tells those two apart.
bool save(QWidget* context, const QString& suggested = QStringLiteral("BH01.pdf"))
{
    return awaitTask(saveBytes(context, QByteArray("%PDF-1.7 log"), "pdf", "PDF", "application/pdf", suggested));
}

} // namespace

TEST(SaveBytes, CancelShowsNothing)
{
    Window w;
    ScriptedSaveDialog dialog;
    // The dialog's answer has not been set, which counts as a cancel.
    EXPECT_FALSE(save(w.page));
    ASSERT_EQ(dialog.asked.size(), 1u);
    EXPECT_EQ(dialog.asked[0].extension, "pdf");
    EXPECT_EQ(dialog.asked[0].label, "PDF");
    EXPECT_EQ(dialog.asked[0].mimeType, "application/pdf");
    EXPECT_EQ(dialog.asked[0].suggestedName, "BH01.pdf");
    EXPECT_EQ(w.bars->shownText(), "");
}

TEST(SaveBytes, SavedFileIsNamedByTheLastPieceOfItsPath)
{
    QTemporaryDir folder;
    Window w;
    ScriptedSaveDialog dialog;
    // On this system a backslash is part of a file name; the message still names the last piece.
    dialog.answer = folder.filePath("C:\\Data\\BH01.pdf");
    EXPECT_TRUE(save(w.page));
    EXPECT_EQ(contentOf(*dialog.answer), "%PDF-1.7 log");
    EXPECT_EQ(w.bars->shownText(), "Saved BH01.pdf");
    screenshot(w.window, "message_bar_light");

    // A file that is there is replaced; the bar goes after the standard 4 s.
    dialog.answer = folder.filePath("logs/BH02.pdf");
    // The folder has to exist before the old file can be opened in it.
    QDir(folder.path()).mkdir("logs");
    QFile old(*dialog.answer);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Longer than the 12 bytes saved next, so a file that was overwritten without being cut short
    // would show a leftover tail.
    old.write("an older and longer file that is there already");
    old.close();
    EXPECT_TRUE(save(w.page, "BH02.pdf"));
    EXPECT_EQ(contentOf(*dialog.answer), "%PDF-1.7 log");
    EXPECT_EQ(w.bars->shownText(), "Saved BH02.pdf");
    // The window's clock is moved by hand: at 3999 ms the text is still there, and one more
    // millisecond completes the 4 s.
    w.clock.advance(3999ms);
    EXPECT_EQ(w.bars->shownText(), "Saved BH02.pdf");
    w.clock.advance(1ms);
    EXPECT_EQ(w.bars->shownText(), "");
}

TEST(SaveBytes, WithoutAMessageBarTheFileIsStillSaved)
{
    QTemporaryDir folder;
    // The second argument leaves the message bar out, so MessageBarHost::of() finds none for the
    // page.
    Window w(kit::Brightness::light, false);
    ScriptedSaveDialog dialog;
    dialog.answer = folder.filePath("BH01.pdf");
    EXPECT_TRUE(save(w.page));
    EXPECT_EQ(contentOf(*dialog.answer), "%PDF-1.7 log");
    EXPECT_EQ(MessageBarHost::of(w.page), nullptr);
}

TEST(SaveBytes, AFailedWriteNamesTheSuggestedFile)
{
    QTemporaryDir folder;
    Window w(kit::Brightness::dark);
    ScriptedSaveDialog dialog;
    QFile blocker(folder.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A plain file stands where the path needs a folder, so this write fails for every user, the
    // superuser included.
    QStringList targets{folder.filePath("not-a-folder/typed name.pdf")};
    // A read-only folder stops everyone but the superuser.
    if (geteuid() != 0) {
        QDir(folder.path()).mkdir("read-only");
        // Read and execute without write let the owner enter the folder but not create a file in
        // it.
        QFile::setPermissions(folder.filePath("read-only"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        targets << folder.filePath("read-only/typed name.pdf");
    }
    for (const QString& target : targets) {
        dialog.answer = target;
        EXPECT_FALSE(save(w.page)) << target.toStdString();
        // The message carries the suggested name, not the "typed name.pdf" that was chosen.
        EXPECT_TRUE(w.bars->shownText().startsWith("BH01.pdf could not be saved: ")) << w.bars->shownText().toStdString();
        // Longer than the fixed beginning, so some reason must follow the colon.
        EXPECT_GT(w.bars->shownText().size(), QString("BH01.pdf could not be saved: ").size());
        EXPECT_FALSE(QFile::exists(target));
    }
    screenshot(w.window, "message_bar_failed_dark");
}

// The page that asked may close while the dialog is open: the bar found before is used.
TEST(SaveBytes, TheBarFoundFirstIsUsedAfterThePageHasGone)
{
    QTemporaryDir folder;
    Window w;
    struct ClosingDialog : ScriptedSaveDialog {
        QWidget* page = nullptr;
        QCoro::Task<std::optional<QString>> choose(QWidget*, SaveRequest) override
        {
            // The page is deleted while saveBytes() waits for the answer, so the rest of the save
            // has to manage without its context widget.
            delete page;
            co_return answer;
        }
    } dialog;
    dialog.page = w.page;
    dialog.answer = folder.filePath("BH01.pdf");
    // After this call w.page no longer points to a living widget; the checks read the bar through
    // w.bars.
    EXPECT_TRUE(save(w.page));
    EXPECT_EQ(w.bars->shownText(), "Saved BH01.pdf");
}

// The program's own dialog: one type filter and the suggested name; accepting writes the
// file, rejecting cancels.
TEST(SaveBytes, SystemDialogOffersTheOneFilterAndTheSuggestedName)
{
    QTemporaryDir folder;
    Window w;
    // Rejecting goes first because both rounds share one target and one window: after an accepted
    // save the file would already exist.
    for (const bool accept : {false, true}) {
        // Empty while the save is still running, which a plain bool could not tell from a cancel.
        std::optional<bool> saved;
        // Awaiting the save directly would block the test before it could reach the dialog, so a
        // coroutine holds it while the code below works the widgets.
        auto run = [&]() -> QCoro::Task<> {
            auto saving = saveBytes(w.page, QByteArray("<kml/>"), "kml", "KML", "application/vnd.google-earth.kml+xml",
                "Site plan.kml");
            saved = co_await std::move(saving);
        };
        auto running = run();
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(settle([&] { return (dialog = w.window.findChild<QFileDialog*>()) && dialog->isVisible(); }));
        EXPECT_EQ(dialog->nameFilters(), QStringList{"KML (*.kml)"});
        EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
        ASSERT_EQ(dialog->selectedFiles().size(), 1);
        EXPECT_TRUE(dialog->selectedFiles()[0].endsWith("/Site plan.kml"));
        const QString target = folder.filePath("Site plan.kml");
        if (accept) {
            // Points the dialog at the temporary folder, so that accepting writes there and not in
            // the folder it opened with.
            dialog->setDirectory(folder.path());
            dialog->selectFile(target);
            // accept() is protected in QFileDialog but public in QDialog; being virtual, the call
            // through the base still runs the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
        ASSERT_TRUE(settle([&] { return saved.has_value(); }));
        EXPECT_EQ(*saved, accept);
        EXPECT_EQ(QFile::exists(target), accept);
        EXPECT_EQ(w.bars->shownText(), accept ? "Saved Site plan.kml" : "");
    }
}
