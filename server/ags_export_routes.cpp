/*
 * Answers a request for one investigation's AGS text. The registered route runs exportAgs, which
 * checks the caller, then gathers the investigation, its project, its holes and their records into
 * an AgsSource within one database transaction. The text is written from that copy once the
 * transaction is over. Rows with no place in the file are counted by table on the way and reported
 * in a response header.
 */
#include "server/ags_export_routes.h"

#include "server/ags_writer.h"
#include "server/database.h"
#include "server/http.h"
#include "server/server_context.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

namespace server {
namespace {

Json documentOf(const SQLite::Statement& query, int column)
{
    // The last argument makes malformed JSON a discarded value instead of an exception, so a
    // broken row exports with blank fields and does not stop the whole file.
    const Json document = Json::parse(query.getColumn(column).getString(), nullptr, false);
    return document.is_object() ? document : Json::object();
}

std::string today()
{
    // The first ten characters of an ISO time are its yyyy-mm-dd part, the unit TRAN_DATE is
    // declared with.
    return isoUtc(nowSeconds()).substr(0, 10);
}

void exportAgs(ServerContext& context, const Request& req, Response& res)
{
    authenticate(context, req);
    const std::string uuid = req.matches[1];
    std::set<std::string> listed;
    // The parameter's presence decides, not its content: "locations=" lists nothing and so gives a
    // file without holes, not one with all of them.
    const bool some = req.has_param("locations");
    if (some) {
        std::stringstream stream(req.get_param_value("locations"));
        std::string item;
        while (std::getline(stream, item, ','))
            if (!item.empty())
                listed.insert(item);
    }
    AgsSource source;
    source.date = today();
    std::map<std::string, size_t> otherRecords; // by table, in words
    context.db.transaction([&](SQLite::Database& db) {
        SQLite::Statement investigation(db, "SELECT data, parent_uuid FROM sync_rows WHERE uuid = ? AND subject_type = "
                                            "'geo_subsurface_investigations' AND deleted = 0");
        investigation.bind(1, uuid);
        if (!investigation.executeStep())
            throw HttpError(404, "not_found", "The server holds no such investigation.");
        source.investigation = documentOf(investigation, 0);
        if (!investigation.getColumn(1).isNull()) {
            SQLite::Statement project(db, "SELECT data FROM sync_rows WHERE uuid = ? AND subject_type = 'projects'");
            project.bind(1, investigation.getColumn(1).getString());
            if (project.executeStep())
                source.project = documentOf(project, 0);
        }
        // The order by id carries through to the file's rows, and writeAgs takes the first PROJ_ID
        // it meets among the holes.
        SQLite::Statement holes(db, "SELECT uuid, data FROM sync_rows WHERE parent_uuid = ? AND subject_type = "
                                    "'geo_subsurface_locations' AND deleted = 0 ORDER BY id");
        holes.bind(1, uuid);
        SQLite::Statement records(db, "SELECT subject_type, data, uuid FROM sync_rows WHERE parent_uuid = ? AND deleted = 0 "
                                      "AND subject_type IN ('geo_subsurface_strata', 'geo_subsurface_samples', "
                                      "'geo_subsurface_tests') ORDER BY id");
        // The hole's other records, which no group of the file holds.
        SQLite::Statement others(db, "SELECT subject_type, COUNT(*) FROM sync_rows WHERE parent_uuid = ? AND deleted = 0 "
                                     "AND subject_type LIKE 'geo\\_subsurface\\_%' ESCAPE '\\' AND subject_type NOT IN "
                                     "('geo_subsurface_strata', 'geo_subsurface_samples', 'geo_subsurface_tests', "
                                     "'geo_subsurface_photos', 'geo_subsurface_references', 'geo_subsurface_claims') "
                                     "GROUP BY subject_type");
        while (holes.executeStep()) {
            const std::string hole = holes.getColumn(0).getString();
            // The query already keeps to this investigation's holes, so a listed uuid from
            // elsewhere is passed over without an error.
            if (some && !listed.count(hole))
                continue;
            AgsHole entry;
            entry.location = documentOf(holes, 1);
            // The statement is prepared once and run again for each hole; SQLite refuses a new
            // binding until the earlier run is reset.
            records.reset();
            records.bind(1, hole);
            while (records.executeStep()) {
                const std::string type = records.getColumn(0).getString();
                // Tests are the remaining case, which holds only while the query's IN list names
                // these three types.
                auto& into = type == "geo_subsurface_strata"    ? entry.strata
                             : type == "geo_subsurface_samples" ? entry.samples
                                                                : entry.tests;
                // The row's uuid goes into the record because writeAgs falls back on it for a
                // SAMP_ID that is missing or repeats.
                Json record = documentOf(records, 1);
                record["uuid"] = records.getColumn(2).getString();
                into.push_back(std::move(record));
            }
            others.reset();
            others.bind(1, hole);
            while (others.executeStep()) {
                // The LIKE pattern guarantees the prefix, so "geo_subsurface_core_runs" would
                // become "core runs".
                std::string table = others.getColumn(0).getString().substr(std::string("geo_subsurface_").size());
                std::replace(table.begin(), table.end(), '_', ' ');
                // Counts add up over the exported holes: 3 rows in one and 2 in another give 5.
                otherRecords[table] += size_t(others.getColumn(1).getInt64());
            }
            source.holes.push_back(std::move(entry));
        }
    });
    AgsWritten written = writeAgs(source);
    // What the file leaves out, said beside it, in its own header (the body is the file alone).
    std::vector<std::string> leftOut = std::move(written.leftOut);
    // These follow the writer's own entries, in the map's alphabetical order of tables.
    for (const auto& [table, count] : otherRecords)
        leftOut.push_back(std::to_string(count) + (count == 1 ? " row of " : " rows of ") + table);
    res.status = 200;
    if (!leftOut.empty())
        res.set_header("Ags-Left-Out", agsLeftOutText(leftOut));
    res.set_content(std::move(written.text), "text/plain; charset=utf-8");
}

} // namespace

void registerAgsExportRoutes(Routes& routes, ServerContext& context)
{
    // The handler keeps a reference to the context, which must therefore outlive the routes.
    routes.add("GET", "/api/v1/investigations/([0-9A-Za-z-]{1,64})/ags",
               [&context](const auto& req, auto& res) { exportAgs(context, req, res); }, lengthyWork());
}

} // namespace server
