/*
 * Holds the ten texts of the project form in one array and turns them into the JSON that the
 * repository writes. Comparison rests on snapshot(), the trimmed texts by key: the factories keep
 * one as original_, and changed() and changes() compare the current one with it. The client is a
 * text plus an optional uuid: choosing a client sets both, typing another text drops the uuid, and
 * clientPair() settles which uuid goes with the name when attributes or patches are made.
 */
#include "app/desktop/project/project_fields.h"

#include "app/desktop/project/project_match.h"
#include "core/src/json_values.h"

#include <cstring>
#include <stdexcept>

namespace drelk {

using kit::Json;

const QString ProjectFields::defaultCoordinateSystem = QStringLiteral("GDA2020 / MGA");
const QString ProjectFields::defaultDatum = QStringLiteral("AHD");

// An entry's position here is its index in texts_. of() fills texts_ by position, so a new or
// moved input has to be changed in both places.
const std::array<ProjectFields::Input, 10>& ProjectFields::all()
{
    static const std::array<Input, 10> inputs{{
        {"name", QStringLiteral("Project name *")},
        {"job_number", QStringLiteral("Job number")},
        {"client", QStringLiteral("Client")},
        {"address", QStringLiteral("Site address")},
        {"city", QStringLiteral("Suburb / city")},
        {"state", QStringLiteral("State")},
        {"zip_code", QStringLiteral("Postcode")},
        {"description", QStringLiteral("Notes")},
        {"coordinate_system", QStringLiteral("Coordinate system")},
        {"vertical_datum", QStringLiteral("Vertical datum")},
    }};
    return inputs;
}

const QStringList& ProjectFields::coordinateSystems()
{
    static const QStringList list{"GDA2020 / MGA", "MGA2020 Zone 49", "MGA2020 Zone 50", "MGA2020 Zone 51",
        "MGA2020 Zone 52", "MGA2020 Zone 53", "MGA2020 Zone 54", "MGA2020 Zone 55", "MGA2020 Zone 56",
        "MGA2020 Zone 57", "MGA94 Zone 55", "MGA94 Zone 56", "WGS84", "Local grid"};
    return list;
}

const QStringList& ProjectFields::verticalDatums()
{
    static const QStringList list{"AHD", "AHD (Tasmania)", "Local datum", "Chart datum"};
    return list;
}

// Compares the characters, since equal literals need not share an address. "client" gives 2; an
// unknown key throws, so a mistyped key fails at its first use.
size_t ProjectFields::indexOf(const char* key)
{
    for (size_t i = 0; i < all().size(); ++i)
        if (std::strcmp(all()[i].key, key) == 0)
            return i;
    throw std::invalid_argument(std::string("No project field ") + key);
}

ProjectFields ProjectFields::forNewProject(std::optional<QString> coordinateSystem, std::optional<QString> datum)
{
    ProjectFields fields;
    // The standard value replaces only a missing default; a default that is an empty text stays
    // empty.
    fields.texts_[indexOf("coordinate_system")] = coordinateSystem.value_or(defaultCoordinateSystem);
    fields.texts_[indexOf("vertical_datum")] = datum.value_or(defaultDatum);
    // The defaults count as loaded, so an untouched new form reports no change.
    fields.original_ = fields.snapshot();
    return fields;
}

ProjectFields ProjectFields::of(const Json& project, const Json& log)
{
    // Values of another type than the one expected read as absent.
    auto text = [](const Json& map, const char* key) { return map.is_object() ? kit::textOr(map, key) : QString(); };
    // The conditional yields a temporary, which the reference keeps alive to the end of the
    // function.
    const Json& site = project.is_object() ? kit::mapAt(project, "site") : Json::object();
    const Json& client = project.is_object() ? kit::mapAt(project, "client") : Json::object();
    ProjectFields fields;
    // In the order of all(), which is not the order of the source documents: the texts come from
    // four different maps.
    fields.texts_ = {text(project, "name"), text(project, "job_number"), text(client, "name"), text(site, "address"),
        text(site, "city"), text(site, "state"), text(site, "zip_code"), text(project, "description"),
        text(log, "coordinate_system"), text(log, "vertical_datum")};
    fields.clientUuid_ = kit::readString(client, "uuid");
    // Rows that came back from the server carry the client as it was sent.
    if (project.is_object() && !project.contains("client")) {
        // What decides is whether the key "client" is there, not what it holds: with a null client
        // the two flat keys are not read.
        fields.texts_[indexOf("client")] = text(project, "client_name");
        fields.clientUuid_ = kit::readString(project, "client_uuid");
    }
    fields.original_ = fields.snapshot();
    return fields;
}

QString ProjectFields::text(const char* key) const
{
    return texts_[indexOf(key)];
}

void ProjectFields::setText(const char* key, const QString& text)
{
    const size_t index = indexOf(key);
    // Setting the same text again keeps the chosen client. Any other text drops it, and typing the
    // old name back does not restore the uuid; clientPair() then looks the name up instead.
    if (texts_[index] == text)
        return;
    texts_[index] = text;
    if (std::strcmp(key, "client") == 0)
        clientUuid_.reset();
}

// Sets text and uuid directly, because setText() would drop the uuid when the name differs.
void ProjectFields::chooseClient(const ClientRef& client)
{
    texts_[indexOf("client")] = client.name;
    clientUuid_ = client.uuid;
}

Json ProjectFields::snapshot() const
{
    Json out = Json::object();
    for (size_t i = 0; i < all().size(); ++i)
        out[all()[i].key] = kit::toStdString(texts_[i].trimmed());
    return out;
}

bool ProjectFields::changed() const
{
    // Both sides are trimmed, so blanks typed around a value are no change.
    return snapshot() != original_;
}

Json ProjectFields::saved()
{
    original_ = snapshot();
    return original_;
}

// Writes both keys in every case, so a uuid never stays behind with another name. An empty name
// gives two nulls; a name without a known client gives a null uuid beside the name.
void ProjectFields::clientPair(Json& into, const std::vector<ClientRef>& clients) const
{
    const QString name = text("client").trimmed();
    if (name.isEmpty()) {
        into["client_uuid"] = nullptr;
        into["client_name"] = nullptr;
        return;
    }
    // A chosen uuid goes before the lookup by name, which matters when two clients share a name.
    std::optional<QString> uuid = clientUuid_;
    if (!uuid)
        if (const auto known = existingClient(clients, name))
            uuid = known->uuid;
    into["client_uuid"] = uuid ? Json(kit::toStdString(*uuid)) : Json();
    into["client_name"] = kit::toStdString(name);
}

Json ProjectFields::projectAttributes(const std::vector<ClientRef>& clients) const
{
    const Json now = snapshot();
    Json out = Json::object();
    // "client" is left out of the list because it is written as the pair below, never under its
    // own key.
    for (const char* key : {"name", "job_number", "address", "city", "state", "zip_code", "description"})
        out[key] = now[key];
    clientPair(out, clients);
    return out;
}

Json ProjectFields::logAttributes() const
{
    const Json now = snapshot();
    return Json{{"coordinate_system", now["coordinate_system"]}, {"vertical_datum", now["vertical_datum"]}};
}

ProjectPatches ProjectFields::changes(const std::vector<ClientRef>& clients) const
{
    const Json now = snapshot();
    ProjectPatches out;
    // A key missing from a patch means untouched, a null means emptied: clearing only the city
    // gives {"city": null}. Reading original_[key] needs the key to be there, which holds because
    // both factories fill original_ from snapshot().
    auto put = [&](Json& patch, const char* key) {
        if (now[key] == original_[key])
            return;
        patch[key] = now[key].get<std::string>().empty() ? Json() : now[key];
    };
    for (const char* key : {"name", "job_number", "address", "city", "state", "zip_code", "description"})
        put(out.project, key);
    if (now["client"] != original_["client"])
        clientPair(out.project, clients);
    for (const char* key : {"coordinate_system", "vertical_datum"})
        put(out.log, key);
    return out;
}

// Tests in the same order as clientPair(), chosen, then known by name, then new, so the line tells
// what would be written. Keep the two in step.
std::optional<QString> ProjectFields::clientHelp(const std::vector<ClientRef>& clients) const
{
    const QString name = text("client").trimmed();
    if (name.isEmpty())
        return std::nullopt;
    if (clientUuid_)
        return QStringLiteral("An existing client");
    if (const auto known = existingClient(clients, name))
        return QStringLiteral("The existing client “") + known->name + QStringLiteral("”");
    return QStringLiteral("A new client, added when this project reaches the server");
}

std::vector<ClientRef> ProjectFields::clientSuggestions(const std::vector<ClientRef>& clients) const
{
    const QString query = text("client").toLower().trimmed();
    std::vector<ClientRef> out;
    if (query.isEmpty())
        return out;
    for (const ClientRef& client : clients) {
        if (client.name.toLower().contains(query))
            out.push_back(client);
        // Stops at the eighth match, so which clients are offered depends on the order of the list
        // given.
        if (out.size() == 8)
            break;
    }
    return out;
}

QStringList ProjectFields::offered(const QStringList& list, const QString& text)
{
    QStringList out;
    // An empty text is contained in every entry and so offers the whole list. "zone 56" offers
    // "MGA2020 Zone 56" and "MGA94 Zone 56".
    for (const QString& entry : list)
        if (entry.toLower().contains(text.toLower()))
            out << entry;
    return out;
}

} // namespace drelk
