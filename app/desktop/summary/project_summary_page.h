#pragma once
// The project summary document: the project's title with "Export PDF", its facts, the
// figures, four blocks of counts and a table of its holes, made afresh from the
// repository's streams of projects, holes, hole counts and the holes' samples, tests
// and core runs on every change. The document area hosts it for a project uuid.

#include "app/data/rows_on_device.h"
#include "app/desktop/hole_records_watch.h"
#include "app/log/summary/summary_content.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QSet>
#include <QWidget>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace drelk {

class ReferenceStore;
class Repository;

class ProjectSummaryPage : public QWidget {
    Q_OBJECT
public:
    ProjectSummaryPage(Repository& repository, ReferenceStore& reference, QString projectUuid,
        QWidget* parent = nullptr);
    ~ProjectSummaryPage() override;

    const QString& projectUuid() const { return projectUuid_; }
    // What the page shows; none while the project is unknown.
    const std::optional<SummaryContent>& content() const { return content_; }
    // How many records queries the page has started: one per set of holes.
    int recordsQueries() const { return records_.queries(); }
    QPushButton* exportButton() const { return export_; }

    // Makes the PDF of what is shown and saves it through the save dialog.
    QCoro::Task<> exportPdf();

private:
    void rebuild();
    void show(const SummaryContent& content);

    Repository& repository_;
    ReferenceStore& reference_;
    QString projectUuid_;

    std::optional<std::vector<ProjectOnDevice>> projects_;
    std::vector<std::pair<QString, std::vector<LocationOnDevice>>> holes_;
    std::vector<std::pair<QString, HoleCounts>> counts_;
    QSet<QString> refused_;

    std::optional<SummaryProject> project_;
    std::optional<ProjectSummary> summary_;
    std::optional<SummaryContent> content_;

    QWidget* body_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QPushButton* export_ = nullptr;

    kit::Subscription projectsStream_;
    kit::Subscription holesStream_;
    kit::Subscription countsStream_;
    kit::Subscription refusedStream_;
    HoleRecordsWatch records_;
};

} // namespace drelk
