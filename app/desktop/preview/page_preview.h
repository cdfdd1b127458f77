#pragma once
// The page preview of a hole: a quick drawing of its log sheet, one sheet at a time,
// with the header block and the strip of its records. A header cell opens the hole
// header dialog on its field (or the project for project values), a record opens the
// record dialog, an empty place on the strip offers to add a stratum or a sample at its
// depth. Everything is read through the repository's streams and redrawn on change.

#include "app/data/rows_on_device.h"
#include "app/desktop/preview/page_preview_model.h"
#include "app/desktop/preview/preview_services.h"
#include "core/src/db/subscription.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QToolButton;

namespace drelk {

class AllRecords;
class DocumentsController;
class GridController;
class GridHandles;
class LegendMemory;
class PreviewHeaderBlock;
class PreviewSheetStrip;
class StripPainter;

class PagePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageWidth = 820;
    static constexpr int sheetSpan = 820;
    static constexpr int headingBand = 34;

    PagePreview(PreviewServices services, DocumentsController& documents, GridHandles& grids, QString locationUuid,
                QWidget* parent = nullptr);
    ~PagePreview() override;

    const std::optional<LocationOnDevice>& hole() const { return hole_; }
    int sheetCount() const { return count_; }
    // The sheet shown: the stored index clamped to the count.
    int shownSheet() const;
    double perSheet() const { return perSheet_; }
    double stripDepth() const;
    QString sheetText() const;
    const std::vector<HeaderCellData>& headerCells() const { return cells_; }
    const std::optional<QString>& hoveredRecord() const { return hoveredRecord_; }
    const std::optional<QString>& hoveredHeader() const { return hoveredHeader_; }
    QToolButton* previousButton() const { return previous_; }
    QToolButton* nextButton() const { return next_; }
    QWidget* headerBlock() const;
    // The header cell of that key in the header block, or an empty rectangle.
    QRect headerCellRect(const QString& key) const;
    QWidget* strip() const;
    // The point of the strip widget that shows the depth on the shown sheet.
    QPoint stripPointAt(double depth, double x) const;

    // --- clicks ---
    void emptyClick(QPoint screen, double depth);
    QCoro::Task<> addAt(QString table, double depth);
    QCoro::Task<> openRecord(QString table, QString uuid);
    void headerClicked(const HeaderCellData& cell);

    // --- what the strip and the header block use ---
    const StripPainter* painter() const { return painter_.get(); }
    void setHoveredRecord(std::optional<QString> uuid);
    void setHoveredHeader(std::optional<QString> key);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();
    // The hole's grid of the table once ready; null when the preview or the grid went.
    QCoro::Task<GridController*> readyGrid(QString table);
    void rebuild();
    void rebuildPainter();
    void showSheet(int index);
    LegendMemory& legends();
    std::optional<ProjectOnDevice> projectOfHole() const;
    kit::Json investigationDocument() const;
    bool addingRefused() const;

    PreviewServices services_;
    DocumentsController& documents_;
    GridHandles& grids_;
    QString locationUuid_;
    kit::Subscription holeStream_;
    kit::Subscription projectsStream_;
    AllRecords* records_;
    std::unique_ptr<LegendMemory> legends_;
    std::optional<LocationOnDevice> hole_;
    std::vector<ProjectOnDevice> projects_;
    // The records the strip paints; kept while its painter points into them.
    kit::Json shownRecords_ = kit::Json::object();
    std::unique_ptr<StripPainter> painter_;
    int sheet_ = 0;
    int count_ = 1;
    double perSheet_ = 10;
    std::optional<QString> hoveredRecord_;
    std::optional<QString> hoveredHeader_;
    std::vector<HeaderCellData> cells_;
    QLabel* title_;
    QLabel* sheetLabel_;
    QToolButton* previous_;
    QToolButton* next_;
    QWidget* page_;
    PreviewHeaderBlock* header_;
    PreviewSheetStrip* strip_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace drelk
