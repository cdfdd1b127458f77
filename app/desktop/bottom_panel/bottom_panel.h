#pragma once
// The panel under the document area: the findings of what the user works on (the 3D
// model of a site view, the holes of a holes page, the hole of a project-wide table's
// focused row, else the hole in focus), the long texts of the row being typed and the
// hole's field sheet, one tab at a time. A click on a finding goes to what it concerns.

#include "app/desktop/desktop_document.h"
#include "app/desktop/preview/preview_services.h"
#include "app/log/hole_checks.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace drelk {

class DesktopLayout;
class DocumentsController;
class GridController;
class GridHandle;
class GridHandles;
class HoleChecksModel;
class ProjectChecksModel;

class BottomPanel : public QWidget {
public:
    static inline const QString noHole =
        QStringLiteral("Open a hole to see its checks, the row being typed and its field sheet.");
    static inline const QString noRow = QStringLiteral("Choose a row to see its hole's checks and field sheet.");
    static inline const QString modelUnchecked = QStringLiteral("The 3D model has not been checked yet.");
    static inline const QString modelClear = QStringLiteral(
        "Every stratum joins on its unit and every hole sits on the ground: nothing to note.");
    static inline const QString modelNoRow =
        QStringLiteral("The 3D view has no row being typed. Open a table to type.");
    static inline const QString sheetNeedsHole =
        QStringLiteral("Field sheets belong to a hole. Open one to see its sheet.");

    // Opens (or finds) the grid of a table document.
    using GridOpener = std::function<GridHandle*(const DesktopDocument& document)>;
    // The body of the Detail tab for the grid (none without one); `strata` for a strata
    // grid, whose tab is the description builder.
    using DetailBody = std::function<QWidget*(GridController* grid, bool strata)>;
    // The field sheets of the hole.
    using SheetBody = std::function<QWidget*(const QString& holeUuid)>;

    BottomPanel(PreviewServices services, DocumentsController& documents, GridHandles& grids, DesktopLayout& layout,
                GridOpener openGrid, QWidget* parent = nullptr);
    ~BottomPanel() override;

    // Left empty, the Detail tab is blank and the Field sheet tab says that the field
    // sheet is not in this build yet.
    DetailBody detailBody;
    SheetBody sheetBody;

    // Takes the user to what a finding of the hole concerns: its row in the hole's table
    // (kept open), the header dialog on its field, else the hole's details. Completes when
    // done (for the dialog, when it has closed).
    QCoro::Task<> open(QString holeUuid, HoleCheck finding);

protected:
    // The panel's own surface under its bodies, which paint only what they show.
    void paintEvent(QPaintEvent*) override;

private:
    struct Choice;
    void scheduleRebuild();
    void rebuild();
    void showChoice(Choice choice);
    void refreshFindings();
    QWidget* checksBody(const std::vector<HoleCheck>& findings);
    QWidget* detail(GridController* grid, bool strata);
    QWidget* sheet(const QString& holeUuid);
    void clickFinding(const HoleCheck& finding);

    PreviewServices services_;
    DocumentsController& documents_;
    GridHandles& grids_;
    DesktopLayout& layout_;
    GridOpener openGrid_;
    std::unique_ptr<Choice> shown_;
    std::unique_ptr<HoleChecksModel> holeChecks_;
    std::unique_ptr<ProjectChecksModel> projectChecks_;
    QPointer<GridController> projectGrid_;
    QWidget* tabs_ = nullptr;
    QWidget* body_ = nullptr;
    bool pending_ = false;
};

} // namespace drelk
