#pragma once
// The page of one section tab: the toolbar, the canvas with its tools, the side panel of
// units and holes, and the status bar, over the section's document state
// (`SectionEditor`); or the quick section page for a section with quick section
// settings; or, for a stored document that does not read, its message and no editing,
// so that nothing is written over the row.

#include "app/desktop/grid/legend_memory.h"
#include "app/log/sections/section_correlation.h"
#include "app/log/sections/section_snapping.h"
#include "app/log/sections/view/section_painter.h"
#include "app/log/sections/view/section_view.h"
#include "app/sections/section_editor.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QStackedWidget;

namespace kit {
class Clock;
class DeviceStore;
}

namespace drelk {

class AppServices;
class ElidedLabel;
class QuickSectionPage;
class SectionCanvas;
class SectionSidePanel;
class SectionToolbar;

enum class SectionTool { select, polygon, fill, text, water };

struct SectionToolInfo {
    SectionTool tool;
    QString label;
    QString tooltip;
};

// The five tools in toolbar order.
const std::vector<SectionToolInfo>& sectionTools();
const SectionToolInfo& toolInfo(SectionTool tool);

// A corner placed while drawing: its section point and the snap it was taken from.
struct DrawnCorner {
    QPointF at;
    std::optional<kit::Json> snap;
};

// What the tools keep between events; the document and its selection are the editor's.
struct SectionToolState {
    SectionTool tool = SectionTool::select;
    std::optional<SectionView> view;
    bool viewMoved = false;
    QString fitKey;
    QSizeF canvasSize;
    std::vector<DrawnCorner> drawing;
    std::optional<StratumHit> fillFrom;
    std::vector<CorrelationProposal> proposals;
    std::optional<QPointF> cursor;
    std::optional<SnapPoint> snap;
    std::optional<QString> dragVertex;
};

class SectionPage : public QWidget {
public:
    static inline const QString unreadable = QStringLiteral("This section cannot be shown: ");
    // Shown until the section's row is read.
    static inline const QString readingSection = QStringLiteral("Reading the section\u2026");
    // What auto-correlation and units from strata need when the holes' strata give them nothing.
    static inline const QString correlateNeedsKeys = QStringLiteral(
        "Auto-correlate matches strata by geology unit or legend, and the strata of these holes have neither: give "
        "them units or legends first.");
    static inline const QString unitsNeedKeys = QStringLiteral(
        "From strata makes a unit per geology unit or legend, and the strata of these holes have neither: give them "
        "units or legends first.");

    SectionPage(AppServices& services, kit::DeviceStore& store, QString projectUuid, QString sectionUuid,
                kit::Clock& clock, QWidget* parent = nullptr);
    ~SectionPage() override;

    SectionEditor& editor() { return *editor_; }
    const Reference& reference() const;
    SectionToolState state;
    LegendMemory& legends() { return legends_; }
    AppServices& services() { return services_; }

    SectionCanvas* canvas() const { return canvas_; }
    SectionToolbar* toolbar() const { return toolbar_; }
    SectionSidePanel* sidePanel() const { return side_; }
    QuickSectionPage* quickPage() const { return quick_; }
    ElidedLabel* statusLabel() const { return status_; }
    QLabel* savedLabel() const { return saved_; }
    QLabel* noticeLabel() const { return notice_; }
    QLabel* messageLabel() const { return message_; }
    // Whether the editor is the page shown (not the quick section, the message or nothing).
    bool editing() const;

    // One undoable edit of the document.
    void change(const std::function<void(SectionDocument&)>& edit);
    void setTool(SectionTool tool);
    // Empties the drawing, the fill start, the proposals and the selection.
    void escape();
    void undo();
    void redo();
    // Which editing marks a painter of the canvas carries: all of them; all but those that
    // follow the pointer (the frame the canvas keeps between pointer moves); or only those.
    enum class Marks { all, scene, pointer };
    // The painter of the canvas now.
    SectionPainter painter(Marks marks = Marks::all) const;
    // The one-line text question; none when cancelled.
    QCoro::Task<std::optional<QString>> ask(QString title, QString initial);
    // A message in the status bar, until the next one.
    void tell(const QString& message);
    // Everything shown again from the state.
    void refresh();
    // After a pointer move: the marks that follow the pointer and the status line only.
    void refreshPointer();

private:
    bool key(int key, Qt::KeyboardModifiers modifiers);
    void showStatus();

    AppServices& services_;
    std::unique_ptr<SectionEditor> editor_;
    LegendMemory legends_;
    std::shared_ptr<const Reference> emptyReference_;
    QStackedWidget* stack_;
    QWidget* editorPage_;
    SectionToolbar* toolbar_;
    SectionCanvas* canvas_;
    SectionSidePanel* side_;
    QWidget* statusBar_;
    ElidedLabel* status_;
    QLabel* notice_;
    QLabel* saved_;
    QLabel* message_;
    QuickSectionPage* quick_ = nullptr;
    kit::Subscription keys_;
};

} // namespace drelk
