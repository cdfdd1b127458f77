#pragma once
// What the Import command does with a picked file, by its name, and the drafts and job
// states of the files the server reads for it (gINT files and PDF logs).

#include "app/log/import/import_draft.h"
#include "app/reading/server_reading.h"
#include "core/src/json_fwd.h"

#include <QString>

namespace drelk {

enum class ImportFileKind { pdfLogs, gint, ags };

// The file name of a path as this platform splits it (a backslash is part of a name on
// Linux).
QString importFileName(const QString& path);
// "pdf": PDF logs; "gpj", "xlsx", "xlsm": gINT; anything else (none included): AGS 4.
ImportFileKind importFileKind(const QString& path);

// A PDF log job's state: done at "completed"; an error at "failed".
ReadingProgress pdfLogProgress(const kit::Json& answer);
// The draft of a finished PDF log reading: its "draft" with the review's errors and then
// warnings as messages.
ImportDraft draftFromServerReading(const kit::Json& answer);
// The draft of a gINT reading: its "draft" map with its "warnings" as messages. Throws
// `std::invalid_argument` when the answer holds no "draft" map.
ImportDraft draftFromGint(const kit::Json& answer);

inline const QString logImportUnsynced = QStringLiteral(
    "Open the log the holes go into first. A log started on this computer has to reach the server (sync) before "
    "PDF logs can be read into it.");
// The sentence for a server failure while a gINT file or PDF logs are read.
QString importServerFailure(const std::exception& failure);

} // namespace drelk
