// Open documents: ids and their stored form, and the tab rules of the documents
// controller (preview and kept tabs, closing, cycling, the tree's choice).
#include "app/desktop/documents_controller.h"
#include "core/src/json_values.h"
#include "desktop_test_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace drelk;
using namespace desktop_test;
using kit::Json;

TEST(DesktopDocument, IdsAndStoredForm)
{
    // The id joins location, kind, record type and project with slashes, and an empty field keeps
    // its place. A view is added as a fifth field just when there is one, so a table without a
    // view ends in a single slash.
    EXPECT_EQ(table("H").id(), "H/table/strata/");
    EXPECT_EQ(siteMap("P").id(), "/siteMap//P");
    DesktopDocument withView = table("H");
    withView.view = "V";
    EXPECT_EQ(withView.id(), "H/table/strata//V");
    EXPECT_NE(withView, table("H"));
    EXPECT_EQ(table("H"), table("H"));
    // Equal documents must hash alike, or a QHash or QSet would not find them again.
    EXPECT_EQ(qHash(table("H")), qHash(table("H")));
    EXPECT_TRUE(table("H").isHole());
    EXPECT_FALSE(siteMap("P").isHole());

    // The location is written even when empty; record type, project and view are left out when not
    // set.
    EXPECT_EQ(kit::dumpJson(withView.toJson()), R"({"kind":"table","location_uuid":"H","record_type":"strata","view":"V"})");
    EXPECT_EQ(kit::dumpJson(siteMap("P").toJson()), R"({"kind":"siteMap","location_uuid":"","project_uuid":"P"})");
    for (const auto& document : {withView, siteMap("P"), DesktopDocument{.kind = DocumentKind::materialSymbols}}) {
        auto back = DesktopDocument::fromJson(document.toJson());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->id(), document.id());
    }
}

TEST(DesktopDocument, FromJsonGivesNoneForEntriesItCannotRead)
{
    // A missing location and a null record type both read as empty. A number as location is turned
    // into text, so 7 gives “7/details//”, while a number as record type rejects the entry. The
    // kind must be a text that names a known kind.
    const struct {
        const char* json;
        std::optional<QString> id;
    } cases[] = {
        {R"({"kind":"photos","location_uuid":"H"})", QString("H/photos//")},
        {R"({"kind":"projects"})", QString("/projects//")},
        {R"({"kind":"table","location_uuid":"H","record_type":null})", QString("H/table//")},
        {R"({"kind":"details","location_uuid":7})", QString("7/details//")},
        {R"({"kind":"nope","location_uuid":"H"})", std::nullopt},
        {R"({"location_uuid":"H"})", std::nullopt},
        {R"({"kind":3})", std::nullopt},
        {R"(["table"])", std::nullopt},
        {R"("table")", std::nullopt},
        // Fields that are not texts make the entry unreadable instead of failing the caller.
        {R"({"kind":"table","location_uuid":"H","record_type":5})", std::nullopt},
        {R"({"kind":"siteMap","project_uuid":{"a":1}})", std::nullopt},
        {R"({"kind":"table","location_uuid":"H","record_type":"strata","view":true})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto document = DesktopDocument::fromJson(kit::parseJson(c.json));
        // Compares optionals, so an entry read by mistake and one wrongly refused both fail, with
        // the JSON printed.
        EXPECT_EQ(document ? std::optional<QString>(document->id()) : std::nullopt, c.id) << c.json;
    }
}

namespace {

// The ids of the open tabs from left to right, so that one comparison checks both which tabs are
// open and their order.
QStringList ids(const DocumentsController& documents)
{
    QStringList out;
    for (const auto& d : documents.open())
        out << d.id();
    return out;
}

// The location of each table equals its name here, which is why closeLocation("A") and choose("A")
// below apply to document A.
const DesktopDocument A = table("A"), B = table("B"), C = table("C");

} // namespace

TEST(DocumentsController, TabRules)
{
    // Each case runs its steps and states the tabs, the active index and the preview that result.
    // There is at most one preview, and the next new document takes its place. Without a preview a
    // new tab goes right after the active one: with A and B kept and A active, C gives A, C, B and
    // index 1.
    const struct {
        const char* name;
        std::function<void(DocumentsController&)> steps;
        QStringList tabs;
        // An index into the tabs, -1 when none is open. Closing the active tab passes it to the
        // tab that moves into its place, or to the new last one: B closed in A, B, C leaves C
        // active at 1, and C closed then leaves A at 0. Closing a tab before the active one lowers
        // the index, so C stays active.
        int active;
        std::optional<DesktopDocument> preview;
    } cases[] = {
        {"three previews leave the third", [](auto& d) { d.show(A); d.show(B); d.show(C); }, {C.id()}, 0, C},
        {"three kept", [](auto& d) { d.show(A, true); d.show(B, true); d.show(C, true); }, {A.id(), B.id(), C.id()}, 2,
            std::nullopt},
        {"three kept, each after the active one",
            [](auto& d) { d.show(A, true); d.show(B, true); d.activate(0); d.show(C, true); },
            {A.id(), C.id(), B.id()}, 1, std::nullopt},
        {"a kept document takes the preview's place", [](auto& d) { d.show(A, true); d.show(B); d.show(C, true); },
            {A.id(), C.id()}, 1, std::nullopt},
        {"showing an open kept tab is no preview", [](auto& d) { d.show(A, true); d.show(B); d.show(A); },
            {A.id(), B.id()}, 0, B},
        {"showing the preview kept keeps it", [](auto& d) { d.show(A); d.show(A, true); }, {A.id()}, 0, std::nullopt},
        {"keep acts on the preview", [](auto& d) { d.show(A, true); d.show(B); d.keep(B); }, {A.id(), B.id()}, 1, std::nullopt},
        {"keep on another tab does nothing", [](auto& d) { d.show(A, true); d.show(B); d.keep(A); }, {A.id(), B.id()}, 1, B},
        {"closing active B activates C", [](auto& d) { d.show(A, true); d.show(B, true); d.show(C, true); d.activate(1); d.close(B); },
            {A.id(), C.id()}, 1, std::nullopt},
        {"then closing C activates A",
            [](auto& d) { d.show(A, true); d.show(B, true); d.show(C, true); d.activate(1); d.close(B); d.close(C); },
            {A.id()}, 0, std::nullopt},
        {"then closing A leaves none",
            [](auto& d) { d.show(A, true); d.show(B, true); d.show(C, true); d.activate(1); d.close(B); d.close(C); d.close(A); },
            {}, -1, std::nullopt},
        {"closing A keeps C active at 1", [](auto& d) { d.show(A, true); d.show(B, true); d.show(C, true); d.close(A); },
            {B.id(), C.id()}, 1, std::nullopt},
        {"closing the preview", [](auto& d) { d.show(A, true); d.show(B); d.close(B); }, {A.id()}, 0, std::nullopt},
        {"closing a document not open", [](auto& d) { d.show(A, true); d.close(B); }, {A.id()}, 0, std::nullopt},
        {"next backwards from A gives C",
            [](auto& d) { d.show(A, true); d.show(B, true); d.show(C, true); d.activate(0); d.next(true); },
            {A.id(), B.id(), C.id()}, 2, std::nullopt},
        {"next forwards from C gives A", [](auto& d) { d.show(A, true); d.show(B, true); d.show(C, true); d.next(); },
            {A.id(), B.id(), C.id()}, 0, std::nullopt},
        {"close location closes each of its tabs",
            [](auto& d) { d.show(A, true); d.show(details("A"), true); d.show(B, true); d.closeLocation("A"); },
            {B.id()}, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case starts with a new controller, so the cases that continue an earlier one repeat
        // its steps.
        DocumentsController documents;
        c.steps(documents);
        EXPECT_EQ(ids(documents), c.tabs) << c.name;
        EXPECT_EQ(documents.active(), c.active) << c.name;
        EXPECT_EQ(documents.preview(), c.preview) << c.name;
    }
}

TEST(DocumentsController, NotifiesOnlyOnChanges)
{
    DocumentsController documents;
    QSignalSpy changes(&documents, &DocumentsController::changed);
    documents.show(A, true);
    documents.next();          // one tab: nothing
    documents.activate(0);     // already active
    documents.activate(3);     // outside
    documents.keep(A);         // not the preview
    documents.close(B);        // not open
    documents.choose("H1");
    documents.choose("H1");    // the same choice
    // The two are the first show and the first choice of H1; the calls between and after them
    // change nothing and must stay silent.
    EXPECT_EQ(changes.count(), 2);
}

TEST(DocumentsController, TreeChoiceAndActiveLocation)
{
    DocumentsController documents;
    EXPECT_EQ(documents.activeLocation(), std::nullopt);
    documents.show(siteMap("P"), true);
    // The site map is active but belongs to no hole, so it gives no location.
    EXPECT_EQ(documents.activeLocation(), std::nullopt);
    documents.choose("H1");
    // A hole chosen in the tree counts although the site map is still the active document.
    EXPECT_EQ(documents.activeLocation(), QString("H1"));
    documents.choose(std::nullopt, std::nullopt, "P");
    EXPECT_EQ(documents.activeLocation(), std::nullopt);
    documents.choose(std::nullopt, "I1", "P");
    // An investigation or a project chosen without a hole gives no location.
    EXPECT_EQ(documents.activeLocation(), std::nullopt);
    // A hole clears the investigation and the project.
    documents.choose("H2", "I1", "P");
    EXPECT_EQ(documents.choice(), (TreeChoice{.hole = "H2"}));
    // Showing clears the choice; the active hole document is then the location.
    documents.show(A, true);
    EXPECT_EQ(documents.choice(), TreeChoice{});
    EXPECT_EQ(documents.activeLocation(), QString("A"));
    // Closing a tab of the chosen hole clears that choice.
    documents.choose("A");
    documents.close(A);
    EXPECT_EQ(documents.choice(), TreeChoice{});
}

TEST(DocumentsController, RestoreAndStoredForm)
{
    // The second argument of restore() decides which stored documents may open; this one admits
    // them all.
    auto all = [](const DesktopDocument&) { return true; };
    // The stored active entry does not parse and no tab was open: the table is active
    // and, as stored, the preview.
    {
        DocumentsController documents;
        documents.restore(kit::parseJson(R"({"tabs":[{"kind":"table","location_uuid":"H","record_type":"strata"},
            {"kind":"nothing"}],"active":1,"preview":0})"), all);
        EXPECT_EQ(ids(documents), QStringList{"H/table/strata/"});
        // The stored index 1 counts the entries as stored, where it meant the one that cannot be
        // read. It must not be applied to the shorter list of tabs.
        EXPECT_EQ(documents.active(), 0);
        EXPECT_TRUE(documents.isPreview(table("H")));
        EXPECT_EQ(kit::dumpJson(documents.toJson()),
            R"({"tabs":[{"kind":"table","location_uuid":"H","record_type":"strata"}],"active":0,"preview":0})");
    }
    // Stored tabs go before those already open; the open preview stays the preview;
    // the old active tab keeps its place when the stored active index is no integer.
    {
        DocumentsController documents;
        // Opened as a preview before restoring, so that the stored tabs have to be merged with one
        // already open.
        documents.show(A);
        QSignalSpy changes(&documents, &DocumentsController::changed);
        // B is new and goes in front, A is open already and is not doubled, and C is refused by
        // the filter. A therefore moves from index 0 to 1 and stays active. The stored preview
        // index 2 meant C, so A stays the preview as well.
        documents.restore(kit::parseJson(R"({"tabs":[{"kind":"table","location_uuid":"B","record_type":"strata"},
            {"kind":"table","location_uuid":"A","record_type":"strata"},
            {"kind":"table","location_uuid":"C","record_type":"strata"}],"active":"2","preview":2})"),
            [](const DesktopDocument& d) { return d.locationUuid != "C"; });
        EXPECT_EQ(ids(documents), (QStringList{B.id(), A.id()}));
        EXPECT_EQ(documents.active(), 1);
        EXPECT_EQ(documents.preview(), A);
        // The merge is announced once as a whole, not once per tab.
        EXPECT_EQ(changes.count(), 1);
        // Looks for the two indexes alone, since the tabs themselves were compared above.
        EXPECT_EQ(kit::dumpJson(documents.toJson()).find(R"("active":1,"preview":1)") != std::string::npos, true);
    }
    // Nothing left to restore, or no map: no change and no notification.
    for (const char* stored : {R"({"tabs":[{"kind":"table","location_uuid":"C","record_type":"strata"}]})", "[1]", "{}"}) {
        DocumentsController documents;
        QSignalSpy changes(&documents, &DocumentsController::changed);
        // The three inputs are a list whose one tab the filter refuses, JSON that is no object,
        // and an object without tabs.
        documents.restore(kit::parseJson(stored), [](const DesktopDocument& d) { return d.locationUuid != "C"; });
        EXPECT_TRUE(documents.open().empty()) << stored;
        EXPECT_EQ(changes.count(), 0) << stored;
    }
}
