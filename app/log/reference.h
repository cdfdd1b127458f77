#pragma once
// The workspace's reference data: the parsed, read-only view of the reference document
// the server sends (record schema, region, ground materials, patterns and colours,
// sample and photo types, strength classes, weathering codes, defect types,
// placeholders, offices, clients, specifications, branding, project-type overrides).
//
// Building one is strict with scalars: a value of the wrong type throws
// kit::JsonFormatError (see the constructor). The getters that read lists of the
// document on demand are lenient or strict as each says.

#include "app/log/record_schema.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

struct GroundPattern {
    QString code;
    QString name;
    std::optional<QString> defaultColour;
    std::optional<QString> category;
    std::optional<Json> recipe;

    static GroundPattern fromJson(const Json& map);
};

struct GroundMaterial {
    long long id = 0;
    QString code;
    QString name;
    QString materialType = QStringLiteral("soil");
    std::optional<QString> classificationCode;
    std::optional<QString> defaultColour;
    std::optional<GroundPattern> pattern;

    static GroundMaterial fromJson(const Json& map);
};

struct ColourOption {
    QString name;
    std::optional<QString> materialScope;

    static ColourOption fromJson(const Json& map);
};

// A defect type of the workspace's own, treated as the standard type `behavesAs`
// wherever only standard types are understood.
struct WorkspaceDefectType {
    QString behavesAs;
    QString code;
    QString key;
    QString label;
};

struct ClientRef {
    QString name;
    QString uuid;
};

class Reference {
public:
    // Throws kit::JsonFormatError when "region" or "borehole_logging" is not an object,
    // "region"."code" not a text, "ground_log_defect_types" not a list, a material,
    // pattern or colour entry malformed, or "record_schema" does not parse.
    explicit Reference(const Json& document, RecordSchemaPtr fallbackSchema = nullptr);

    std::vector<WorkspaceDefectType> workspaceDefectTypes;
    Json json;
    RecordSchemaPtr schema;
    std::vector<GroundMaterial> materials;
    std::vector<GroundPattern> patterns;
    std::vector<ColourOption> colours;
    QStringList sampleTypes;
    QStringList photoTypes;
    QStringList strengthClasses;
    QStringList weatheringCodes;
    Json boreholeLogging;

    // The 13 standard defect types, then the workspace's own keys.
    QStringList defectTypes() const;
    QString defectTypeLabel(const QString& key) const;
    std::optional<QString> standardDefectType(const std::optional<QString>& key) const;
    const GroundMaterial* material(std::optional<long long> id) const;
    const GroundPattern* pattern(const std::optional<QString>& code) const;
    // The office's "logo_url", else the branding's; throws when "branding" is not an
    // object or a "logo_url" read is not a text.
    std::optional<QString> logoFor(const std::optional<QString>& officeUuid) const;
    // Throw when "offices" / "specifications" is present and not a list.
    std::vector<Json> offices() const;
    std::vector<Json> labStandards() const;
    // Entries whose "uuid" and "name" are texts; throws on an entry that is not an object.
    std::vector<ClientRef> clients() const;
    // Trimmed, non-empty placeholder words; throws when the list is not a list.
    QStringList placeholders() const;
    // The "project_types" override value, unchanged (null when absent).
    Json projectTypes() const;
    std::optional<QString> region() const;

    static const QStringList& standardDefectTypes();
};

// Labels for codes and the moisture choices.
class Vocab {
public:
    Vocab() = delete;
    // "fracture_zone" → "Fracture zone"; three fixed exceptions ("trial_pit" → "Test pit").
    static QString label(const QString& code);
    // Plastic-limit terms first for classification codes that begin with C, M or O.
    static std::vector<std::pair<QString, QString>> moistureOptions(const std::optional<QString>& classificationCode);
};

} // namespace drelk
