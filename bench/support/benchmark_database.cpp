/*
 * Fills two kinds of benchmark database with plain SQL inserts whose values follow from loop
 * counters, so each fill gives the same rows. Parents go in before children: project,
 * investigations, holes and, in the first database, records. Neither function opens a transaction,
 * so the caller has to, or each insert commits by itself. The sizes come from the constants in the
 * header, except the 20 investigations written out here.
 */
#include "bench/support/benchmark_database.h"

#include "core/src/db/connection.h"

namespace drelk::bench {

void fillBenchmarkDatabase(kit::Connection& c)
{
    c.execute("INSERT INTO projects (uuid, data, server_id) VALUES ('p', '{\"number\":\"P1\",\"name\":\"Bench\"}', 1)");
    for (int i = 0; i < 20; ++i)
        c.execute("INSERT INTO investigations (uuid, data, project_uuid) VALUES (?, '{}', 'p')", {QString("i%1").arg(i)});
    for (int h = 0; h < holes; ++h) {
        const QString hole = QString("h%1").arg(h);
        // The remainder deals holes out in turn: h45 goes to i5, and each investigation gets 10.
        // The 20 must match the loop above, or holes would name an investigation that does not
        // exist.
        c.execute("INSERT INTO locations (uuid, data, investigation_uuid) VALUES (?, '{}', ?)",
                  {hole, QString("i%1").arg(h % 20)});
        // Records are 0.1 m thick and follow each other: record 7 spans 0.7 to 0.8 m, and the last
        // ends at 50 m.
        for (int r = 0; r < recordsPerHole; ++r)
            c.execute("INSERT INTO log_records (uuid, data, record_type, location_uuid) VALUES (?, ?, 'strata', ?)",
                      {QString("%1-r%2").arg(hole).arg(r),
                       QString(R"({"top_depth":%1,"bottom_depth":%2,"description":"Stiff brown silty CLAY"})")
                           .arg(r * 0.1)
                           .arg(r * 0.1 + 0.1),
                       hole});
    }
}

void fillHoleProject(kit::Connection& c)
{
    c.execute("INSERT INTO projects (uuid, data, server_id) VALUES ('hp', '{\"number\":\"P2\",\"name\":\"Holes\"}', 2)");
    for (int i = 0; i < projectInvestigations; ++i)
        c.execute("INSERT INTO investigations (uuid, data, project_uuid) VALUES (?, ?, 'hp')",
                  {QString("hi%1").arg(i), QString(R"({"number":"INV-%1"})").arg(i + 1)});
    for (int h = 0; h < projectHoles; ++h) {
        const QString hole = QString("hh%1").arg(h);
        // For h = 123 this gives hh123, BH124, a final depth of 13 and a ground level of 46.5.
        const QString document =
            QString(R"({"uuid":"%1","identifier":"BH%2","location_type":"borehole","status":"planned",)"
                    R"("final_depth":%3,"ground_level":%4,"easting":%5,"northing":%6})")
                .arg(hole)
                .arg(h + 1)
                .arg(10 + h % 20)
                .arg(40 + (h % 97) * 0.25)
                .arg(500000 + (h % 100) * 5.5)
                .arg(6900000 + (h / 100) * 5.5);
        c.execute("INSERT INTO locations (uuid, data, investigation_uuid) VALUES (?, ?, ?)",
                  {hole, document, QString("hi%1").arg(h % projectInvestigations)});
    }
}

} // namespace drelk::bench
