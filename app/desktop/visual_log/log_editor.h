#pragma once
// The working surface of the visual log page: the hole's sheets drawn from the page's
// snapshot and shown in the page viewer under a toolbar, and the record inspector beside
// them. A click on a sheet opens the record that drew the spot; a click in blank space
// of a column starts a new record of the column's kind at that depth. The toolbar holds
// the hole's sheet settings with their undo, adding and picking records, resuming
// drafts, the page picker, undo of a record edit, the hole header, the layout issues and
// the PDF export. Edits go through the hole's record grids, so they are saved, held and
// undone as in the grid documents.

#include "app/data/rows_on_device.h"
#include "app/desktop/visual_log/log_drawings.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace kit {
class DeviceStore;
class SyncEngine;
}

namespace drelk {

class GridController;
class GridHandles;
class LegendMemory;
class PdfPageView;
class RecordInspector;
class ReferenceStore;
class Repository;

struct LogEditorServices {
    Repository& repository;
    ReferenceStore& reference;
    kit::SyncEngine& sync;
    GridHandles& grids;
    kit::DeviceStore& store;
};

class LogEditor : public QWidget {
    Q_OBJECT
public:
    // `fallback` takes the editor's place when a drawing fails before any was shown.
    LogEditor(LogEditorServices services, LocationOnDevice hole, std::function<QWidget*(const QString&)> fallback,
              QWidget* parent = nullptr);
    ~LogEditor() override;

    // New inputs from the page: draws again when the snapshot's render key changed.
    void setInputs(LocationOnDevice hole, std::shared_ptr<const LogSnapshot> snapshot);

    struct Draft {
        GridController* grid;
        QString rowKey;
        QString type;
    };
    // The rows of the hole's open grids with unsaved edits, by record type in schema order.
    std::vector<Draft> drafts() const;
    bool openForEditing() const;

    QCoro::Task<> pick(LogHitRegion region);
    QCoro::Task<> blankTap(LogPageGeometry geometry, QPointF point);
    QCoro::Task<> add(QString type, std::optional<double> depth);
    QCoro::Task<> settings();
    QCoro::Task<> applySettings(kit::Json changes);
    QCoro::Task<> showIssues();
    QCoro::Task<> exportPdf();
    // The hole header dialog, with the header field to focus (empty: none).
    QCoro::Task<> openHeader(QString field);
    void message(const QString& text);

    LogDrawings& drawings() const { return *drawings_; }
    PdfPageView* viewer() const { return viewer_; }
    RecordInspector* inspector() const { return inspector_; }
    QToolButton* settingsButton() const { return settings_; }
    QToolButton* undoSettingsButton() const { return undoSettings_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* editButton() const { return edit_; }
    QComboBox* pagePicker() const { return pages_; }
    QToolButton* undoRecordButton() const { return undoRecord_; }
    QToolButton* headerButton() const { return header_; }
    QToolButton* issuesButton() const { return issues_; }
    QPushButton* exportButton() const { return export_; }
    QLabel* errorLine() const { return error_; }
    QLabel* preparing() const { return preparing_; }
    std::vector<QToolButton*> resumeButtons() const { return resume_; }

private:
    void tapped(QPoint viewportPoint);
    void select(GridController* grid, const QString& rowKey, const QString& type);
    void clearSelection();
    bool inspectorDirty() const;
    QCoro::Task<GridController*> gridOf(QString type);
    void refresh();
    void refreshMenus();
    void showPage();
    void paintOverlay(QPainter& painter, int page, const QRectF& rect) const;

    LogEditorServices services_;
    LocationOnDevice hole_;
    std::shared_ptr<const LogSnapshot> snapshot_;
    std::function<QWidget*(const QString&)> fallback_;
    std::unique_ptr<LegendMemory> memory_;
    LogDrawings* drawings_;
    QPointer<GridController> grid_;
    QString rowKey_;
    QString type_;
    std::optional<kit::Json> settingsUndo_;
    bool applying_ = false;
    bool fellBack_ = false;
    std::optional<bool> iconsDark_;

    QStackedLayout* modes_;
    QWidget* surface_;
    QWidget* fallbackView_ = nullptr;
    QToolButton* settings_;
    QToolButton* undoSettings_;
    QToolButton* add_;
    QToolButton* edit_;
    QHBoxLayout* resumeRow_;
    std::vector<QToolButton*> resume_;
    QComboBox* pages_;
    QToolButton* undoRecord_;
    QToolButton* header_;
    QToolButton* issues_;
    QPushButton* export_;
    QProgressBar* progress_;
    QLabel* error_;
    QLabel* preparing_;
    PdfPageView* viewer_;
    RecordInspector* inspector_;
};

} // namespace drelk
