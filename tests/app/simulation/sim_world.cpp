/*
 * Plays a seeded random story of three devices against one server in the same process and reports
 * what was lost, doubled or left different. World::run starts the devices, makes the steps, lets
 * the world go quiet and then calls check. Requests go from a device's SimNetwork through serve,
 * which may lose them and notes what the server stored. Successful edits are entered in changes_,
 * which check later looks up on the server, in the reviews and among the discarded changes. The
 * order of random draws belongs to a seed: one more draw changes the steps after it.
 */
#include "tests/app/simulation/sim_world.h"

#include "app/data/repository.h"
#include "app/data/server_request.h"
#include "app/db/app_database.h"
#include "app/widgets/settings/sign_out_with_care.h"
#include "app/sync/claim_keeper.h"
#include "app/sync/engine_for_claims.h"
#include "app/sync/log_sync_adapter.h"
#include "app/sync/photo_uploader.h"
#include "core/src/api.h"
#include "core/src/api_exception.h"
#include "core/src/email_sign_in.h"
#include "core/src/json_values.h"
#include "core/src/session.h"
#include "core/src/sync/media_uploader.h"
#include "core/src/sync/sync_engine.h"
#include "server/crypto.h"
#include "server/database.h"
#include "server/in_process.h"
#include "server/server_context.h"
#include "server/server_app.h"
#include "tests/core/src/await_task.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QRegularExpression>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <stdexcept>

namespace drelk::simulation {

using kit::Json;
using testing_support::awaitTask;

namespace {

const QString simOrigin = QStringLiteral("https://sim.test");
constexpr const char* recordType = "comments";
// The fields that serverRows, deviceRows and noteServerValues pick out of a row. A step that
// changes a field missing here would have its change reported as lost, since none of them would
// see it.
const std::vector<std::string> simFields{"sim_key", "comment", "depth", "remarks", "hole_id", "caption"};
// The statuses under which check accepts a change as lying in its device's review. Pending is not
// among them: after the quiet end a pending change is itself reported.
const std::set<QString> unresolvedStatuses{"conflict", "rejected_validation", "rejected_locked", "quarantined",
                                           "orphaned"};

std::string subjectOf(const std::string& subjectType)
{
    if (subjectType == "geo_subsurface_locations")
        return "hole";
    if (subjectType == "geo_subsurface_photos")
        return "photo";
    return "record";
}

// The trace, the faults and the reports of check all shorten a uuid to the same eight characters,
// so one row can be followed through them.
std::string shortUuid(const QString& uuid)
{
    return uuid.left(8).toStdString();
}

// A world's files live in memory where the system has a folder for that (a tmpfs file is
// still a file to SQLite): the seeds write their databases often.
QString simFolderTemplate()
{
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    const QString base = memory.isDir() && memory.isWritable() ? memory.filePath() : QDir::tempPath();
    return base + QStringLiteral("/drelk-simulation-XXXXXX");
}

// Copies the files under `from` into `to`, folders and all; no database in it is open.
void copyFolder(const QString& from, const QString& to)
{
    const QDir source(from);
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        const QString target = to + QLatin1Char('/') + source.relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite, so a file already at the target ends in the exception
        // too. Folders without files are not made in the copy; the World constructor makes the
        // device folders itself.
        if (!QFile::copy(file, target))
            throw std::runtime_error("could not copy " + file.toStdString() + " for the simulation");
    }
}

} // namespace

QCoro::Task<std::optional<QString>> SimStore::read(QString key)
{
    const auto found = values.constFind(key);
    co_return found == values.constEnd() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<> SimStore::write(QString key, std::optional<QString> value)
{
    // The refusal comes before values is touched, so the old value stays. That holds for removals
    // as well: a token that the session wants to forget remains stored.
    if (refusing)
        throw std::runtime_error("The protected store refused the write.");
    if (value)
        values.insert(key, *value);
    else
        values.remove(key);
    co_return;
}

// The program's parts of one device, as the services object wires them, on the device's
// clock and network.
struct DeviceParts {
    explicit DeviceParts(SimDevice& device)
        : database(device.folder + QStringLiteral("/device.sqlite"))
        , api(simOrigin, &device.network)
        , session(api, device.store)
        , media(api, device.network)
        , photos(database, media, device.network)
        , adapter(database, photos, device.clock)
        , engine(database, api, adapter, device.clock)
        , forClaims(engine)
    {
        // The adapter and the engine need each other. The adapter is built first, without an
        // engine, and gets it here once the engine exists.
        adapter.setEngine(engine);
    }
    ~DeviceParts()
    {
        // The keeper is disposed while the database and the engine it refers to still exist; the
        // members are destroyed only after this body.
        if (claims)
            claims->dispose();
    }

    // The order of these members matters: they are built from top to bottom, each taking
    // references to ones above it, and destroyed from bottom to top. Moving one above something it
    // uses would hand it an object not yet built.
    AppDatabase database;
    kit::Api api;
    kit::Session session;
    kit::MediaUploader media;
    PhotoUploader photos;
    LogSyncAdapter adapter;
    kit::SyncEngine engine;
    EngineForClaims forClaims;
    // These two need the device uuid, which the session can tell only after it has been restored,
    // so startDevice makes them later.
    std::unique_ptr<Repository> repository;
    std::unique_ptr<ClaimKeeper> claims;
};

// What every seed starts from: the files of the server and the devices, closed, and what
// each device's stores hold.
struct Beginning {
    QTemporaryDir folder{simFolderTemplate()};
    // One entry for each device, in the order of the device index; the World constructor reads
    // them back by that index.
    std::vector<QHash<QString, QString>> stores;
    std::vector<QHash<QString, QString>> settings;
    QString investigation;
};

namespace {

// Whether a change of the row waits to be sent; one made under another device's hold must
// be held back for review instead.
bool waitsToBeSent(DeviceParts& parts, const QString& uuid)
{
    return awaitTask(parts.database.call([uuid](kit::Connection& c) {
        const auto count = c.queryValue("SELECT COUNT(*) FROM mutations WHERE uuid = ? AND status = 'pending'", {uuid});
        return count && std::get<long long>(count->variant()) > 0;
    }));
}

} // namespace

// The argument beginning() is worked out before the other constructor starts. That order is
// needed: the first call builds and destroys a World of its own, whose destructor clears the
// server clock, and only then does this world set its clock.
World::World(unsigned seed, int steps, bool checkHolds)
    : World(seed, steps, checkHolds, &beginning())
{
}

// With `from` null the world starts from an empty folder and empty stores, which is how beginning
// makes the first one without calling itself.
World::World(unsigned seed, int steps, bool checkHolds, const Beginning* from)
    : steps_(steps)
    , checkHolds_(checkHolds)
    , random_(seed)
    , folder_(simFolderTemplate())
{
    // The copy comes before restartServer and startDevice, because both open databases in this
    // folder.
    if (from) {
        copyFolder(from->folder.path(), folder_.path());
        investigation_ = from->investigation;
    }
    // The server keeps the world's time, as the devices do: claims and codes lapse as the
    // steps pass time, not as the machine runs them.
    server::setServerClock([this] {
        // Whole seconds only: 1999 ms elapsed count as 1. liveHolds works out its `now` by the
        // same sum, and the two must stay alike, or a claim could be live for the one and lapsed
        // for the other.
        return start_.toSecsSinceEpoch() + std::chrono::duration_cast<std::chrono::seconds>(elapsed_).count();
    });
    restartServer();
    for (int i = 0; i < 3; ++i) {
        auto device = std::make_unique<SimDevice>();
        device->index = i;
        device->folder = folder_.filePath(QStringLiteral("device%1").arg(i));
        QDir().mkpath(device->folder);
        device->clock.set(start_);
        // Losses on the network are drawn from the device's own generator, so the number of
        // requests a device makes does not shift the steps drawn from random_. The three seeds
        // differ: seed 2 gives 15838, 15839 and 15840.
        device->random.seed(seed * 7919u + static_cast<unsigned>(i));
        if (from) {
            device->store.values = from->stores[static_cast<size_t>(i)];
            device->settings.values = from->settings[static_cast<size_t>(i)];
        }
        // The unique_ptr is moved into devices_ below, but the device itself stays where it is, so
        // the handler can keep this plain pointer.
        SimDevice* raw = device.get();
        device->network.handler = [this, raw](const SimRequest& request) { return serve(*raw, request); };
        devices_.push_back(std::move(device));
    }
}

// Signing the devices in and making the project cost more than the steps of a seed: they
// are done once, and each seed starts from a copy of their files.
const Beginning& World::beginning()
{
    // A static local is set up once, at the first call; later worlds only copy from it.
    static const std::unique_ptr<const Beginning> made = [] {
        auto kept = std::make_unique<Beginning>();
        World world(0, 0, false, nullptr);
        for (auto& device : world.devices_)
            world.startDevice(*device, true);
        SimDevice& first = *world.devices_[0];
        const CreatedProject project = awaitTask(
            first.parts->repository->createProject(Json{{"name", "Quarry"}}, Json{{"name", "Stage 1"}}));
        kept->investigation = project.log;
        // The devices sync in index order, so device 0 sends the project first and the other two
        // can fetch it in the same pass.
        for (auto& device : world.devices_)
            world.sync(*device);
        for (auto& device : world.devices_) {
            // signIn only notes a failure in the trace. Here it must stop everything, because each
            // seed would otherwise start from devices that are not signed in.
            if (!world.signedIn(*device))
                throw std::runtime_error("the beginning of the simulation could not sign device " +
                                         std::to_string(device->index) + " in");
            // The device is stopped before its stores are read, so nothing it still had to write
            // is missing from them, and its database is closed before the folder is copied.
            world.stopDevice(*device);
            kept->stores.push_back(device->store.values);
            kept->settings.push_back(device->settings.values);
        }
        // The server has to be gone as well before copyFolder runs, since a database copied while
        // open could be incomplete.
        world.server_.reset();
        copyFolder(world.folder_.path(), kept->folder.path());
        return kept;
    }();
    return *made;
}

World::~World()
{
    for (auto& device : devices_) {
        // Held replies are let go first. settle, called by stopDevice, waits for requests in
        // flight, and a held one would keep it busy for all its rounds.
        device->network.releaseHeld();
        stopDevice(*device);
    }
    // The server goes after the devices, whose last requests still reach it through serve. The
    // clock goes last: it holds a pointer to this world and must not outlive it.
    server_.reset();
    server::setServerClock({});
}

// ---- the server and the network ----

void World::restartServer()
{
    // The old server is destroyed before the new one is made. The assignment below would otherwise
    // build the second server on the same folder while the first still had it open.
    server_.reset();
    // The devices reach the server at the simulated origin: its upload and file addresses name it.
    server_ = std::make_unique<server::ServerApp>(folder_.filePath(QStringLiteral("server")).toStdString(),
                                                  server::ServerSettings{.origin = simOrigin.toStdString()});
}

// Takes one request of a device to the server and back. An empty SimAnswer means a failed
// connection. A loss before the server leaves it unchanged; a loss after it, or a kill, drops the
// answer to something the server has already done, so the device must cope with sending it again.
SimAnswer World::serve(SimDevice& device, const SimRequest& request)
{
    if (!device.online)
        return {};
    const bool push = request.target.endsWith("/sync/push");
    Loss loss = Loss::none;
    // No number is drawn on a sound network, so the device's sequence moves on only while requests
    // can be lost.
    if (device.lossPercent > 0 && static_cast<int>(device.random() % 100) < device.lossPercent)
        loss = device.loss;
    // The kill replaces whatever loss was drawn, so the push surely reaches the server and its
    // answer surely does not come back. It happens once.
    if (push && device.killAtNextPush) {
        device.killAtNextPush = false;
        loss = Loss::killAfter;
    }
    if (loss == Loss::before)
        return {};
    server::Headers headers;
    for (const auto& [name, value] : request.headers) {
        const QByteArray lower = name.toLower();
        if (lower != "host" && lower != "content-length" && lower != "connection")
            headers.emplace(name.toStdString(), value.toStdString());
    }
    // The holds are read before the push is dispatched, because checkHoldsKept asks who held a
    // hole when the push arrived and how far the sequence numbers had come by then.
    const Holds holdsBefore = push ? liveHolds() : Holds{};
    const server::Answer answer = server::dispatch(*server_, request.method.toStdString(),
                                                   request.target.toStdString(), headers, request.body.toStdString());
    // This comes before the loss is acted on: the server has applied the push even if the device
    // never hears of it. It also has to come before restartServer, as the notes read the database
    // of the running server.
    if (push && answer.status == 200) {
        // The last argument makes a failed parse give a discarded value instead of an exception;
        // is_object is false for it.
        const Json body = Json::parse(request.body.toStdString(), nullptr, false);
        if (body.is_object() && body.contains("operations")) {
            const Json results = Json::parse(answer.body, nullptr, false);
            noteServerValues(body["operations"]);
            noteVerdicts(device, body["operations"], results);
            checkHoldsKept(device, request, body["operations"], results, holdsBefore);
        }
    }
    if (loss == Loss::after)
        return {};
    if (loss == Loss::killAfter) {
        restartServer();
        return {};
    }
    // Status 0 from the server is passed on as a lost connection.
    if (answer.status == 0)
        return {};
    SimAnswer sent;
    sent.status = answer.status;
    for (const auto& [name, value] : answer.headers)
        sent.headers.append({QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
    sent.body = QByteArray::fromStdString(answer.body);
    return sent;
}

// Writes into the trace each verdict of a push that did not apply its change, and every
// deletion's.
void World::noteVerdicts(SimDevice& device, const Json& operations, const Json& answer)
{
    const Json& results = answer.is_object() ? answer.value("results", Json::array()) : Json::array();
    // Results are matched to operations by position, and the loop ends with the shorter list. A
    // line reads like "device 1's delete of 1a2b3c4d → conflict (base 3)"; edits that were applied
    // are left out.
    for (size_t i = 0; i < operations.size() && i < results.size(); ++i) {
        const std::string status = results[i].value("status", std::string());
        const std::string operation = operations[i].value("operation", std::string());
        if (status == "applied" && operation != "delete")
            continue;
        note("  device " + std::to_string(device.index) + "'s " + operation + " of " +
             operations[i].value("uuid", std::string()).substr(0, 8) + " → " + status +
             (operations[i].contains("base_version") ? " (base " + operations[i]["base_version"].dump() + ")" : ""));
    }
}

// Takes a picture of the server before a push: which device holds which hole, and the highest
// sequence number given so far. A claim that expires exactly now no longer counts.
World::Holds World::liveHolds()
{
    Holds holds;
    const long long now = start_.toSecsSinceEpoch() + std::chrono::duration_cast<std::chrono::seconds>(elapsed_).count();
    server_->context().db.transaction([&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT location_uuid, device_uuid FROM claims WHERE expires_at > ?");
        query.bind(1, static_cast<int64_t>(now));
        while (query.executeStep())
            holds.claims[query.getColumn(0).getString()] = query.getColumn(1).getString();
        SQLite::Statement last(db, "SELECT COALESCE(MAX(seq), 0) FROM sync_rows");
        if (last.executeStep())
            holds.seq = last.getColumn(0).getInt64();
    });
    return holds;
}

// A change the server applied to a hole, or to a row of a hole, that another device held
// when the push arrived overrode that hold (locking and unlocking, the office's, aside). An
// operation sent again gets its first verdict without a change: the row's sequence number
// tells a change of this push.
void World::checkHoldsKept(SimDevice& device, const SimRequest& request, const Json& operations, const Json& answer,
                           const Holds& before)
{
    // Without a live hold no change can override one, so the queries are spared.
    if (before.claims.empty() || !operations.is_array())
        return;
    std::string token;
    for (const auto& [name, value] : request.headers)
        if (name.toLower() == "authorization" && value.startsWith("Bearer "))
            token = value.mid(7).toStdString();
    const Json& results = answer.is_object() ? answer.value("results", Json::array()) : Json::array();
    server_->context().db.transaction([&](SQLite::Database& db) {
        // The tokens table is searched by the SHA-256 of the token, not by the token itself. If no
        // row matches, the pusher stays empty and differs from the holder of any claim with a
        // device uuid.
        SQLite::Statement caller(db, "SELECT device_uuid FROM tokens WHERE hash = ?");
        caller.bind(1, server::sha256Hex(token));
        const std::string pusher = caller.executeStep() ? caller.getColumn(0).getString() : std::string();
        SQLite::Statement row(db, "SELECT seq, data FROM sync_rows WHERE uuid = ?");
        for (size_t i = 0; i < operations.size() && i < results.size(); ++i) {
            const Json& operation = operations[i];
            if (!operation.is_object() || results[i].value("status", std::string()) != "applied")
                continue;
            const std::string uuid = operation.value("uuid", std::string());
            row.reset();
            row.bind(1, uuid);
            // A row numbered no higher than the picture was not changed by this push. With
            // before.seq at 40, a row at 38 belongs to an operation sent again, while one at 41
            // was changed just now.
            if (!row.executeStep() || row.getColumn(0).getInt64() <= before.seq)
                continue;
            const Json attributes = operation.value("attributes", Json::object());
            const Json data = Json::parse(row.getColumn(1).getString(), nullptr, false);
            // A change to a hole concerns that hole; a change to another row concerns the hole
            // named by its location_uuid. If neither gives one, the name stays empty and matches
            // no claim.
            std::string hole;
            if (operation.value("subject_type", std::string()) == "geo_subsurface_locations") {
                if (attributes.is_object() && attributes.contains("is_locked"))
                    continue;
                hole = uuid;
            } else if (data.is_object() && data.value("location_uuid", Json()).is_string()) {
                hole = data["location_uuid"].get<std::string>();
            }
            const auto held = before.claims.find(hole);
            if (held != before.claims.end() && held->second != pusher)
                faults_.push_back("hold: the server applied device " + std::to_string(device.index) + "'s " +
                                  operation.value("operation", std::string()) + " of " + uuid.substr(0, 8) +
                                  " under hole " + hole.substr(0, 8) + " while another device held it");
        }
    });
}

// Remembers the values the server holds after a push, since a later push may overwrite them. check
// uses this to tell a change that arrived and was replaced from one that never arrived. The rows
// are read after the whole push, so of two changes to one field in it only the later is seen; the
// earlier one counts as superseded in check.
void World::noteServerValues(const Json& operations)
{
    if (!operations.is_array())
        return;
    server_->context().db.transaction([&](SQLite::Database& db) {
        SQLite::Statement row(db, "SELECT data FROM sync_rows WHERE uuid = ?");
        for (const Json& operation : operations) {
            const std::string uuid = operation.is_object() ? operation.value("uuid", std::string()) : std::string();
            // The one prepared statement serves each operation: SQLite wants it reset before it
            // takes a new value.
            row.reset();
            row.bind(1, uuid);
            if (!row.executeStep())
                continue;
            const Json data = Json::parse(row.getColumn(0).getString(), nullptr, false);
            for (const std::string& field : simFields)
                if (data.is_object() && data.contains(field))
                    serverValues_[QString::fromStdString(uuid)][field].insert(data[field].dump());
        }
    });
}

// ---- devices ----

void World::startDevice(SimDevice& device, bool signIn)
{
    // Builds the program of a device on the files and stores it already has, so a restart and a
    // first start take the same way. The database and the engine are made ready first, then the
    // session gets its callbacks and is restored, and last come the repository and the keeper,
    // which need the device uuid.
    device.parts = std::make_unique<DeviceParts>(device);
    DeviceParts& parts = *device.parts;
    awaitTask(parts.database.ready());
    awaitTask(parts.engine.restore());
    kit::SyncEngine* engine = &parts.engine;
    AppDatabase* database = &parts.database;
    // The callbacks are set before session.restore below, so that anything it sets off finds them
    // in place.
    parts.session.onSignOut = [engine]() { return engine->clearPulledData(); };
    parts.session.onForget = [engine]() { return engine->forgetEverything(); };
    parts.session.unsentChangeCount = [database]() { return unsentChangeCount(*database); };
    parts.session.settingsStore = &device.settings;
    parts.session.confirmDiscardUnsent = [this, &device](long long unsent) { return discardUnsent(device, unsent); };
    awaitTask(parts.session.restore());
    QString deviceUuid;
    // A store that refuses writes can make this fail. The device then works under a uuid made from
    // its index, which no other device has.
    try {
        deviceUuid = awaitTask(parts.session.deviceUuid());
    } catch (const std::exception& failure) {
        note(std::string("device uuid not kept: ") + failure.what());
        deviceUuid = QStringLiteral("unkept-device-%1").arg(device.index);
    }
    parts.repository = std::make_unique<Repository>(parts.database, parts.engine.queue(), deviceUuid, device.clock);
    parts.claims = std::make_unique<ClaimKeeper>(parts.database, requestVia(parts.api), parts.forClaims,
                                                 QStringLiteral("Device %1").arg(device.index), deviceUuid,
                                                 device.clock);
    parts.claims->idleRelease = std::chrono::milliseconds(60000);
    ClaimKeeper* keeper = parts.claims.get();
    // Saved edits reach the keeper through this callback, which is how an edit comes to ask for
    // the claim on its hole.
    parts.repository->onEdited = [keeper](const QString& hole) { keeper->edited(hole); };
    parts.session.beforeSignOut = [keeper]() { return keeper->releaseEverything(); };
    // The account may carry another device uuid than the one the parts were made with. Repository
    // and keeper have to change together, because heldElsewhere compares claims with the keeper's
    // uuid. The keeper is the context of the connection, so it ends with the keeper.
    QObject::connect(&parts.session, &kit::Session::changed, keeper, [&parts] {
        const auto& account = parts.session.account();
        if (account && !account->deviceUuid.isEmpty() && account->deviceUuid != parts.repository->deviceUuid) {
            parts.repository->deviceUuid = account->deviceUuid;
            parts.claims->deviceUuid = account->deviceUuid;
        }
    });
    // The parameter hides the method of the same name, hence this->. A sign-in that survived in
    // the store is kept.
    if (signIn && !signedIn(device))
        this->signIn(device);
}

void World::stopDevice(SimDevice& device)
{
    if (!device.parts)
        return;
    // Work under way is given time to end before the parts are destroyed. Stopping takes only the
    // running program: the files, stores, clock and network of the device stay for the next start.
    settle(device);
    device.parts.reset();
}

bool World::hasAccount(SimDevice& device) const
{
    // Weaker than signedIn: a device whose session has expired still has its account, so its user
    // can go on editing although nothing can be sent.
    return device.parts && device.parts->session.account();
}

// All of these are needed for a sync: an account, a token and a session that has not expired. sync
// does nothing without them.
bool World::signedIn(SimDevice& device) const
{
    return device.parts && device.parts->session.account() && device.parts->api.token
           && !device.parts->session.sessionExpired();
}

// Signs in as a person would, except that the code is read from the server's log. A failure, such
// as a lost request or a store that refuses, is noted and not thrown; callers that need the
// sign-in ask signedIn afterwards.
void World::signIn(SimDevice& device)
{
    // The simulation signs in far more often than people do; the server's bound on code
    // requests per hour would otherwise refuse it.
    server_->context().db.transaction([](SQLite::Database& db) { db.exec("DELETE FROM sign_in_counts"); });
    kit::EmailSignIn signing(device.parts->session);
    try {
        awaitTask(signing.start(email_));
        QFile log(folder_.filePath(QStringLiteral("server/server.log")));
        QString code;
        if (log.open(QIODevice::ReadOnly)) {
            static const QRegularExpression line(QStringLiteral("Sign-in code for ann@example\\.com: (\\d{6})"));
            // The log keeps the codes of earlier sign-ins too, so the loop runs to the last match,
            // the newest code. If none is found, an empty code is sent.
            for (auto it = line.globalMatch(QString::fromUtf8(log.readAll())); it.hasNext();)
                code = it.next().captured(1);
        }
        awaitTask(signing.verify(email_, code));
        note("  signed in");
    } catch (const std::exception& failure) {
        note(std::string("  sign-in failed: ") + failure.what());
    }
}

QCoro::Task<bool> World::discardUnsent(SimDevice& device, long long unsent)
{
    // Everything unsent is thrown away by the user's answer; the account is the same one
    // that made the changes, so being asked at all is a fault.
    faults_.push_back("device " + std::to_string(device.index) + "'s sign-in of the same account asked to discard " +
                      std::to_string(unsent) + " unsent changes");
    auto reading = device.parts->database.call([](kit::Connection& c) {
        std::vector<std::pair<QString, QString>> rows;
        c.query("SELECT uuid, attributes FROM mutations", {},
                [&](const kit::SqlRow& row) { rows.emplace_back(row.text("uuid"), row.text("attributes")); });
        // The photo's data is read under the name attributes, so the same code below takes both
        // kinds of row.
        c.query("SELECT uuid, data AS attributes FROM photos WHERE uploaded = 0", {},
                [&](const kit::SqlRow& row) { rows.emplace_back(row.text("uuid"), row.text("attributes")); });
        return rows;
    });
    const auto rows = co_await std::move(reading);
    for (const auto& [uuid, attributes] : rows) {
        auto& thrown = discarded_[device.index][uuid];
        // The empty field name stands for the row's deletion, as it does in changes_. It is
        // entered for each row here, so a deletion thrown away is found by check like a field
        // value.
        thrown[""].insert("delete");
        const Json values = Json::parse(attributes.toStdString(), nullptr, false);
        if (values.is_object())
            for (const auto& [field, value] : values.items())
                thrown[field].insert(value.dump());
    }
    co_return true;
}

// Lost requests are part of the story, so a run that ends with an error only leaves a line in the
// trace. What did not get through is looked for at the end.
void World::sync(SimDevice& device)
{
    if (!signedIn(device))
        return;
    awaitTask(device.parts->engine.sync());
    if (const auto& error = device.parts->engine.lastError())
        note("  run ended: " + error->toStdString());
}

// Lets the device finish what it has begun: each round waits for one database call and runs the
// event loop, until no request is in flight and no sync is running. It gives up after 200 rounds
// without saying so, so a caller cannot take it as proof that the device is idle.
void World::settle(SimDevice& device)
{
    if (!device.parts)
        return;
    for (int round = 0; round < 200; ++round) {
        awaitTask(device.parts->database.call([](kit::Connection&) {}));
        QCoreApplication::processEvents();
        if (device.network.inFlight() == 0 && !device.parts->engine.syncing())
            return;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// ---- steps ----

void World::note(const std::string& text)
{
    trace_.push_back(std::to_string(currentStep_) + ": " + text);
}

int World::pick(int count)
{
    // A count of zero or less gives 0 and draws nothing. The remainder is used because the
    // distributions of the standard library may give different numbers in different libraries, and
    // a seed would then not tell the same story everywhere.
    return count <= 0 ? 0 : static_cast<int>(random_() % static_cast<unsigned>(count));
}

bool World::chance(int percent)
{
    // pick gives 0 to 99, so a chance of 30 is true for 0 to 29.
    return pick(100) < percent;
}

// Lists the holes this device has itself, not those of the server. sim_key grows in the order the
// holes are made, so sorting by it lets a seed's pick land on the same hole whatever the uuids
// are. Rows without a sim_key were not made by the steps and are left out.
std::vector<QString> World::holesOn(SimDevice& device)
{
    return awaitTask(device.parts->database.call([](kit::Connection& c) {
        std::vector<QString> uuids;
        c.query("SELECT uuid FROM locations WHERE json_extract(data, '$.sim_key') IS NOT NULL "
                "ORDER BY json_extract(data, '$.sim_key')",
                {}, [&](const kit::SqlRow& row) { uuids.push_back(row.text("uuid")); });
        return uuids;
    }));
}

std::vector<QString> World::recordsOn(SimDevice& device)
{
    // Sorted by sim_key for the same reason as the holes, so that a pick can be repeated.
    return awaitTask(device.parts->database.call([](kit::Connection& c) {
        std::vector<QString> uuids;
        c.query("SELECT uuid FROM log_records WHERE json_extract(data, '$.sim_key') IS NOT NULL "
                "ORDER BY json_extract(data, '$.sim_key')",
                {}, [&](const kit::SqlRow& row) { uuids.push_back(row.text("uuid")); });
        return uuids;
    }));
}

// One counter serves all fields and devices, so no two changes share a value and check can
// recognise a change by its value alone. At counter 7 a depth is 3.5, a sim_key is 7 and a comment
// is "comment 7". Halves are exact in binary, so a depth does not change when written and read.
Json World::uniqueValue(const std::string& field)
{
    ++counter_;
    if (field == "depth")
        return counter_ * 0.5;
    if (field == "sim_key")
        return counter_;
    return field + " " + std::to_string(counter_);
}

// Asks the device's own copy of the claims, by its own clock, not the server. A hold the device
// has not heard of gives false, so it is not blamed for an edit it could not know was refused.
bool World::heldElsewhere(SimDevice& device, const QString& hole)
{
    const QString own = device.parts->claims->deviceUuid;
    const QDateTime now = device.clock.now();
    return awaitTask(device.parts->database.call([hole, own, now](kit::Connection& c) {
        const auto held = c.queryValue("SELECT COUNT(*) FROM claims c JOIN locations l ON l.server_id = c.location_id "
                                       "WHERE l.uuid = ? AND c.device_uuid <> ? AND c.expires_at > ?",
                                       {hole, own, now});
        return held && std::get<long long>(held->variant()) > 0;
    }));
}

void World::newHole(SimDevice& device)
{
    const Json key = uniqueValue("sim_key");
    const Json attributes{{"hole_id", "BH" + key.dump()}, {"sim_key", key}};
    const QString hole = awaitTask(device.parts->repository->createLocation(investigation_, attributes));
    note("device " + std::to_string(device.index) + " makes hole " + shortUuid(hole) + " " + attributes.dump());
    // Each field is entered as a change of its own, so that check can follow one field even when
    // another was overwritten.
    for (const auto& [field, value] : attributes.items())
        changes_.push_back({device.index, currentStep_, "hole", hole, field, value});
}

// Falls back to making a hole while the device has none, so an early step still does something.
void World::newRecord(SimDevice& device)
{
    const auto holes = holesOn(device);
    if (holes.empty())
        return newHole(device);
    const QString hole = holes[static_cast<size_t>(pick(static_cast<int>(holes.size())))];
    const Json attributes{{"sim_key", uniqueValue("sim_key")}, {"depth", uniqueValue("depth")},
                          {"comment", uniqueValue("comment")}};
    // Asked before the save: the rule is about what the device knew when the change was made, and
    // claims may move once the save is under way.
    const bool held = heldElsewhere(device, hole);
    QString record;
    try {
        record = awaitTask(device.parts->repository->saveRecord(attributes, hole, recordType));
    } catch (const std::exception& failure) {
        note("device " + std::to_string(device.index) + " could not add to " + shortUuid(hole) + ": " + failure.what());
        return;
    }
    note("device " + std::to_string(device.index) + " adds record " + shortUuid(record) + " to hole " +
         shortUuid(hole) + " " + attributes.dump());
    // A change made under another device's known hold must not be pending, since a pending change
    // is sent. The test comes straight after the save, before a sync could change its status.
    if (held && checkHolds_ && waitsToBeSent(*device.parts, record))
        faults_.push_back("hold: device " + std::to_string(device.index) + " added record " + shortUuid(record) +
                          " to hole " + shortUuid(hole) + " while another device held it, and sent it");
    for (const auto& [field, value] : attributes.items())
        changes_.push_back({device.index, currentStep_, "record", record, field, value});
}

// Edits the given record and field, or draws them when they are left out; bothEdit gives them so
// that two devices meet in one row.
void World::editRecord(SimDevice& device, std::optional<QString> uuid, std::optional<std::string> field)
{
    if (!uuid) {
        const auto records = recordsOn(device);
        if (records.empty())
            return newRecord(device);
        uuid = records[static_cast<size_t>(pick(static_cast<int>(records.size())))];
    }
    if (!field)
        field = chance(50) ? "comment" : "depth";
    const QString record = *uuid;
    const auto hole = awaitTask(device.parts->database.call([record](kit::Connection& c) {
        const auto value = c.queryValue("SELECT location_uuid FROM log_records WHERE uuid = ?", {record});
        return value && std::holds_alternative<QString>(value->variant()) ? std::get<QString>(value->variant())
                                                                          : QString();
    }));
    // The record is not on this device, or names no hole, so there is nothing to edit and nothing
    // is noted.
    if (hole.isEmpty())
        return;
    const Json value = uniqueValue(*field);
    const bool held = heldElsewhere(device, hole);
    try {
        awaitTask(device.parts->repository->saveRecord(Json{{*field, value}}, hole, recordType, record));
    } catch (const std::exception& failure) {
        note("device " + std::to_string(device.index) + " could not edit " + shortUuid(record) + ": " +
             failure.what());
        return;
    }
    note("device " + std::to_string(device.index) + " sets " + *field + " of " + shortUuid(record) + " to " +
         value.dump());
    if (held && checkHolds_ && waitsToBeSent(*device.parts, record))
        faults_.push_back("hold: device " + std::to_string(device.index) + " edited record " + shortUuid(record) +
                          " of hole " + shortUuid(hole) + " while another device held it, and sent it");
    // Reached only when the save succeeded. An edit that failed must not be entered, or check
    // would report it as lost.
    changes_.push_back({device.index, currentStep_, "record", record, *field, value});
}

// Makes another device take the hold of a hole and then lets this one type into it in two saves,
// so that the refusal comes either between them or after them. When the scene cannot be set, for
// want of an account, a connection or a common hole, it becomes a plain new record.
void World::typeIntoHeldHole(SimDevice& device)
{
    // Adding 1 or 2 and wrapping at 3 gives one of the two others: for device 2 that is 0 or 1,
    // never 2.
    SimDevice& holder = *devices_[static_cast<size_t>((device.index + 1 + pick(2)) % 3)];
    if (!hasAccount(holder) || !holder.parts || !holder.online)
        return newRecord(device);
    std::vector<QString> shared;
    const auto mine = holesOn(device);
    for (const QString& hole : holesOn(holder))
        if (std::find(mine.begin(), mine.end(), hole) != mine.end())
            shared.push_back(hole);
    if (shared.empty())
        return newRecord(device);
    const QString hole = shared[static_cast<size_t>(pick(static_cast<int>(shared.size())))];
    const auto row = awaitTask(holder.parts->database.call([&holder, hole](kit::Connection& c) {
        return holder.parts->database.locations().single(c, kit::Condition::equals("uuid", hole));
    }));
    if (!row)
        return newRecord(device);
    note("device " + std::to_string(holder.index) + " comes to hold hole " + shortUuid(hole) + "; device " +
         std::to_string(device.index) + " types a record into it");
    try {
        // If the claim cannot be taken, the step goes on all the same; heldElsewhere below then
        // decides whether the rule about holds applies.
        awaitTask(holder.parts->claims->take(*row));
    } catch (const std::exception& failure) {
        note(std::string("  the hold was not taken: ") + failure.what());
    }
    // The claim has to reach the server before this device types, or there would be no hold to run
    // into.
    settle(holder);
    // The row's first cells are saved, which asks for the claim; the rest is typed while
    // the refusal is on its way, or after it came.
    const Json first{{"sim_key", uniqueValue("sim_key")}, {"depth", uniqueValue("depth")}};
    QString record;
    try {
        record = awaitTask(device.parts->repository->saveRecord(first, hole, recordType));
    } catch (const std::exception& failure) {
        note("  could not add: " + std::string(failure.what()));
        return;
    }
    // The first save is entered on its own, because it must be kept even if the second one fails.
    for (const auto& [field, value] : first.items())
        changes_.push_back({device.index, currentStep_, "record", record, field, value});
    const bool refusalFirst = chance(50);
    if (refusalFirst)
        settle(device);
    const Json rest{{"comment", uniqueValue("comment")}};
    // Asked again after the possible refusal. Only if this device knows of the hold by now must
    // the finished record stay out of the pending changes.
    const bool held = heldElsewhere(device, hole);
    try {
        awaitTask(device.parts->repository->saveRecord(rest, hole, recordType, record));
    } catch (const std::exception& failure) {
        note("  could not finish " + shortUuid(record) + ": " + failure.what());
        return;
    }
    note("  record " + shortUuid(record) + " " + first.dump() + " then " + rest.dump() +
         (refusalFirst ? ", the refusal between them" : ""));
    if (held && checkHolds_ && waitsToBeSent(*device.parts, record))
        faults_.push_back("hold: device " + std::to_string(device.index) + " finished record " + shortUuid(record) +
                          " of hole " + shortUuid(hole) + " while another device held it, and sent it");
    changes_.push_back({device.index, currentStep_, "record", record, "comment", rest["comment"]});
}

// Follows the same course as editRecord, but on the hole's own row: the hold is asked before the
// save, the pending state after it, and the change is entered last.
void World::editHole(SimDevice& device)
{
    const auto holes = holesOn(device);
    if (holes.empty())
        return newHole(device);
    const QString hole = holes[static_cast<size_t>(pick(static_cast<int>(holes.size())))];
    const Json value = uniqueValue("remarks");
    const bool held = heldElsewhere(device, hole);
    try {
        awaitTask(device.parts->repository->updateLocation(hole, Json{{"remarks", value}}));
    } catch (const std::exception& failure) {
        note("device " + std::to_string(device.index) + " could not edit hole " + shortUuid(hole) + ": " +
             failure.what());
        return;
    }
    note("device " + std::to_string(device.index) + " sets remarks of hole " + shortUuid(hole) + " to " +
         value.dump());
    if (held && checkHolds_ && waitsToBeSent(*device.parts, hole))
        faults_.push_back("hold: device " + std::to_string(device.index) + " edited hole " + shortUuid(hole) +
                          " while another device held it, and sent it");
    changes_.push_back({device.index, currentStep_, "hole", hole, "remarks", value});
}

void World::deleteRecord(SimDevice& device)
{
    const auto records = recordsOn(device);
    if (records.empty())
        return;
    const QString record = records[static_cast<size_t>(pick(static_cast<int>(records.size())))];
    try {
        awaitTask(device.parts->repository->deleteRecord(record));
    } catch (const std::exception& failure) {
        note("device " + std::to_string(device.index) + " could not delete " + shortUuid(record) + ": " +
             failure.what());
        return;
    }
    note("device " + std::to_string(device.index) + " deletes record " + shortUuid(record));
    // Lets check excuse field changes that were lost because their row was deleted, whichever
    // device deleted it.
    deletedRows_.insert(record);
    // An empty field with a null value marks a deletion; check treats such an entry by rules of
    // its own.
    changes_.push_back({device.index, currentStep_, "record", record, "", nullptr});
}

void World::addPhoto(SimDevice& device)
{
    const auto holes = holesOn(device);
    if (holes.empty())
        return;
    const QString hole = holes[static_cast<size_t>(pick(static_cast<int>(holes.size())))];
    // The caption is the photo's key: the upload carries the photo's own fields only.
    const Json caption = uniqueValue("caption");
    // uniqueValue has just raised the counter, so each photo gets bytes of its own. At counter 12
    // there are 4 bytes and then "12" forty times, 84 in all.
    const QByteArray bytes = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray::number(counter_).repeated(40);
    const QString photo = awaitTask(
        device.parts->repository->addPhoto(hole, bytes, Json{{"caption", caption}}, 48, 64));
    note("device " + std::to_string(device.index) + " takes photo " + shortUuid(photo) + " of hole " +
         shortUuid(hole));
    changes_.push_back({device.index, currentStep_, "photo", photo, "caption", caption});
}

// Both devices edit before either syncs, so the second to sync sends a change made without knowing
// of the first. With one field the two changes compete; with two fields they touch only the same
// row. A device whose session has expired edits but does not sync.
void World::bothEdit(bool sameField)
{
    SimDevice& first = *devices_[static_cast<size_t>(pick(3))];
    SimDevice& second = *devices_[static_cast<size_t>((first.index + 1 + pick(2)) % 3)];
    if (!hasAccount(first) || !hasAccount(second))
        return;
    const auto records = recordsOn(first);
    const auto there = recordsOn(second);
    std::vector<QString> shared;
    for (const QString& uuid : records)
        if (std::find(there.begin(), there.end(), uuid) != there.end())
            shared.push_back(uuid);
    if (shared.empty())
        return;
    const QString record = shared[static_cast<size_t>(pick(static_cast<int>(shared.size())))];
    note("devices " + std::to_string(first.index) + " and " + std::to_string(second.index) + " both edit " +
         (sameField ? "one field" : "two fields") + " of " + shortUuid(record));
    editRecord(first, record, std::string("comment"));
    editRecord(second, record, std::string(sameField ? "comment" : "depth"));
    sync(first);
    sync(second);
}

void World::editWhileSending(SimDevice& device)
{
    if (!signedIn(device))
        return;
    note("device " + std::to_string(device.index) + " edits while its push is on the way");
    // From here on replies wait. The server has already dealt with a request when its reply is
    // held, so the edit falls between the server's work and the device hearing of it.
    device.network.holding = true;
    bool done = false;
    // The lambda captures nothing and takes its references as parameters: the lambda object is
    // gone after this statement, while the coroutine goes on and would read captures from a dead
    // object.
    auto running = [](kit::SyncEngine& engine, bool& done) -> QCoro::Task<> {
        auto run = engine.sync();
        co_await std::move(run);
        done = true;
    }(device.parts->engine, done);
    // Runs the loop until a request is held. It also stops if the run ends without one, or after
    // 200 turns.
    for (int i = 0; i < 200 && !done && device.network.held() == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    editRecord(device);
    // Holding is switched off before the release. The run may make further requests, and if those
    // were held too, the wait below would never end.
    device.network.holding = false;
    device.network.releaseHeld();
    awaitTask(std::move(running));
}

// Plays the user who settles one change from the review. Ways 0 and 2 both give up the device's
// own change and so call takeTheirs; way 1 sends it once more with keepMine.
void World::takeWayOut(SimDevice& device)
{
    const auto review = awaitTask(device.parts->engine.queue().unresolved());
    if (review.empty())
        return;
    const kit::Mutation mutation = review[static_cast<size_t>(pick(static_cast<int>(review.size())))];
    const int way = pick(3);
    const char* names[] = {"discards", "keeps its own", "takes the server's"};
    note("device " + std::to_string(device.index) + " " + names[way] + " for " + shortUuid(mutation.uuid) + " (" +
         mutation.status.toStdString() + ")");
    // A change given up is entered in discarded_ under the same keys check uses: the field name
    // with the value's JSON text, or an empty name with "delete".
    if (way != 1) {
        const Json attributes = Json::parse(mutation.attributes.toStdString(), nullptr, false);
        auto& thrown = discarded_[device.index][mutation.uuid];
        if (mutation.operation == QLatin1String("delete"))
            thrown[""].insert("delete");
        if (attributes.is_object())
            for (const auto& [field, value] : attributes.items())
                thrown[field].insert(value.dump());
    }
    try {
        // The review's "Discard" leaves the row as the server has it, as "Take theirs" does.
        if (way == 1) {
            awaitTask(device.parts->repository->keepMine(mutation));
            // Keeping one's own change can bring back a row that another device deleted. check
            // then does not count that deletion as lost.
            keptOwn_.insert(mutation.uuid);
        }
        else
            awaitTask(device.parts->repository->takeTheirs(mutation));
    } catch (const std::exception& failure) {
        note(std::string("  failed: ") + failure.what());
    }
}

void World::release(SimDevice& device)
{
    note("device " + std::to_string(device.index) + " releases the holes it edits");
    device.parts->claims->releaseAllEditing();
    // Gives the releases time to reach the server within this step.
    settle(device);
}

void World::restartDevice(SimDevice& device, bool keepSignIn)
{
    note("device " + std::to_string(device.index) + " restarts" +
         (keepSignIn ? "" : " without its stored sign-in") + (device.store.refusing ? " (store refusing)" : ""));
    // The program stops before the store is emptied, as it could otherwise write its sign-in back
    // while ending. The database is left alone, so unsent changes must survive the new sign-in of
    // the same account.
    stopDevice(device);
    if (!keepSignIn)
        device.store.values.clear();
    startDevice(device, true);
}

void World::signOutAndIn(SimDevice& device)
{
    if (!signedIn(device))
        return;
    note("device " + std::to_string(device.index) + " signs out and in again");
    // Work in progress ends first, so that the sign-out does not cut into a running sync. The
    // sign-in below follows even if the sign-out failed.
    settle(device);
    try {
        awaitTask(device.parts->session.signOut());
    } catch (const std::exception& failure) {
        note(std::string("  sign-out failed: ") + failure.what());
    }
    signIn(device);
}

void World::passTime(std::chrono::milliseconds by)
{
    // The server's time moves first, so a device that acts while it settles is not ahead of the
    // server. The devices follow one by one, each settling before the next one's clock moves.
    elapsed_ += by;
    for (auto& device : devices_) {
        device->clock.advance(by);
        settle(*device);
    }
}

// Draws one device and one action and carries it out. The device is drawn first, even for actions
// that concern the server or the time, so that each step begins with the same two draws.
void World::step(int number)
{
    currentStep_ = number;
    SimDevice& device = *devices_[static_cast<size_t>(pick(3))];
    const std::string who = "device " + std::to_string(device.index);
    struct Weighted {
        int weight;
        int action;
    };
    // Pairs of weight and action number. The weights add up to 100, so each reads as a percentage;
    // the sum is still worked out below, so they may be changed freely. Action 21 has no case of
    // its own and lets time pass.
    static const std::vector<Weighted> weights{{12, 0}, {16, 1}, {5, 2}, {3, 3}, {5, 4}, {3, 5}, {4, 6},
                                               {4, 7},  {16, 8}, {4, 9}, {4, 10}, {3, 11}, {2, 12}, {2, 13},
                                               {2, 14}, {2, 15}, {1, 16}, {1, 17}, {3, 18}, {2, 19}, {3, 21},
                                               {3, 20}};
    int total = 0;
    for (const auto& w : weights)
        total += w.weight;
    // Walks down the weights until the roll fits. A roll of 30 leaves 18 after the first pair and
    // 2 after the second, which is less than 5, so action 2 is taken.
    int roll = pick(total);
    int action = 0;
    for (const auto& w : weights) {
        if (roll < w.weight) {
            action = w.action;
            break;
        }
        roll -= w.weight;
    }
    // A device without an account shows the sign-in page: its user can do nothing but sign
    // in. (Both devices' edits check their own accounts.)
    const bool edits = action <= 5 || action == 9 || action == 18 || action == 20;
    // The sign-in takes the place of the drawn action, which is not made up for later.
    if (edits && !hasAccount(device)) {
        note(who + " is at the sign-in page and signs in");
        signIn(device);
        return;
    }
    switch (action) {
    case 0: newRecord(device); break;
    case 1: editRecord(device); break;
    case 2: editHole(device); break;
    case 3: newHole(device); break;
    case 4: deleteRecord(device); break;
    case 5: addPhoto(device); break;
    case 6: bothEdit(true); break;
    case 7: bothEdit(false); break;
    case 8:
        note(who + " syncs");
        sync(device);
        break;
    case 9: editWhileSending(device); break;
    case 10:
        device.online = !device.online;
        note(who + (device.online ? " comes online" : " goes offline"));
        break;
    case 11:
        // The same action ends the losses when there are some. New ones take 30 to 79 percent of
        // the requests, all on the same side of the server until the losses are ended.
        if (device.lossPercent > 0) {
            device.lossPercent = 0;
            note(who + "'s network is sound again");
        } else {
            device.lossPercent = 30 + pick(50);
            device.loss = chance(50) ? Loss::before : Loss::after;
            note(who + " loses " + std::to_string(device.lossPercent) + "% of its requests " +
                 (device.loss == Loss::before ? "before" : "after") + " the server has them");
        }
        break;
    case 12:
        note("the server restarts");
        restartServer();
        break;
    case 13:
        note("the server will die after applying " + who + "'s next push");
        // Only armed here: the server dies at this device's next push, which may come many steps
        // later.
        device.killAtNextPush = true;
        break;
    case 14: restartDevice(device, true); break;
    case 15: restartDevice(device, false); break;
    case 16:
        device.store.refusing = !device.store.refusing;
        note(who + "'s protected store " + (device.store.refusing ? "refuses writes" : "works again"));
        break;
    case 17: signOutAndIn(device); break;
    case 18: takeWayOut(device); break;
    case 19: release(device); break;
    case 20: typeIntoHeldHole(device); break;
    default: {
        // One to 90 seconds, so a single step can fall on either side of the 60 seconds after
        // which a device lets go of an idle hole.
        const auto by = std::chrono::milliseconds(1000 * (1 + pick(90)));
        note("time passes: " + std::to_string(by.count() / 1000) + " s");
        passTime(by);
        break;
    }
    }
}

// Returns an empty list when nothing went wrong. Steps count from 1; the trace of the start
// carries 0 and that of the end steps_ + 1.
std::vector<std::string> World::run()
{
    for (auto& device : devices_)
        startDevice(*device, true);
    for (int number = 1; number <= steps_; ++number)
        step(number);
    currentStep_ = steps_ + 1;
    quiet();
    auto found = check();
    // Faults noted during the steps go in front, since what check finds at the end may follow from
    // them.
    found.insert(found.begin(), faults_.begin(), faults_.end());
    return found;
}

// ---- the end ----

void World::quiet()
{
    note("every device comes online and syncs until quiet");
    // Troubles left over from the steps are lifted first. A refusing store or a lost request could
    // otherwise keep a device from signing in or sending, and check would report changes that were
    // merely still waiting.
    for (auto& device : devices_) {
        device->online = true;
        device->lossPercent = 0;
        device->killAtNextPush = false;
        device->store.refusing = false;
        if (!device->parts)
            startDevice(*device, true);
        if (!signedIn(*device))
            signIn(*device);
        device->parts->claims->releaseAllEditing();
    }
    // A hold that no device returns (its sign-in is gone) ends with its 15 minutes; until
    // then the server refuses the photos of its hole, which wait on their devices.
    passTime(std::chrono::seconds(15 * 60 + 1));
    // The highest sequence number moves when the server stores a change, so two equal readings
    // around a round mean that the round brought the server nothing new.
    auto serverSeq = [this] {
        long long seq = 0;
        server_->context().db.transaction([&](SQLite::Database& db) {
            seq = db.execAndGet("SELECT COALESCE(MAX(seq), 0) FROM sync_rows").getInt64();
        });
        return seq;
    };
    for (int round = 0; round < 12; ++round) {
        const long long before = serverSeq();
        bool waiting = false;
        for (auto& device : devices_) {
            // A session the server ended (a token its protected store could not forget)
            // sends nothing: its user signs in again.
            if (!signedIn(*device))
                signIn(*device);
            sync(*device);
            settle(*device);
            // Counts what the device can still send by itself. Changes in review are not counted,
            // because they wait for a user and would keep the loop going to its end.
            const long long unsent = awaitTask(device->parts->database.call([](kit::Connection& c) {
                const auto value = c.queryValue(
                    "SELECT (SELECT COUNT(*) FROM mutations WHERE status = 'pending') + "
                    "(SELECT COUNT(*) FROM photos WHERE uploaded = 0) + "
                    "(SELECT COUNT(*) FROM field_sheets WHERE uploaded = 0)");
                return value ? std::get<long long>(value->variant()) : 0LL;
            }));
            waiting = waiting || unsent > 0;
        }
        passTime(std::chrono::milliseconds(1000));
        // At least two rounds are made. If device 2 sends something in round 0, devices 0 and 1
        // have synced before it and fetch it only in round 1, which then leaves the server
        // unchanged and ends the loop.
        if (!waiting && serverSeq() == before && round > 0)
            return;
    }
    // Only noted: check reports what is still pending or different.
    note("  still not quiet after 12 rounds");
}

// Tells for a report what the device's queue still knows of the row, oldest entry first, so that a
// lost change can be traced to its verdict.
std::string World::queuedFor(SimDevice& device, const QString& uuid)
{
    const QStringList rows = awaitTask(device.parts->database.call([uuid](kit::Connection& c) {
        QStringList found;
        c.query("SELECT operation, status, attributes, result FROM mutations WHERE uuid = ? ORDER BY rowid", {uuid},
                [&](const kit::SqlRow& row) {
                    found << row.text("operation") + QStringLiteral(" ") + row.text("status") + QStringLiteral(" ") +
                                 row.text("attributes") + QStringLiteral(" → ") + row.optionalText("result").value_or(QStringLiteral("no verdict"));
                });
        return found;
    }));
    return rows.isEmpty() ? std::string("nothing of it") : rows.join(QStringLiteral("; ")).toStdString();
}

// Collects the server's rows by uuid, deleted ones too, since check must tell a deleted row from
// one that never arrived. A row without any of simFields has no "data" at all, so readers must
// give a default.
Json World::serverRows()
{
    Json rows = Json::object();
    server_->context().db.transaction([&](SQLite::Database& db) {
        SQLite::Statement query(db, "SELECT uuid, subject_type, deleted, data FROM sync_rows WHERE subject_type IN "
                                    "('geo_subsurface_locations', 'geo_subsurface_comments', "
                                    "'geo_subsurface_photos')");
        while (query.executeStep()) {
            const Json data = Json::parse(query.getColumn(3).getString(), nullptr, false);
            Json row{{"subject", subjectOf(query.getColumn(1).getString())},
                     {"deleted", query.getColumn(2).getInt() != 0}};
            for (const std::string& field : simFields)
                if (data.is_object() && data.contains(field))
                    row["data"][field] = data[field];
            rows[query.getColumn(0).getString()] = row;
        }
    });
    return rows;
}

// Gives the device's rows in the shape of serverRows, so that the two can be compared, except that
// "data" is always there, even if empty.
Json World::deviceRows(SimDevice& device)
{
    return awaitTask(device.parts->database.call([](kit::Connection& c) {
        Json rows = Json::object();
        const std::pair<const char*, const char*> tables[] = {
            {"locations", "hole"}, {"log_records", "record"}, {"photos", "photo"}};
        for (const auto& [table, subject] : tables) {
            // Only photos have a column for the upload; the other tables give a constant 1, so one
            // reader serves all three.
            const std::string sql = std::string("SELECT uuid, data, dirty") +
                                    (std::string(table) == "photos" ? ", uploaded" : ", 1 AS uploaded") + " FROM " +
                                    table;
            c.query(sql, {}, [&, subject = subject](const kit::SqlRow& row) {
                const Json data = Json::parse(row.text("data").toStdString(), nullptr, false);
                Json entry{{"subject", subject}, {"dirty", row.flag("dirty")}, {"uploaded", row.flag("uploaded")}};
                entry["data"] = Json::object();
                for (const std::string& field : simFields)
                    if (data.is_object() && data.contains(field))
                        entry["data"][field] = data[field];
                rows[row.text("uuid").toStdString()] = entry;
            });
        }
        return rows;
    }));
}

// Looks in turn for changes still pending, for rows that differ between a device and the server,
// for rows the server holds twice and for changes that left no trace. The world must have gone
// quiet first, or ordinary delays would be reported as errors.
std::vector<std::string> World::check()
{
    std::vector<std::string> found;
    const Json onServer = serverRows();
    std::vector<Json> onDevice;
    // Unresolved changes by device and then by row; the rows named here may rightly differ from
    // the server's.
    std::vector<std::map<QString, std::vector<kit::Mutation>>> review(devices_.size());
    for (auto& device : devices_) {
        onDevice.push_back(deviceRows(*device));
        for (const kit::Mutation& m : awaitTask(device->parts->engine.queue().unresolved()))
            review[static_cast<size_t>(device->index)][m.uuid].push_back(m);
        const long long pending = awaitTask(device->parts->database.call([](kit::Connection& c) {
            const auto value = c.queryValue("SELECT COUNT(*) FROM mutations WHERE status = 'pending'");
            return value ? std::get<long long>(value->variant()) : 0LL;
        }));
        if (pending > 0)
            found.push_back("device " + std::to_string(device->index) + " still has " + std::to_string(pending) +
                            " changes pending after the devices went quiet");
    }

    // Every device holds the rows of the server, as the server holds them.
    for (size_t d = 0; d < devices_.size(); ++d) {
        const std::string who = "device " + std::to_string(d);
        for (const auto& [uuid, row] : onServer.items()) {
            // A row under review keeps the device's own version until its user decides, so it is
            // not compared.
            if (review[d].contains(QString::fromStdString(uuid)))
                continue;
            const bool held = onDevice[d].contains(uuid);
            if (row["deleted"].get<bool>()) {
                if (held)
                    found.push_back(who + " still holds " + row["subject"].get<std::string>() + " " +
                                    uuid.substr(0, 8) + ", deleted on the server");
                continue;
            }
            if (!held) {
                found.push_back(who + " lacks " + row["subject"].get<std::string>() + " " + uuid.substr(0, 8) +
                                " " + row.value("data", Json::object()).dump());
                continue;
            }
            const Json& local = onDevice[d][uuid];
            if (local["data"] != row.value("data", Json::object()))
                found.push_back(who + " holds " + row["subject"].get<std::string>() + " " + uuid.substr(0, 8) + " as " +
                                local["data"].dump() + ", the server as " + row.value("data", Json::object()).dump());
            // The mark of a local change should be gone by now. If it stays without a queued
            // change, the row would never be sent.
            if (local["dirty"].get<bool>())
                found.push_back(who + " holds " + uuid.substr(0, 8) + " changed, with nothing left to send");
        }
        for (const auto& [uuid, local] : onDevice[d].items()) {
            // Rows with neither key were not made by the steps and are not looked for. Photos are
            // known by their caption, the other rows by their sim_key.
            if ((!local["data"].contains("sim_key") && !local["data"].contains("caption")) ||
                review[d].contains(QString::fromStdString(uuid)))
                continue;
            if (!onServer.contains(uuid) || onServer[uuid]["deleted"].get<bool>())
                found.push_back(who + " holds " + local["subject"].get<std::string>() + " " + uuid.substr(0, 8) + " " +
                                local["data"].dump() + ", which the server " +
                                (onServer.contains(uuid) ? "deleted" : "never got"));
        }
    }

    // No row is on the server twice.
    std::map<std::string, std::string> keys;
    for (const auto& [uuid, row] : onServer.items()) {
        const char* keyField = row["subject"] == "photo" ? "caption" : "sim_key";
        if (row["deleted"].get<bool>() || !row.contains("data") || !row["data"].contains(keyField))
            continue;
        // The key names the kind and the unique value, such as "record 12". Two uuids with one key
        // mean that something sent again was stored as a second row.
        const std::string key = row["subject"].get<std::string>() + " " + row["data"][keyField].dump();
        if (const auto [it, fresh] = keys.emplace(key, uuid); !fresh)
            found.push_back("the server holds " + key + " twice: " + it->second.substr(0, 8) + " and " +
                            uuid.substr(0, 8));
    }

    // Every change is on the server, in its device's review, or thrown away by its user.
    for (size_t i = 0; i < changes_.size(); ++i) {
        const Change& c = changes_[i];
        const std::string uuid = c.uuid.toStdString();
        const auto& inReview = review[static_cast<size_t>(c.device)];
        // True if the device's review still holds this very change: the same row with the same
        // value, or a deletion for a deletion. Except for orphaned ones, an entry must also carry
        // a result, as its user could not otherwise see why it is there.
        auto reviewed = [&] {
            const auto it = inReview.find(c.uuid);
            if (it == inReview.end())
                return false;
            for (const kit::Mutation& m : it->second) {
                if (!unresolvedStatuses.contains(m.status))
                    continue;
                if (m.status != QLatin1String("orphaned") && (!m.result || m.result->isEmpty()))
                    continue;
                if (c.field.empty()) {
                    if (m.operation == QLatin1String("delete"))
                        return true;
                    continue;
                }
                const Json attributes = Json::parse(m.attributes.toStdString(), nullptr, false);
                if (attributes.is_object() && attributes.contains(c.field) && attributes[c.field] == c.value)
                    return true;
            }
            return false;
        };
        // Looks the change up as takeWayOut and discardUnsent entered it, by device, row and
        // field, and then by the value's JSON text.
        auto thrownAway = [&] {
            const auto byDevice = discarded_.find(c.device);
            if (byDevice == discarded_.end())
                return false;
            const auto row = byDevice->second.find(c.uuid);
            if (row == byDevice->second.end())
                return false;
            const auto field = row->second.find(c.field);
            return field != row->second.end() && field->second.contains(c.field.empty() ? "delete" : c.value.dump());
        };
        const bool serverHas = onServer.contains(uuid);
        const bool serverDeleted = serverHas && onServer[uuid]["deleted"].get<bool>();
        bool superseded = false;
        // A later change by the same device replaces this one if it concerns the same field or
        // deletes the row; for a deletion, any later change to the row does. If device 1 sets a
        // comment at steps 4 and 9, the first may be missing. A comment by device 2 excuses
        // nothing here.
        for (size_t j = i + 1; j < changes_.size() && !superseded; ++j)
            superseded = changes_[j].device == c.device && changes_[j].uuid == c.uuid &&
                         (c.field.empty() || changes_[j].field == c.field || changes_[j].field.empty());
        if (c.field.empty()) {
            // A row that came back to its device after the deletion and was changed there
            // again is changed on the server, not deleted.
            // So is a row whose deletion another device's user overrode by keeping theirs.
            if (!serverHas || serverDeleted || superseded || reviewed() || thrownAway() || keptOwn_.contains(c.uuid))
                continue;
            found.push_back("device " + std::to_string(c.device) + "'s deletion of " + uuid.substr(0, 8) +
                            " (step " + std::to_string(c.step) + ") is lost; its queue holds " +
                            queuedFor(*devices_[static_cast<size_t>(c.device)], c.uuid));
            continue;
        }
        // A field change may go down with its row, but only if a step deleted that row. A deletion
        // on the server that no step made does not excuse the loss.
        if (serverDeleted && deletedRows_.contains(c.uuid))
            continue;
        if (serverHas && onServer[uuid].contains("data") && onServer[uuid]["data"].value(c.field, Json()) == c.value)
            continue;
        // The value need not be there now: it is enough that the server held it after some push
        // and another change replaced it later.
        if (const auto values = serverValues_.find(c.uuid);
            values != serverValues_.end() && values->second[c.field].contains(c.value.dump()))
            continue;
        if (superseded || reviewed() || thrownAway())
            continue;
        // A row that never reached the server and was deleted on its device is gone with
        // its changes.
        if (!serverHas && deletedRows_.contains(c.uuid))
            continue;
        // No excuse is left, so the change is lost. The report gives the value, the step, the
        // server's row and the device's queue, enough to find the place in the trace.
        found.push_back("device " + std::to_string(c.device) + "'s " + c.subject + " change " + c.field + " = " +
                        c.value.dump() + " of " + uuid.substr(0, 8) + " (step " + std::to_string(c.step) +
                        ") is lost: the server has " +
                        (serverHas ? onServer[uuid].value("data", Json::object()).dump() : std::string("no such row")) +
                        "; its queue holds " + queuedFor(*devices_[static_cast<size_t>(c.device)], c.uuid));
    }
    return found;
}

} // namespace drelk::simulation
