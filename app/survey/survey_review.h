#pragma once
// The review of a survey import read by the server: which readings are to be written
// and whether each may replace a position already set, moving a reading to another hole
// (the server checks it again), and writing the chosen ones, after which a sync brings
// the positions the server wrote to this computer. Nothing here writes to the database.

#include "app/data/rows_on_device.h"
#include "core/src/json_fwd.h"

#include <nlohmann/json.hpp>

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace kit {
class Api;
class SyncEngine;
}

namespace drelk {

struct SurveyHoleChoice {
    QString identifier;
    long long serverId = 0;
    bool operator==(const SurveyHoleChoice&) const = default;
};

// The boreholes (a hole without a type counts as one) that are on the server, in order.
std::vector<SurveyHoleChoice> surveyHoleChoices(const std::vector<LocationOnDevice>& holes);

// Read ("completed") and held ready to apply by the server.
bool surveyReadingReady(const kit::Json& reading);

inline const QString surveyApplying = QStringLiteral("apply");

class SurveyReview {
public:
    // Every ready reading starts chosen, and every one may replace a position.
    SurveyReview(kit::Api& api, kit::SyncEngine& engine, QString investigationUuid, kit::Json survey);

    const kit::Json& survey() const { return survey_; }
    // The readings ("items"), in order.
    std::vector<const kit::Json*> readings() const;

    bool chosen(const QString& reading) const { return chosen_.value(reading, false); }
    void setChosen(const QString& reading, bool chosen) { chosen_[reading] = chosen; }
    bool replace(const QString& reading) const { return replace_.value(reading, true); }
    void setReplace(const QString& reading, bool replace) { replace_[reading] = replace; }

    // A reading may be ticked when it was read, has no validation errors, and nothing is
    // written yet; moved when it was read and nothing is under way or written.
    bool canTick(const kit::Json& reading) const;
    bool canMove(const kit::Json& reading) const;
    // The hole shown for a reading: its target, else the hole the server matched, when
    // that is one of the choices.
    std::optional<long long> holeOf(const kit::Json& reading, const std::vector<SurveyHoleChoice>& choices) const;

    int chosenCount() const;
    // "Writing…" while writing, else "Write 1 position", "Write 3 positions".
    QString writeLabel() const;
    // The "items" of the apply: each chosen reading in order, with the six position
    // fields when it may replace, else none.
    kit::Json applyItems() const;

    // "apply" while writing, or the uuid of the reading being moved.
    const std::optional<QString>& busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& done() const { return done_; }

    // Moves the reading to the hole; the server's answer becomes the survey, and decides
    // whether the reading is chosen. A refusal becomes the error.
    QCoro::Task<> assign(QString reading, long long holeServerId);
    // Writes the chosen readings, then runs a sync and waits for it. A refusal becomes the
    // error and nothing is done.
    QCoro::Task<> apply();

private:
    QString basePath() const;
    const kit::Json* readingOf(const QString& uuid) const;

    kit::Api& api_;
    kit::SyncEngine& engine_;
    QString investigationUuid_;
    kit::Json survey_;
    QHash<QString, bool> chosen_;
    QHash<QString, bool> replace_;
    std::optional<QString> busy_;
    std::optional<QString> error_;
    std::optional<QString> done_;
};

} // namespace drelk
