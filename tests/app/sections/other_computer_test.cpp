// A section open on one computer while another edits it through the real drelk-server.

#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/log/reference_store.h"
#include "app/sections/section_editor.h"
#include "app/sync/log_sync_adapter.h"
#include "app/sync/photo_uploader.h"
#include "core/src/api.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/sync/sync_engine.h"
#include "tests/app/sections/editor_fixture.h"
#include "tests/server/fixture/local_server.h"
#include "tests/support/synced_computer.h"

#include <QNetworkAccessManager>
#include <QUuid>

using namespace drelk;
using namespace drelk_testing;
using testing_support::LocalServer;
using testing_support::TrustedCa;

namespace {

using Computer = drelk::test::SyncedComputer;

// Two computers signed in to one server under the same address, so what one pushes the other can
// fetch. The server is declared first because the certificate trust and both computers are built
// from it, and it is destroyed after them.
class OtherComputerTest : public ::testing::Test {
protected:
    OtherComputerTest()
        : trust(server.caFile())
        , here(server, "ann@example.com")
        , there(server, "ann@example.com")
    {
    }
    // The section as it now is on the other computer, edited and pushed.
    void editThere(const std::function<void(SectionDocument&)>& edit)
    {
        // Fetches what the first computer pushed, so the edit starts from its latest copy. A
        // change still unsaved there is not in it.
        there.sync();
        std::optional<SectionOnDevice> row;
        // The callback writes to row while waitUntil runs the event loop. Row is declared before
        // the watch, so it outlives it.
        auto watch = there.repository.watchSection(section, [&](const std::optional<SectionOnDevice>& r) { row = r; });
        ASSERT_TRUE(waitUntil([&] { return row.has_value(); }));
        SectionDocument document{row->document()};
        edit(document);
        awaitTask(there.repository.saveSection(section, document.data, document.name()));
        there.sync();
    }

    LocalServer server;
    TrustedCa trust;
    Computer here;
    Computer there;
    kit::FakeClock clock;
    ReferenceStore reference;
    QString project;
    QString section;
};

} // namespace

TEST_F(OtherComputerTest, CopiesFromTheOtherComputerAreAdoptedOrSetAside)
{
    const CreatedProject made = awaitTask(here.repository.createProject(Json{{"name", "Quarry"}}, Json{{"name", "Stage 1"}}));
    project = made.project;
    SectionDocument start = SectionDocument::create({}, {QPointF(0, 0), QPointF(100, 0)}, "A-A", 10);
    const QString a = start.addVertex({0, 0}), b = start.addVertex({1, 0}), c = start.addVertex({1, 1});
    const QString polygon = start.addPolygon("u", {a, b, c}).id();
    section = awaitTask(here.repository.createSection(project, start.data, "A-A"));
    // Pushes the project and section, or the other computer would have no section to edit.
    here.sync();

    int syncs = 0;
    QStringList notices;
    SectionEditor editor(here.repository, reference, clock, [&] { ++syncs; }, project, section);
    QObject::connect(&editor, &SectionEditor::notice, [&](const QString& m) { notices << m; });
    ASSERT_TRUE(waitUntil([&] { return editor.document().has_value(); }));

    // A local change, saved and pushed; then the other computer renames the section.
    editor.change([](SectionDocument& d) { d.setCorridor(12); });
    // The fake clock moves past the editor's save delay. The callback counting syncs is what shows
    // that the save is done.
    clock.advance(700ms);
    ASSERT_TRUE(waitUntil([&] { return syncs == 1; }));
    editor.select(polygon, a);
    here.sync(); // the push and what comes back of it replace nothing
    testing_support::drain(here.database);
    EXPECT_EQ(editor.selectedVertex(), a);
    EXPECT_EQ(editor.undoSteps(), 1);
    editThere([](SectionDocument& d) { d.setName("Renamed there"); });
    // No local save waits now, so the arriving copy replaces the open document. Corridor 12
    // survives because it was pushed before the other computer fetched and renamed. The selected
    // polygon is still in the new copy and stays selected, while the corner is dropped.
    here.sync();
    ASSERT_TRUE(waitUntil([&] { return editor.document()->name() == "Renamed there"; }));
    EXPECT_EQ(editor.document()->corridor(), 12);
    EXPECT_EQ(editor.selectedPolygon(), polygon);
    EXPECT_FALSE(editor.selectedVertex());
    EXPECT_EQ(editor.undoSteps(), 0); // undo must not revert the other computer's work
    EXPECT_TRUE(notices.isEmpty());

    // While a local save waits, the arrived copy is set aside and the local one saved over it.
    editor.change([](SectionDocument& d) { d.setExaggeration(10); });
    // The clock has not moved since the change, so the local save is still waiting when this copy
    // arrives. The other computer has not seen exaggeration 10.
    editThere([](SectionDocument& d) { d.setName("Second rename"); });
    here.sync();
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{SectionEditor::otherCopyKept});
    EXPECT_EQ(editor.document()->name(), "Renamed there");
    EXPECT_EQ(editor.document()->exaggeration(), 10);
    clock.advance(700ms);
    ASSERT_TRUE(waitUntil([&] { return syncs == 2; }));
    testing_support::drain(here.database);
    EXPECT_EQ(editor.document()->exaggeration(), 10);
    // The set-aside copy became an undo step: one undo shows the second rename, and redo returns
    // to the local version with exaggeration 10.
    editor.undo();
    EXPECT_EQ(editor.document()->name(), "Second rename");
    editor.redo();
    EXPECT_EQ(editor.document()->exaggeration(), 10);
    EXPECT_EQ(notices.size(), 1);
}
