/*
 * Keeps the state behind the template editor: the list of workspace templates, the chosen one with
 * its unsaved options, and the drawn preview. Edits pass through change, which writes into
 * options, lets rebuild apply them to baseTemplate and plans a new drawing. save, copy and
 * importFile all end in saveAs, which sends the template, syncs, reloads the list and then chooses
 * the result; choose comes after the reload because it takes the options from the list. Coroutines
 * check a QPointer after waiting, and redraw also a counter, so a late answer cannot touch a
 * deleted model or replace a newer drawing.
 */
#include "app/desktop/settings/log_template_editor_model.h"

#include "app/data/log_sheets/first_emission.h"
#include "app/data/log_sheets/log_logo.h"
#include "app/data/log_sheets/log_snapshot_for.h"
#include "app/data/repository.h"
#include "app/db/app_database.h"
#include "app/desktop/settings/settings_parts.h"
#include "app/desktop/settings/template_preview.h"
#include "app/log/document/log_template_options.h"
#include "app/log/document/template_json.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/clock.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/detached_task.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <nlohmann/json.hpp>

namespace drelk {

namespace {

// Passed to settingsFailure when the list cannot be loaded; saving and removing show the message
// of the exception itself.
const QString templatesOfflineText = QStringLiteral("Sheet templates are kept on the server: connect and try again.");

// The message of a template that does not build; none for other failures.
std::optional<QString> formatMessage(const std::exception& failure)
{
    // Tells a template that cannot be built, which the user can put right, from every other
    // failure. rebuild and saveAs throw the others on; importFile shows them with their general
    // text.
    if (const auto* format = dynamic_cast<const TemplateFormatError*>(&failure))
        return format->message();
    if (dynamic_cast<const kit::JsonFormatError*>(&failure))
        return QString::fromUtf8(failure.what());
    return std::nullopt;
}

// Gives the object under the key and first puts an empty one there if the key is missing or holds
// something else, so a setter can write into it directly. The result refers into map, so writing
// to it changes the options themselves.
Json& objectIn(Json& map, const std::string& key)
{
    if (!map.contains(key) || !map[key].is_object())
        map[key] = Json::object();
    return map[key];
}

// The path of a workspace template: only a uuid that parses is put into it.
QString templatePath(const QString& uuid)
{
    const QUuid parsed = QUuid::fromString(uuid);
    // Thrown as an ApiException because saveAs and remove build the path inside their try blocks:
    // the message then reaches errorText like a refusal by the server, and no request is sent.
    if (parsed.isNull())
        throw kit::ApiException(QStringLiteral("This template has no valid identifier on the server."));
    return QStringLiteral("/log-templates/") + parsed.toString(QUuid::WithoutBraces);
}

} // namespace

LogTemplateEditorModel::LogTemplateEditorModel(SettingsServices services, kit::Clock& clock)
    : services_(services), clock_(clock)
{
}

LogTemplateEditorModel::~LogTemplateEditorModel() = default;

// Starts both loads side by side; nothing is loaded before this call. They may end in either
// order, and each emits changed when it has its part.
void LogTemplateEditorModel::start()
{
    kit::runDetached(load(), "sheet templates");
    kit::runDetached(loadHoles(), "sheet template holes");
}

// Finds the workspace template whose uuid is chosenKey; null means a built-in one is chosen. The
// pointer leads into templates, which load clears and refills, so it must not be kept across a
// co_await.
const LogTemplateEditorModel::Own* LogTemplateEditorModel::current() const
{
    for (const Own& own : templates)
        if (own.uuid == chosenKey)
            return &own;
    return nullptr;
}

bool LogTemplateEditorModel::editable() const { return current() && canEdit; }

LogTemplatePtr LogTemplateEditorModel::shownTemplate() const
{
    // A built-in template is found by its key; a key that fits neither list falls back to AS 1726,
    // so the result is not null in this branch.
    if (!current()) {
        for (const LogTemplatePtr& builtIn : LogTemplate::builtIn())
            if (builtIn->key == chosenKey)
                return builtIn;
        return LogTemplate::as1726();
    }
    // The options as they stand now, saved or not. When they do not build, applied is empty and
    // the base is shown instead.
    if (applied)
        return std::make_shared<const LogTemplate>(LogTemplate::fromJson(*applied));
    return baseTemplate;
}

// For a workspace template the hints come from the base without the options, so they show what
// stood there before an option changed it.
LogTemplatePtr LogTemplateEditorModel::hintTemplate() const { return current() ? baseTemplate : shownTemplate(); }

Json LogTemplateEditorModel::layoutTemplate() const
{
    // The applied document is handed out as it is, without the way through a LogTemplate and back.
    if (current() && applied)
        return *applied;
    return shownTemplate()->toJson();
}

// problem blocks saving whether it came from rebuild or from a drawing that failed in redraw.
bool LogTemplateEditorModel::canSave() const { return !saving && editable() && dirty && !problem; }

// Looks for the base in three steps: a whole template stored in the options under "base", then the
// built-in one with baseKey, then AS 1726. Imported templates and those laid out by hand carry
// their own base, so for them baseKey is only the fallback.
LogTemplatePtr LogTemplateEditorModel::baseOf(const QString& baseKey, const Json& options)
{
    if (options.is_object() && options.contains("base") && options["base"].is_object()) {
        try {
            // A stored base that does not parse is passed over in silence by the two empty
            // handlers, and the search goes on with baseKey.
            return std::make_shared<const LogTemplate>(LogTemplate::fromJson(Json(options["base"])));
        } catch (const TemplateFormatError&) {
        } catch (const kit::JsonFormatError&) {
        }
    }
    for (const LogTemplatePtr& builtIn : LogTemplate::builtIn())
        if (builtIn->key == baseKey)
            return builtIn;
    return LogTemplate::as1726();
}

// Writes whole numbers without a decimal point: 20.0 gives "20", 2.5 goes to formatDouble. The
// limit of 1e15 keeps the cast within long long; infinity fails it and NaN fails the comparison
// before it, so both go to formatDouble.
QString LogTemplateEditorModel::number(double value)
{
    if (std::floor(value) == value && std::abs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    return kit::formatDouble(value);
}

QCoro::Task<> LogTemplateEditorModel::load()
{
    QPointer<LogTemplateEditorModel> self(this);
    try {
        auto asking = services_.api.request(QStringLiteral("/log-templates"));
        const Json answer = co_await std::move(asking);
        if (!self)
            co_return;
        // Cleared only once the answer is here, so a failed request leaves the old list and
        // canEdit as they were. The chosen template's options are not touched; a caller that wants
        // the new ones calls choose.
        templates.clear();
        for (const Json* entry : kit::objectsIn(kit::listAt(answer, "templates"))) {
            Own own;
            own.uuid = textOf(entry->value("uuid", Json("")));
            own.name = textOf(entry->value("name", Json("")));
            own.baseKey = textOf(entry->value("base_key", Json("")));
            // An entry without a usable whole number as its version counts as version 1.
            own.version = kit::strictInteger(*entry, "version").value_or(1);
            if (entry->contains("options") && (*entry)["options"].is_object())
                own.options = (*entry)["options"];
            templates.push_back(std::move(own));
        }
        canEdit = kit::flag(answer, "can_edit");
    } catch (const kit::ApiException& failure) {
        if (!self)
            co_return;
        errorText = settingsFailure(failure, templatesOfflineText);
    }
    loading = false;
    emit changed();
}

// Collects the boreholes of every investigation in every project on this computer. The list is
// built in a local variable and moved into holes at the end, so listeners never see half of it.
QCoro::Task<> LogTemplateEditorModel::loadHoles()
{
    QPointer<LogTemplateEditorModel> self(this);
    Repository& repository = services_.repository;
    auto watchedProjects = firstEmission<std::vector<ProjectOnDevice>>(
        repository.database, [&](auto sink) { return repository.watchProjects(sink); });
    const std::vector<ProjectOnDevice> projects = co_await std::move(watchedProjects);
    std::vector<HoleChoice> found;
    for (const ProjectOnDevice& project : projects) {
        // The first part of the label is the project's number, or its name if the number is empty.
        // Hole BH1 of project 22-014 is listed as "22-014 · BH1".
        const QString label = !project.project ? QStringLiteral("No project")
                            : !project.number().isEmpty() ? project.number()
                                                          : project.name();
        for (const Investigation& investigation : project.investigations) {
            auto watched = firstEmission<std::vector<LocationOnDevice>>(
                repository.database, [&](auto sink) { return repository.watchLocations(investigation.uuid, sink); });
            const std::vector<LocationOnDevice> holesOf = co_await std::move(watched);
            // A location that states no type counts as a borehole; other types are left out.
            for (const LocationOnDevice& location : holesOf)
                if (kit::textOr(location.data(), "location_type", QStringLiteral("borehole")) == QStringLiteral("borehole"))
                    found.push_back({location, label + QStringLiteral(" · ") + location.identifier()});
        }
    }
    if (!self)
        co_return;
    holes = std::move(found);
    // Picks a hole only if none is chosen yet. The first one with a depth is preferred, as it has
    // something to draw: depths 0, 0 and 12.5 choose index 2. If none has a depth, index 0 stays.
    if (!hole && !holes.empty()) {
        hole = 0;
        for (size_t i = 0; i < holes.size(); ++i)
            if (holes[i].hole.finalDepth() > 0) {
                hole = i;
                break;
            }
    }
    emit changed();
    kit::runDetached(redraw(), "sheet template preview");
}

// Switches to another template and drops unsaved edits. chosenKey is set first because current
// reads it, and options and baseTemplate must both be in place before rebuild applies one to the
// other.
void LogTemplateEditorModel::choose(const QString& key)
{
    chosenKey = key;
    dirty = false;
    const Own* own = current();
    options = own ? own->options : Json::object();
    // A built-in template has no base, and this null is how rebuild knows that there is nothing to
    // apply.
    baseTemplate = own ? baseOf(own->baseKey, options) : nullptr;
    // Raised only where the options are replaced as a whole, here and in enterLayout; a single
    // edit through change leaves it alone.
    ++formEpoch;
    rebuild();
    emit changed();
    kit::runDetached(redraw(), "sheet template preview");
}

void LogTemplateEditorModel::chooseHole(size_t index)
{
    // An index beyond the list is ignored, and the hole shown before stays.
    if (index >= holes.size())
        return;
    hole = index;
    emit changed();
    kit::runDetached(redraw(), "sheet template preview");
}

// Applies options to baseTemplate. Afterwards either applied holds the finished document or
// problem holds the reason why there is none, not both; for a built-in template both are empty.
void LogTemplateEditorModel::rebuild()
{
    if (!baseTemplate) {
        applied.reset();
        problem.reset();
        return;
    }
    try {
        applied = LogTemplateOptions {options}.apply(*baseTemplate);
        problem.reset();
    } catch (const std::exception& failure) {
        const std::optional<QString> message = formatMessage(failure);
        if (!message)
            throw;
        applied.reset();
        problem = message;
    }
}

// The one way in for edits. Listeners are told after rebuild, so they see the new applied or
// problem together with the new options; the drawing, which is slow, follows later.
void LogTemplateEditorModel::change(const std::function<void(Json&)>& edit)
{
    edit(options);
    dirty = true;
    rebuild();
    emit changed();
    scheduleRedraw();
}

void LogTemplateEditorModel::scheduleRedraw()
{
    QPointer<LogTemplateEditorModel> self(this);
    // Waits 350 ms so that a run of keystrokes need not draw a sheet for each letter. redraw reads
    // the options when the wait ends, so it draws the latest ones.
    debounce_ = clock_.after(std::chrono::milliseconds(350), [self] {
        if (self)
            kit::runDetached(self->redraw(), "sheet template preview");
    });
}

// Stores the text as typed, even blank. save trims it and falls back to the template's present
// name when nothing is left.
void LogTemplateEditorModel::setName(const QString& text)
{
    change([&](Json& o) { o["name"] = text.toStdString(); });
}

void LogTemplateEditorModel::setTitle(const QString& family, const QString& text)
{
    change([&](Json& o) { objectIn(o, "titles")[family.toStdString()] = text.toStdString(); });
}

void LogTemplateEditorModel::setWording(const QString& key, const QString& text)
{
    change([&](Json& o) { objectIn(o, "wording")[key.toStdString()] = text.toStdString(); });
}

void LogTemplateEditorModel::setHeading(const QString& family, const QString& column, const QString& text)
{
    // A slash marks a line break in a column heading: "Depth / m" is stored as "Depth" and "m" on
    // two lines. A heading can therefore not hold a slash itself.
    QStringList pieces;
    for (const QString& piece : text.split(QLatin1Char('/')))
        pieces << piece.trimmed();
    change([&](Json& o) {
        objectIn(objectIn(o, "headings"), family.toStdString())[column.toStdString()]
            = pieces.join(QLatin1Char('\n')).toStdString();
    });
}

void LogTemplateEditorModel::setColumnShown(const QString& family, const QString& column, bool shown)
{
    QStringList hidden = LogTemplateOptions {options}.hidden(family);
    // Taken out first and added again only when hiding, so hiding a column twice still leaves one
    // entry.
    hidden.removeAll(column);
    if (!shown)
        hidden << column;
    change([&](Json& o) {
        Json list = Json::array();
        for (const QString& key : hidden)
            list.push_back(key.toStdString());
        objectIn(o, "hidden")[family.toStdString()] = list;
    });
}

// Reads a list of numbers parted by commas or spaces: "10, 20 35" is stored as [10, 20, 35]. A
// blank text removes the option, which gives the base its say again.
void LogTemplateEditorModel::setEdges(const char* key, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        change([&](Json& o) { o.erase(key); });
        return;
    }
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    // The list is complete before change is called, so a text that is rejected halfway does not
    // mark the template as changed.
    Json numbers = Json::array();
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        const std::optional<double> value = kit::parseDecimal(piece);
        if (!value)
            return; // a piece that is no number leaves the option as it was
        numbers.push_back(*value);
    }
    change([&](Json& o) { o[key] = numbers; });
}

// No value removes the option; an empty text is a value and is stored.
void LogTemplateEditorModel::setFormat(const char* key, const std::optional<QString>& value)
{
    change([&](Json& o) {
        if (value)
            o[key] = value->toStdString();
        else
            o.erase(key);
    });
}

// Draws the chosen hole with the shown template in three waits: gather the data, fetch the logo,
// paint on a worker. While there is a problem it does not start, and the pages drawn last stay.
QCoro::Task<> LogTemplateEditorModel::redraw()
{
    if (!hole || *hole >= holes.size() || problem)
        co_return;
    QPointer<LogTemplateEditorModel> self(this);
    // Each drawing takes the next number. If drawing 4 is still waiting when 5 starts, 4 finds
    // generation at 5 after its wait and gives up, so a slow old drawing cannot cover a newer one.
    const int drawing = ++generation;
    try {
        const LogTemplatePtr shown = shownTemplate();
        auto gathering = logSnapshotFor(services_.repository, services_.reference, holes[*hole].hole, shown);
        auto snapshot = std::make_shared<const LogSnapshot>(co_await std::move(gathering));
        if (!self || drawing != generation)
            co_return;
        auto fetching = logLogo(kit::readString(snapshot->project, "logo_url"));
        std::optional<QByteArray> logo = co_await std::move(fetching);
        if (!self || drawing != generation)
            co_return;
        auto painting = drawTemplatePreviewOnWorker(snapshot, std::move(logo));
        TemplatePreview preview = co_await std::move(painting);
        if (!self || drawing != generation)
            co_return;
        // Pages and geometries are replaced together, with no wait between them, so they belong to
        // the same drawing.
        pages = std::move(preview.pages);
        geometries = std::move(preview.geometries);
    } catch (const std::exception& failure) {
        // A failure of an overtaken drawing is dropped as well; its message would speak of options
        // that are no longer shown.
        if (!self || drawing != generation)
            co_return;
        // Stays until rebuild clears it, at the next edit or choice of template. Until then redraw
        // returns at once and canSave is false.
        problem = QStringLiteral("The sheet could not be drawn: ") + kit::failureText(failure);
    }
    emit changed();
}

// Folds the options into the base before laying out by hand: {name, titles, hidden} becomes {name,
// base}, where base is the finished document with titles and hidden columns already applied. The
// layout view then changes one whole document. For a template that cannot be edited only the mode
// changes.
void LogTemplateEditorModel::enterLayout()
{
    if (editable() && applied && !problem) {
        Json folded = Json::object();
        if (options.contains("name"))
            folded["name"] = options["name"];
        folded["base"] = *applied;
        options = folded;
        // Read again from the folded options, since the old base does not hold what was just
        // folded in. rebuild needs the new one.
        baseTemplate = baseOf(current()->baseKey, options);
        ++formEpoch;
        rebuild();
    }
    mode = QStringLiteral("layout");
    emit changed();
}

// Changes only the mode: the options stay folded, with the layout in their base.
void LogTemplateEditorModel::leaveLayout()
{
    mode = QStringLiteral("settings");
    emit changed();
}

void LogTemplateEditorModel::layoutChanged(const Json& document)
{
    // A built-in template has no options of its own, so a layout change to it is dropped.
    if (!current())
        return;
    change([&](Json& o) { o["base"] = document; });
    baseTemplate = baseOf(current()->baseKey, options);
}

QCoro::Task<> LogTemplateEditorModel::save()
{
    const Own* own = current();
    if (!own)
        co_return;
    const std::optional<QString> optionName = kit::readString(options, "name");
    // A name of blanks only counts as none, and the stored name is sent again.
    const QString name = optionName && !optionName->trimmed().isEmpty() ? optionName->trimmed() : own->name;
    // saveAs takes its arguments by value, so they live in its own frame. This matters because it
    // reloads the list, which destroys what own points to.
    auto saving = saveAs(own->uuid, own->baseKey, name, options);
    co_await std::move(saving);
}

QCoro::Task<> LogTemplateEditorModel::saveAs(std::optional<QString> uuid, QString baseKey, QString name, Json chosen)
{
    QPointer<LogTemplateEditorModel> self(this);
    // The services outlive the model, which may go while the server answers.
    const SettingsServices services = services_;
    Json document;
    try {
        // The base is worked out from the options passed in, not taken from baseTemplate, because
        // a copy or an import need not belong to the template on screen. A template that does not
        // build is reported here, before anything is sent.
        document = LogTemplateOptions {chosen}.apply(*baseOf(baseKey, chosen));
    } catch (const std::exception& failure) {
        const std::optional<QString> message = formatMessage(failure);
        if (!message)
            throw;
        errorText = message;
        emit changed();
        co_return;
    }
    saving = true;
    errorText.reset();
    emit changed();
    try {
        // Both forms are sent: the finished document and the options it was made from, which
        // choose needs to go on editing. The pairs each begin with a text, so the JSON library
        // makes an object of them, not an array.
        const Json body {{"name", name.toStdString()}, {"base_key", baseKey.toStdString()}, {"document", document},
                         {"options", chosen}};
        // With a uuid the existing template is changed; without one a new template is made, and
        // its uuid is read from the answer further down.
        auto sending = uuid ? services_.api.request(templatePath(*uuid), kit::jsonRequest("PUT", body))
                            : services_.api.request(QStringLiteral("/log-templates"), kit::jsonRequest("POST", body));
        const Json answer = co_await std::move(sending);
        auto syncing = services.sync.sync();
        co_await std::move(syncing);
        if (!self)
            co_return;
        // Must end before choose, which can only find a new template once it is in the list.
        auto listing = load();
        co_await std::move(listing);
        if (!self)
            co_return;
        saving = false;
        choose(textOf(kit::mapAt(answer, "template").value("uuid", Json(""))));
    } catch (const kit::ApiException& failure) {
        if (!self)
            co_return;
        saving = false;
        errorText = failure.message;
        emit changed();
    }
}

// Makes a new workspace template from the chosen one. Unsaved edits go into the copy, and since
// saveAs then chooses the copy, the original keeps its last saved state. A built-in template is
// copied with empty options over its own key.
QCoro::Task<> LogTemplateEditorModel::copy()
{
    const Own* own = current();
    const QString baseKey = own ? own->baseKey : chosenKey;
    const QString name = (own ? own->name : shownTemplate()->name) + QStringLiteral(" (copy)");
    Json copied = own ? options : Json::object();
    copied["name"] = name.toStdString();
    auto saving = saveAs(std::nullopt, baseKey, name, copied);
    co_await std::move(saving);
}

QCoro::Task<> LogTemplateEditorModel::importFile(QString path)
{
    Json object;
    QString name;
    // Opening, parsing and checking share one handler, so whatever fails gives the same opening
    // words followed by the reason. Nothing has been sent by then.
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        object = kit::parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (!object.is_object())
            throw TemplateFormatError(QStringLiteral("The file holds no JSON object."));
        // A name that is missing or null is replaced by the file name with its ending:
        // "C:\logs\site.json" gives "site.json".
        const Json* given = fieldOf(object, "name");
        if (given && !given->is_null()) {
            name = textOf(*given);
        } else {
            // Named after the file: the part of its path after the last "/" or "\".
            name = path.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
            object["name"] = name.toStdString();
        }
        // Called only for its check: it throws if the object is no usable template, and the result
        // is dropped.
        LogTemplate::fromJson(object);
    } catch (const std::exception& failure) {
        errorText = QStringLiteral("That file is not a log sheet template that can print: ")
                  + formatMessage(failure).value_or(kit::failureText(failure));
        emit changed();
        co_return;
    }
    // The whole file becomes the base in the options, so baseOf finds it there and the key as1726
    // serves only as the fallback.
    auto saving = saveAs(std::nullopt, QStringLiteral("as1726"), name, Json {{"name", name.toStdString()}, {"base", object}});
    co_await std::move(saving);
}

QCoro::Task<> LogTemplateEditorModel::remove()
{
    const Own* own = current();
    if (!own)
        co_return;
    QPointer<LogTemplateEditorModel> self(this);
    const SettingsServices services = services_;
    // Copied out of the list before the waits, after which own may no longer be valid.
    const QString uuid = own->uuid;
    try {
        kit::ApiRequest request;
        request.method = "DELETE";
        auto removing = services_.api.request(templatePath(uuid), request);
        co_await std::move(removing);
        // Uses the local copy of the services, so the sync still runs if the model has gone.
        auto syncing = services.sync.sync();
        co_await std::move(syncing);
        if (!self)
            co_return;
        auto listing = load();
        co_await std::move(listing);
        // The removed template can no longer be chosen, so the editor goes to the built-in AS
        // 1726.
        if (self)
            choose(QStringLiteral("as1726"));
    } catch (const kit::ApiException& failure) {
        if (!self)
            co_return;
        errorText = failure.message;
        emit changed();
    }
}

QByteArray LogTemplateEditorModel::exportBytes() const
{
    // Exports the template as shown, with unsaved options applied, or the base alone if they do
    // not build. The JSON is indented by one space.
    return QByteArray::fromStdString(shownTemplate()->toJson().dump(1));
}

QString LogTemplateEditorModel::exportName() const
{
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9 ().\\-_]"));
    // Works on a copy of the name, as the template is const. Characters outside the listed ones
    // are dropped, not replaced: "Site/A: v2 (copy)" gives "SiteA v2 (copy).json".
    return QString(shownTemplate()->name).remove(unsafe) + QStringLiteral(".json");
}

} // namespace drelk
