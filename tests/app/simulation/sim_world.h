#pragma once
// One run of the simulation: the real server code over its SQLite file, and three devices,
// each the program's own database, queue, sync engine, adapter, uploaders, claim keeper,
// repository and session over a protected store of its own, all on fake clocks and over
// the in-process network. Every seed starts from one beginning, made once a process: the
// account's project on the server and every device signed in with it pulled. A seed draws
// the steps; `run` plays them, brings every device online and syncs until quiet, then
// checks that nothing any device did was lost.
#include "tests/app/simulation/sim_network.h"

#include "core/src/clock.h"
#include "core/src/device_store.h"
#include "core/src/json_fwd.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace server {
class ServerApp;
}

namespace drelk::simulation {

// A protected store that keeps its values across restarts of its device, and that can be
// made to refuse every write.
class SimStore final : public kit::DeviceStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, std::optional<QString> value) override;
    bool refusing = false;
    QHash<QString, QString> values;
};

struct DeviceParts;
struct Beginning;

// What can go wrong with one device's next requests.
enum class Loss { none, before, after, killAfter };

struct SimDevice {
    int index = 0;
    QString folder;
    kit::FakeClock clock;
    SimNetwork network;
    SimStore store;
    // The settings file beside the protected store: it keeps the data owner and the device
    // uuid when the protected store loses them.
    SimStore settings;
    std::unique_ptr<DeviceParts> parts;
    bool online = true;
    // The chance in percent that a request is lost, and how, while a lossy spell lasts.
    int lossPercent = 0;
    Loss loss = Loss::none;
    // The next push is applied and then the server dies before it answers.
    bool killAtNextPush = false;
    std::mt19937 random;
};

// One change a device made to one field of a row (or the row's deletion).
struct Change {
    int device = 0;
    int step = 0;
    std::string subject; // "hole", "record", "photo"
    QString uuid;
    std::string field; // empty for a deletion
    kit::Json value;
};

class World {
public:
    // `checkHolds`: also report writes under a hole that another device is known to hold.
    explicit World(unsigned seed, int steps = 200, bool checkHolds = false);
    ~World();

    // Plays the steps, settles, and gives the faults found (empty when none).
    std::vector<std::string> run();
    // The steps drawn, one a line.
    const std::vector<std::string>& trace() const { return trace_; }

private:
    // `from` null: a world without a beginning, which makes one.
    World(unsigned seed, int steps, bool checkHolds, const Beginning* from);
    static const Beginning& beginning();

    // Devices
    void startDevice(SimDevice& device, bool signIn);
    void stopDevice(SimDevice& device);
    void signIn(SimDevice& device);
    // The user agrees to a sign-in's question whether to discard the unsent changes.
    QCoro::Task<bool> discardUnsent(SimDevice& device, long long unsent);
    SimAnswer serve(SimDevice& device, const SimRequest& request);
    void restartServer();
    void sync(SimDevice& device);
    void settle(SimDevice& device);
    bool signedIn(SimDevice& device) const;
    // Whether the device's user is past the sign-in page: an account is kept, whether or
    // not its session still works.
    bool hasAccount(SimDevice& device) const;

    // Steps
    void step(int number);
    void note(const std::string& text);
    int pick(int count);
    bool chance(int percent);
    std::vector<QString> holesOn(SimDevice& device);
    std::vector<QString> recordsOn(SimDevice& device);
    kit::Json uniqueValue(const std::string& field);
    void newHole(SimDevice& device);
    void newRecord(SimDevice& device);
    void editRecord(SimDevice& device, std::optional<QString> uuid = {}, std::optional<std::string> field = {});
    // Another device comes to hold a hole just as this one types a new record into it.
    void typeIntoHeldHole(SimDevice& device);
    void editHole(SimDevice& device);
    void deleteRecord(SimDevice& device);
    void addPhoto(SimDevice& device);
    void bothEdit(bool sameField);
    void editWhileSending(SimDevice& device);
    void takeWayOut(SimDevice& device);
    void release(SimDevice& device);
    void restartDevice(SimDevice& device, bool keepSignIn);
    void signOutAndIn(SimDevice& device);
    void passTime(std::chrono::milliseconds by);
    // Checks the device's claims before a write under `hole`: a write while another
    // device's live hold is known here must not go through.
    bool heldElsewhere(SimDevice& device, const QString& hole);

    // The end
    void quiet();
    std::vector<std::string> check();
    kit::Json serverRows();
    // The device's queued mutations of the row, for a fault's message.
    std::string queuedFor(SimDevice& device, const QString& uuid);
    kit::Json deviceRows(SimDevice& device);
    void noteServerValues(const kit::Json& operations);
    // The server's live claims (hole uuid -> the uuid of the device holding it) and the
    // sequence number of its last change, before a push.
    struct Holds {
        std::map<std::string, std::string> claims;
        long long seq = 0;
    };
    Holds liveHolds();
    void checkHoldsKept(SimDevice& device, const SimRequest& request, const kit::Json& operations,
                        const kit::Json& answer, const Holds& before);
    void noteVerdicts(SimDevice& device, const kit::Json& operations, const kit::Json& answer);

    int steps_;
    bool checkHolds_;
    std::mt19937 random_;
    QTemporaryDir folder_;
    std::unique_ptr<server::ServerApp> server_;
    std::vector<std::unique_ptr<SimDevice>> devices_;
    std::vector<std::string> trace_;
    std::vector<std::string> faults_;
    std::vector<Change> changes_;
    // Values the server held for a row's field at some time: uuid -> field -> values.
    std::map<QString, std::map<std::string, std::set<std::string>>> serverValues_;
    // Values in changes the user threw away: device -> uuid -> field -> values.
    std::map<int, std::map<QString, std::map<std::string, std::set<std::string>>>> discarded_;
    std::set<QString> deletedRows_;
    // Rows whose conflict a user settled by keeping their own.
    std::set<QString> keptOwn_;
    QString email_ = QStringLiteral("ann@example.com");
    QString investigation_;
    int counter_ = 0;
    int currentStep_ = 0;
    // The world's time: every device's clock and the server's start at `start_` and pass
    // time together.
    const QDateTime start_ = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    std::chrono::milliseconds elapsed_{0};
};

} // namespace drelk::simulation
