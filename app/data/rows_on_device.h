#pragma once
// Rows as the pages see them: a project with its investigations, an investigation with
// its hole and pending counts and its job, a hole with its live claim, a site document,
// and a hole's record counts. Each is made anew at every emission of a stream and reads
// its row's document afresh on every getter call; a hole also carries the summary of its
// document read with the row.

#include "app/db/app_tables.h"
#include "core/src/json_fwd.h"

#include <QDateTime>
#include <optional>
#include <utility>
#include <vector>

namespace drelk {

class LogOptions;
struct GeologyUnit;

// Natural order of texts: lower-cased, runs of digits compared as numbers and other runs
// as text; negative when `a` comes first.
int naturalCompare(const QString& a, const QString& b);

struct ProjectOnDevice {
    // Sorts a copy of the investigations by their documents' "number".
    ProjectOnDevice(std::optional<Project> project, std::vector<Investigation> investigations);

    std::optional<Project> project;
    std::vector<Investigation> investigations;

    std::optional<QString> uuid() const;
    kit::Json data() const;
    QString number() const;
    QString name() const;
    QString sortKey() const;
    LogOptions logOptions() const;
    std::vector<GeologyUnit> geologyUnits() const;
    // The "design_lines" entries that are maps, in order.
    std::vector<kit::Json> designLines() const;
    std::optional<QString> officeUuid() const;
    QString address() const;
    QString clientName() const;
    std::optional<QString> firmJobNumber() const;
    bool unsent() const;

    bool operator==(const ProjectOnDevice&) const = default;
};

struct InvestigationOnDevice {
    Investigation investigation;
    int holeCount = 0;
    int pendingCount = 0;
    std::optional<kit::Json> job;

    kit::Json data() const;
    QString number() const;
    QString title() const;
    QString status() const;
    QString projectName() const;
    QString jobNumber() const;
    bool mine() const;
    bool matches(const QString& query) const;

    bool operator==(const InvestigationOnDevice&) const = default;
};

// What lists of holes show of a hole's document, read with the row: a list of thousands
// of holes then shows them without decoding every document on the user interface thread.
struct HoleSummary {
    QString identifier;
    std::optional<double> finalDepth; // none when the document gives none
    QString type; // "location_type", "borehole" when absent
    bool locked = false; // "is_locked" is true

    static HoleSummary of(const QString& data);
    bool operator==(const HoleSummary&) const = default;
};

struct LocationOnDevice {
    // Keeps the claim only when it is live at `now`: no expiry, or an expiry after it. The
    // summary is read from the location's document.
    LocationOnDevice(Location location, std::optional<Claim> claim, QString deviceUuid,
                     const QDateTime& now = QDateTime::currentDateTimeUtc());
    // With the summary already read from the location's document.
    LocationOnDevice(Location location, HoleSummary summary, std::optional<Claim> claim, QString deviceUuid,
                     const QDateTime& now);

    Location location;
    std::optional<Claim> claim;
    QString deviceUuid;
    // Of the document the hole was made with; the getters below read the current one.
    HoleSummary summary;

    kit::Json data() const;
    QString identifier() const;
    double finalDepth() const;
    bool heldHere() const;
    bool heldElsewhere() const;
    std::optional<QString> day() const;
    QString type() const;
    QString status() const;

    bool operator==(const LocationOnDevice&) const = default;
};

struct SectionOnDevice {
    DesktopSection section;

    QString uuid() const { return section.uuid; }
    kit::Json data() const;
    QString name() const;
    kit::Json document() const;

    bool operator==(const SectionOnDevice&) const = default;
};

struct HoleCounts {
    // Kind → number of rows, in first-seen order.
    std::vector<std::pair<QString, long long>> counts;
    long long unsent = 0;

    long long of(const QString& kind) const;
    bool operator==(const HoleCounts&) const = default;
};

} // namespace drelk
