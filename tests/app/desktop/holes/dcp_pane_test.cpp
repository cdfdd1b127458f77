// The DCP pane: a draft offers "Remove", a locked hole no "New DCP…"; against the local
// server a synced test's report opens as a PDF that lists its readings, and with the
// server stopped the pane says the report needs a connection. Screenshots light, dark.
#include "app/data/repository.h"
#include "app/desktop/holes/dcp_pane.h"
#include "app/desktop/message_bar_host.h"
#include "app/log/reference_store.h"
#include "core/src/api_exception.h"
#include "core/src/system_opener.h"
#include "tests/app/desktop/holes/holes_fixture.h"
#include "tests/support/synced_computer.h"

#include <QProcess>
#include <QVBoxLayout>

using namespace drelk;
using namespace holes_test;

namespace {

// Puts a pane into the fixture's page as the app would, over the fixture's database. The test
// against a server does not use it, because it brings its own window and computer.
class DcpPaneTest : public HolesTest {
protected:
    // The layout makes the page the pane's parent, so the page owns it and the returned pointer is
    // good while the window lives. The hole is read anew at each call, so a second pane sees
    // changes made since the first.
    DcpPane* open(const QString& holeUuid)
    {
        auto* pane = new DcpPane(holeServices, hole(holeUuid));
        static_cast<QVBoxLayout*>(window->page->layout())->insertWidget(2, pane, 10);
        return pane;
    }
};

TEST_F(DcpPaneTest, DraftsAreRemovedAndLockedHolesTakeNoNewTests)
{
    DcpPane* pane = open("h1");
    // The list of tests has no value until the first read has ended. An empty list is a value, so
    // this waits for the read and not for a test.
    ASSERT_TRUE(desktop_test::settle([&] { return pane->tests().has_value(); }));
    EXPECT_TRUE(pane->texts().contains("No DCP tests beside BH1."));
    ASSERT_NE(pane->newButton(), nullptr);

    awaitTask(repo.createDcp(hole("h1"), {.blows = {3, 4, 6}, .preDrillDepth = 0.5}));
    // Written straight into the table to get what a local create does not give: a number, a
    // warning and a CBR value. The pane has to notice the change by itself, as nothing reopens it.
    exec(R"(INSERT INTO dcp_tests (uuid, data, location_uuid, version) VALUES ('d2', '{"uuid":"d2","number":"DCP-0007",
        "status":"draft","pre_drill_depth_mm":1000,"average_cbr_percent":12.34,"warnings":["Readings stop short of 1 m."],
        "readings":[]}', 'h1', 2))");
    ASSERT_TRUE(desktop_test::settle([&] { return pane->tests() && pane->tests()->size() == 2; }));
    QStringList actions;
    for (QPushButton* action : pane->actionButtons())
        actions << action->text();
    // One action for each test. The status of d2 is "draft" as well, yet it offers the report and
    // not "Remove", so the status alone does not make a test removable.
    EXPECT_EQ(actions, (QStringList{"Remove", "Report (PDF)"}));
    EXPECT_TRUE(pane->texts().contains("No readings yet."));
    EXPECT_TRUE(pane->texts().contains("Readings stop short of 1 m."));
    shot(*pane, "dcp_pane_light");

    // Button 0 is "Remove", as just checked. It removes nothing yet but opens a dialog that asks.
    click(pane->actionButtons()[0]);
    ASSERT_TRUE(desktop_test::settle([&] { return top() != nullptr; }));
    // The button is looked for by its text inside the top dialog, since the pane has one with the
    // same text.
    QPushButton* remove = nullptr;
    for (auto* button : top()->findChildren<QPushButton*>())
        if (button->text() == "Remove")
            remove = button;
    click(remove);
    ASSERT_TRUE(desktop_test::settle([&] { return pane->tests() && pane->tests()->size() == 1; }));

    // json('true') stores a JSON boolean. A plain 'true' would be stored as a string.
    exec("UPDATE locations SET data = json_set(data, '$.is_locked', json('true')) WHERE uuid = 'h1'");
    DcpPane* locked = open("h1");
    // Waiting for the list makes sure that the missing button is due to the lock and not to a pane
    // that has not read anything yet.
    ASSERT_TRUE(desktop_test::settle([&] { return locked->tests().has_value(); }));
    EXPECT_EQ(locked->newButton(), nullptr);
}

TEST(DcpPaneServer, TheReportOpensAsAPdfOfTheReadingsAndNeedsAConnection)
{
    // The order matters: the CA file comes from the running server, and it has to be trusted
    // before the computer makes its first connection.
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    test::SyncedComputer computer(server, "dcp@example.com");
    const CreatedProject made = awaitTask(computer.repository.createProject({{"name", "Harbour"}}, {{"title", "Stage 1"}}));
    const QString holeUuid = awaitTask(computer.repository.createLocation(made.log, {{"identifier", "BH9"}, {"final_depth", 3}}));
    computer.sync();
    // Reads the hole from the database at each call, so what the last sync changed is in it. The
    // hole must exist, as the result is dereferenced unchecked.
    auto first = [&] {
        return awaitTask(computer.database.call([&](kit::Connection& c) {
            return LocationOnDevice(*computer.database.locations().single(c, kit::Condition::equals("uuid", holeUuid)),
                                    std::nullopt, computer.deviceUuid);
        }));
    };
    awaitTask(computer.repository.createDcp(first(), {.blows = {3, 4, 12}, .preDrillDepth = 0.75}));
    // The hole was synced before and the test is synced now, so the server holds both. It gives
    // the test its number, and with that the pane offers the report.
    computer.sync();

    // Without a token the server refuses, and a test it does not hold is not found.
    kit::Api anonymous(server.origin());
    EXPECT_THROW(awaitTask(anonymous.send("/dcp-tests/6f1c2e8a-6d3b-4b7c-9d7e-1a2b3c4d5e6f/pdf")), kit::ApiException);
    // EXPECT_THROW checks the type only. The status and code are wanted here too, so the exception
    // is caught by hand, and a call that returns has to be failed explicitly.
    try {
        awaitTask(computer.api.send("/dcp-tests/6f1c2e8a-6d3b-4b7c-9d7e-1a2b3c4d5e6f/pdf"));
        ADD_FAILURE() << "an unknown test was found";
    } catch (const kit::ApiException& refusal) {
        EXPECT_EQ(refusal.statusCode, 404);
        EXPECT_EQ(refusal.code, "not_found");
    }

    ReferenceStore reference;
    HoleServices services{computer.repository, computer.engine, reference, computer.api};
    desktop_test::Window window(kit::Brightness::dark);
    window.window.resize(1000, 700);
    auto* pane = new DcpPane(services, first());
    static_cast<QVBoxLayout*>(window.page->layout())->insertWidget(2, pane, 10);
    ASSERT_TRUE(desktop_test::settle([&] { return pane->tests() && pane->tests()->size() == 1; }));
    ASSERT_EQ(pane->actionButtons().size(), 1u);
    ASSERT_EQ(pane->actionButtons()[0]->text(), "Report (PDF)") << "the pulled test has the server's number";
    shot(*pane, "dcp_pane_synced_dark");

    QString opened;
    // Stands in for the system's PDF viewer and keeps the path. A URL that is not a local file
    // gives an empty path, so the wait below also proves that the report was stored on disk.
    const kit::UrlOpener before = kit::replaceSystemOpener([&](const QUrl& url) {
        opened = url.toLocalFile();
        return true;
    });
    QTest::mouseClick(pane->actionButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return !opened.isEmpty(); }));
    QProcess text;
    text.start("pdftotext", {opened, "-"});
    // False as well when pdftotext cannot be started, so the test needs that tool on the machine.
    ASSERT_TRUE(text.waitForFinished(10000));
    const QString report = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(report.contains("Hole: BH9")) << report.toStdString();
    EXPECT_TRUE(report.contains("Start depth: 0.75 m"));
    // The first reading: 100 mm from 0.75 to 0.85 m in 3 blows, and 100 / 3 = 33.3 mm for each
    // blow. The text may come out with one space or three between the columns.
    EXPECT_TRUE(report.contains("0.75 0.85 3 33.3") || report.contains("0.75   0.85   3   33.3")) << report.toStdString();
    EXPECT_TRUE(report.contains("12")) << report.toStdString();
    EXPECT_TRUE(report.contains("CBR values are not worked out by this server."));

    // The same button is pressed again with the server gone. The message has to appear in the
    // window's bar, since no file can be fetched.
    server.stop();
    QTest::mouseClick(pane->actionButtons()[0], Qt::LeftButton);
    ASSERT_TRUE(desktop_test::settle([&] { return !window.bars->shownText().isEmpty(); }));
    EXPECT_EQ(window.bars->shownText(), "The DCP report needs a connection.");
    // The opener is shared by the whole process, and the lambda refers to a local of this test, so
    // the old one is put back.
    kit::replaceSystemOpener(before);
}

} // namespace
