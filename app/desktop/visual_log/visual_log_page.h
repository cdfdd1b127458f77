#pragma once
// The visual log page of one hole: its log sheets exactly as they print, drawn on this
// computer from the hole's live local data. It watches the projects, the hole's records
// and DCP tests and the laboratory results, reads the test pit pictures and the
// project's alignments once, and hands the log editor a new snapshot on every change; a
// spinner stands in until both the records and the projects have been read.

#include "app/data/rows_on_device.h"
#include "app/desktop/visual_log/log_editor.h"
#include "app/log/dcp_on_hole.h"
#include "app/log/geometry/site_alignment.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QStackedLayout;

namespace drelk {

class VisualLogPage : public QWidget {
    Q_OBJECT
public:
    VisualLogPage(LogEditorServices services, LocationOnDevice hole,
                  std::function<QWidget*(const QString&)> fallback = {}, QWidget* parent = nullptr);
    ~VisualLogPage() override;

    // The host hands in the hole again when its row changed.
    void setHole(LocationOnDevice hole);

    // Null until the records and the projects are known.
    LogEditor* editor() const { return editor_; }
    QWidget* spinner() const { return spinner_; }

private:
    static QCoro::Task<> loadOnce(QPointer<VisualLogPage> self);
    void rebuild();

    LogEditorServices services_;
    LocationOnDevice hole_;
    std::function<QWidget*(const QString&)> fallback_;
    std::optional<std::vector<ProjectOnDevice>> projects_;
    std::optional<kit::Json> records_;
    std::vector<DcpOnHole> dcp_;
    std::vector<LogImage> images_;
    std::vector<SiteAlignment> alignments_;
    kit::Subscription projectsFeed_;
    kit::Subscription recordsFeed_;
    kit::Subscription dcpFeed_;
    QStackedLayout* stack_;
    QWidget* spinner_;
    LogEditor* editor_ = nullptr;
};

} // namespace drelk
