// The alignments menu of the site map: imports from CSV, text, LandXML and Excel files,
// the alignment dialog (rename, start chainage, sign, delete, a section along it), placing
// a hole by chainage and offset with the hole read again before its write, an alignment
// drawn on the map, and the documents on a second computer.

#include "app/desktop/sections/new_section_dialog.h"
#include "app/desktop/sitemap/alignment_dialog.h"
#include "app/desktop/sitemap/alignment_import.h"
#include "app/desktop/sitemap/drawn_alignment.h"
#include "app/desktop/sitemap/place_by_chainage_dialog.h"
#include "tests/app/desktop/sitemap_alignments/alignments_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QRadioButton>

namespace alignments_test {

namespace {

// Each chainage step equals the distance between its two points, 100 m and then 150 m, so the
// length of 250 m agrees with the chainages 100 to 350. The positions and labels expected below
// rest on this.
const QByteArray roadCsv = "Chainage,Easting,Northing,Level\n100,1000,2000,10\n200,1000,2100,11\n350,1150,2100,12.5\n";

// Builds one straight alignment of 100 m for each name. LandXML writes a point as northing then
// easting, so the lines run east from 1000 to 1100, each 10 m north of the one before. Names go in
// unescaped and must hold no XML special characters; an empty list gives a well-formed file
// without alignments.
QByteArray landXml(const QStringList& names)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<LandXML xmlns=\"http://www.landxml.org/schema/LandXML-1.2\">"
                     "<Alignments>";
    for (int i = 0; i < names.size(); ++i)
        xml += "<Alignment name=\"" + names[i].toUtf8() + "\" staStart=\"0\"><CoordGeom><Line><Start>"
             + QByteArray::number(2000 + i * 10) + " 1000</Start><End>" + QByteArray::number(2000 + i * 10)
             + " 1100</End></Line></CoordGeom></Alignment>";
    return xml + "</Alignments></LandXML>\n";
}

// Keeps the order of the input, so comparing the result also checks how the documents are sorted.
QStringList namesOf(const std::vector<drelk::SiteAlignment>& alignments)
{
    QStringList names;
    for (const drelk::SiteAlignment& alignment : alignments)
        names << alignment.name;
    return names;
}

// Road A from chainage 100 to 350: north 100 m, then east 150 m, with levels.
drelk::SiteAlignment roadA()
{
    // Goes through the same reader the import uses, so the name comes from the file name: "Road
    // A.csv" gives "Road A". front() needs the reader to return at least one alignment.
    return drelk::alignmentsOfFile(roadCsv, QStringLiteral("Road A.csv")).front();
}

} // namespace

TEST(AlignmentFiles, AWorkbookReadsLikeItsCsvAndTheNameLosesOnlyTheLastExtension)
{
    const drelk::SiteAlignment csv = roadA();
    const std::vector<drelk::SiteAlignment> book
        = drelk::alignmentsOfFile(testData(QStringLiteral("sitemap_alignments/road_a.xlsx")), QStringLiteral("road_a.xlsx"));
    // Stops the test here if the count is wrong, because the lines below index the first element.
    ASSERT_EQ(book.size(), 1u);
    EXPECT_EQ(book[0].name, QStringLiteral("road_a"));
    EXPECT_EQ(book[0].points, csv.points);
    EXPECT_EQ(book[0].startChainage, 100);
    EXPECT_EQ(book[0].profile.size(), csv.profile.size());
    // Bounded by both sizes, so profiles of different length are reported by the check above and
    // never read past their end.
    for (size_t i = 0; i < csv.profile.size() && i < book[0].profile.size(); ++i) {
        EXPECT_DOUBLE_EQ(book[0].profile[i].chainage, csv.profile[i].chainage);
        EXPECT_DOUBLE_EQ(book[0].profile[i].level, csv.profile[i].level);
    }
    // The start of 100 plus the 250 m along the points.
    EXPECT_DOUBLE_EQ(csv.endChainage(), 350);

    // The same rows with tabs in place of commas, to show that a text file is read with either
    // separator.
    QByteArray tabbed = roadCsv;
    tabbed.replace(',', '\t');
    EXPECT_EQ(drelk::alignmentsOfFile(tabbed, QStringLiteral("east.line.txt")).front().name, QStringLiteral("east.line"));
    // A name without an extension is read as delimited text and kept whole.
    EXPECT_EQ(drelk::alignmentsOfFile(roadCsv, QStringLiteral("plain")).front().name, QStringLiteral("plain"));
    // A workbook's extension is read in any case; bytes that are no workbook fail.
    EXPECT_THROW(drelk::alignmentsOfFile(roadCsv, QStringLiteral("road.XLSX")), std::exception);
}

TEST(AlignmentFiles, NumbersShowWithoutDecimalsOnlyWhenWhole)
{
    // The cases cover a whole number, trailing zeros that must go (1200.5, not 1200.50), a
    // negative, zero and a fraction below one.
    const std::vector<std::pair<double, const char*>> cases{
        {1200, "1200"}, {1200.25, "1200.25"}, {1200.5, "1200.5"}, {-3, "-3"}, {0, "0"}, {0.1, "0.1"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(drelk::alignmentNumber(value), QString::fromLatin1(text)) << value;
}

// Adds three holes to the alignment fixture, each for a different case: BH1 stands at the start of
// the road and has a latitude and longitude, BH2 is locked, and BH3 has no position at all.
class AlignmentsTest : public SiteDataTest {
protected:
    Computer::Made road;
    QString bh1, bh2, bh3;

    void SetUp() override
    {
        SiteDataTest::SetUp();
        // This project names no coordinate system, which decides what happens to a hole's latitude
        // when it is moved.
        road = project("Road");
        bh1 = hole(road.log, {{"identifier", "BH1"}, {"easting", 1000}, {"northing", 2000}, {"latitude", -33.5},
                              {"longitude", 151.25}});
        bh2 = hole(road.log, {{"identifier", "BH2"}, {"easting", 1150}, {"northing", 2100}, {"is_locked", true}});
        bh3 = hole(road.log, {{"identifier", "BH3"}});
    }
    // Writes the alignment straight to the repository without the import. Each call makes a
    // document of its own, so calling it twice gives two alignments with the same name.
    QString storeRoad(const QString& project)
    {
        const drelk::SiteAlignment alignment = roadA();
        return awaitTask(computer.repo().createSection(project, alignment.toDocument(), alignment.name,
                                                       QStringLiteral("alignment")));
    }
    // Works only for an alignment that the menu lists as "Road A (ch 100–350)…", so a test that
    // stores its own has to match that name, start and length.
    drelk::AlignmentDialogView* openRoad()
    {
        // With no alignments the button reads "Alignments" and two spaces, with some it reads
        // "Alignments (1)", so the prefix with both spaces tells whether the page has loaded them
        // yet.
        EXPECT_TRUE(settle([&] { return !page->menuButton(QStringLiteral("alignments"))->text().startsWith("Alignments  "); }));
        EXPECT_TRUE(choose(page, QStringLiteral("alignments"), QStringLiteral("Road A (ch 100–350)…")));
        return dialog<drelk::AlignmentDialogView>();
    }
    // Reaches the chainage dialog the way a user does, through the alignment's own dialog. It
    // returns a value, where GoogleTest's ASSERT macros cannot be used, so a null view is reported
    // and then passed on for the caller to check.
    drelk::PlaceByChainageView* openChainage()
    {
        drelk::AlignmentDialogView* view = openRoad();
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        QTest::mouseClick(view->placeButton(), Qt::LeftButton);
        return dialog<drelk::PlaceByChainageView>();
    }
    // Reads the hole afresh on each call, so it can be polled while a write is under way. It is
    // nullopt when the computer does not have the hole.
    std::optional<Json> document(const QString& uuid)
    {
        const std::optional<drelk::LocationOnDevice> hole = computer.location(uuid);
        return hole ? std::optional(hole->data()) : std::nullopt;
    }
};

TEST_F(AlignmentsTest, ImportsNameAndCountWhatEachFileHolds)
{
    open(road.project, 3);
    EXPECT_EQ(page->menuButton(QStringLiteral("alignments"))->text(), QStringLiteral("Alignments  ▾"));
    struct Case {
        const char* file;
        QByteArray bytes;
        const char* said;
        QStringList added;
    };
    QByteArray tabbed = roadCsv;
    tabbed.replace(',', '\t');
    // The cases run in order against one project, so the stored alignments add up. The last two
    // files are refused: one has no position columns, the other no alignment.
    const std::vector<Case> cases{
        {"Road A.csv", roadCsv, "1 alignment imported.", {"Road A"}},
        {"east.line.txt", tabbed, "1 alignment imported.", {"east.line"}},
        {"corridor.xml", landXml({"Main", "Ramp", "Service"}), "3 alignments imported.", {"Main", "Ramp", "Service"}},
        {"levels.csv", "Name,Level\nA,3\n", "Could not read levels.csv: The header has no easting and northing columns.",
         {}},
        {"empty.landxml", landXml({}), "Could not read empty.landxml: The file has no alignment with two or more points.",
         {}},
    };
    QStringList expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The message of the case before is cleared first. The first two cases expect the same
        // text, and an old bar would satisfy the second before its import had run.
        parts->bars->hideBar();
        drelk::ScriptedOpenFile files(file(QString::fromUtf8(c.file), c.bytes));
        ASSERT_TRUE(choose(page, QStringLiteral("alignments"), QStringLiteral("Import alignment (LandXML, CSV, Excel)…")));
        ASSERT_TRUE(settle([&] { return bar() == QString::fromUtf8(c.said); })) << bar().toStdString();
        EXPECT_EQ(files.extensions, QStringList({"xml", "landxml", "csv", "txt", "xlsx"}));
        // A refused file adds no names, so the comparison also shows that it left the earlier
        // alignments as they were.
        expected << c.added;
        // Sorting without regard to case puts "east.line" before "Main"; a plain comparison would
        // put it after "Service".
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(namesOf(alignments(road.project)), expected) << "listed by name";
    }
    // One from each of the two text files and three from the LandXML file.
    ASSERT_TRUE(settle([&] { return page->menuButton(QStringLiteral("alignments"))->text() == "Alignments (5)  ▾"; }));

    // A cancelled choice says nothing and keeps nothing.
    parts->bars->hideBar();
    // An empty optional stands for a dialog closed without a choice.
    drelk::ScriptedOpenFile none(std::optional<QString>{});
    ASSERT_TRUE(choose(page, QStringLiteral("alignments"), QStringLiteral("Import alignment (LandXML, CSV, Excel)…")));
    // Proves that the dialog was reached, so the silence checked below comes from cancelling it
    // and not from a menu entry that did nothing.
    EXPECT_EQ(none.asked, 1);
    EXPECT_EQ(alignments(road.project).size(), 5u);
    EXPECT_EQ(bar(), QString());
}

TEST_F(AlignmentsTest, TheDialogSavesItsFieldsChecksThemAndDeletesOnlyWhenConfirmed)
{
    storeRoad(road.project);
    open(road.project, 3);
    drelk::AlignmentDialogView* view = openRoad();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->summaryLabel()->text(), QStringLiteral("3 points, 250.0 m long, with design levels."));
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("Road A"));
    EXPECT_EQ(view->startField()->text(), QStringLiteral("100"));
    EXPECT_TRUE(view->sideButton(true)->isChecked());
    picture(parts->window, QStringLiteral("alignment_dialog_light"));

    // Every edit checks again: a blank name or a start that is no number disables all three.
    type(view->nameField(), QStringLiteral("  "));
    for (QPushButton* button : {view->saveButton(), view->sectionButton(), view->placeButton()})
        EXPECT_FALSE(button->isEnabled());
    // Deleting does not depend on what the fields hold, so it stays possible while they are wrong.
    EXPECT_TRUE(view->deleteButton()->isEnabled());
    type(view->nameField(), QStringLiteral(" Road B "));
    // The name is good again at this point, so the start alone disables the button.
    type(view->startField(), QStringLiteral("12a"));
    EXPECT_FALSE(view->saveButton()->isEnabled());
    type(view->startField(), QStringLiteral("1200.25"));
    EXPECT_TRUE(view->saveButton()->isEnabled());
    QTest::mouseClick(view->sideButton(false), Qt::LeftButton);
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(closed<drelk::AlignmentDialogView>());
    // The name typed with spaces around it is stored trimmed. The count of one shows that the
    // document was changed and not added a second time.
    ASSERT_TRUE(settle([&] {
        const auto stored = alignments(road.project);
        return stored.size() == 1 && stored[0].name == "Road B";
    }));
    const drelk::SiteAlignment saved = alignments(road.project)[0];
    EXPECT_EQ(saved.startChainage, 1200.25);
    EXPECT_FALSE(saved.rightPositive);
    EXPECT_EQ(saved.points, roadA().points) << "points and profile stay";
    EXPECT_EQ(saved.profile.size(), 3u);

    // Delete asks first; "Cancel" keeps the dialog open, "Delete" removes the document.
    ASSERT_TRUE(choose(page, QStringLiteral("alignments"), QStringLiteral("Road B (ch 1200–1450)…")));
    view = dialog<drelk::AlignmentDialogView>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->startField()->text(), QStringLiteral("1200.25"));
    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return shows(&parts->window, QStringLiteral("Delete Road B?")); }));
    ASSERT_TRUE(workspace_test::click(&parts->window, QStringLiteral("Cancel")));
    // The question has to be gone from view before Delete is pressed again, or the next search
    // could find the one just cancelled.
    ASSERT_TRUE(settle([&] { return !shows(&parts->window, QStringLiteral("Delete Road B?")); }));
    EXPECT_TRUE(view->isVisible());
    QTest::mouseClick(view->deleteButton(), Qt::LeftButton);
    QWidget* question = nullptr;
    // The question cancelled above may still wait for its deletion: the one shown counts.
    ASSERT_TRUE(settle([&] {
        // Reset on each pass, so a question seen earlier but hidden since is not carried over.
        question = nullptr;
        for (QWidget* each : parts->window.findChildren<QWidget*>("desktop-question"))
            if (each->isVisible())
                question = each;
        return question != nullptr;
    }));
    // The search starts at the question found above and not at the window, so only that question
    // can take the click.
    ASSERT_TRUE(workspace_test::click(question, QStringLiteral("Delete")));
    ASSERT_TRUE(settle([&] { return alignments(road.project).empty(); }));
    EXPECT_TRUE(closed<drelk::AlignmentDialogView>());
    ASSERT_TRUE(settle([&] { return page->menuButton(QStringLiteral("alignments"))->text() == "Alignments  ▾"; }));

    // The road was deleted above, so it is stored again for the dark screenshot.
    makeParts(kit::Brightness::dark);
    storeRoad(road.project);
    open(road.project, 3);
    ASSERT_NE(openRoad(), nullptr);
    picture(parts->window, QStringLiteral("alignment_dialog_dark"));
}

TEST_F(AlignmentsTest, SectionAlongItSavesTheNewNameFirstAndOpensTheNewSectionDialogOnItsLine)
{
    storeRoad(road.project);
    open(road.project, 3);
    drelk::AlignmentDialogView* view = openRoad();
    ASSERT_NE(view, nullptr);
    type(view->nameField(), QStringLiteral("Road C"));
    QTest::mouseClick(view->sectionButton(), Qt::LeftButton);
    // The section dialog has no meta-object of its own: found by its C++ type.
    drelk::NewSectionDialog* section = nullptr;
    // Looks at every widget of the window and takes the visible one whose dynamic type matches,
    // since findChild by type relies on the meta-object.
    ASSERT_TRUE(settle([&] {
        for (QWidget* widget : parts->window.findChildren<QWidget*>())
            if (auto* found = dynamic_cast<drelk::NewSectionDialog*>(widget); found && found->isVisible())
                section = found;
        return section != nullptr;
    }));
    // A single name shows that the rename went to the existing alignment, and that it was stored
    // by the time the section dialog was up.
    EXPECT_EQ(namesOf(alignments(road.project)), QStringList{"Road C"}) << "saved before the section dialog";
    // The dialog has to be ready before Create is pressed. If it never is, the contents of its
    // fields and its messages are printed to show what held it up.
    ASSERT_TRUE(settle([&] { return section->ready(); }))
        << section->nameField()->text().toStdString() << " / " << section->corridorField()->text().toStdString() << " / "
        << section->errorLabel()->text().toStdString() << " / " << section->hintLabel()->text().toStdString();
    QTest::mouseClick(section->createButton(), Qt::LeftButton);
    // Creating the section opens it as the active document, which is how the test learns that it
    // was made.
    ASSERT_TRUE(settle([&] { return parts->documents.activeDocument().has_value(); }));
    EXPECT_EQ(parts->documents.activeDocument()->kind, drelk::DocumentKind::section);
}

TEST_F(AlignmentsTest, ThePageClosedWhileTheDialogIsOpenStillGetsTheSaveAndNothingAfterIt)
{
    storeRoad(road.project);
    open(road.project, 3);
    drelk::AlignmentDialogView* view = openRoad();
    ASSERT_NE(view, nullptr);
    type(view->nameField(), QStringLiteral("Road D"));
    // Only the page goes; the dialog belongs to the window and its view can still be clicked.
    closePage();
    QTest::mouseClick(view->sectionButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return namesOf(alignments(road.project)) == QStringList{"Road D"}; }));
    // The outcome is not checked here. The wait only gives the dialog time to go, and with it any
    // section dialog time to appear, before the widgets are searched.
    settle([&] { return parts->window.findChild<drelk::AlignmentDialogView*>() == nullptr; });
    for (QWidget* widget : parts->window.findChildren<QWidget*>())
        EXPECT_EQ(dynamic_cast<drelk::NewSectionDialog*>(widget), nullptr) << "no section for a closed page";
}

TEST_F(AlignmentsTest, PlacingByChainageWritesTheNewPlaceAndBlanksAnOldLatitudeWithoutAGrid)
{
    storeRoad(road.project);
    open(road.project, 3);
    drelk::PlaceByChainageView* view = openChainage();
    ASSERT_NE(view, nullptr);
    // BH1 and BH3 remain. A hole without a position is offered too, as this is a way to give it
    // one.
    ASSERT_EQ(view->holeBox()->count(), 2) << "the locked BH2 is not offered";
    EXPECT_EQ(view->holeBox()->itemText(0), QStringLiteral("BH1"));
    EXPECT_EQ(view->holeBox()->itemText(1), QStringLiteral("BH3"));
    // The fields begin at the road's start with no offset, so the position shown is its first
    // point.
    EXPECT_EQ(view->chainageField()->text(), QStringLiteral("100"));
    EXPECT_EQ(view->offsetField()->text(), QStringLiteral("0"));
    EXPECT_EQ(view->offsetNote()->text(), QStringLiteral("right is +"));
    EXPECT_EQ(view->positionLabel()->text(), QStringLiteral("E 1000.000  N 2000.000"));
    // No hole is chosen at first: a click would move it. Typing part of a name that
    // matches no hole, or the start of one, chooses none; the whole name in any case does.
    EXPECT_EQ(view->holeBox()->currentText(), QString());
    EXPECT_EQ(view->chosenHole(), -1);
    EXPECT_FALSE(view->setButton()->isEnabled());
    // The number is the entry's index in the box, with -1 for none. BH2 is locked and so not
    // listed, "BH" is only a beginning, and "bh3" matches in spite of its case. "BH1" comes last
    // on purpose: it stays chosen for the rest of the test.
    for (const auto& [typed, chosen] : std::vector<std::pair<QString, int>>{{"BH2", -1}, {"BH", -1}, {"bh3", 1}, {"BH1", 0}}) {
        type(view->holeBox()->lineEdit(), typed);
        EXPECT_EQ(view->chosenHole(), chosen) << typed.toStdString();
        EXPECT_EQ(view->setButton()->isEnabled(), chosen >= 0) << typed.toStdString();
    }
    // Typing opens the completer's list, and an open popup would receive the input meant for the
    // dialog.
    view->holeBox()->completer()->popup()->hide();

    // Past the end, or not a number: the range shows and nothing can be set.
    for (const char* chainage : {"ch 150", "99.9", "400"}) {
        type(view->chainageField(), QString::fromLatin1(chainage));
        EXPECT_EQ(view->positionLabel()->text(), QStringLiteral("Chainage 100.0 to 350.0.")) << chainage;
        EXPECT_FALSE(view->setButton()->isEnabled()) << chainage;
    }
    picture(parts->window, QStringLiteral("chainage_dialog_out_of_range_light"));
    type(view->chainageField(), QStringLiteral("150.5"));
    type(view->offsetField(), QStringLiteral("-2.25"));
    // Chainage 150.5 is 50.5 m along the first leg, which runs north, so the northing is 2050.5.
    // Right is positive, so an offset of -2.25 goes to the west and the easting becomes 997.75.
    EXPECT_EQ(view->positionLabel()->text(), QStringLiteral("E 997.750  N 2050.500")) << "left of the line, going north";
    EXPECT_TRUE(view->setButton()->isEnabled());
    picture(parts->window, QStringLiteral("chainage_dialog_light"));
    QTest::mouseClick(view->setButton(), Qt::LeftButton);
    ASSERT_TRUE(closed<drelk::PlaceByChainageView>());
    ASSERT_TRUE(settle([&] { return kit::readNumber(*document(bh1), "easting") == 997.75; }));
    const Json placed = *document(bh1);
    EXPECT_EQ(kit::readNumber(placed, "northing"), 2050.5);
    // Without a coordinate system no new latitude can be worked out, and the old -33.5 and 151.25
    // would still describe the former place. The keys stay in the document with null as their
    // value.
    EXPECT_TRUE(placed["latitude"].is_null()) << placed.dump();
    EXPECT_TRUE(placed["longitude"].is_null());
    EXPECT_EQ(kit::textOr(placed, "identifier"), QStringLiteral("BH1")) << "other keys stay";

    makeParts(kit::Brightness::dark);
    open(road.project, 3);
    view = openChainage();
    ASSERT_NE(view, nullptr);
    picture(parts->window, QStringLiteral("chainage_dialog_dark"));
}

TEST_F(AlignmentsTest, OnTheProjectGridTheLatitudeAndLongitudeFollowToSevenDecimals)
{
    const Computer::Made gridded = project("Highway", "MGA2020 Zone 56");
    // The local variable hides the fixture's helper of the same name, so the helper is called
    // through this, here and below.
    const QString hole = this->hole(gridded.log, {{"identifier", "BH9"}, {"easting", 300000}, {"northing", 6250000}});
    // The points are 250 m apart and the start is 100, which gives the same name and range in the
    // menu as the road that openChainage() looks for.
    drelk::SiteAlignment alignment{.uuid = "a", .name = "Road A", .points = {{300000, 6250000}, {300000, 6250250}},
                                   .startChainage = 100};
    awaitTask(computer.repo().createSection(gridded.project, alignment.toDocument(), alignment.name, "alignment"));
    this->hole(gridded.log, {{"identifier", "BH10"}, {"easting", 300010}, {"northing", 6250000}});
    open(gridded.project, 2);
    drelk::PlaceByChainageView* view = openChainage();
    ASSERT_NE(view, nullptr);
    // The holes stand as the project tree lists them: BH9 before BH10.
    ASSERT_EQ(view->holeBox()->count(), 2);
    // Compared as plain text "BH10" would come before "BH9"; here the number in the name counts.
    EXPECT_EQ(view->holeBox()->itemText(0), QStringLiteral("BH9"));
    EXPECT_EQ(view->holeBox()->itemText(1), QStringLiteral("BH10"));
    type(view->holeBox()->lineEdit(), QStringLiteral("BH9"));
    view->holeBox()->completer()->popup()->hide();
    // Chainage 300 lies 200 m past the start of a line that runs north, hence a northing of
    // 6250200 with the easting unchanged.
    type(view->chainageField(), QStringLiteral("300"));
    QTest::mouseClick(view->setButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return kit::readNumber(*document(hole), "northing") == 6250200; }));
    const Json placed = *document(hole);
    // The expected position comes from the same grid conversion the program has, so these checks
    // cover the point used and the rounding. The last line adds a rough check that the result lies
    // in the right part of the world.
    const drelk::GeographicPosition expected = drelk::GridSystem::parse(QStringLiteral("MGA2020 Zone 56"))
                                                   ->toGeographic(300000, 6250200);
    // The stored value was rounded the same way, so exact equality holds.
    EXPECT_EQ(kit::readNumber(placed, "latitude"), kit::roundHalfAway(expected.latitude, 7));
    EXPECT_EQ(kit::readNumber(placed, "longitude"), kit::roundHalfAway(expected.longitude, 7));
    EXPECT_LT(*kit::readNumber(placed, "latitude"), -33);
}

TEST_F(AlignmentsTest, AHoleLockedOrClaimedWhileTheDialogIsOpenIsLeftAloneAndSaid)
{
    storeRoad(road.project);
    // Each case pairs the message expected in the bar with the change that takes the hole away.
    // The change is a function because it must run later, while the dialog is open.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"BH1 was left as it was: Read-only: locked in the office",
         [&] { awaitTask(computer.repo().updateLocation(bh1, {{"is_locked", true}})); }},
        {"BH1 was left as it was: Read-only: being logged on Field tablet",
         [&] {
             // Writes the claim of another device directly into the local database. The row refers
             // to the hole by its server_id, which is looked up from the uuid; the uuid is copied
             // into the lambda, so the work does not reach back into the fixture.
             awaitTask(computer.services->database().call([uuid = bh1](kit::Connection& c) {
                 c.execute("INSERT INTO claims (uuid, location_id, device_uuid, device_name) "
                           "SELECT 'c1', server_id, 'other', 'Field tablet' FROM locations WHERE uuid = ?",
                           {uuid});
             }));
         }},
    };
    for (const auto& [said, take] : cases) {
        SCOPED_TRACE(said);
        // Undoes the lock the previous case set; otherwise the hole would not be offered at all
        // and the dialog could not choose it.
        awaitTask(computer.repo().updateLocation(bh1, {{"is_locked", false}}));
        // The write's push and pull end first: a later pull of the hole would take the
        // claim the case sets.
        computer.sync();
        open(road.project, 3);
        drelk::PlaceByChainageView* view = openChainage();
        ASSERT_NE(view, nullptr);
        type(view->holeBox()->lineEdit(), QStringLiteral("BH1"));
        view->holeBox()->completer()->popup()->hide();
        ASSERT_EQ(view->chosenHole(), 0);
        // A chainage within the road, so the button is enabled before the hole is taken and only
        // the check at the time of writing can stop the change.
        type(view->chainageField(), QStringLiteral("300"));
        // Runs after the dialog has listed the hole as free, so what the dialog read on opening is
        // out of date when Set is pressed.
        take();
        QTest::mouseClick(view->setButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return bar() == QString::fromUtf8(said); })) << bar().toStdString();
        // Chainage 300 would have moved the hole to (1100, 2100), 100 m into the second leg. The
        // northing and latitude it had before show that nothing was written.
        EXPECT_EQ(kit::readNumber(*document(bh1), "northing"), 2000);
        EXPECT_EQ(kit::readNumber(*document(bh1), "latitude"), -33.5);
    }

    // With every hole held, nothing is offered.
    awaitTask(computer.repo().updateLocation(bh3, {{"is_locked", true}}));
    open(road.project, 3);
    drelk::AlignmentDialogView* view = openRoad();
    ASSERT_NE(view, nullptr);
    // The button is pressed here directly because openChainage() would wait for a dialog that must
    // not open; the bar gives the reason instead.
    QTest::mouseClick(view->placeButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return bar() == QStringLiteral("No hole of this project can be edited here."); }));
    EXPECT_EQ(parts->window.findChild<drelk::PlaceByChainageView*>(), nullptr);
}

TEST_F(AlignmentsTest, ADrawnAlignmentIsProposedTheNextNumberAndKeptAsDrawn)
{
    // Two documents, both named "Road A", so the proposed number 3 follows from how many
    // alignments there are and not from numbers in their names.
    storeRoad(road.project);
    storeRoad(road.project);
    open(road.project, 3);
    ASSERT_TRUE(settle([&] { return page->menuButton(QStringLiteral("alignments"))->text() == "Alignments (2)  ▾"; }));
    ASSERT_TRUE(choose(page, QStringLiteral("alignments"), QStringLiteral("Draw an alignment on the map")));
    EXPECT_EQ(page->tool(), drelk::MapTool::alignment);
    // Given in the project's coordinates, the same ones the stored points are compared with below.
    click(QPointF(1000, 2000));
    key(Qt::Key_Return);
    EXPECT_EQ(parts->window.findChild<drelk::NewAlignmentView*>(), nullptr) << "one point does not finish";
    // The first point survived the Return that did nothing, so this click completes a line of two
    // points.
    click(QPointF(1150, 2100));
    key(Qt::Key_Return);
    auto* view = dialog<drelk::NewAlignmentView>();
    ASSERT_NE(view, nullptr);
    // The map gives up its points as soon as the dialog has them, before the user decides whether
    // to keep the line.
    EXPECT_TRUE(page->points().empty());
    EXPECT_EQ(view->nameField()->text(), QStringLiteral("Alignment 3"));
    // The name can be typed over at once, as the field gets the focus; that happens shortly after
    // the dialog shows, hence the wait.
    ASSERT_TRUE(settle([&] { return parts->window.focusWidget() == view->nameField(); }));
    QTest::mouseClick(view->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return alignments(road.project).size() == 3; }));
    const drelk::SiteAlignment drawn = alignments(road.project).front();
    EXPECT_EQ(drawn.name, QStringLiteral("Alignment 3")) << "listed first by name";
    ASSERT_EQ(drawn.points.size(), 2u);
    // Clicks land on whole screen pixels, so the stored points may be off by part of a metre.
    EXPECT_NEAR(drawn.points[0].x(), 1000, 0.5);
    EXPECT_NEAR(drawn.points[1].y(), 2100, 0.5);
    // A drawn line has no chainages or levels of its own: it starts at 0, counts right as positive
    // and has an empty profile.
    EXPECT_EQ(drawn.startChainage, 0);
    EXPECT_TRUE(drawn.rightPositive);
    EXPECT_TRUE(drawn.profile.empty());

    // A blank name, like "Cancel", keeps nothing; the drawn points are gone all the same.
    for (const bool blank : {true, false}) {
        // The drawing tool is still active after a dialog closes, so each pass starts a new line
        // without going back to the menu.
        click(QPointF(1000, 2000));
        click(QPointF(1000, 2100));
        key(Qt::Key_Return);
        view = dialog<drelk::NewAlignmentView>();
        ASSERT_NE(view, nullptr);
        if (blank) {
            type(view->nameField(), QStringLiteral("   "));
            // Return in the field confirms the dialog just as Save does, yet a name of spaces only
            // closes it and stores nothing.
            QTest::keyClick(view->nameField(), Qt::Key_Return);
        } else {
            QTest::mouseClick(view->cancelButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(closed<drelk::NewAlignmentView>());
        EXPECT_TRUE(page->points().empty());
    }
    // The two roads and the one drawn alignment that was saved; neither pass of the loop added
    // another.
    EXPECT_EQ(alignments(road.project).size(), 3u);
}

} // namespace alignments_test
