#pragma once
// The ten values that describe a project wherever it is made or edited (name, job
// number, client, the four parts of the site, notes, and the first investigation's
// coordinate system and vertical datum), with the chosen client's uuid. The fields
// remember what was loaded, tell whether anything changed, and make the attribute maps
// that the repository writes for a new project and the patches for an existing one.

#include "app/log/reference.h"
#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace drelk {

struct ProjectPatches {
    kit::Json project = kit::Json::object();
    kit::Json log = kit::Json::object();
};

class ProjectFields {
public:
    struct Input {
        const char* key;
        QString label;
    };
    // The ten inputs in form order: "name", "job_number", "client", "address", "city",
    // "state", "zip_code", "description", "coordinate_system", "vertical_datum".
    static const std::array<Input, 10>& all();

    static const QString defaultCoordinateSystem; // "GDA2020 / MGA"
    static const QString defaultDatum;            // "AHD"
    // The suggestion lists of the coordinate system and the vertical datum.
    static const QStringList& coordinateSystems();
    static const QStringList& verticalDatums();

    // A new project: the coordinate system and datum start as the given defaults, else
    // as the standard ones.
    static ProjectFields forNewProject(std::optional<QString> coordinateSystem, std::optional<QString> datum);
    // An existing project and its first investigation (an empty map for none): absent
    // values load as empty texts, so nothing the documents do not hold is shown as theirs.
    static ProjectFields of(const kit::Json& project, const kit::Json& log);

    QString text(const char* key) const;
    // Typing into the client clears the chosen client.
    void setText(const char* key, const QString& text);
    void chooseClient(const ClientRef& client);
    const std::optional<QString>& clientUuid() const { return clientUuid_; }

    // The ten keys in order, each to its text trimmed.
    kit::Json snapshot() const;
    // A snapshot value differs from the loaded one; the client's uuid alone never does.
    bool changed() const;
    // Takes the current values as the loaded ones and returns them.
    kit::Json saved();

    // A new project's attributes: the seven project texts trimmed ("" when empty), then
    // "client_uuid" and "client_name".
    kit::Json projectAttributes(const std::vector<ClientRef>& clients) const;
    // A new first investigation's "coordinate_system" and "vertical_datum", trimmed.
    kit::Json logAttributes() const;
    // The changed values of an existing project, an emptied one as null; the client pair
    // when the client changed.
    ProjectPatches changes(const std::vector<ClientRef>& clients) const;

    // The line under the client input, none when it is empty.
    std::optional<QString> clientHelp(const std::vector<ClientRef>& clients) const;
    // The clients whose name holds the typed client text, at most 8; none for no text.
    std::vector<ClientRef> clientSuggestions(const std::vector<ClientRef>& clients) const;
    // The entries of a suggestion list that hold `text` (not trimmed), ignoring case.
    static QStringList offered(const QStringList& list, const QString& text);

private:
    ProjectFields() = default;
    static size_t indexOf(const char* key);
    void clientPair(kit::Json& into, const std::vector<ClientRef>& clients) const;

    std::array<QString, 10> texts_{};
    std::optional<QString> clientUuid_{};
    kit::Json original_ = kit::Json::object();
};

} // namespace drelk
