#pragma once
// The hole strip pane's content for one hole: its strip, or the SPT panel while the
// active document is the hole's tests table in its SPT view. The strip picks a record
// by opening the hole's table of it, kept, with the record focused; when the hole may be
// edited here it also splits a band at an Alt-clicked depth and moves a dragged
// boundary, each through the grid of the table as one undo step, a refusal explained
// in a floating message bar.

#include "app/data/rows_on_device.h"
#include "app/desktop/preview/preview_services.h"
#include "app/log/strip/strip_boundary.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace drelk {

class AllRecords;
class DocumentsController;
class GridController;
class GridHandles;
class LogOptions;

class HoleLog : public QWidget {
public:
    static inline const QString notSplit = QStringLiteral(
        "Not split: an interval splits between its top and base, and a core run cannot be split (run numbers are "
        "unique).");
    static inline const QString notMoved =
        QStringLiteral("Not moved: the rows either side of that boundary would break a rule there.");
    static constexpr int messageWidth = 420;

    HoleLog(PreviewServices services, DocumentsController& documents, GridHandles& grids, QString holeUuid,
            QWidget* parent = nullptr);
    ~HoleLog() override;

    const QString& holeUuid() const { return holeUuid_; }
    // What the content shows now: the strip view, the SPT panel, or neither (no hole).
    QWidget* shown() const { return shown_; }

    // The three actions of the strip; each completes when its edit is done.
    QCoro::Task<> pick(QString table, QString uuid);
    QCoro::Task<> split(QString table, QString uuid, double depth);
    QCoro::Task<> move(StripBoundary boundary, double depth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRebuild();
    void rebuild();
    void show(QWidget* content);
    GridController* activeGrid() const;
    bool sptShowing() const;
    bool editable() const;
    LogOptions logOptions() const;
    // Shows the hole's table of that key as a kept tab; its grid once loaded, null when
    // the content or the grid went meanwhile.
    QCoro::Task<GridController*> openTable(QString table);
    void explain(const QString& text);

    PreviewServices services_;
    DocumentsController& documents_;
    GridHandles& grids_;
    QString holeUuid_;
    kit::Subscription holeStream_;
    kit::Subscription projectsStream_;
    AllRecords* records_;
    // The records as last answered, copied so that a painter may point into them.
    std::shared_ptr<const kit::Json> snapshot_;
    std::optional<std::optional<LocationOnDevice>> hole_;
    std::vector<ProjectOnDevice> projects_;
    QPointer<GridController> watchedGrid_;
    QWidget* shown_ = nullptr;
    QTimer rebuildTimer_;
};

} // namespace drelk
