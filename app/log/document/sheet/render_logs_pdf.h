#pragma once
// Several holes' logs in one PDF, titled "Log sheets", with a bookmark for each hole
// that opens its first page fitted to the window. Each hole's layout issues (its
// diagnostics, then its sheets' issues) are kept with it, so that the caller can tell
// the user before saving.

#include "app/log/document/sheet/log_snapshot.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace drelk {

struct LogsPdfEntry {
    const LogSnapshot* snapshot = nullptr;
    QString title; // of the hole's bookmark
};

struct LogsPdfHoleIssues {
    QString title;
    QStringList issues; // each once, in the order met
};

struct LogsPdfResult {
    QByteArray bytes;
    std::vector<LogsPdfHoleIssues> issues; // only holes that have any, in the given order
};

// The drawing of one hole failed; `title` is the hole's.
struct LogsPdfError : std::invalid_argument {
    LogsPdfError(QString holeTitle, const std::string& message) : std::invalid_argument(message), title(std::move(holeTitle)) {}
    QString title;
};

// Throws LogsPdfError with the message of `renderLogPdf`'s failure, for the first hole
// that cannot be drawn.
LogsPdfResult renderLogsPdf(const std::vector<LogsPdfEntry>& holes, const std::optional<QByteArray>& logo);

} // namespace drelk
