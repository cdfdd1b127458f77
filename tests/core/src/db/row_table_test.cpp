// A table described once: each column of the list reaches the CREATE TABLE text, the
// refusals of a write record, reading a row, the row's JSON form and the assignments.

#include "core/src/db/row_table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kit;

namespace row_table_test {

struct Sample;
struct SampleRecord;
const RowTable<Sample, SampleRecord>& samples();

struct Sample {
    QString uuid{};
    std::optional<QString> note{};
    long long fillLevel = 0;
    bool sealed = false;
    std::optional<QDateTime> takenAt{};
    QByteArray scan{};

    static Sample read(const SqlRow& row) { return samples().read(row); }
    bool operator==(const Sample&) const = default;
};

struct SampleRecord {
    Field<QString> uuid{};
    Field<QString> note{};
    Field<long long> fillLevel{};
    Field<bool> sealed{};
    Field<QDateTime> takenAt{};
    Field<QByteArray> scan{};
    std::optional<long long> rowid{};

    Assignments assignments() const { return samples().assignments(*this); }
};

const RowTable<Sample, SampleRecord>& samples()
{
    using R = Sample;
    using C = SampleRecord;
    static const auto table = RowTable<R, C>("samples")
                                  .column("uuid", "uuid", &R::uuid, &C::uuid)
                                  .column("note", "note", &R::note, &C::note)
                                  .column("fill_level", "fillLevel", &R::fillLevel, &C::fillLevel)
                                  .column("sealed", "sealed", &R::sealed, &C::sealed, "0")
                                  .column("taken_at", "takenAt", &R::takenAt, &C::takenAt)
                                  .column("scan", "scan", &R::scan, &C::scan, "x''");
    return table;
}

TEST(RowTable, AColumnDeclaredOnceReachesTheSqlTheRowTheJsonTheWritesAndTheRefusals)
{
    // The SQL type, NOT NULL and the flag check follow from the row member's type.
    EXPECT_EQ(samples().info().createSql(),
              R"(CREATE TABLE IF NOT EXISTS "samples" ("uuid" TEXT NOT NULL, "note" TEXT, )"
              R"("fill_level" INTEGER NOT NULL, "sealed" INTEGER NOT NULL DEFAULT 0 CHECK ("sealed" IN (0, 1)), )"
              R"("taken_at" INTEGER, "scan" BLOB NOT NULL DEFAULT x'', PRIMARY KEY ("uuid")))");

    // Only the given columns are written, in the table's order, and the rowid last.
    SampleRecord record;
    record.uuid = QStringLiteral("s1");
    record.fillLevel = 7;
    record.takenAt = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    record.rowid = 4;
    const Assignments written = record.assignments();
    std::vector<std::string> columns;
    for (const Assignment& each : written)
        columns.emplace_back(each.column);
    EXPECT_EQ(columns, (std::vector<std::string>{"uuid", "fill_level", "taken_at", "rowid"}));
    EXPECT_EQ(written[1].value, SqlValue(7));

    // A missing required column, and NULL given to one that is not nullable, are refused
    // under the row's field names.
    SampleRecord missing;
    missing.uuid = QStringLiteral("s2");
    missing.sealed = std::nullopt;
    const Table<Sample, SampleRecord> table(samples().info());
    EXPECT_EQ(table.validateIntegrity(missing, true),
              (std::vector<InvalidField>{{"fillLevel", "a required value is missing"},
                                         {"sealed", "the column is not nullable"}}));

    // What is written is read back into the row, defaults and NULLs included.
    QTemporaryDir dir;
    Connection connection(dir.filePath("samples.db"));
    connection.executeScript(samples().info().createSql().c_str());
    record.rowid.reset();
    table.insert(connection, record);
    const auto rows = table.select(connection);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0], (Sample{.uuid = "s1",
                               .note = std::nullopt,
                               .fillLevel = 7,
                               .sealed = false,
                               .takenAt = QDateTime::fromSecsSinceEpoch(1'700'000'000),
                               .scan = {}}));

    // The JSON form names every field: times in milliseconds, bytes as numbers.
    Sample shown = rows[0];
    shown.scan = QByteArray("\x01\xff", 2);
    EXPECT_EQ(samples().toJson(shown), Json::parse(R"({"uuid": "s1", "note": null, "fillLevel": 7, "sealed": false,
                                                      "takenAt": 1700000000000, "scan": [1, 255]})"));
}

} // namespace row_table_test
