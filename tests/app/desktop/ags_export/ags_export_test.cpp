// The AGS export against the local server: the proposed name, the investigation's file
// or one hole's, the bytes saved as the server wrote them, the clean bar and the report
// of broken rules, the server's refusals in the "AGS export" dialog, no file without a
// connection, and a file saved after a run that could not send the changes, with their
// number said. Screenshots of the report light and dark.
#include "app/desktop/ags_export/ags_export.h"
#include "app/desktop/save_dialog.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

using testing_support::awaitTask;
using workspace_test::settle;

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A computer signed in to the local server with an investigation of two holes, and a
// shown window to export from, whose save dialog answers a path in a folder of its own.
struct Export : testing::Test {
    static void SetUpTestSuite() { qputenv("DRELK_TEST_FAULTS", "1"); }
    static void TearDownTestSuite() { qunsetenv("DRELK_TEST_FAULTS"); }

    testing_support::LocalServer server;
    testing_support::TrustedCa trust{server.caFile()};
    workspace_test::Computer computer{server};
    QTemporaryDir out;
    drelk::ScriptedSaveDialog save;
    std::unique_ptr<desktop_test::Window> window;
    QString log, bh01, bh02;

    void SetUp() override { open(kit::Brightness::light); }
    void open(kit::Brightness brightness)
    {
        window = std::make_unique<desktop_test::Window>(brightness);
        save.answer = out.filePath(QStringLiteral("J1234.ags"));
    }
    void holes()
    {
        log = computer.project({{"name", "Bridge"}}).log;
        bh01 = computer.hole(log, QStringLiteral("BH01"));
        bh02 = computer.hole(log, QStringLiteral("BH02"));
        computer.sync();
    }
    // Starts the export; it may wait on a dialog.
    QCoro::Task<> start(const QString& name, const QString& investigation, const QStringList& chosen = {})
    {
        return drelk::exportAgs(window->page, *computer.services, name, investigation, chosen);
    }
    void run(const QString& name, const QString& investigation, const QStringList& chosen = {})
    {
        QCoro::Task<> running = start(name, investigation, chosen);
        ASSERT_TRUE(settle([&] { return running.isReady(); }, 15000));
    }
    // The explanation dialog's body, after which OK closes it and the export ends.
    QString explained(QCoro::Task<>& running)
    {
        if (!settle([&] { return window->dialog() != nullptr; }, 15000))
            return QStringLiteral("(no dialog)");
        QStringList texts;
        for (auto* label : window->dialog()->findChildren<QLabel*>())
            texts << label->text();
        QTest::mouseClick(window->dialogButton(QStringLiteral("OK")), Qt::LeftButton);
        EXPECT_TRUE(settle([&] { return running.isReady(); }));
        EXPECT_EQ(texts.value(0), QStringLiteral("AGS export"));
        return texts.value(1);
    }
    QString bar() const { return window->bars->shownText(); }
    QString saved() const { return *save.answer; }
    // The file as the server writes it.
    QByteArray serverFile(const QString& query)
    {
        auto sending = computer.api.send(QStringLiteral("/investigations/") + log + QStringLiteral("/ags") + query);
        return awaitTask(std::move(sending)).body;
    }
};

TEST_F(Export, theInvestigationOrOneHoleSavedAsTheServerWroteIt)
{
    holes();
    run(QStringLiteral("J1234"), log);
    ASSERT_EQ(save.asked.size(), 1u);
    EXPECT_EQ(save.asked[0].suggestedName, QStringLiteral("J1234.ags"));
    EXPECT_EQ(save.asked[0].extension, QStringLiteral("ags"));
    EXPECT_EQ(save.asked[0].label, QStringLiteral("AGS4"));
    EXPECT_TRUE(save.asked[0].title.startsWith(QStringLiteral("Export AGS4: the 2 holes of "))) << save.asked[0].title.toStdString();
    const QByteArray whole = fileBytes(saved());
    EXPECT_EQ(whole, serverFile(QString())) << "the bytes saved are the server's";
    EXPECT_TRUE(whole.contains("\"BH01\"") && whole.contains("\"BH02\""));
    EXPECT_TRUE(bar().startsWith(QStringLiteral("Saved J1234.ags, ")));
    EXPECT_TRUE(bar().endsWith(QStringLiteral(": no AGS rule broken."))) << bar().toStdString();
    EXPECT_EQ(window->dialog(), nullptr);

    // One hole: the server's file of that hole only; a name with ".ags" stays as it is.
    run(QStringLiteral("J1234.ags"), log, {bh02});
    EXPECT_EQ(save.asked[1].suggestedName, QStringLiteral("J1234.ags"));
    EXPECT_TRUE(save.asked[1].title.startsWith(QStringLiteral("Export AGS4: BH02 of "))) << save.asked[1].title.toStdString();
    const QByteArray one = fileBytes(saved());
    EXPECT_EQ(one, serverFile(QStringLiteral("?locations=") + bh02));
    EXPECT_TRUE(one.contains("\"BH02\""));
    EXPECT_FALSE(one.contains("\"BH01\""));

    // Cancelled: nothing is shown.
    save.answer.reset();
    window->bars->hideBar();
    run(QStringLiteral("J1234"), log);
    EXPECT_EQ(bar(), QString());
    EXPECT_EQ(window->dialog(), nullptr);
}

// The save dialog's title says which holes of which log go into the file.
TEST(ExportTitle, namesTheHolesThatGoIn)
{
    const QStringList four{"BH01", "BH02", "BH03", "TP01"};
    const struct {
        QStringList holes;
        bool whole;
        QString log, title;
    } cases[] = {
        {{}, true, "J1234", "Export AGS4: the 0 holes of J1234"},
        {{"BH01"}, true, "J1234", "Export AGS4: the one hole BH01 of J1234"},
        {four, true, "", "Export AGS4: the 4 holes of the log"},
        {QStringList(1745, "R"), true, "Stage 1", "Export AGS4: the 1,745 holes of Stage 1"},
        {{"BH01"}, false, "J1234", "Export AGS4: BH01 of J1234"},
        {four.mid(0, 3), false, "J1234", "Export AGS4: BH01, BH02 and BH03 of J1234"},
        {four, false, "J1234", "Export AGS4: BH01, BH02, BH03 and 1 more of J1234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drelk::agsFileHolds(c.holes, c.whole, c.log), c.title) << c.title.toStdString();
}

TEST_F(Export, brokenRulesShowTheReportOverTheSavedFile)
{
    for (const auto brightness : {kit::Brightness::light, kit::Brightness::dark}) {
        open(brightness);
        // Two holes of one id, a key repeated: the server takes no new hole of a taken id,
        // so the second is renamed once it is there.
        holes();
        awaitTask(computer.repo().updateLocation(bh02, {{"identifier", "BH01"}}));
        computer.sync();
        QCoro::Task<> running = start(QStringLiteral("J1234"), log);
        ASSERT_TRUE(settle([&] { return window->dialog() != nullptr; }, 15000));
        EXPECT_TRUE(workspace_test::shows(window->dialog(), QStringLiteral("Saved J1234.ags")));
        EXPECT_FALSE(fileBytes(saved()).isEmpty()) << "the file is saved before the report shows";
        QStringList buttons;
        for (auto* button : window->dialog()->findChildren<QPushButton*>())
            if (button->isVisibleTo(window->dialog()))
                buttons << button->text();
        EXPECT_EQ(buttons, QStringList{"OK"});
        desktop_test::screenshot(window->window,
            brightness == kit::Brightness::dark ? QStringLiteral("ags_report_dark") : QStringLiteral("ags_report"),
            QStringLiteral("ags_export"));
        QTest::mouseClick(window->dialogButton(QStringLiteral("OK")), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return running.isReady(); }));
        EXPECT_EQ(fileBytes(saved()), serverFile(QString()));
    }
}

TEST_F(Export, refusalsAndNoConnectionAreExplained)
{
    holes();
    {
        QCoro::Task<> running = start(QStringLiteral("J1234"), QStringLiteral("0c5e4b52-0000-4000-8000-000000000000"));
        EXPECT_EQ(explained(running), QStringLiteral("The server holds no such investigation."));
        EXPECT_EQ(bar(), QString()) << "the bar is taken down";
    }
    EXPECT_FALSE(QFile::exists(saved()));
    server.stop();
    {
        QCoro::Task<> running = start(QStringLiteral("J1234"), log);
        EXPECT_EQ(explained(running), QStringLiteral("The AGS file is written by the server, from the investigation as "
                                                     "it holds it. Connect to the internet and try again."));
    }
    EXPECT_FALSE(QFile::exists(saved())) << "no file without the server's";
}

TEST_F(Export, changesThatCouldNotBeSentAreCounted)
{
    holes();
    computer.hole(log, QStringLiteral("BH03"));
    ASSERT_TRUE(server.setFault(computer.api.token.value_or(QString()),
        R"({"endpoint": "push", "action": "status500", "count": 5})"));
    run(QStringLiteral("J1234"), log);
    const QByteArray file = fileBytes(saved());
    EXPECT_TRUE(file.contains("\"BH01\""));
    EXPECT_FALSE(file.contains("\"BH03\"")) << "the server has not got it";
    EXPECT_TRUE(bar().endsWith(QStringLiteral(": no AGS rule broken. 1 change on this computer is not in it yet.")))
        << bar().toStdString();
    EXPECT_EQ(drelk::changesNotInFile(3), QStringLiteral("3 changes on this computer are not in it yet."));
}

// Records that no group of the file holds are named when the file is saved.
TEST_F(Export, whatTheFileLeavesOutIsSaid)
{
    holes();
    awaitTask(computer.repo().saveRecord({{"top_depth", 5}, {"bottom_depth", 6}}, bh01, QStringLiteral("core_runs")));
    computer.sync();
    run(QStringLiteral("J1234"), log);
    EXPECT_TRUE(bar().endsWith(QStringLiteral(": no AGS rule broken. Not in the file: 1 row of core runs.")))
        << bar().toStdString();
}

} // namespace
