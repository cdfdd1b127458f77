#pragma once
// The log sheet template: how a hole's log sheets are printed.
//
// A template has two forms. The stored form is a JSON object (built-ins, workspace
// templates in the reference data, template files); `LogTemplate::fromJson` checks it
// strictly and builds the working form below, `LogTemplate::toJson` writes it back in
// the writer's key order, leaving values at their defaults out. A document that breaks
// any rule is refused whole with a `TemplateFormatError` whose message names the part
// that is wrong; editors show that message word for word.
//
// Geometry is in points from the top left corner of the page, x to the right and y
// downward. A column stores no width: it ends where the next one starts, the last one
// at the page's `right`.
//
// The working form is read-only once built: templates are shared as
// `LogTemplatePtr` (a pointer to const) by every rendering and view.

#include "core/src/json_fwd.h"

// Column options are free JSON values, held as they are read.
#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace drelk {

using kit::Json;

// A template document that breaks a rule of the format. Carries one message meant for
// the user.
class TemplateFormatError : public std::runtime_error {
public:
    explicit TemplateFormatError(const QString& message);
    QString message() const;
};

// Line weights in pt. The optional ones are drawn only when set.
struct LogLines {
    double frame = 0.45;
    double groups = 0.45;
    double headings = 0.45;
    double body_top = 0.45;
    double body_foot = 0.45;
    double rule = 0.45;
    double end = 0.45;
    std::optional<double> axis;
    std::optional<double> heading_rule;
    double heading_rule_gap = 4.4;
    std::optional<double> head_frame;
    double grid = 0.3;

    static LogLines fromJson(const Json& json);
    Json toJson() const;
};

// The page: its size, the sheet's edges, the rows from the frame top down, text sizes.
struct LogPage {
    double width = 0;
    double height = 0;
    double left = 0;
    double right = 0;
    double frame_top = 0;
    double frame_bottom = 0;
    double group_top = 0;   // equal to heading_top when the sheet has no group row
    double heading_top = 0;
    double body_top = 0;    // depth runs from body_top to body_bottom
    double body_bottom = 0;
    double footnote_y = 0;
    double text_size = 0;
    double line_gap = 0;
    double band_text_size = 0;
    double band_line_gap = 0;
    std::optional<double> metres_per_sheet; // used when the hole sets none
    LogLines lines;

    static LogPage fromJson(const Json& json);
    Json toJson() const;
};

// A column heading. Styles: "none", "rotated", "flat", "depth_rl", "scale".
struct LogHeading {
    QString style = QStringLiteral("none");
    QStringList lines;
    QStringList alternate; // printed by "spacing" when it shows fracture frequency
    std::optional<double> size;
    std::optional<double> top; // the y where the heading starts instead of heading_top

    // `where` names the heading in messages ("as1726 soil sheet depth").
    static LogHeading fromJson(const Json& json, const QString& where);
    Json toJson() const;
};

// One column: the track it shows (`key`), its left edge and its painter's options.
struct LogColumn {
    QString key;
    double x = 0;
    LogHeading heading;
    Json options = Json::object();

    // The 25 track keys, in the reader's order.
    static const QStringList& tracks();
    // `where` names the family ("as1726 soil sheet").
    static LogColumn fromJson(const Json& json, const QString& where);
    Json toJson() const;
};

// A labelled band over the columns `from` to `to`, both included.
struct LogGroup {
    QString label;
    QString from;
    QString to;
    std::optional<double> top;    // both or neither; without them the band fills
    std::optional<double> bottom; // the group row
    double size = 7;

    static LogGroup fromJson(const Json& json, const QString& where, const QStringList& columnKeys);
    Json toJson() const;
};

// One column layout: the borehole ("soil"), test pit ("pit") or cored ("core") sheet.
struct LogFamily {
    QString title;
    QString sheet_of = QStringLiteral("of");
    bool bold_groups = false;
    std::vector<LogGroup> groups;
    std::vector<LogColumn> columns; // left to right

    static LogFamily fromJson(const Json& json, const LogPage& page, const QString& where);
    Json toJson() const;
};

// A placed header item: a text with tokens such as "{hole.id}", or the logo.
struct LogItem {
    QString text;
    double x = 0;
    double y = 0;
    double size = 6.8;
    bool bold = false;
    bool italic = false;
    bool logo = false;
    QString fit = QStringLiteral("wrap");   // "wrap" or "shrink", used with a width
    QString align = QStringLiteral("left"); // "left", "centre" or "right" at x
    std::optional<double> width;
    std::optional<double> height;
    std::optional<QString> field; // the hole field shown; a click on the item opens it
    QStringList families;         // empty: printed on every family

    bool on(const QString& family) const;
    static LogItem fromJson(const Json& json, const LogPage& page, const QString& where);
    Json toJson() const;
};

// A straight header line.
struct LogRule {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    double weight = 0.45;
    QStringList families; // empty: drawn on every family

    bool on(const QString& family) const;
    static LogRule fromJson(const Json& json, const QString& where);
    Json toJson() const;
};

// The sheet header: style "as1726" (the coded block, which ignores items and rules) or
// "items" (exactly the placed items and rules).
struct LogHeader {
    QString style;
    std::vector<LogItem> items;
    std::vector<LogRule> rules;

    // `templateKey` names the template in messages.
    static LogHeader fromJson(const Json& json, const LogPage& page, const QString& templateKey);
    Json toJson() const;
};

// The fixed texts of the sheets; they may hold "{kind}", "{hole}", "{depth}",
// "{reason}" and "{reason|stop}".
struct LogWording {
    QString coring_starts;
    QString continued_as_cored;
    QString terminated;
    QString terminated_because;
    QString borehole_kind;
    QString pit_kind;
    QString footnote;
    QString not_encountered;
    QString continued_layer; // may be empty

    static LogWording fromJson(const Json& json, const QString& templateKey);
    Json toJson() const;
};

// Strength and spacing class scales.
struct LogScales {
    QStringList strength_classes;      // weakest to strongest, at least two
    std::vector<double> strength_edges; // Is(50) MPa between neighbouring classes
    std::vector<double> spacing_edges;  // mm, at least two

    static LogScales fromJson(const Json& json, const QString& templateKey);
    Json toJson() const;
};

// One code table: stored values to printed codes, in the order read.
struct LogCodeTable {
    QString name;
    std::vector<std::pair<QString, QString>> entries;

    std::optional<QString> code(const QString& value) const;
};

struct LogFormats {
    // One of "dd/mm/yyyy", "d/m/yy", "yyyy-mm-dd", "mm/dd/yyyy"; none: the region's.
    std::optional<QString> date;
};

struct LogTemplate;
using LogTemplatePtr = std::shared_ptr<const LogTemplate>;

struct LogTemplate {
    QString key;
    QString name;
    long long version = 1;
    LogPage page;
    LogHeader header;
    LogFamily soil;
    LogFamily pit;
    LogFamily core;
    LogWording wording;
    std::vector<LogCodeTable> codes; // in the order read
    LogScales scales;
    LogFormats formats;

    // "soil", "pit", "core": the model's order of the families.
    static const QStringList& familyKeys();
    // The family of one of the three keys; any other key is a programming error
    // (std::invalid_argument).
    const LogFamily& family(const QString& key) const;
    const LogCodeTable* codeTable(const QString& name) const;

    static LogTemplate fromJson(const Json& json);
    Json toJson() const;
    // toJson as compact JSON text.
    QString encode() const;

    // --- built-ins and the choice of a hole's template (log_template_builtin.cpp) ---

    // The three built-ins in the order "as1726", "rms", "gint_au"; each is read from
    // the program's resources on first use.
    static const std::vector<LogTemplatePtr>& builtIn();
    static LogTemplatePtr as1726();
    static LogTemplatePtr rms();
    static LogTemplatePtr gintAu();

    // The template to print a hole with, first hit wins: the hole's pin {"ref",
    // "version"} (null or not an object: none), the project's template key, the
    // reference data's "borehole_logging" "ground_log_template", then as1726. A key is
    // a built-in key or a workspace template uuid from the reference data's
    // "log_templates". Never fails; a workspace template version that does not read
    // counts as missing, and each version is read at most once per run.
    static LogTemplatePtr forReference(const Json& reference, const Json& pin,
                                       const std::optional<QString>& projectTemplate);
};

} // namespace drelk
