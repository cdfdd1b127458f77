// Held rows kept in the local database outlive the store that wrote them; values that
// are not JSON are skipped, not fatal.
#include "app/grid/open/held_rows_store.h"
#include "core/src/db/core_tables.h"
#include "tests/app/data/repository_fixture.h"

using namespace drelk_testing;

namespace {

using HeldRows = RepositoryTest;

const Json strataDocument{{"kind", "table"}, {"location_uuid", "h1"}, {"record_type", "strata"}};
const Json heldRow = Json::array({{{"key", "k1"}, {"working", {{"top_depth", 2}}}, {"touched", {"top_depth"}}}});

} // namespace

TEST_F(HeldRows, WrittenReadListedAndRemovedWhenEmpty)
{
    const QString id = QStringLiteral("h1/table/strata//");
    {
        // The inner scope destroys this store before the checks below, so what they find must come
        // from the database and not from state kept in the object.
        drelk::HeldRowsStore store(db);
        awaitTask(store.write(id, strataDocument, heldRow));
    }
    EXPECT_EQ(awaitTask(kit::readMeta(db, "held_rows:" + id)),
              QString::fromStdString(Json{{"document", strataDocument}, {"rows", heldRow}}.dump()));

    drelk::HeldRowsStore again(db);
    EXPECT_EQ(awaitTask(again.read(id)), heldRow);
    EXPECT_EQ(awaitTask(again.withHeldRows()), (std::vector<drelk::HeldDocument>{{.id = id, .document = strataDocument}}));

    // Writing an empty array removes the entry rather than storing an empty one. Afterwards the
    // key has no value, read falls back to an empty array, and the id leaves the listing.
    awaitTask(again.write(id, strataDocument, Json::array()));
    EXPECT_FALSE(awaitTask(kit::readMeta(db, "held_rows:" + id)));
    EXPECT_EQ(awaitTask(again.read(id)), Json::array());
    EXPECT_TRUE(awaitTask(again.withHeldRows()).empty());
}

TEST_F(HeldRows, ValuesThatAreNotJsonAreSkipped)
{
    drelk::HeldRowsStore store(db);
    awaitTask(kit::writeMeta(db, "held_rows:bad", QStringLiteral("{not json")));
    // This value does parse, but it names no document, so there is nothing to list for it.
    awaitTask(kit::writeMeta(db, "held_rows:nodoc", QStringLiteral(R"({"rows": []})")));
    // The value here is well formed, so only the key can keep it out. An underscore matches any
    // single character in an SQL LIKE pattern, so an unescaped prefix search would wrongly pick up
    // heldXrows.
    awaitTask(kit::writeMeta(db, "heldXrows:other", QStringLiteral(R"({"document": {}, "rows": [1]})")));
    awaitTask(store.write("good", strataDocument, heldRow));
    EXPECT_EQ(awaitTask(store.withHeldRows()), (std::vector<drelk::HeldDocument>{{.id = "good", .document = strataDocument}}));
    EXPECT_EQ(awaitTask(store.read("bad")), Json::array());
}
