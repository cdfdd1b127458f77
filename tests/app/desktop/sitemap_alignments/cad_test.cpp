// The CAD menu of the site map: a DXF imported with its one-line report (and the warning
// for a drawing far from the holes), a file that does not read, the layers dialog that
// writes once only what changed, removing the drawing, and the report's parts on their own.

#include "app/desktop/sitemap/dxf_import.h"
#include "app/desktop/sitemap/overlay_layers_dialog.h"
#include "tests/app/desktop/sitemap_alignments/alignments_fixture.h"

#include <QCheckBox>
#include <QToolButton>

namespace alignments_test {

namespace {

// An ASCII DXF of `layers` layers (colours 1 to 7 in turn) and `lines` lines spread over
// them, each 10 m long, starting at the origin and going east a metre apart.
QByteArray dxf(int layers, int lines, QPointF origin)
{
    // A DXF is pairs of lines, a group code and then its value, so each piece ends with a newline
    // and the next can start with its own code. The text has a layer table first and the lines
    // after it.
    QByteArray text = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
    // Layers are named from L1 and their colours wrap after seven: layer index 6 gets colour 7 and
    // index 7 gets colour 1 again.
    for (int i = 0; i < layers; ++i)
        text += "0\nLAYER\n2\nL" + QByteArray::number(i + 1) + "\n70\n0\n62\n" + QByteArray::number(i % 7 + 1) + "\n";
    text += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    // Lines are dealt out to the layers in turn, so `layers` must not be 0 when there are lines.
    // With 3 layers and 30 lines each layer gets 10, a share the deletion test counts on.
    for (int i = 0; i < lines; ++i) {
        const double x = origin.x() + i, y = origin.y();
        // Fixed notation with three decimals keeps large coordinates whole: the default format of
        // QByteArray::number has six significant digits and would write 6250000 as 6.25e+06.
        text += "0\nLINE\n8\nL" + QByteArray::number(i % layers + 1) + "\n10\n" + QByteArray::number(x, 'f', 3)
              + "\n20\n" + QByteArray::number(y, 'f', 3) + "\n11\n" + QByteArray::number(x, 'f', 3) + "\n21\n"
              + QByteArray::number(y + 10, 'f', 3) + "\n";
    }
    return text + "0\nENDSEC\n0\nEOF\n";
}

// Builds an overlay in memory with one visible layer and one line through the points, for checks
// that need no DXF text and no store.
drelk::SiteOverlay lines(std::vector<QPointF> points)
{
    return {.uuid = "o", .name = "plan.dxf", .layers = {{"A", "#FF0000", true}}, .lines = {{false, 0, std::move(points)}}};
}

} // namespace

TEST(DxfReport, TheFarWarningComparesTheGrownDrawingWithTheHoles)
{
    // A 100 × 50 m drawing from (0, 0) grows by 100 m on every side: (-100, -100) to (200, 150).
    const drelk::SiteOverlay drawing = lines({{0, 0}, {100, 50}});
    struct Case {
        const char* what;
        std::optional<QRectF> holes;
        bool far;
    };
    // The edge cases sit on either side of the grown corner (200, 150). A single hole gives a
    // rectangle without width or height, and at (199, 149) it still counts as inside; holes
    // starting at x = 200 share only the edge and count as far.
    const std::vector<Case> cases{
        {"no hole placed", std::nullopt, false},
        {"holes on the drawing", QRectF(QPointF(10, 10), QPointF(20, 20)), false},
        {"one hole inside the grown edge", QRectF(QPointF(199, 149), QPointF(199, 149)), false},
        {"holes that only touch the grown edge", QRectF(QPointF(200, 0), QPointF(300, 40)), true},
        {"holes at MGA coordinates", QRectF(QPointF(300000, 6250000), QPointF(300050, 6250080)), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drelk::farFromHoles(drawing, c.holes), c.far) << c.what;
    // An empty drawing has no bounds to compare, so it is not called far, even with the holes at
    // large map coordinates.
    EXPECT_FALSE(drelk::farFromHoles(drelk::SiteOverlay{.uuid = "o", .name = "empty.dxf"},
                                     QRectF(QPointF(300000, 6250000), QPointF(300001, 6250001))))
        << "a drawing without lines";

    drelk::SiteOverlay simplified = drawing;
    // The tolerance is held in metres and reported in whole millimetres: 0.0126 m is 12.6 mm and
    // reads as 13 mm.
    simplified.simplified = 0.0126;
    // The third argument is the number of objects left out. Parts are joined by semicolons and a
    // full stop closes the whole, also after the question, which is why the text ends in "?.".
    EXPECT_EQ(drelk::dxfReport("plan.dxf", simplified, 3, QRectF(QPointF(300000, 6250000), QPointF(300001, 6250001))),
              QStringLiteral("plan.dxf: 1 layers, 1 lines; 3 blocks, hatches and other objects left out; simplified to "
                             "13 mm to fit; it lies far from the holes: is it on the project grid, in metres?."));
    // The bounds take the least and greatest of each axis on its own: x runs from -2 to 5 and y
    // from 4 to 12, though no hole stands at (-2, 12) or (5, 4).
    EXPECT_EQ(drelk::holesBounds({{5, 9}, {-2, 4}, {3, 12}}), QRectF(QPointF(-2, 4), QPointF(5, 12)));
    // Without holes there is no rectangle at all, the value farFromHoles answers with false in the
    // first case above.
    EXPECT_EQ(drelk::holesBounds({}), std::nullopt);
}

TEST(DxfReport, ALayerSwatchReadsItsColourOrIsGrey)
{
    EXPECT_EQ(drelk::layerColour("#1A2B3C"), QColor(0x1A, 0x2B, 0x3C));
    // Only "#" with six hexadecimal digits is read. Five digits, a letter beyond F and even "red",
    // a name QColor itself knows, all give the same grey.
    for (const char* unread : {"", "#", "#12345", "#GG0000", "red"})
        EXPECT_EQ(drelk::layerColour(QString::fromLatin1(unread)), QColor(0x80, 0x80, 0x80)) << unread;
}

// Fixture for the tests that go through the CAD menu. Its helpers start actions on the page and
// the tests then wait with settle for the outcome, in the message bar, the menu text or the store.
class CadTest : public SiteDataTest {
protected:
    Computer::Made site;

    // Two holes at map coordinates, 300 m apart east and 100 m north, give the far warning
    // something to compare with. A drawing from (300000, 6250000) starts on BH1.
    void SetUp() override
    {
        SiteDataTest::SetUp();
        site = project("Depot", "MGA2020 Zone 56");
        hole(site.log, {{"identifier", "BH1"}, {"easting", 300000}, {"northing", 6250000}});
        hole(site.log, {{"identifier", "BH2"}, {"easting", 300300}, {"northing", 6250100}});
    }
    // Picks the menu entry while the scripted answer to the file picker is in scope. It does not
    // wait for the import to finish, so the caller must settle on a result before using the
    // drawing.
    void import(const QString& name, const QByteArray& bytes)
    {
        drelk::ScriptedOpenFile files(file(name, bytes));
        ASSERT_TRUE(choose(page, QStringLiteral("cad"), QStringLiteral("Import CAD drawing (DXF)…")));
        EXPECT_EQ(files.extensions, QStringList{"dxf"});
    }
    // Opens the layers dialog of a stored drawing through the menu. The callers check the result
    // for null before they use it.
    drelk::OverlayLayersView* openLayers(const QString& name)
    {
        // The button's text gains a count once the page knows of a drawing, and only then does the
        // menu hold its "Layers of" entry. Choosing sooner, right after an import, could miss it.
        EXPECT_TRUE(settle([&] { return page->menuButton(QStringLiteral("cad"))->text() != "CAD  ▾"; }));
        EXPECT_TRUE(choose(page, QStringLiteral("cad"), QStringLiteral("Layers of ") + name + QStringLiteral("…")));
        return dialog<drelk::OverlayLayersView>();
    }
    // Reads the stored overlay sections with their dirty flag, by which the tests tell whether a
    // dialog wrote anything since the last sync.
    std::vector<drelk::SectionOnDevice> rows()
    {
        // Empty until the first answer arrives, so an answer with no rows is told apart from none
        // yet. Declared before the subscription, it also outlives the callback that writes to it.
        std::optional<std::vector<drelk::SectionOnDevice>> value;
        const kit::Subscription stream = computer.repo().watchSections(
            site.project, QStringLiteral("overlay"), [&](const std::vector<drelk::SectionOnDevice>& r) { value = r; });
        EXPECT_TRUE(settle([&] { return value.has_value(); }));
        return value.value_or(std::vector<drelk::SectionOnDevice>{});
    }
};

TEST_F(CadTest, ADrawingIsKeptAndReportedWithAWarningWhenFarFromTheHoles)
{
    open(site.project, 2);
    EXPECT_EQ(page->menuButton(QStringLiteral("cad"))->text(), QStringLiteral("CAD  ▾"));
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* said;
    };
    // The first drawing covers the first hole and gets the plain report. The second spans x 120 to
    // 149 and y 340 to 350; even grown by 100 m it ends near x 249, far short of 300000.
    const std::vector<Case> cases{
        {"site.dxf", dxf(12, 340, {300000, 6250000}), "site.dxf: 12 layers, 340 lines."},
        {"local.dxf", dxf(3, 30, {120, 340}),
         "local.dxf: 3 layers, 30 lines; it lies far from the holes: is it on the project grid, in metres?."},
    };
    size_t kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        import(QString::fromUtf8(c.file), c.bytes);
        ASSERT_TRUE(settle([&] { return bar() == QString::fromUtf8(c.said); })) << bar().toStdString();
        const std::vector<drelk::SiteOverlay> stored = overlays(site.project);
        // The count goes up by one with each case, so the second import must add a drawing beside
        // the first and not replace it.
        ASSERT_EQ(stored.size(), ++kept);
        EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [&](const drelk::SiteOverlay& overlay) {
            return overlay.name == QString::fromUtf8(c.file);
        }));
    }
    ASSERT_TRUE(settle([&] { return page->menuButton(QStringLiteral("cad"))->text() == "CAD (2)  ▾"; }));

    // A file that is no DXF is said, and nothing is kept.
    import(QStringLiteral("notes.dxf"), "Site walk notes\nnothing to draw\n");
    // Only the start of the message is compared, which leaves the line number and the reason's
    // wording open.
    ASSERT_TRUE(settle([&] { return bar().startsWith("Could not read notes.dxf: Not a DXF file (line "); }))
        << bar().toStdString();
    EXPECT_EQ(overlays(site.project).size(), 2u);
}

TEST_F(CadTest, TheLayersDialogWritesOnceWhatChangedAndNothingWithoutAChange)
{
    open(site.project, 2);
    import(QStringLiteral("site.dxf"), dxf(12, 340, {300000, 6250000}));
    ASSERT_TRUE(settle([&] { return overlays(site.project).size() == 1; }));
    // The import leaves the section dirty until it is synced. With the flag cleared here, a later
    // write by the dialog shows as dirty again.
    computer.sync();
    ASSERT_FALSE(rows().at(0).section.dirty);

    // "Done" without a change writes nothing.
    drelk::OverlayLayersView* view = openLayers(QStringLiteral("site.dxf"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->rowCount(), 12);
    EXPECT_EQ(view->deleteButton(0)->toolTip(), QStringLiteral("Delete this layer"));
    picture(parts->window, QStringLiteral("layers_dialog_light"));
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(closed<drelk::OverlayLayersView>());
    EXPECT_FALSE(rows().at(0).section.dirty) << "nothing written";

    // Hiding two layers writes once, at "Done".
    int answers = 0;
    // The watch answers once with the present state and again after a write. That first answer is
    // awaited before the dialog opens, so a count of 2 stands for exactly one write.
    const kit::Subscription watch = computer.repo().watchOverlays(
        site.project, [&](const std::vector<drelk::SiteOverlay>&) { ++answers; });
    ASSERT_TRUE(settle([&] { return answers == 1; }));
    view = openLayers(QStringLiteral("site.dxf"));
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->layerBox(0), Qt::LeftButton);
    QTest::mouseClick(view->layerBox(1), Qt::LeftButton);
    EXPECT_FALSE(view->layerBox(0)->isChecked());
    EXPECT_FALSE(view->layerBox(1)->isChecked());
    // The boxes are already unticked in the dialog while the store is unchanged: edits are held in
    // the view until it closes.
    EXPECT_FALSE(rows().at(0).section.dirty) << "nothing before Done";
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return answers == 2; }));
    const drelk::SiteOverlay hidden = overlays(site.project).at(0);
    EXPECT_FALSE(hidden.layers[0].visible);
    EXPECT_FALSE(hidden.layers[1].visible);
    EXPECT_TRUE(hidden.layers[2].visible);
    EXPECT_EQ(hidden.lines.size(), 340u) << "hidden layers keep their lines";
    // Checked again after the reads above: one write per hidden layer would have brought the count
    // to 3.
    EXPECT_EQ(answers, 2);

    // Dismissed with Escape after a change, the change is kept.
    view = openLayers(QStringLiteral("site.dxf"));
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->layerBox(2), Qt::LeftButton);
    ASSERT_FALSE(view->layerBox(2)->isChecked());
    // Escape closes the dialog by another way than "Done", and the pending change must be written
    // there too.
    QTest::keyClick(view->layerBox(2), Qt::Key_Escape);
    ASSERT_TRUE(settle([&] { return !overlays(site.project).at(0).layers[2].visible; }));

    // The window parts are made anew in the dark theme, so the project has to be opened again
    // before its dialog can be.
    makeParts(kit::Brightness::dark);
    open(site.project, 2);
    ASSERT_NE(openLayers(QStringLiteral("site.dxf")), nullptr);
    picture(parts->window, QStringLiteral("layers_dialog_dark"));
}

TEST_F(CadTest, DeletingALayerThenRemovingTheDrawingDeletesTheDocument)
{
    open(site.project, 2);
    import(QStringLiteral("site.dxf"), dxf(3, 30, {300000, 6250000}));
    ASSERT_TRUE(settle([&] { return overlays(site.project).size() == 1; }));

    drelk::OverlayLayersView* view = openLayers(QStringLiteral("site.dxf"));
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->deleteButton(0), Qt::LeftButton);
    // Waits for the row's button to be visible and not just for the count, so that the rows are on
    // screen again before the next click.
    ASSERT_TRUE(settle([&] { return view->rowCount() == 2 && view->deleteButton(1)->isVisible(); }));
    QTest::mouseClick(view->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return overlays(site.project).at(0).layers.size() == 2; }));
    const drelk::SiteOverlay left = overlays(site.project).at(0);
    EXPECT_EQ(left.layers[0].name, QStringLiteral("L2"));
    // Of 30 lines dealt over three layers, L1 held 10, which leaves 20 for L2 and L3.
    EXPECT_EQ(left.lines.size(), 20u) << "the deleted layer's lines go with it";

    view = openLayers(QStringLiteral("site.dxf"));
    ASSERT_NE(view, nullptr);
    // Row 1 is now L3, since L1 is gone. This deletion is still pending when the drawing is
    // removed, and the removal must win: no document with one layer may be left.
    QTest::mouseClick(view->deleteButton(1), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return view->rowCount() == 1 && view->deleteButton(0)->isVisible(); }));
    QTest::mouseClick(view->removeButton(), Qt::LeftButton);
    // The document goes without a click on "Done".
    ASSERT_TRUE(settle([&] { return overlays(site.project).empty(); }));
    ASSERT_TRUE(settle([&] { return page->menuButton(QStringLiteral("cad"))->text() == "CAD  ▾"; }));
}

TEST_F(CadTest, TheMenusListTheirImportsThenEachDocument)
{
    // Opens a menu, copies its texts and closes it. A separator is shown as a dash so that its
    // place in the order can be compared too.
    const auto items = [&](const QString& name) {
        QTest::mouseClick(page->menuButton(name), Qt::LeftButton);
        QMenu* menu = nullptr;
        EXPECT_TRUE(settle([&] { return (menu = shownMenu()) != nullptr; }));
        QStringList texts;
        for (QAction* action : menu ? menu->actions() : QList<QAction*>{})
            texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
        if (menu)
            menu->close();
        // The menu must be gone before the next call, or shownMenu could find this one again and
        // its texts would be read for the other button.
        EXPECT_TRUE(settle([&] { return shownMenu() == nullptr; }));
        return texts;
    };
    open(site.project, 2);
    EXPECT_EQ(items("alignments"),
              QStringList({"Import alignment (LandXML, CSV, Excel)…", "Draw an alignment on the map"}));
    EXPECT_EQ(items("cad"), QStringList{"Import CAD drawing (DXF)…"});

    // The line is 100.6 m long and starts at 1000.4, so it ends at 1101.0. The menu shows whole
    // metres: 1000–1101.
    const drelk::SiteAlignment haul{.uuid = "h", .name = "Haul", .points = {{300000, 6250000}, {300000, 6250100.6}},
                                    .startChainage = 1000.4};
    // Stored through the repository and not through the page, so the menu can only list it if the
    // page follows the store.
    awaitTask(computer.repo().createSection(site.project, haul.toDocument(), haul.name, "alignment"));
    import(QStringLiteral("site.dxf"), dxf(2, 4, {300000, 6250000}));
    ASSERT_TRUE(settle([&] {
        return page->menuButton("alignments")->text() == "Alignments (1)  ▾" && page->menuButton("cad")->text() == "CAD (1)  ▾";
    }));
    EXPECT_EQ(items("alignments"), QStringList({"Import alignment (LandXML, CSV, Excel)…", "Draw an alignment on the map",
                                                "—", "Haul (ch 1000–1101)…"}));
    EXPECT_EQ(items("cad"), QStringList({"Import CAD drawing (DXF)…", "—", "Layers of site.dxf…"}));
}

TEST_F(CadTest, AlignmentsAndDrawingsReachASecondComputer)
{
    open(site.project, 2);
    import(QStringLiteral("site.dxf"), dxf(4, 40, {300000, 6250000}));
    drelk::ScriptedOpenFile files(
        file(QStringLiteral("Haul road.csv"), "Easting,Northing\n300000,6250000\n300300,6250100\n"));
    ASSERT_TRUE(choose(page, QStringLiteral("alignments"), QStringLiteral("Import alignment (LandXML, CSV, Excel)…")));
    // Both imports must be in the store before the sync, or the second computer could receive only
    // one of them.
    ASSERT_TRUE(settle([&] { return alignments(site.project).size() == 1 && overlays(site.project).size() == 1; }));
    computer.sync();

    Computer office(server, QStringLiteral("Office PC"));
    office.sync();
    std::optional<std::vector<drelk::SiteAlignment>> theirs;
    std::optional<std::vector<drelk::SiteOverlay>> drawings;
    const kit::Subscription a = office.repo().watchAlignments(
        site.project, [&](const std::vector<drelk::SiteAlignment>& value) { theirs = value; });
    const kit::Subscription o = office.repo().watchOverlays(
        site.project, [&](const std::vector<drelk::SiteOverlay>& value) { drawings = value; });
    ASSERT_TRUE(settle([&] { return theirs && theirs->size() == 1 && drawings && drawings->size() == 1; }));
    // The alignment takes the file's name without its extension, while the drawing keeps
    // "site.dxf" whole.
    EXPECT_EQ(theirs->at(0).name, QStringLiteral("Haul road"));
    EXPECT_EQ(theirs->at(0).points.size(), 2u);
    EXPECT_EQ(drawings->at(0).name, QStringLiteral("site.dxf"));
    EXPECT_EQ(drawings->at(0).layers.size(), 4u);
    EXPECT_EQ(drawings->at(0).lines.size(), 40u);
}

} // namespace alignments_test
