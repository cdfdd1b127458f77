#pragma once
// The log sheet document of a hole: its printed log sheets as the visual log page draws
// them. When the sheets fail to draw before any was drawn, a one-line banner with the
// error's text stands over the quick page preview of the same hole instead.

#include "app/desktop/workspace/page_registry.h"

#include <QWidget>

namespace drelk {

class LogSheetDocument : public QWidget {
    Q_OBJECT
public:
    LogSheetDocument(const WorkspaceContext& context, const LocationOnDevice& hole, QWidget* parent = nullptr);

    // "The printed sheet could not be drawn, so this is the quick preview. (" + error + ")".
    static QString fallbackText(const QString& error);
    // The fallback the visual log page shows: the banner over the page preview.
    static QWidget* fallback(const WorkspaceContext& context, const QString& holeUuid, const QString& error);
};

} // namespace drelk
