// Preferences, the settings file, the protected store, desktop links, storage status and PDF opening.
#include "core/src/desktop_links.h"
#include "core/src/device_store.h"
#include "core/src/open_pdf.h"
#include "core/src/preferences.h"
#include "core/src/settings_file_store.h"
#include "core/src/storage_status.h"
#include "core/src/system_opener.h"
#include "tests/core/src/await_task.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace kit;
using testing_support::awaitTask;

namespace {

TEST(Preferences, RestoresOnlyExactModeNamesAndStoresChanges)
{
    const std::vector<std::pair<std::optional<QString>, ThemeMode>> cases {
        { QString("light"), ThemeMode::light },
        { QString("dark"), ThemeMode::dark },
        { QString("system"), ThemeMode::system },
        { QString("Dark"), ThemeMode::system },
        { QString("blue"), ThemeMode::system },
        { std::nullopt, ThemeMode::system },
    };
    for (const auto& [stored, mode] : cases) {
        // Setting dark first and then replacing the stored text behind the object's back means
        // restore() has to move the mode for "blue" or "Dark": the expected system cannot be a
        // leftover. Names match case-sensitively, and an unknown or absent one falls back to
        // system.
        MemoryDeviceStore store;
        Preferences preferences(store);
        awaitTask(preferences.setThemeMode(ThemeMode::dark));
        awaitTask(store.write(Preferences::key(), stored));
        awaitTask(preferences.restore());
        EXPECT_EQ(preferences.themeMode(), mode) << (stored ? stored->toStdString() : "absent");
    }
    MemoryDeviceStore store;
    Preferences preferences(store);
    int notified = 0;
    QObject::connect(&preferences, &Preferences::changed, [&] { ++notified; });
    awaitTask(preferences.setThemeMode(ThemeMode::light));
    EXPECT_EQ(store.values().value("drelk.theme_mode"), "light");
    EXPECT_EQ(notified, 1);
}

// The theme set in one run is read by the next from the settings file, whatever became of
// the protected store; a removed value is gone, and a folder not yet there is made.
TEST(SettingsFileStore, ThemeOutlivesTheRun)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("config/drelk/settings.ini");
    {
        // The first store and its preferences are gone before the same path is opened again, so
        // dark has to come from the file. Neither config nor drelk exists in the fresh temporary
        // folder when the first write comes.
        SettingsFileStore settings(path);
        Preferences preferences(settings);
        awaitTask(preferences.setThemeMode(ThemeMode::dark));
        awaitTask(settings.write("drelk.other", QString("gone soon")));
        awaitTask(settings.write("drelk.other", std::nullopt));
    }
    SettingsFileStore settings(path);
    Preferences preferences(settings);
    awaitTask(preferences.restore());
    EXPECT_EQ(preferences.themeMode(), ThemeMode::dark);
    EXPECT_EQ(awaitTask(settings.read("drelk.other")), std::nullopt);
    EXPECT_EQ(&preferences.store(), &settings);
}

TEST(PlatformDeviceStore, KeepsValuesForTheRunAndTellsOnceWhenUnprotected)
{
    QStringList notices;
    onDeviceStoreUnavailable([&](const QString& notice) { notices << notice; });
    PlatformDeviceStore store;
    // A random suffix keeps this entry apart from those of other runs, since the store may be the
    // real one of the machine; the later write of nullopt takes the entry away again.
    const QString key = "drelk.test." + QUuid::createUuid().toString(QUuid::WithoutBraces);
    awaitTask(store.write(key, QString("value")));
    EXPECT_EQ(awaitTask(store.read(key)), "value");
    awaitTask(store.write(key, std::nullopt));
    EXPECT_EQ(awaitTask(store.read(key)), std::nullopt);
    EXPECT_LE(notices.size(), 1) << "the missing store is told once";
    // With a bus address set, the count depends on whether a Secret Service answers, so 0 and 1
    // both pass above; without one the exact count can be asked for.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        EXPECT_EQ(notices.size(), 1) << "no Secret Service can run without a session bus";
    }
}

TEST(StorageStatus, OwnsAPersistentDatabaseHere)
{
    StorageStatus status;
    int notified = 0;
    QObject::connect(&status, &StorageStatus::changed, [&] { ++notified; });
    awaitTask(status.check());
    EXPECT_TRUE(status.ownsDatabase());
    EXPECT_TRUE(status.persistent());
    EXPECT_EQ(notified, 1);
}

TEST(DesktopLinks, StartArgumentsAndForwardedLinksReachTheHandler)
{
    EXPECT_TRUE(ours(QUrl("kelvorand-drelk://hole/1")));
    EXPECT_FALSE(ours(QUrl("https://example.com")));
    EXPECT_FALSE(ours(std::nullopt));

    // A name of its own for each run keeps the test from reaching a running program or another
    // test that listens at the same time.
    const QString channel = "drelk-test-" + QUuid::createUuid().toString(QUuid::Id128);
    QStringList seen;
    auto links = listenForDesktopLinks(
        { "/usr/bin/drelk", "--layout=phone", "kelvorand-drelk://auth?state=a&code=b", "https://example.com/x",
            "kelvorand-drelk://holes/7" },
        [&](const QUrl& url) { seen << url.toString(); }, channel);
    ASSERT_TRUE(links->listening());
    // No event loop has run yet: the start arguments are handed over inside
    // listenForDesktopLinks() itself, in their order, with the program path, the option and the
    // foreign link left out.
    EXPECT_EQ(seen, (QStringList { "kelvorand-drelk://auth?state=a&code=b", "kelvorand-drelk://holes/7" }));

    seen.clear();
    // Two calls that must be dropped, one for its method and one for its scheme, come before the
    // one that counts; a single entry shows both filters.
    links->call("close", "kelvorand-drelk://holes/1");
    links->call("open", "mailto:a@b.c");
    links->call("open", "kelvorand-drelk://investigations/3");
    EXPECT_EQ(seen, QStringList { "kelvorand-drelk://investigations/3" });

    seen.clear();
    EXPECT_TRUE(awaitTask(forwardDesktopLinks({ "/usr/bin/drelk", "kelvorand-drelk://holes/9", "other" }, channel)));
    QDeadlineTimer deadline(3000);
    // The forwarded link reaches the handler through this process's event loop, so events are
    // pumped in slices of at most 50 ms until it shows or 3 seconds pass.
    while (seen.isEmpty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(seen, QStringList { "kelvorand-drelk://holes/9" });

    // A second start, with a link or with none, brings the running window to the front.
    int raised = 0;
    links->onRaise = [&] { ++raised; };
    for (const QStringList& arguments : { QStringList { "/usr/bin/drelk" }, QStringList { "kelvorand-drelk://holes/4" } }) {
        // Counting from the value before each start shows that one start raises once: 0 to 1
        // without a link, 1 to 2 with one.
        const int before = raised;
        EXPECT_TRUE(awaitTask(forwardDesktopLinks(arguments, channel)));
        QDeadlineTimer waiting(3000);
        while (raised == before && !waiting.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(raised, before + 1) << arguments.join(' ').toStdString();
    }
    EXPECT_EQ(seen.last(), "kelvorand-drelk://holes/4");

    links.reset();
    EXPECT_FALSE(awaitTask(forwardDesktopLinks({ "kelvorand-drelk://holes/9" }, channel))) << "nobody is listening";
}

TEST(OpenPdf, ReducesNamesToSafeFileNames)
{
    // In the second case the leading dots go, the three slashes become underscores and the inner
    // pair of dots shrinks to one. The last name is 204 characters long and comes back with 120,
    // 116 of the name plus the 4 of ".pdf", so the cut keeps the extension.
    const std::vector<std::pair<QString, QString>> cases {
        { "BH01.pdf", "BH01.pdf" },
        { "../../etc/passwd", "_._etc_passwd.pdf" },
        { "BH/01\\A:B.pdf", "BH_01_A_B.pdf" },
        { ".hidden.pdf", "hidden.pdf" },
        { "line\nbreak.pdf", "line_break.pdf" },
        { "", "document.pdf" },
        { "..", "document.pdf" },
        { QString(200, 'x') + ".pdf", QString(116, 'x') + ".pdf" },
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(safePdfName(name), safe) << name.toStdString();
}

TEST(OpenPdf, WritesIntoAPrivateFolderAndNeverFollowsALink)
{
    QList<QUrl> opened;
    bool opens = true;
    const UrlOpener previous = replaceSystemOpener([&](const QUrl& url) {
        opened << url;
        return opens;
    });
    const QString folder = privateTemporaryFolder();
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);

    QTemporaryDir outside;
    const QString victim = outside.filePath("victim.txt");
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    // The link lies under the very name openPdf() will use. Writing through it would replace the
    // text of victim.txt, so the checks below want an ordinary file at the path and the old text
    // in the target.
    ASSERT_TRUE(QFile::link(victim, folder + "/BH01.pdf"));

    const QString path = awaitTask(openPdf("%PDF-1 first", "BH01.pdf"));
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    QFile check(victim);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), "keep me");

    awaitTask(openPdf("%PDF-1 second", "BH01.pdf"));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "%PDF-1 second") << "the same name is overwritten";
    EXPECT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last(), QUrl::fromLocalFile(path));

    const QString escaped = awaitTask(openPdf("x", "../../escape"));
    EXPECT_EQ(QFileInfo(escaped).absolutePath(), QFileInfo(folder).absoluteFilePath());

    // An opener that answers false becomes an exception from the awaited task, not a path to a
    // file that was not shown.
    opens = false;
    EXPECT_THROW(awaitTask(openPdf("x", "BH02.pdf")), std::runtime_error);
    // The opener is shared by the whole process and the lambda refers to locals of this test, so
    // the previous one goes back before they end.
    replaceSystemOpener(previous);
}

} // namespace
