/*
 * Turns watched repository rows into a scene, a camera and a height range, and the user's changes
 * into delayed writes of the fence document. Each watch stores what it delivers and ends in
 * rebuild(), which compares a text signature of the inputs before it builds geometry. change()
 * sets values, marks which of the three parts the user touched and restarts the timer; save()
 * writes and clears the marks; adopt() reads them to decide what an arriving document may replace.
 * lastText_ links save() and adopt(): a document equal to the one last written or adopted is
 * ignored.
 */
#include "app/desktop/fence/fence_page_state.h"

#include "app/data/repository.h"
#include "app/desktop/fence/fence_view_parts.h"
#include "app/log/reference_store.h"
#include "app/log/scene3d/fence_scene_builder.h"
#include "app/log/sections/section_document.h"
#include "app/sitemap/site_hole.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"

#include <QHash>
#include <QSet>
#include <nlohmann/json.hpp>

namespace drelk {

using kit::Json;

namespace {

// Serialised text used as an equality key, both for the scene's inputs and for recognising a
// document already held.
QString textOf(const Json& value) { return kit::toQString(value.dump()); }

// A hole with a position on the plan and the data its stick is made from. Apart from the header
// and position it holds pointers, so it must not outlive the rebuild() that fills it.
struct PlacedHole {
    const LocationOnDevice* hole;
    Json header;
    QPointF position;
    const Json* strata;
    const Json* water;
};

// The document's parts one by one: a part that does not read takes its default. The base
// of later saves is the stored map, or a new document when "document" is no map.
FenceDocument readWhatReads(const Json& rowData, const QString& name, bool& failed)
{
    failed = false;
    try {
        return FenceDocument::read(rowData);
    } catch (const std::exception&) {
        // The flag stays set even if each part then reads by itself, so adopt() shows the notice
        // whenever the document as a whole was refused.
        failed = true;
    }
    FenceDocument fence{.document = Json::object(), .sections = {}, .settings = {}, .camera = {}};
    // value() throws on anything but an object, so the type is tested first. A missing document
    // becomes null and leads to a new one below.
    const Json stored = rowData.is_object() ? rowData.value("document", Json()) : Json();
    if (!stored.is_object()) {
        fence.document = FenceDocument::create(name, {});
        return fence;
    }
    fence.document = stored;
    const Json& doc = fence.document;
    try {
        // When this throws, the assignment does not happen and the default settings stay.
        fence.settings = FenceSettings::fromJson(doc.contains("settings") ? doc["settings"] : Json());
    } catch (const std::exception&) {
    }
    if (const auto it = doc.find("sections"); it != doc.end() && it->is_array())
        for (const Json& element : *it)
            fence.sections.append(kit::jsonText(element));
    // An absent, null or unreadable camera stays unset; adopt() then leaves the view unheld and
    // rebuild() fits it to the scene.
    if (const auto it = doc.find("camera"); it != doc.end() && !it->is_null()) {
        try {
            fence.camera = FenceCamera::fromJson(*it);
        } catch (const std::exception&) {
        }
    }
    return fence;
}

} // namespace

// The rows may arrive in any order: until the fence row is there, rebuild() only emits changed(),
// and later arrivals build with what is known by then.
FencePageState::FencePageState(Repository& repository, ReferenceStore& reference, kit::Clock& clock,
                               std::function<void()> scheduleSync, QString projectUuid, QString fenceUuid,
                               QObject* parent)
    : QObject(parent)
    , repository_(repository)
    , reference_(reference)
    , clock_(clock)
    , scheduleSync_(std::move(scheduleSync))
    , projectUuid_(std::move(projectUuid))
    , fenceUuid_(std::move(fenceUuid))
    , textures_(std::make_shared<PatternTextures>(reference.reference()))
    , records_(repository, {QStringLiteral("strata"), QStringLiteral("groundwater")}, [this] { rebuild(); })
{
    fenceWatch_ = repository_.watchSection(fenceUuid_, [this](const std::optional<SectionOnDevice>& row) {
        fence_ = row;
        // Adoption comes before the rebuild, which reads the chosen sections, settings and camera
        // it sets. A row that is gone leaves those values and the last scene as they were.
        if (row)
            adopt(*row);
        rebuild();
    });
    projectsWatch_ = repository_.watchProjects([this](const std::vector<ProjectOnDevice>& projects) {
        projects_ = projects;
        holesChanged();
    });
    sectionsWatch_ = repository_.watchSections(projectUuid_, QStringLiteral("section"),
                                               [this](const std::vector<SectionOnDevice>& sections) {
                                                   sections_ = sections;
                                                   rebuild();
                                               });
    holesWatch_ = repository_.watchHoles([this](const Repository::HolesByInvestigation& groups) {
        holesByInvestigation_ = groups;
        holesChanged();
    });
}

FencePageState::~FencePageState()
{
    // Cancelled before the flush, so that the row written there is not delivered to a state being
    // destroyed.
    fenceWatch_.cancel();
    flush();
    textures_->dispose();
}

std::shared_ptr<const Reference> FencePageState::reference() const { return reference_.reference(); }

QString FencePageState::status() const
{
    QStringList parts{mouseHelp};
    if (shownSections_ == 0)
        parts << tickHint;
    parts << QString::number(scene_.triangles.size()) + QStringLiteral(" triangles");
    return parts.join(QStringLiteral("   \u00b7   "));
}

// --- the watched inputs ---

void FencePageState::holesChanged()
{
    // Telling which holes are the project's takes both the projects and the holes, so the arrival
    // of either comes here.
    ProjectHoles found = projectHoles(projects_, projectUuid_, holesByInvestigation_);
    project_ = std::move(found.project);
    holes_ = std::move(found.holes);
    // The records watch follows the new set of holes; when their strata or groundwater arrive it
    // calls rebuild() again.
    records_.watch(found.uuids);
    rebuild();
}

void FencePageState::rebuild()
{
    if (!fence_) {
        emit changed();
        return;
    }
    // Stands in for a hole without records. It is static because the placed holes keep pointers
    // into it after the loop step that took them.
    static const Json none = Json::object();
    const QHash<QString, const Json*> recordsOf = recordsByHole(records_.records());
    const std::optional<GridSystem> grid = gridOf(project_ ? &*project_ : nullptr);
    std::vector<PlacedHole> placed;
    placed.reserve(holes_.size());
    for (const LocationOnDevice& hole : holes_) {
        Json header = hole.data();
        // A hole that cannot be placed gets neither a stick on a section nor a column.
        const std::optional<QPointF> position = SiteHole::place(header, grid);
        if (!position)
            continue;
        const Json& types = *recordsOf.value(hole.location.uuid, &none);
        placed.push_back({&hole, std::move(header), *position, &kit::listAt(types, "strata"),
                          &kit::listAt(types, "groundwater")});
    }
    std::vector<const SectionOnDevice*> shown;
    const QSet<QString> chosen(chosen_.begin(), chosen_.end());
    // Walking the project's sections rather than the chosen list drops chosen uuids that have no
    // section, and makes the order of ticking irrelevant: ticking B then A gives the same
    // signature as A then B.
    for (const SectionOnDevice& section : sections_)
        if (chosen.contains(section.uuid()))
            shown.push_back(&section);
    shownSections_ = static_cast<int>(shown.size());

    Json documents = Json::array();
    std::vector<Json> sectionDocuments;
    for (const SectionOnDevice* section : shown) {
        sectionDocuments.push_back(section->document());
        documents.push_back(sectionDocuments.back());
    }
    Json holeInputs = Json::array();
    for (const PlacedHole& hole : placed)
        holeInputs.push_back(Json::array({kit::toStdString(hole.hole->location.uuid), hole.position.x(),
                                          hole.position.y(), hole.header.value("ground_level", Json()),
                                          hole.header.value("borehole_data", Json()), *hole.strata, *hole.water}));
    // A row delivered again with the same content gives the same text, so it costs no new scene
    // and does not refit the camera.
    const QString signature = textOf(Json::array({settings_.toJson(), documents, holeInputs}));
    if (signature != signature_) {
        std::vector<FenceSection> sections;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            try {
                SectionDocument document(sectionDocuments[i]);
                const std::vector<QPointF> line = document.line();
                std::vector<SectionStick> sticks;
                sticks.reserve(placed.size());
                // Sticks are made for all placed holes against this section's line, and sticksOn()
                // then picks those that belong to the section.
                for (const PlacedHole& hole : placed)
                    sticks.push_back(stickOf(hole.hole->location.uuid, hole.header, line, hole.position,
                                             *hole.strata, *hole.water));
                std::vector<SectionStick> on = sticksOn(document, sticks);
                sections.push_back({.document = std::move(document), .sticks = std::move(on), .uuid = shown[i]->uuid()});
            } catch (const std::exception& failure) {
                // A section document that does not read stands no panel.
                qWarning("A section of the fence could not be read: %s", failure.what());
            }
        }
        std::vector<FenceHole> columns;
        columns.reserve(placed.size());
        // A column belongs to no section, so its stick is made with an empty line.
        for (const PlacedHole& hole : placed)
            columns.push_back({.identifier = kit::textOr(hole.header, "identifier"),
                               .position = hole.position,
                               .stick = stickOf(hole.hole->location.uuid, hole.header, {}, hole.position,
                                                *hole.strata, *hole.water),
                               .uuid = hole.hole->location.uuid});
        scene_ = buildFenceScene(columns, sections, settings_);
        ++sceneBuilds_;
        // The cut's range is that of the scene without the cut: the cut scene ends at the
        // cut, which would leave no room to raise it again.
        const FenceSettings uncut = settings_.copyWith({.clearCut = true});
        // Moving the cut does not change this key, so a drag of the cut builds one scene per step
        // instead of two and the slider's range stays put.
        const QString levelsKey = textOf(Json::array({uncut.toJson(), documents, holeInputs}));
        if (levelsKey != levelsKey_) {
            const FenceScene whole = settings_.cutAbove ? buildFenceScene(columns, sections, uncut) : FenceScene{};
            const FenceScene& base = settings_.cutAbove ? whole : scene_;
            // Scene heights are relative to the origin and stretched, so they are divided before
            // the origin is added: with exaggeration 5, origin 20 and a lowest z of -50 the level
            // is -50 / 5 + 20 = 10. An exaggeration of 0 counts as 1.
            const double e = settings_.exaggeration != 0 ? settings_.exaggeration : 1;
            levels_ = {base.min.z / e + base.origin.z, base.max.z / e + base.origin.z};
            levelsKey_ = levelsKey;
        }
        if (!cameraHeld_)
            camera_ = fitCamera(scene_);
        // Stored last: if building throws, the old signature stays and the next rebuild tries
        // again.
        signature_ = signature;
    }
    // An adopted document without a camera may leave the scene's inputs unchanged; the branch
    // above is then skipped and the view is fitted here.
    if (!camera_)
        camera_ = fitCamera(scene_);
    emit changed();
}

// --- changes and saving ---

void FencePageState::change(FenceChange change)
{
    const bool cameraOnly = change.camera && !change.chosen && !change.settings;
    if (change.camera) {
        camera_ = change.camera;
        // From now on a new scene no longer refits the view.
        cameraHeld_ = true;
        cameraChanged_ = true;
    }
    if (change.chosen) {
        chosen_ = *change.chosen;
        chosenChanged_ = true;
    }
    if (change.settings) {
        settings_ = *change.settings;
        settingsChanged_ = true;
    }
    notice_.reset();
    // The new handle replaces the waiting one: changes at 0 and 600 ms lead to one save at 1500
    // ms.
    saveTimer_ = clock_.after(saveDelay, [this] { save(); });
    if (cameraOnly)
        emit cameraChanged();
    else
        rebuild();
}

void FencePageState::flush()
{
    if (saveTimer_)
        save();
}

QCoro::Task<> FencePageState::save()
{
    // The handle is what savePending() tests, so it goes before anything else.
    saveTimer_.reset();
    // Until a row has been adopted there is no document to write the values into.
    if (!document_)
        co_return;
    const Json written = document_->writeBack(chosen_, settings_, camera_);
    document_->document = written;
    // Set before the write starts, so that adopt() recognises the row when the watch hands it
    // back.
    lastText_ = textOf(written);
    chosenChanged_ = settingsChanged_ = cameraChanged_ = false;
    // What the write needs is copied: the state may be gone when it completes.
    Repository& repository = repository_;
    const std::function<void()> scheduleSync = scheduleSync_;
    const QString uuid = fenceUuid_;
    try {
        auto writing = repository.saveSection(uuid, written);
        co_await std::move(writing);
    } catch (const std::exception& failure) {
        qWarning("The fence could not be saved: %s", failure.what());
        co_return;
    }
    // The function may be empty, and calling an empty std::function throws.
    if (scheduleSync)
        scheduleSync();
}

// --- adoption ---

void FencePageState::adopt(const SectionOnDevice& row)
{
    const Json data = row.data();
    const QString text = textOf(data.is_object() && data.contains("document") ? data["document"] : Json());
    // Catches the state's own write coming back, and a row in which something other than the
    // document changed.
    if (text == lastText_)
        return;
    bool failed = false;
    FenceDocument read = readWhatReads(data, row.name(), failed);
    // Also stored for a document that did not read, so that a second delivery of it does not reset
    // the view.
    lastText_ = text;
    notice_ = failed ? std::optional<QString>(unreadable) : std::nullopt;
    // While a save waits, the user's own changes since the last save or adoption stay and
    // the waiting save writes them over the adopted document.
    const bool pending = savePending();
    // If the user ticked a section and a document with new settings arrives before the save, the
    // ticks stay and the settings are taken over.
    if (!pending || !chosenChanged_)
        chosen_ = read.sections;
    if (!pending || !settingsChanged_)
        settings_ = read.settings;
    if (!pending || !cameraChanged_) {
        camera_ = read.camera;
        cameraHeld_ = read.camera.has_value();
    }
    // The arrived document becomes the base of the next save even where the user's values were
    // kept.
    document_ = std::move(read);
}

} // namespace drelk
