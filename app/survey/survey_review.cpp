/*
 * Keeps the user's choices over a survey document from the server and sends them back. The choices
 * are held by reading uuid, apart from the document, so they outlast its replacement when a
 * reading is moved. Moving and writing share the busy, error and done state: each marks itself
 * busy and clears the old error before its request, and clears the busy mark after an answer or a
 * refusal. Once done is set, readings can no longer be ticked or moved.
 */
#include "app/survey/survey_review.h"

#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/json_values.h"
#include "core/src/sync/sync_engine.h"

namespace drelk {

namespace {

const char* const positionFields[] = { "latitude", "longitude", "easting", "northing", "ground_level", "bearing" };

QString uuidOf(const kit::Json& reading) { return kit::textOr(reading, "uuid"); }

bool wasRead(const kit::Json& reading) { return kit::textOr(reading, "status") == QLatin1String("completed"); }

// An id that is missing, null, a string or a fraction counts as no id, so get() below only ever
// sees an integer.
std::optional<long long> holeIdAt(const kit::Json& reading, const char* key)
{
    const auto found = reading.find(key);
    if (found == reading.end() || !found->is_number_integer())
        return std::nullopt;
    return found->get<long long>();
}

} // namespace

std::vector<SurveyHoleChoice> surveyHoleChoices(const std::vector<LocationOnDevice>& holes)
{
    std::vector<SurveyHoleChoice> choices;
    // A hole without a server id is left out, because a reading is assigned by that id.
    for (const LocationOnDevice& hole : holes)
        if (hole.type() == QLatin1String("borehole") && hole.location.serverId)
            choices.push_back({ .identifier = hole.identifier(), .serverId = *hole.location.serverId });
    return choices;
}

bool surveyReadingReady(const kit::Json& reading)
{
    return wasRead(reading) && kit::flag(kit::mapAt(reading, "validation"), "ready_to_apply");
}

SurveyReview::SurveyReview(kit::Api& api, kit::SyncEngine& engine, QString investigationUuid, kit::Json survey)
    : api_(api)
    , engine_(engine)
    , investigationUuid_(std::move(investigationUuid))
    , survey_(std::move(survey))
{
    // Runs in the body because readings() needs survey_ in place. Readings that are not ready get
    // an explicit false; replace_ stays empty, as its lookup falls back to true.
    for (const kit::Json* reading : readings())
        chosen_[uuidOf(*reading)] = surveyReadingReady(*reading);
}

// The pointers lead into survey_, so they must not be kept across an assignment to it.
std::vector<const kit::Json*> SurveyReview::readings() const { return kit::objectsIn(kit::listAt(survey_, "items")); }

const kit::Json* SurveyReview::readingOf(const QString& uuid) const
{
    for (const kit::Json* reading : readings())
        if (uuidOf(*reading) == uuid)
            return reading;
    return nullptr;
}

bool SurveyReview::canTick(const kit::Json& reading) const
{
    // Errors alone block a tick: a reading that was read but is not ready to apply starts
    // unticked, yet may be ticked by hand.
    return wasRead(reading) && kit::listAt(kit::mapAt(reading, "validation"), "errors").empty() && !done_;
}

bool SurveyReview::canMove(const kit::Json& reading) const { return wasRead(reading) && !busy_ && !done_; }

std::optional<long long> SurveyReview::holeOf(const kit::Json& reading, const std::vector<SurveyHoleChoice>& choices) const
{
    // The target wins even when it is not on offer: with target 7, match 9 and only 9 among the
    // choices, the result is no hole, not 9.
    const auto hole = holeIdAt(reading, "target_location_id") ? holeIdAt(reading, "target_location_id")
                                                              : holeIdAt(reading, "matched_location_id");
    const bool offered = hole && std::any_of(choices.begin(), choices.end(), [&](const SurveyHoleChoice& c) { return c.serverId == *hole; });
    return offered ? hole : std::nullopt;
}

int SurveyReview::chosenCount() const
{
    int count = 0;
    // Goes through the readings rather than chosen_, so an entry whose reading is no longer in the
    // survey is not counted. Each true adds 1.
    for (const kit::Json* reading : readings())
        count += chosen(uuidOf(*reading));
    return count;
}

QString SurveyReview::writeLabel() const
{
    // busy_ may also hold the uuid of a reading being moved; the label then still shows the count.
    if (busy_ == surveyApplying)
        return QStringLiteral("Writing…");
    const int n = chosenCount();
    return QStringLiteral("Write %1 %2").arg(n).arg(n == 1 ? QStringLiteral("position") : QStringLiteral("positions"));
}

kit::Json SurveyReview::applyItems() const
{
    kit::Json items = kit::Json::array();
    for (const kit::Json* reading : readings()) {
        const QString uuid = uuidOf(*reading);
        if (!chosen(uuid))
            continue;
        // An empty list still goes out with the reading when it may not replace a position; the
        // reading itself is not dropped.
        kit::Json fields = kit::Json::array();
        if (replace(uuid))
            for (const char* field : positionFields)
                fields.push_back(field);
        items.push_back(kit::Json { { "uuid", kit::toStdString(uuid) }, { "fields", std::move(fields) } });
    }
    return items;
}

QString SurveyReview::basePath() const
{
    return QStringLiteral("/investigations/") + investigationUuid_ + QStringLiteral("/survey-imports/")
        + kit::textOr(survey_, "uuid");
}

QCoro::Task<> SurveyReview::assign(QString reading, long long holeServerId)
{
    busy_ = reading;
    error_.reset();
    const kit::Json* current = readingOf(reading);
    // Sends back the version and result this review was showing, along with the new hole. The body
    // is complete before the await, so the pointer into survey_ is not needed afterwards.
    kit::Json body { { "review_version", current ? current->value("review_version", kit::Json()) : kit::Json() },
                     { "target_location_id", holeServerId },
                     { "reviewed_result", current ? kit::mapAt(*current, "effective_result") : kit::Json::object() } };
    try {
        auto moving = api_.request(basePath() + QStringLiteral("/items/") + reading, kit::jsonRequest("PATCH", body));
        const kit::Json answer = co_await moving;
        survey_ = kit::mapAt(answer, "survey_import");
        // Looked up again because the assignment above replaced the document that the earlier
        // pointer led into. Only this reading's tick is reset, from the server's new verdict; the
        // other ticks stay as the user left them.
        const kit::Json* moved = readingOf(reading);
        chosen_[reading] = moved && surveyReadingReady(*moved);
    } catch (const kit::ApiException& refusal) {
        // A refused request leaves the survey and the ticks as they were.
        error_ = refusal.message;
    }
    busy_.reset();
}

QCoro::Task<> SurveyReview::apply()
{
    busy_ = surveyApplying;
    error_.reset();
    try {
        auto applying = api_.request(basePath() + QStringLiteral("/apply"), kit::jsonRequest("POST", kit::Json { { "items", applyItems() } }));
        const kit::Json answer = co_await applying;
        // The sync is awaited before done_ is set, since the message says the positions are on
        // this computer too.
        auto syncing = engine_.sync();
        co_await syncing;
        done_ = kit::readString(answer, "message").value_or(QStringLiteral("Applied.")) + QStringLiteral(" They are on this computer too.");
    } catch (const kit::ApiException& refusal) {
        error_ = refusal.message;
    }
    busy_.reset();
}

} // namespace drelk
