#pragma once
// The document state of an open section, which the section page owns: it watches the
// section row, the projects, the holes and their records, and the project's surfaces;
// stands the project's holes on the line as sticks; makes every edit one undoable step;
// saves the whole document 700 ms after the last change (and at once on `flush` or
// destruction); and adopts copies of the document that arrive from the database.
//
// A copy from elsewhere (another computer, through sync) replaces the document only when
// no local save is waiting; it then also empties both stacks, since undoing across it
// would silently revert the other computer's work. One that arrives while a save waits
// is set aside on the undo stack, the local document is saved over it, and `notice`
// says so. A failed save keeps the document unsaved, raises `notice`, and is tried
// again on the next change and on close.

#include "app/data/rows_on_device.h"
#include "app/log/geology_unit.h"
#include "app/log/geometry/terrain_surface.h"
#include "app/log/sections/section_document.h"
#include "app/log/sections/section_stick.h"
#include "app/log/sections/surface_line.h"
#include "core/src/db/subscription.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kit {
class Clock;
class TimerHandle;
}

namespace drelk {

class ReferenceStore;
class Repository;

class SectionEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int maxUndoSteps = 200;
    static constexpr std::chrono::milliseconds saveDelay{700};
    static inline const QString noHoleInCorridor =
        QStringLiteral("No hole is within the corridor: widen it, or tick holes on the right");
    static inline const QString loadingHoles = QStringLiteral("Reading the project's holes\u2026");
    static inline const QString savedHere = QStringLiteral("Saved here \u00b7 sent with the next sync");
    static inline const QString otherCopyKept = QStringLiteral(
        "This section was also changed on another computer. Your version is kept; Undo brings back theirs.");
    static inline const QString saveFailed = QStringLiteral("The section could not be saved: ");

    // `scheduleSync` runs after every completed save (the page passes the sync engine's
    // `scheduleSync` with its default delay).
    SectionEditor(Repository& repository, ReferenceStore& reference, kit::Clock& clock,
                  std::function<void()> scheduleSync, QString projectUuid, QString sectionUuid,
                  QObject* parent = nullptr);
    // Runs a waiting save at once.
    ~SectionEditor() override;

    // --- state ---
    // None until the first row is adopted.
    const std::optional<SectionDocument>& document() const { return document_; }
    // The document for in-place edits between `recordStep` and `scheduleSave` (a drag).
    SectionDocument* editableDocument() { return document_ ? &*document_ : nullptr; }
    bool hasRow() const { return hasRow_; }
    // The row is changed here and not yet pushed.
    bool rowDirty() const { return rowDirty_; }
    const std::optional<ProjectOnDevice>& project() const { return project_; }
    const std::vector<GeologyUnit>& geologyUnits() const { return geologyUnits_; }
    const std::vector<TerrainSurface>& surfaces() const { return surfaces_; }
    // Every placed hole of the project on the line, and those on the section; by chainage.
    const std::vector<SectionStick>& allSticks() const { return allSticks_; }
    const std::vector<SectionStick>& sticks() const { return sticks_; }
    // The investigation a hole belongs to, by its number or else its title ("" when it
    // has neither): what tells apart holes of one name brought in twice.
    QString investigationOf(const QString& holeUuid) const { return investigationOfHole_.value(holeUuid); }
    // The projects and the holes have been read once: until then no list of holes says
    // that there are none.
    bool holesRead() const { return projectsRead_ && holesRead_; }
    int undoSteps() const { return static_cast<int>(undoStack_.size()); }
    int redoSteps() const { return static_cast<int>(redoStack_.size()); }
    const std::optional<QString>& selectedPolygon() const { return selectedPolygon_; }
    const std::optional<QString>& selectedVertex() const { return selectedVertex_; }
    const std::optional<QString>& currentUnitId() const { return currentUnitId_; }
    void select(std::optional<QString> polygon, std::optional<QString> vertex);
    // A save is waiting: scheduled, under way, or failed and not yet retried.
    bool savePending() const;
    // Why the stored document does not read, when it does not; the document is then not
    // edited (changes, undo and redo do nothing), so nothing is written over the row.
    const std::optional<QString>& readFailure() const { return readFailure_; }

    // --- changes ---
    // The one way to edit: an undo step, the edit in place, a rebuild and a save soon.
    void change(const std::function<void(SectionDocument&)>& edit);
    void undo();
    void redo();
    // Pushes a copy of the document onto the undo stack (at most 200 kept) and empties
    // the redo stack; `change` does this, and a corner drag at its start.
    void recordStep();
    void scheduleSave();
    // Runs the waiting save now.
    void flush();
    void chooseUnit(const QString& id);

    // --- helpers of the tools and the side panel ---
    // The current unit when it exists and is not locked, else a new "Unit N".
    QString currentUnit(SectionDocument& document);
    // The unit of a stratum's geology unit, else of its legend; made when there is none.
    QString unitFor(SectionDocument& document, const SectionStratum& stratum);
    // The ground pattern's name, else the code with "_" as blanks; "Unit" for no code.
    QString legendName(const std::optional<QString>& code) const;
    // The project's surfaces profiled along the line, cached until the surfaces' uuids,
    // roles or names or the line change.
    const std::vector<SurfaceLine>& surfaceLines();
    // The status line: while the holes are read, saying so; then the corridor hint when
    // no hole is on the section; the pointer's
    // chainage (with the chainage origin) and RL when it is over the canvas, and the tool
    // hint, joined by "   ·   ".
    QString status(const std::optional<QPointF>& pointer, const QString& toolHint) const;

signals:
    void changed();
    // A message for the page to show: a copy set aside, or a failed save.
    void notice(const QString& message);

private:
    void adopt(const SectionOnDevice& row);
    void clearSelection();
    void holesChanged();
    void rebuild();
    QCoro::Task<> save();
    // Undo states are packed: a tenth of the memory of a document and quicker to take.
    using Packed = std::vector<std::uint8_t>;
    void pushUndo(Packed state);

    Repository& repository_;
    ReferenceStore& reference_;
    kit::Clock& clock_;
    std::function<void()> scheduleSync_;
    QString projectUuid_;
    QString sectionUuid_;

    std::optional<SectionDocument> document_;
    std::vector<Packed> undoStack_;
    std::vector<Packed> redoStack_;
    std::unique_ptr<kit::TimerHandle> saveTimer_;
    bool saveScheduled_ = false;
    std::optional<QString> saving_; // text of the save under way
    bool saveFailedSinceChange_ = false;
    QString lastSavedJson_;
    QString setAsideJson_; // the last foreign copy put on the undo stack
    bool hasRow_ = false;
    std::optional<QString> readFailure_;
    bool rowDirty_ = false;

    std::optional<QString> selectedPolygon_;
    std::optional<QString> selectedVertex_;
    std::optional<QString> currentUnitId_;

    std::vector<ProjectOnDevice> projects_;
    bool projectsRead_ = false;
    bool holesRead_ = false;
    std::optional<ProjectOnDevice> project_;
    std::vector<std::pair<QString, std::vector<LocationOnDevice>>> holesByInvestigation_;
    std::vector<LocationOnDevice> holes_;
    QHash<QString, QString> investigationOfHole_;
    std::vector<GeologyUnit> geologyUnits_;
    std::vector<TerrainSurface> surfaces_;
    kit::Json records_;
    std::optional<QString> recordsKey_; // the sorted hole uuids whose records are watched
    std::vector<SectionStick> allSticks_;
    QString leftOutNotice_; // the holes last told to be left out for want of a level
    std::vector<SectionStick> sticks_;
    QString surfaceKey_;
    std::vector<SurfaceLine> surfaceLines_;

    kit::Subscription sectionWatch_;
    kit::Subscription projectsWatch_;
    kit::Subscription holesWatch_;
    kit::Subscription recordsWatch_;
    kit::Subscription surfacesWatch_;
};

} // namespace drelk
