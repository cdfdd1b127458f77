/*
 * Keeps one section's document in step with its database row while it is edited. Watches bring in
 * rows: adopt decides whether an arriving document replaces the local one, holesChanged picks out
 * the project's holes, and rebuild derives the sticks from both and emits changed. The methods
 * change, undo and redo store packed states, rebuild and restart the save timer. The save writes a
 * copy asynchronously and remembers its text, by which adopt recognises the editor's own writes
 * when the watch reports them.
 */
#include "app/sections/section_editor.h"

#include "app/data/repository.h"
#include "app/log/reference_store.h"
#include "app/log/stratigraphy/site_model.h"
#include "app/sections/placed_sticks.h"
#include "core/src/clock.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace drelk {

using kit::Json;

namespace {

// Serves as the document's identity in save and adopt: two documents are the same when these texts
// are equal.
QString jsonTextOf(const Json& document) { return kit::toQString(document.dump()); }

// MessagePack keeps key order and integers apart from reals, so a state unpacks as it was.
std::vector<std::uint8_t> packed(const Json& document) { return Json::to_msgpack(document); }
Json unpacked(const std::vector<std::uint8_t>& state) { return Json::from_msgpack(state); }

} // namespace

SectionEditor::SectionEditor(Repository& repository, ReferenceStore& reference, kit::Clock& clock,
                             std::function<void()> scheduleSync, QString projectUuid, QString sectionUuid,
                             QObject* parent)
    : QObject(parent)
    , repository_(repository)
    , reference_(reference)
    , clock_(clock)
    , scheduleSync_(std::move(scheduleSync))
    , projectUuid_(std::move(projectUuid))
    , sectionUuid_(std::move(sectionUuid))
    , records_(Json::object())
{
    // A row that is gone clears both flags but leaves the document already adopted in place.
    sectionWatch_ = repository_.watchSection(sectionUuid_, [this](const std::optional<SectionOnDevice>& row) {
        hasRow_ = row.has_value();
        rowDirty_ = row && row->section.dirty;
        if (row)
            adopt(*row);
        rebuild();
    });
    projectsWatch_ = repository_.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        projectsRead_ = true;
        holesChanged();
    });
    holesWatch_ = repository_.watchHoles([this](const Repository::HolesByInvestigation& groups) {
        holesByInvestigation_ = groups;
        holesRead_ = true;
        holesChanged();
    });
    // Surfaces play no part in the sticks, so the signal is enough and no rebuild runs.
    surfacesWatch_ = repository_.watchSurfaces(projectUuid_, [this](const std::vector<TerrainSurface>& surfaces) {
        surfaces_ = surfaces;
        emit changed();
    });
}

SectionEditor::~SectionEditor()
{
    // The row watch ends first, so that the write started by flush is not reported back to an
    // editor being destroyed. The save runs at once up to its first wait, and by then has copied
    // what it needs.
    sectionWatch_.cancel();
    flush();
}

void SectionEditor::select(std::optional<QString> polygon, std::optional<QString> vertex)
{
    selectedPolygon_ = std::move(polygon);
    selectedVertex_ = std::move(vertex);
    emit changed();
}

// While this holds, adopt does not let a copy from the database replace the document.
bool SectionEditor::savePending() const { return saveScheduled_ || saving_ || saveFailedSinceChange_; }

// --- the watched data ---

void SectionEditor::holesChanged()
{
    // Called by the project watch and the hole watch, whichever reports first. Until the project
    // is found no investigation matches, so the hole list stays empty.
    project_.reset();
    for (const ProjectOnDevice& project : projects_)
        if (project.project && project.project->uuid == projectUuid_) {
            project_ = project;
            break;
        }
    geologyUnits_ = project_ ? project_->geologyUnits() : std::vector<GeologyUnit>{};
    QHash<QString, QString> investigations; // uuid to its number or title
    if (project_)
        for (const Investigation& investigation : project_->investigations) {
            const Json data = kit::decodeDocument(investigation.data);
            const QString number = kit::textOr(data, "number");
            investigations.insert(investigation.uuid, number.isEmpty() ? kit::textOr(data, "title") : number);
        }
    holes_.clear();
    investigationOfHole_.clear();
    // watchHoles is not given a project, so groups of investigations outside this one are passed
    // over here.
    for (const auto& [investigation, holes] : holesByInvestigation_)
        if (investigations.contains(investigation)) {
            holes_.insert(holes_.end(), holes.begin(), holes.end());
            for (const LocationOnDevice& hole : holes)
                investigationOfHole_.insert(hole.location.uuid, investigations.value(investigation));
        }

    QStringList uuids;
    for (const LocationOnDevice& hole : holes_)
        uuids << hole.location.uuid;
    QStringList sorted = uuids;
    // Sorting makes the key independent of the order of the holes, so a mere reordering keeps the
    // running watch. The key starts without a value, so even an empty list of holes subscribes
    // once.
    sorted.sort();
    const QString key = sorted.join(QLatin1Char(','));
    if (key != recordsKey_) {
        recordsKey_ = key;
        // Emptied before the new watch starts, since its callback may run at once; until it
        // reports, no records of the former holes are used.
        records_ = Json::object();
        recordsWatch_ = repository_.watchRecordsOf(uuids, {QStringLiteral("strata"), QStringLiteral("groundwater")},
                                                   [this](const Json& records) {
                                                       records_ = records.is_object() ? records : Json::object();
                                                       rebuild();
                                                   });
    }
    // Needed even when the set of holes is unchanged, because a hole's own data or the project's
    // grid may have changed.
    rebuild();
}

void SectionEditor::rebuild()
{
    allSticks_.clear();
    sticks_.clear();
    // Reading is tried afresh on each rebuild, so a readable document that arrives later lifts the
    // block on editing.
    readFailure_.reset();
    if (document_) {
        try {
            // Every part the pages read, so that a document from elsewhere that does not
            // read is found here and not in the middle of a paint or an edit.
            (void)document_->name();
            (void)document_->corridor();
            (void)document_->exaggeration();
            (void)document_->chainageOrigin();
            (void)document_->units();
            (void)document_->rings(document_->polygons());
            (void)document_->annotations();
            std::vector<SectionStick> leftOut;
            allSticks_ = placedSticks(document_->line(), project_ ? &*project_ : nullptr, holes_, records_, leftOut);
            sticks_ = sticksOn(*document_, allSticks_);
            // Told once for each new set of the section's holes that cannot stand.
            QStringList told;
            for (const SectionStick& stick : sticksOn(*document_, leftOut))
                told.push_back(SiteModel::leftOut(stick.identifier, stick.uuid).message);
            const QString notice = told.join(QLatin1Char(' '));
            // The joined messages are compared as a whole: when a second hole joins the first,
            // both are told again. An empty notice is not raised but is still remembered, so a
            // hole that gains a level and loses it later is told anew.
            if (notice != leftOutNotice_ && !notice.isEmpty())
                emit this->notice(notice);
            leftOutNotice_ = notice;
        } catch (const std::exception& failure) {
            // A document from elsewhere that does not read leaves the section without holes.
            qWarning("The section's document could not be read: %s", failure.what());
            readFailure_ = QString::fromUtf8(failure.what());
            allSticks_.clear();
            sticks_.clear();
        }
    }
    emit changed();
}

// --- changes, undo and redo ---

void SectionEditor::pushUndo(Packed state)
{
    // With 200 states kept, the next push drops the oldest. The redo stack is not touched here;
    // recordStep empties it.
    undoStack_.push_back(std::move(state));
    if (undoStack_.size() > static_cast<size_t>(maxUndoSteps))
        undoStack_.erase(undoStack_.begin());
}

void SectionEditor::recordStep()
{
    if (!document_ || readFailure_)
        return;
    pushUndo(packed(document_->data));
    redoStack_.clear();
}

void SectionEditor::change(const std::function<void(SectionDocument&)>& edit)
{
    if (!document_ || readFailure_)
        return;
    // The state is packed before the edit touches the document, so that undo returns to what stood
    // before it.
    recordStep();
    edit(*document_);
    rebuild();
    scheduleSave();
}

void SectionEditor::undo()
{
    if (undoStack_.empty() || !document_ || readFailure_)
        return;
    // The shown state is saved for redo before it is replaced. With C shown and A, B on the undo
    // stack, one undo shows B, leaving A to undo and C to redo.
    redoStack_.push_back(packed(document_->data));
    document_.emplace(unpacked(undoStack_.back()));
    undoStack_.pop_back();
    clearSelection();
    rebuild();
    scheduleSave();
}

void SectionEditor::redo()
{
    if (redoStack_.empty() || !document_ || readFailure_)
        return;
    // Pushes directly instead of through recordStep, which would empty the redo stack that is
    // about to be read.
    undoStack_.push_back(packed(document_->data));
    document_.emplace(unpacked(redoStack_.back()));
    redoStack_.pop_back();
    clearSelection();
    rebuild();
    scheduleSave();
}

void SectionEditor::clearSelection()
{
    // The vertex is dropped whenever the document is replaced; the polygon stays selected if the
    // new document still has it.
    selectedVertex_.reset();
    if (!selectedPolygon_)
        return;
    bool kept = false;
    try {
        kept = document_ && document_->polygon(*selectedPolygon_);
    } catch (const std::exception&) {
        // Polygons that do not read select nothing.
    }
    if (!kept)
        selectedPolygon_.reset();
}

void SectionEditor::chooseUnit(const QString& id)
{
    currentUnitId_ = id;
    emit changed();
}

// --- saving ---

void SectionEditor::scheduleSave()
{
    saveScheduled_ = true;
    // The new handle takes the place of the earlier one, so edits 100 ms apart lead to one save,
    // 700 ms after the last of them.
    saveTimer_ = clock_.after(saveDelay, [this] {
        saveScheduled_ = false;
        save();
    });
}

void SectionEditor::flush()
{
    if (!saveScheduled_ && !saveFailedSinceChange_)
        return;
    // The timer goes first, or the same save would run a second time when it fires.
    saveTimer_.reset();
    saveScheduled_ = false;
    save();
}

QCoro::Task<> SectionEditor::save()
{
    if (!document_)
        co_return;
    // What the write needs is copied: the editor may be gone when it completes.
    const Json document = document_->data;
    const QString text = jsonTextOf(document);
    const QString name = document_->name();
    const QString uuid = sectionUuid_;
    Repository& repository = repository_;
    const std::function<void()> scheduleSync = scheduleSync_;
    QPointer<SectionEditor> self(this);
    // Set before the write starts: the watch may report the new row before this coroutine resumes,
    // and adopt must then know it as the editor's own.
    saving_ = text;
    saveFailedSinceChange_ = false;
    std::optional<QString> failure;
    try {
        auto write = repository.saveSection(uuid, document, name);
        co_await std::move(write);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    // Sync is requested even if the editor has gone, since the write has completed. This uses only
    // local copies; members may be touched only after the check of `self` below.
    if (!failure && scheduleSync)
        scheduleSync();
    if (!self)
        co_return;
    // Another save may have started during the wait and put its own text here. It is then left
    // alone, so that savePending still reports that save.
    if (saving_ == text)
        saving_.reset();
    if (failure) {
        saveFailedSinceChange_ = true;
        emit notice(saveFailed + *failure);
        co_return;
    }
    lastSavedJson_ = text;
}

// --- adoption ---

void SectionEditor::adopt(const SectionOnDevice& row)
{
    const Json stored = row.document();
    const QString text = jsonTextOf(stored);
    // The watch reports the editor's own writes during or after a save, and may repeat a copy
    // already set aside. Without this test they would be taken for foreign changes, and could
    // empty the undo stacks or raise the notice again.
    if (text == lastSavedJson_ || text == saving_ || text == setAsideJson_)
        return;
    if (document_ && savePending()) {
        // Local edits are waiting and win; the arrived copy stays one undo away.
        setAsideJson_ = text;
        // The arrived copy becomes an undo state although it was never shown here: undo makes it
        // the document and schedules its save like any other step.
        pushUndo(packed(stored));
        emit notice(otherCopyKept);
        return;
    }
    const bool first = !document_;
    // The text comes from the row itself, so it counts as saved, and the same row reported again
    // is ignored.
    lastSavedJson_ = text;
    document_.emplace(stored);
    if (!first) {
        undoStack_.clear();
        redoStack_.clear();
    }
    clearSelection();
}

// --- unit helpers ---

QString SectionEditor::currentUnit(SectionDocument& document)
{
    // A unit that was removed or locked since it was chosen is passed over. With three units in
    // the document the new one is "Unit 4", and its id becomes the current one for later calls.
    // The document may gain a unit here, so the call belongs inside an edit whose undo step is
    // already taken.
    if (currentUnitId_)
        if (const auto unit = document.unit(*currentUnitId_); unit && !unit->locked())
            return *currentUnitId_;
    const QString name = QStringLiteral("Unit %1").arg(document.units().size() + 1);
    currentUnitId_ = document.addUnit(name).id();
    return *currentUnitId_;
}

QString SectionEditor::unitFor(SectionDocument& document, const SectionStratum& stratum)
{
    const std::optional<QString>& legend = stratum.graphicPattern;
    // Held to the end of the method, because `pattern` points into the object it keeps alive.
    const std::shared_ptr<const Reference> reference = reference_.reference();
    const GroundPattern* pattern = legend && reference ? reference->pattern(legend) : nullptr;
    const std::optional<QString> patternColour = pattern ? pattern->defaultColour : std::nullopt;
    // Without a geology unit the legend decides, and only among units that have no geology code
    // themselves. A missing legend matches a missing legend, so strata with neither code share one
    // unit.
    if (!stratum.geologyUnit) {
        for (const SectionUnit& unit : document.units())
            if (!unit.geology() && unit.legend() == legend)
                return unit.id();
        return document.addUnit(legendName(legend), {.legend = legend, .colour = patternColour}).id();
    }
    const QString& code = *stratum.geologyUnit;
    // The code alone decides here: strata of one geology unit share a section unit even if their
    // patterns differ, and a newly made unit takes its legend from the stratum that caused it.
    for (const SectionUnit& unit : document.units())
        if (unit.geology() == code)
            return unit.id();
    const auto known = std::find_if(geologyUnits_.begin(), geologyUnits_.end(),
                                    [&](const GeologyUnit& unit) { return unit.code == code; });
    const QString name = known != geologyUnits_.end() ? known->name.value_or(code) : code;
    // The project's colour comes before the pattern's default; when neither exists the unit is
    // made without one.
    const std::optional<QString> colour =
        known != geologyUnits_.end() && known->colour ? known->colour : patternColour;
    return document.addUnit(name, {.legend = legend, .colour = colour, .geology = code}).id();
}

QString SectionEditor::legendName(const std::optional<QString>& code) const
{
    if (!code)
        return QStringLiteral("Unit");
    const std::shared_ptr<const Reference> reference = reference_.reference();
    if (const GroundPattern* pattern = reference ? reference->pattern(code) : nullptr)
        return pattern->name;
    // Copied first because replace works in place. A code such as sandy_clay without a known
    // pattern reads "sandy clay".
    return QString(*code).replace(QLatin1Char('_'), QLatin1Char(' '));
}

const std::vector<SurfaceLine>& SectionEditor::surfaceLines()
{
    const std::vector<QPointF> line = document_ ? document_->line() : std::vector<QPointF>{};
    QString key;
    for (const TerrainSurface& surface : surfaces_)
        key += surface.uuid + QLatin1Char('\n') + surfaceRoleName(surface.role) + QLatin1Char('\n') + surface.name +
               QLatin1Char('\n');
    QStringList points;
    for (const QPointF& p : line)
        points << kit::formatDouble(p.x()) + QLatin1Char(',') + kit::formatDouble(p.y());
    key += QLatin1Char('|') + points.join(QLatin1Char(';'));
    // The profiles are computed again only when the key differs. The returned reference is to the
    // cache itself, so a later call with another key replaces what the caller sees through it.
    if (key != surfaceKey_) {
        surfaceKey_ = key;
        surfaceLines_.clear();
        for (const TerrainSurface& surface : surfaces_)
            surfaceLines_.push_back(surfaceLineOf(surface, line));
    }
    return surfaceLines_;
}

QString SectionEditor::status(const std::optional<QPointF>& pointer, const QString& toolHint) const
{
    QStringList parts;
    if (!holesRead())
        parts << loadingHoles;
    else if (sticks_.empty())
        parts << noHoleInCorridor;
    if (pointer) {
        // The origin shifts only the displayed chainage, not the pointer. With an origin of 1000,
        // a pointer at x 25.5 and y 12.3 reads "Ch 1025.50  RL 12.30"; without a document the
        // origin is 0.
        const double origin = document_ ? document_->chainageOrigin() : 0;
        parts << QStringLiteral("Ch %1  RL %2")
                     .arg(QString::number(pointer->x() + origin, 'f', 2), QString::number(pointer->y(), 'f', 2));
    }
    if (!toolHint.isEmpty())
        parts << toolHint;
    return parts.join(QStringLiteral("   \u00b7   "));
}

} // namespace drelk
