// The built-in templates and the choice of a hole's template.
#include "app/log/document/log_template.h"

#include "app/log/document/template_json.h"
#include "core/src/json_values.h"

#include <QFile>
#include <string>
#include <unordered_map>

// The resources live in this static library; naming them here links them in.
static void initLogTemplateResources() { Q_INIT_RESOURCE(log_templates); }

namespace drelk {

namespace {

LogTemplatePtr readBuiltIn(const char* key)
{
    initLogTemplateResources();
    QFile file(QStringLiteral(":/log_templates/%1.json").arg(QLatin1String(key)));
    if (!file.open(QIODevice::ReadOnly))
        throw std::logic_error(std::string("The built-in log template ") + key + " is missing.");
    const QByteArray bytes = file.readAll();
    return std::make_shared<const LogTemplate>(
        LogTemplate::fromJson(kit::parseJson(std::string_view(bytes.constData(), size_t(bytes.size())))));
}

const Json* field(const Json& map, const char* key) { return fieldOf(map, key); }

std::optional<long long> wholeNumber(const Json* value)
{
    // A whole number beyond the signed range reads as negative and so names no version.
    if (!value || !value->is_number_integer())
        return std::nullopt;
    return value->get<long long>();
}

std::optional<QString> nonEmptyText(const Json* value)
{
    if (!value || !value->is_string() || value->get_ref<const std::string&>().empty())
        return std::nullopt;
    return kit::toQString(value->get_ref<const std::string&>());
}

// Workspace template versions by uuid + "@" + version; none records a version whose
// document did not read. Kept for the whole run: a version is read at most once.
std::unordered_map<std::string, LogTemplatePtr>& parsed()
{
    static std::unordered_map<std::string, LogTemplatePtr> cache;
    return cache;
}

// The template of a built-in key (whatever the version), or of a workspace template
// uuid at the given version (none: its current one).
LogTemplatePtr find(const Json& reference, const QString& key, std::optional<long long> version)
{
    for (const LogTemplatePtr& builtIn : LogTemplate::builtIn())
        if (builtIn->key == key)
            return builtIn;

    // A "log_templates" that is not a list holds no templates.
    const Json* list = field(reference, "log_templates");
    if (!list || !list->is_array())
        return nullptr;
    const std::string uuid = key.toStdString();
    const Json* entry = nullptr;
    for (const Json& element : *list) {
        const Json* id = field(element, "uuid");
        if (id && id->is_string() && id->get_ref<const std::string&>() == uuid) {
            entry = &element;
            break;
        }
    }
    if (!entry)
        return nullptr;

    if (!version)
        version = wholeNumber(field(*entry, "version"));
    const std::string versionText = version ? std::to_string(*version) : std::string("null");
    const Json* versions = field(*entry, "versions");
    const Json* document = versions ? field(*versions, versionText.c_str()) : nullptr;
    if (!document || !document->is_object())
        return nullptr;

    const std::string cacheKey = uuid + "@" + versionText;
    auto& cache = parsed();
    if (auto hit = cache.find(cacheKey); hit != cache.end())
        return hit->second;
    LogTemplatePtr read;
    try {
        read = std::make_shared<const LogTemplate>(LogTemplate::fromJson(*document));
    } catch (const TemplateFormatError&) {
        read = nullptr;
    }
    cache.emplace(cacheKey, read);
    return read;
}

} // namespace

LogTemplatePtr LogTemplate::as1726()
{
    static const LogTemplatePtr t = readBuiltIn("as1726");
    return t;
}

LogTemplatePtr LogTemplate::rms()
{
    static const LogTemplatePtr t = readBuiltIn("rms");
    return t;
}

LogTemplatePtr LogTemplate::gintAu()
{
    static const LogTemplatePtr t = readBuiltIn("gint_au");
    return t;
}

const std::vector<LogTemplatePtr>& LogTemplate::builtIn()
{
    static const std::vector<LogTemplatePtr> all = {as1726(), rms(), gintAu()};
    return all;
}

LogTemplatePtr LogTemplate::forReference(const Json& reference, const Json& pin,
                                         const std::optional<QString>& projectTemplate)
{
    if (const Json* ref = field(pin, "ref"); ref && ref->is_string())
        if (LogTemplatePtr t = find(reference, kit::toQString(ref->get_ref<const std::string&>()),
                                    wholeNumber(field(pin, "version"))))
            return t;
    if (projectTemplate && !projectTemplate->isEmpty())
        if (LogTemplatePtr t = find(reference, *projectTemplate, std::nullopt))
            return t;
    const Json* logging = field(reference, "borehole_logging");
    if (std::optional<QString> fallback = nonEmptyText(logging ? field(*logging, "ground_log_template") : nullptr))
        if (LogTemplatePtr t = find(reference, *fallback, std::nullopt))
            return t;
    return as1726();
}

} // namespace drelk
