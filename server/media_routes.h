#pragma once
// Media uploads: photos and field-sheet pages of holes.
//
//   POST /api/v1/media/uploads {"subject_type", "subject_uuid", "mime_type", "size"}
//       (bearer token) → 200 {"upload_uuid", "upload_url", "headers"}: the storage
//       address (on this server's own https origin, with a secret of its own instead of
//       the bearer token) and the headers the PUT must carry.
//   PUT /storage/<upload uuid>?key=<secret>  the bytes (at most the announced size)
//       → 200; 403 for a wrong secret, 413 for more bytes than announced, 409 once the
//       upload is committed (a file is written once).
//   POST /api/v1/media/uploads/<upload uuid>/commit {subject fields and the caller's}
//       (bearer token) → 200 {"photo": {...}} when the fields carry "photo_uuid", or
//       {"reference": {...}} for "kind" "field_sheet" with "reference_uuid": the row
//       is stored like a pushed change, so other devices pull it. Only the user who
//       announced the upload commits it (else 403), for a hole the server holds (else
//       404); "photo_uuid" and "reference_uuid" that are not UUIDs, and a "kind" that is
//       not a text, get 422.
//   GET /storage/<upload uuid>?key=<read key>  the stored bytes (the "large_url"), with
//       the read key the commit put in the row's URLs, not the write key.
// The server keeps only the SHA-256 digests of both keys.
//
// Storage PUTs may carry up to `maxStorageBody` bytes (the media uploader's bound); JSON bodies
// keep the server's JSON limit (`maxJsonBody`).

#include <cstddef>

namespace server {

constexpr std::size_t maxStorageBody = 64 * 1024 * 1024;

class Routes;
struct ServerContext;

void registerMediaRoutes(Routes& routes, ServerContext& context);

} // namespace server
