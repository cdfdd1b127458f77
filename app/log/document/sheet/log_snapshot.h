#pragma once
// The frozen input of one hole's log sheets: the hole's document, its project's details,
// its records by table, the workspace reference data, the template the sheets are drawn
// with and, for a test pit, its excavation photo and sketch. Everything is copied when
// the snapshot is made and never changes afterwards, so one snapshot can be read by
// several renderings at once; every value below is a pure function of it.

#include "app/log/document/log_template.h"
#include "app/log/document/sheet/log_sheet_plan.h"
#include "app/log/log_options.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

class Reference;

// One picture of a test pit's log: "excavation" or "sketch", its encoded bytes (any
// common raster format, not decoded here) and its caption.
struct LogImage {
    QString photoType;
    QByteArray bytes;
    std::optional<QString> caption;
};

class LogSnapshot {
public:
    // `records` maps table names to lists of record maps, in the order given. Without a
    // template the hole's pin, the project's template key, the workspace default and
    // then the built-in as1726 are tried in turn. A project "log_template" that is a map
    // or a hole "log_template_pin" that is a text throws kit::JsonFormatError.
    LogSnapshot(Json hole, std::vector<LogImage> images, Json project, Json records, Json reference,
                LogTemplatePtr logTemplate = nullptr);

    const Json hole;
    const std::vector<LogImage> images;
    const Json project;
    const Json records;
    const Json reference;
    const LogTemplatePtr logTemplate;

    bool testPit() const;
    // "test_pit_data" for a test pit, else "borehole_data"; the map under it, or {}.
    QString settingsKey() const;
    const Json& settings() const;
    // The settings' "depth_per_sheet", else the template page's, else 10.
    double metresPerSheet() const;
    // "final_depth", 0 when it does not read.
    double finalDepth() const;
    // None for a test pit; else the settings' "corehole_break_depth" when set (none when
    // it does not read), else the shallowest top of a coring boring method.
    std::optional<double> coringDepth() const;
    // Made anew on every call; throws as the plan does.
    LogSheetPlan plan() const;
    // The table's records; an empty list for a table the snapshot does not hold.
    const Json& rows(const QString& table) const;
    // The project's logging options with this hole's overrides.
    LogOptions options() const;
    // The reference data's "region" "code".
    std::optional<QString> region() const;
    // The template's code tables with the workspace's overrides, then the override
    // tables the template lacks; always holds "sample" and "defect".
    const std::vector<LogCodeTable>& codes() const { return codes_; }
    const LogCodeTable* codeTable(const QString& name) const;
    // The workspace's ground materials and patterns, read once; none when the
    // reference data holds malformed ones.
    const Reference& ground() const { return *ground_; }
    // The kind a defect type behaves as: the workspace's "behaves_as" for its own types,
    // otherwise the type itself ("core_loss" marks core loss).
    QString defectKind(const QString& defectType) const;

    // The hole's "identifier" as text ("" when none).
    QString identifier() const;
    // The snapshot's data problems, in the order the log reports them.
    QStringList diagnostics() const;
    // Geology unit code to colour, from the project's "geology_units"; a later entry
    // replaces an earlier one of the same code.
    std::vector<std::pair<QString, QString>> unitColours() const;

private:
    std::vector<LogCodeTable> codes_;
    std::vector<std::pair<QString, QString>> defectKinds_;
    std::shared_ptr<const Reference> ground_;
};

} // namespace drelk
