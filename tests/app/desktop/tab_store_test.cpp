// The stored tabs in the device's settings file: restored once (dropping documents whose hole is
// gone and entries that cannot be read), held-row tables reopened, and every later
// change stored in order.
#include "app/desktop/documents_controller.h"
#include "app/desktop/tab_store.h"
#include "core/src/json_values.h"
#include "core/src/settings_file_store.h"
#include "desktop_test_support.h"
#include "tests/core/src/await_task.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using namespace desktop_test;
using testing_support::awaitTask;

namespace {

class TabStoreTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    kit::SettingsFileStore settings{folder.filePath("settings.ini")};
    const QString key = TabStore::keyFor("https://127.0.0.1:8443");
    DocumentsController documents;
    QSet<QString> holesOnDevice{"H1", "H2"};
    std::vector<DesktopDocument> held;
    bool heldAsked = false;
    TabStore store{settings, key, documents, [this](const DesktopDocument& d) { return !d.isHole() || holesOnDevice.contains(d.locationUuid); },
        [this]() -> QCoro::Task<std::vector<DesktopDocument>> {
            heldAsked = true;
            co_return held;
        }};

    void storeValue(const QString& value) { awaitTask(settings.write(key, value)); }
    // Read from the file afresh, as the next run of the program reads it.
    std::optional<QString> stored() { return awaitTask(kit::SettingsFileStore(settings.path()).read(key)); }
    QString current() const { return kit::toQString(kit::dumpJson(documents.toJson())); }
    void restore() { awaitTask(store.restore()); }
};

const char* strataOfH1 = R"({"kind":"table","location_uuid":"H1","record_type":"strata"})";

} // namespace

TEST_F(TabStoreTest, RestoresWhatCanBeReadAndExists)
{
    storeValue(QString(R"({"tabs":[%1,{"kind":"unknown"}],"active":1,"preview":0})").arg(strataOfH1));
    restore();
    ASSERT_EQ(documents.open().size(), 1u);
    EXPECT_EQ(documents.open()[0], table("H1"));
    EXPECT_EQ(documents.active(), 0);
    EXPECT_TRUE(documents.isPreview(table("H1")));
}

TEST_F(TabStoreTest, GoneHoleIsDroppedAndTheNextChangeOverwrites)
{
    storeValue(R"({"tabs":[{"kind":"details","location_uuid":"GONE"}],"active":0,"preview":null})");
    restore();
    EXPECT_TRUE(documents.open().empty());
    documents.show(details("H2"), true);
    EXPECT_EQ(stored(), current());
}

TEST_F(TabStoreTest, BrokenValueIsIgnoredAndHeldRowsStayClosed)
{
    held = {table("H2", "samples")};
    storeValue("{\"tabs\": [");
    restore();
    EXPECT_TRUE(documents.open().empty());
    EXPECT_FALSE(heldAsked);
    documents.show(table("H1"));
    EXPECT_EQ(stored(), current());
}

// Fields of the wrong type make only their entry unreadable: the rest is restored, the
// held-row tables reopen and the tabs are stored from then on.
TEST_F(TabStoreTest, EntriesWithFieldsOfTheWrongTypeAreSkipped)
{
    held = {table("H2", "samples")};
    storeValue(QString(R"({"tabs":[{"kind":"table","location_uuid":"H1","record_type":5},%1,
        {"kind":"siteMap","project_uuid":["P"]},{"kind":"table","location_uuid":"H2","record_type":"tests","view":1}],
        "active":1,"preview":null})").arg(strataOfH1));
    restore();
    ASSERT_EQ(documents.open().size(), 2u);
    EXPECT_EQ(documents.open()[0], table("H1"));
    EXPECT_EQ(documents.open()[1], table("H2", "samples"));
    EXPECT_EQ(documents.preview(), std::nullopt);
    documents.activate(0);
    EXPECT_EQ(stored(), current());
}

TEST_F(TabStoreTest, HeldRowTablesReopenKeptWhenTheyExistAndAreNotOpen)
{
    storeValue(QString(R"({"tabs":[%1],"active":0,"preview":null})").arg(strataOfH1));
    held = {table("H1"), table("GONE"), table("H2", "samples"), table("H1", "samples")};
    restore();
    QStringList ids;
    for (const auto& d : documents.open())
        ids << d.id();
    EXPECT_EQ(ids, (QStringList{"H1/table/strata/", "H2/table/samples/", "H1/table/samples/"}));
    EXPECT_EQ(documents.activeDocument(), table("H1", "samples"));
    EXPECT_EQ(documents.preview(), std::nullopt);
}

TEST_F(TabStoreTest, StoresNothingBeforeTheRestoreAndEveryChangeAfterIt)
{
    storeValue(QString(R"({"tabs":[%1],"active":0,"preview":null})").arg(strataOfH1));
    const auto before = stored();
    // A document shown before the restore stays after the restored tabs, and nothing is written.
    documents.show(details("H2"));
    EXPECT_EQ(stored(), before);
    restore();
    EXPECT_EQ(documents.open().size(), 2u);
    EXPECT_EQ(documents.open()[1], details("H2"));
    // The restore itself is stored at the next change; choices and activations count.
    for (auto change : std::vector<std::function<void()>>{[&] { documents.choose("H1"); }, [&] { documents.activate(1); },
             [&] { documents.next(); }, [&] { documents.show(table("H2"), true); }}) {
        storeValue("elsewhere");
        change();
        EXPECT_EQ(stored(), current());
    }
    // Writes go out in the order of the changes.
    documents.show(table("H1", "tests"), true);
    documents.show(table("H1", "samples"), true);
    documents.close(table("H2"));
    documents.activate(0);
    EXPECT_EQ(stored(), current());
    // It runs once.
    storeValue(QString(R"({"tabs":[{"kind":"projects"}],"active":0,"preview":null})"));
    restore();
    EXPECT_EQ(std::find(documents.open().begin(), documents.open().end(), DesktopDocument{.kind = DocumentKind::projects}),
        documents.open().end());
}

// Each server's tabs are kept apart, and a server on another port is another server.
TEST(TabStoreKeys, OnePerServer)
{
    EXPECT_EQ(TabStore::keyFor("https://127.0.0.1:8443"), "drelk.open_tabs.drelk-127-0-0-1_8443");
    EXPECT_NE(TabStore::keyFor("https://127.0.0.1:8443"), TabStore::keyFor("https://127.0.0.1:9443"));
    EXPECT_EQ(TabStore::keyFor("https://logs.example.com"), "drelk.open_tabs.drelk-logs-example-com");
}
