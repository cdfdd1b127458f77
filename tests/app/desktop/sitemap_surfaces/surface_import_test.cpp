// Surfaces coming in from files through the site map's Surfaces menu, the import dialog,
// the surface dialog and their documents reaching another computer.
#include "tests/app/desktop/sitemap_surfaces/surfaces_fixture.h"

#include "app/db/app_database.h"
#include "core/src/db/database.h"

using namespace surfaces_test;
using drelk::ScriptedOpenFile;
using drelk::SurfaceImportView;
using drelk::SurfaceView;

namespace {

// Every surface gets the same four corners of a 40 by 40 m square, written northing, easting,
// level as LandXML has them. No faces are written, so the triangles have to come from the reader.
// Names go in unescaped and before the later arg calls, so keep them free of XML special
// characters and of a % followed by a digit.
QByteArray landXml(const QStringList& names)
{
    QString surfaces;
    for (int i = 0; i < names.size(); ++i) {
        // Each surface starts 1 m above the one before: the first runs from 10 to 13.5, the second
        // from 11 to 14.5. A range shown in the dialog can therefore be traced to one surface.
        const double base = 10 + i;
        surfaces += QStringLiteral("<Surface name=\"%1\"><Definition surfType=\"TIN\"><Pnts>"
                                   "<P>6000 300 %2</P><P>6040 300 %3</P><P>6000 340 %4</P><P>6040 340 %5</P>"
                                   "</Pnts></Definition></Surface>")
                        .arg(names[i])
                        .arg(base)
                        .arg(base + 1)
                        .arg(base + 2)
                        .arg(base + 3.5);
    }
    return QStringLiteral("<?xml version=\"1.0\"?><LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\" "
                          "version=\"1.2\"><Surfaces>%1</Surfaces></LandXML>")
        .arg(surfaces)
        .toUtf8();
}

// The same corners as the first surface of landXml, but easting first. The format carries no
// surface name, so the dialog has to take one from the file name.
const QByteArray points = "easting,northing,level\n300,6000,10\n340,6000,11\n300,6040,12\n340,6040,13.5\n";

} // namespace

class SurfaceImport : public SurfacesTest {};

TEST_F(SurfaceImport, ThreeLandXmlSurfacesTickedNamedAndTwoKeptReachTheOtherComputer)
{
    const auto made = project("Quarry");
    open(made.project, 0, false);
    // This has to be in place before the menu item is chosen, as choosing it is what asks for a
    // file. It also records the extensions asked for, which are checked below.
    ScriptedOpenFile scripted(file(QStringLiteral("terrain.xml"), landXml({"Existing", "Design", "Old"})));
    ASSERT_TRUE(chooseSurfaces(QStringLiteral("Import surface (LandXML, XYZ, CSV)…")));
    EXPECT_EQ(scripted.extensions, QStringList({"xml", "landxml", "xyz", "csv", "txt", "pts"}));
    SurfaceImportView* view = dialog<SurfaceImportView>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(shows(&parts->window, QStringLiteral("Import terrain.xml")));
    const QStringList names{"Existing", "Design", "Old"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(view->keepBox(i)->isChecked()) << i;
        EXPECT_EQ(view->nameField(i)->text(), names[i]);
        EXPECT_EQ(view->roleBox(i)->currentText(), "Ground") << i;
    }
    // Four corners without faces in the file make two triangles. The range is the first surface's:
    // base 10 up to 10 + 3.5.
    EXPECT_TRUE(shows(&parts->window, QStringLiteral("4 points, 2 triangles · RL 10.00 to 13.50")));
    snap(*card(view), QStringLiteral("surface_import_light"));

    // The click goes 6 pixels in from the left, where the tick is drawn, because the middle of a
    // wide check box can lie outside the part that reacts.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(view->keepBox(i), Qt::LeftButton, {}, QPoint(6, view->keepBox(i)->height() / 2));
    // With nothing ticked there is nothing to keep. Ticking the first two again enables the button
    // and leaves "Old" out.
    EXPECT_FALSE(view->keepButton()->isEnabled());
    QTest::mouseClick(view->keepBox(0), Qt::LeftButton, {}, QPoint(6, view->keepBox(0)->height() / 2));
    QTest::mouseClick(view->keepBox(1), Qt::LeftButton, {}, QPoint(6, view->keepBox(1)->height() / 2));
    ASSERT_TRUE(view->keepButton()->isEnabled());
    // A cleared name keeps the reader's; a role chosen is kept.
    view->nameField(0)->setFocus();
    view->nameField(0)->selectAll();
    QTest::keyClick(view->nameField(0), Qt::Key_Delete);
    view->roleBox(1)->setFocus();
    // One Down moves from Ground to the next role in the list, so this step depends on the order
    // of the roles.
    QTest::keyClick(view->roleBox(1), Qt::Key_Down);
    EXPECT_EQ(view->roleBox(1)->currentText(), "Design");
    QTest::mouseClick(view->keepButton(), Qt::LeftButton);

    EXPECT_TRUE(settle([&] { return bar() == "2 surfaces kept with the project."; })) << bar().toStdString();
    // Keyed by name so that the comparison does not depend on the order in which the store gives
    // the surfaces.
    std::map<QString, SurfaceRole> kept;
    for (const TerrainSurface& surface : surfacesOf(computer, made.project, 2))
        kept[surface.name] = surface.role;
    EXPECT_EQ(kept, (std::map<QString, SurfaceRole>{{"Existing", SurfaceRole::ground}, {"Design", SurfaceRole::design}}));
    EXPECT_TRUE(settle([&] { return page->menuButton("surfaces")->text().startsWith("Surfaces (2)"); }));

    // The sync the import asked for carries them to the other computer.
    Computer office(server, QStringLiteral("Office PC"));
    std::vector<TerrainSurface> there;
    // Each round syncs again, since the first may run before the upload has reached the server.
    // The test never calls sync on the importing computer, so the upload has to come from the
    // import. The count is asserted after the wait, which is why its result is not used here.
    settle([&] {
        office.sync();
        there = surfacesNow(office, made.project);
        return there.size() == 2;
    });
    ASSERT_EQ(there.size(), 2u);
}

TEST_F(SurfaceImport, FileNamesAndKinds)
{
    struct Case {
        QString file;
        QByteArray bytes;
        QString title;
        QString firstName;
    };
    // A LandXML surface is named by the file's contents, a points file by its file name less the
    // last extension only: "site.points.xyz" gives "site.points". A name without an extension
    // stays whole and is read as points, and the mixed case of ".LandXML" makes no difference.
    const std::vector<Case> cases = {
        {"ground.LandXML", landXml({"Survey 2024"}), "Import ground.LandXML", "Survey 2024"},
        {"site.points.xyz", points, "Import site.points.xyz", "site.points"},
        {"ground.pts", points, "Import ground.pts", "ground"},
        {"ground", points, "Import ground", "ground"},
        // A backslash is part of a file name on this platform, not a folder.
        {"east\\pad.csv", points, "Import east\\pad.csv", "east\\pad"},
    };
    const auto made = project("Kinds");
    open(made.project, 0, false);
    for (const Case& c : cases) {
        ScriptedOpenFile scripted(file(c.file, c.bytes));
        ASSERT_TRUE(chooseSurfaces(QStringLiteral("Import surface (LandXML, XYZ, CSV)…"))) << c.file.toStdString();
        SurfaceImportView* view = dialog<SurfaceImportView>();
        ASSERT_TRUE(view) << c.file.toStdString();
        EXPECT_TRUE(shows(&parts->window, c.title)) << c.file.toStdString();
        EXPECT_EQ(view->nameField(0)->text(), c.firstName) << c.file.toStdString();
        ASSERT_TRUE(press(view, QStringLiteral("Cancel")));
        // The old dialog must be gone before the next round, or dialog() could find it still
        // visible and check the wrong file.
        ASSERT_TRUE(dialogGone<SurfaceImportView>());
    }
    // surfacesOf returns as soon as it sees the count it waits for, so a store still under way
    // would go unnoticed. Draining first gives it the chance to show.
    computer.drain();
    surfacesOf(computer, made.project, 0);
}

TEST_F(SurfaceImport, UnreadableFileSaysWhyAndOpensNothing)
{
    const auto made = project("Bad files");
    open(made.project, 0, false);
    struct Case {
        QString file;
        QByteArray bytes;
        QString said;
    };
    // The first file is one point short of the three a surface needs; the second is well formed
    // but holds no surface at all.
    const std::vector<Case> cases = {
        {"two.csv", "1 2 3\n4 5 6\n",
         "Could not read two.csv: Fewer than three points with an easting, northing and level were found."},
        {"none.xml", "<LandXML><Surfaces/></LandXML>",
         "Could not read none.xml: The file has no surface with three or more points."},
    };
    for (const Case& c : cases) {
        ScriptedOpenFile scripted(file(c.file, c.bytes));
        ASSERT_TRUE(chooseSurfaces(QStringLiteral("Import surface (LandXML, XYZ, CSV)…")));
        // The whole text is compared, file name included, so the message left by the first case
        // cannot satisfy the second. Waiting for it also means that the check for a dialog is made
        // once the outcome is known.
        EXPECT_TRUE(settle([&] { return bar() == c.said; })) << bar().toStdString();
        EXPECT_TRUE(dialogGone<SurfaceImportView>());
    }
}

TEST_F(SurfaceImport, AStoreFailureSaysWhichSurfaceAndThoseStoredStillSync)
{
    const auto made = project("Failing store");
    open(made.project, 0, false);
    // The trigger refuses only the surface named Second. ABORT undoes that one insert and returns
    // the given text as the error, so the row stored before it stays.
    sql("CREATE TRIGGER refuse_second BEFORE INSERT ON desktop_sections WHEN json_extract(NEW.data, '$.name') = 'Second' "
                   "BEGIN SELECT RAISE(ABORT, 'disk is full'); END");
    ScriptedOpenFile scripted(file(QStringLiteral("two.xml"), landXml({"First", "Second", "Third"})));
    ASSERT_TRUE(chooseSurfaces(QStringLiteral("Import surface (LandXML, XYZ, CSV)…")));
    SurfaceImportView* view = dialog<SurfaceImportView>();
    ASSERT_TRUE(view);
    QTest::mouseClick(view->keepButton(), Qt::LeftButton);
    // Only the start is compared, since the database's own error text follows it; the next check
    // looks for that text.
    EXPECT_TRUE(settle([&] { return bar().startsWith("1 surface kept with the project. Could not keep Second: "); }))
        << bar().toStdString();
    EXPECT_TRUE(bar().contains("disk is full")) << bar().toStdString();
    // Nothing refuses Third, so a count of exactly one shows that the import stops at the first
    // failure instead of going on to the next surface.
    ASSERT_EQ(surfacesOf(computer, made.project, 1).size(), 1u);

    Computer office(server, QStringLiteral("Office PC"));
    // No sync is called on the importing computer, so First can arrive here only if the import
    // asks for one even after a failure.
    EXPECT_TRUE(settle([&] {
        office.sync();
        const std::vector<TerrainSurface> there = surfacesNow(office, made.project);
        return there.size() == 1 && there[0].name == "First";
    }));
}

TEST_F(SurfaceImport, SurfaceDialogSavesTheRoleUnderTheOldNameAndDeletesAtOnce)
{
    const auto made = project("Edits");
    // Stored directly, without the import dialog. The uuid is kept to show later that saving
    // changes this record and does not make a new one.
    const QString uuid = storeSurface(made.project, flat("Existing", SurfaceRole::ground, QRectF(0, 0, 40, 40), 10));
    open(made.project, 0, false);
    // The page learns of stored surfaces by watching, so the menu has no item for this one until
    // the count appears.
    ASSERT_TRUE(settle([&] { return page->menuButton("surfaces")->text().startsWith("Surfaces (1)"); }));
    ASSERT_TRUE(chooseSurfaces(QStringLiteral("Existing (ground)…")));
    SurfaceView* view = dialog<SurfaceView>();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->roleButton(SurfaceRole::ground)->isChecked());
    snap(*card(view), QStringLiteral("surface_light"));
    view->nameField()->selectAll();
    QTest::keyClick(view->nameField(), Qt::Key_Delete);
    QTest::mouseClick(view->roleButton(SurfaceRole::design), Qt::LeftButton);
    ASSERT_TRUE(press(view, QStringLiteral("Save")));
    // The role is what changes, so it is what the wait looks for; the name was cleared and must
    // come out as it was.
    EXPECT_TRUE(settle([&] {
        const std::vector<TerrainSurface> now = surfacesNow(computer, made.project);
        return !now.empty() && now[0].role == SurfaceRole::design;
    }));
    EXPECT_EQ(surfacesOf(computer, made.project, 1)[0].name, "Existing");
    EXPECT_EQ(surfacesOf(computer, made.project, 1)[0].uuid, uuid);

    // The item's text carries the role, so it changes only once the page has seen the saved
    // surface, which can be later than the store.
    ASSERT_TRUE(settle([&] { return surfaceMenu().contains("Existing (design)…"); }));
    ASSERT_TRUE(chooseSurfaces(QStringLiteral("Existing (design)…")));
    view = dialog<SurfaceView>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(press(view, QStringLiteral("Delete")));
    // No confirmation is pressed after Delete: the surface has to go on that one click.
    surfacesOf(computer, made.project, 0);
    // The two spaces tell the plain label from "Surfaces (1)", which has one space before its
    // bracket. With no surfaces the count is left out.
    EXPECT_TRUE(settle([&] { return page->menuButton("surfaces")->text().startsWith("Surfaces  "); }));
}

TEST_F(SurfaceImport, DarkScreenshots)
{
    // The dark parts are made before the page is opened, so that the page is built in them.
    makeParts(kit::Brightness::dark);
    const auto made = project("Dark");
    storeSurface(made.project, flat("Existing", SurfaceRole::ground, QRectF(0, 0, 40, 40), 10));
    open(made.project, 0, false);
    ASSERT_TRUE(settle([&] { return page->menuButton("surfaces")->text().startsWith("Surfaces (1)"); }));
    ScriptedOpenFile scripted(file(QStringLiteral("terrain.xml"), landXml({"Existing", "Design"})));
    ASSERT_TRUE(chooseSurfaces(QStringLiteral("Import surface (LandXML, XYZ, CSV)…")));
    SurfaceImportView* import = dialog<SurfaceImportView>();
    ASSERT_TRUE(import);
    snap(*card(import), QStringLiteral("surface_import_dark"));
    ASSERT_TRUE(press(import, QStringLiteral("Cancel")));
    ASSERT_TRUE(dialogGone<SurfaceImportView>());
    ASSERT_TRUE(chooseSurfaces(QStringLiteral("Existing (ground)…")));
    SurfaceView* view = dialog<SurfaceView>();
    ASSERT_TRUE(view);
    snap(*card(view), QStringLiteral("surface_dark"));
    ASSERT_TRUE(press(view, QStringLiteral("Cancel")));
}
