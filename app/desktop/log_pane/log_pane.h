#pragma once
// The hole strip pane at the right of the desktop window: the strip of the hole in focus
// (the documents controller's active location), or a muted note while no hole is in
// focus. Focusing another hole replaces the content, with its streams, by a new one.
// While no hole is in focus the pane tells the window's layout, which gives its room to
// the documents.

#include "app/desktop/preview/preview_services.h"

#include <QString>
#include <QWidget>

namespace drelk {

class DesktopLayout;
class DocumentsController;
class GridHandles;
class HoleLog;

class LogPane : public QWidget {
public:
    static inline const QString noHole = QStringLiteral("The strip of the hole you open is drawn here.");

    LogPane(PreviewServices services, DocumentsController& documents, GridHandles& grids,
            DesktopLayout* layout = nullptr, QWidget* parent = nullptr);

    // The content of the hole in focus; null while the note shows.
    HoleLog* holeLog() const { return holeLog_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    PreviewServices services_;
    DocumentsController& documents_;
    GridHandles& grids_;
    DesktopLayout* layout_;
    HoleLog* holeLog_ = nullptr;
    QWidget* note_ = nullptr;
};

} // namespace drelk
