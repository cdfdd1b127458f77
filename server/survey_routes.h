#pragma once
// Survey imports: photographs of a log's holes whose GPS tags give their positions.
// Below, <base> is /api/v1/investigations/{uuid}/survey-imports; every request needs
// the bearer token and a live investigation (else 404).
//
//   POST <base> (multipart, one "images[]" part per page, 1 to 50)
//       → 201 {"survey_import": {"uuid", "status": "processing", "items": [...]}}. A
//         background worker then reads each page: a JPEG with GPS tags gives an item
//         "completed" with "effective_result" {"latitude", "longitude", "elevation"};
//         any other page an item "failed" with its "error". The item's hole is the live
//         hole of the log whose identifier has the same key (upper case, only A-Z and
//         0-9) as the file name less its extension. When every item is read the survey
//         is "completed".
//   GET  <base>/{survey uuid} → 200 {"survey_import"}.
//   PATCH <base>/{survey uuid}/items/{item uuid} {"review_version", "target_location_id",
//         "reviewed_result"} → 200 {"survey_import"}: the item is moved to that hole of the
//         log (by its server id); 409 "conflict" when "review_version" is not the item's.
//   POST <base>/{survey uuid}/apply {"items": [{"uuid", "fields": [...]}]}
//       → 200 {"message"}: each item's position is written to its hole as a new version
//         of the hole's row (so every device pulls it): "latitude", "longitude" and
//         "ground_level" (the elevation), with "easting" and "northing" set to null as the
//         photo gives none; an empty "fields" list writes only what the hole lacks.
//         422 for an item that is not ready.
//
// Items: {"uuid", "status", "error", "title", "proposed_identifier", "matched_location_id",
// "target_location_id", "validation": {"errors", "warnings", "ready_to_apply"},
// "effective_result", "review_version"}.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace server {

class Routes;
struct ServerContext;

// Reads the pages of survey imports one at a time on its own thread, until destroyed.
class SurveyWorker {
public:
    explicit SurveyWorker(ServerContext& context);
    ~SurveyWorker();
    SurveyWorker(const SurveyWorker&) = delete;
    SurveyWorker& operator=(const SurveyWorker&) = delete;
    void wake();

private:
    void run();
    bool readOne();
    ServerContext& context_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool stop_ = false;
    bool work_ = true;
    std::thread thread_;
};

std::unique_ptr<SurveyWorker> registerSurveyRoutes(Routes& routes, ServerContext& context);

} // namespace server
