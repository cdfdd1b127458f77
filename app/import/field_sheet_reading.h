#pragma once
// Having the server read a borehole's uploaded field sheets: whether they can be read
// yet, the reading job's steps, and the one-hole draft made of what the server read.

#include "app/data/rows_on_device.h"
#include "app/log/import/import_draft.h"
#include "app/reading/server_reading.h"

#include <QCoroTask>
#include <functional>
#include <optional>
#include <vector>

namespace kit {
class Api;
}

namespace drelk {

struct FieldSheetRequest {
    LocationOnDevice hole;
    // The sheets' uuids in the pane's order (the active sheet first).
    QStringList sheets{};
};

// Either the request to send, or the sentence that says why not; `syncFirst` when the
// pages or the hole still have to go up (a sync is to be scheduled).
struct FieldSheetCheck {
    std::optional<FieldSheetRequest> request{};
    std::optional<QString> message{};
    bool syncFirst = false;
};
FieldSheetCheck checkFieldSheets(const LocationOnDevice& hole, const std::vector<FieldSheet>& sheets);

// "Reading " + identifier + "'s field sheets".
QString fieldSheetReadingTitle(const LocationOnDevice& hole);
// POST "/locations/<uuid>/ai-imports" with the sheets' uuids, polled at the job's uuid.
ReadingSteps fieldSheetReadingSteps(kit::Api& api, const FieldSheetRequest& request);
ReadingProgress fieldSheetProgress(const kit::Json& answer, int pages);

// What the finished job read: a draft of one hole under the hole's own identifier with
// the validation's findings as messages, or the sentence that nothing was found. When
// the sheets read as another hole, `question` asks whether to bring them in all the same.
struct FieldSheetDraft {
    std::optional<ImportDraft> draft{};
    std::optional<QString> message{};
    std::optional<QString> question{};
    QString title{};
};
FieldSheetDraft fieldSheetDraft(const kit::Json& answer, const LocationOnDevice& hole);

inline const QString fieldSheetsTitle = QStringLiteral("Read field sheets");

} // namespace drelk
