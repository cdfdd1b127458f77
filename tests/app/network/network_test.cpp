// The server and two devices of one account, each in a network namespace of its own on
// one bridge, the devices being the program's own database, queue, sync engine and
// adapter (drelk_network_device). They work and sync while one device's link is cut by
// the firewall (its requests arriving, their answers dropped, then everything dropped),
// pulled at the bridge, and slowed. Afterwards every change made on either device is on
// both and on the server (a third device that signs in fresh), and none is there twice.
// Skipped where namespaces cannot be made, or the server cannot listen on an address of
// its own (DRELK_SERVER_BIN names the server to test; the build's by default).
#include "tests/app/network/lan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <iostream>
#include <memory>
#include <set>
#include <sys/prctl.h>

namespace {

using Json = nlohmann::json;
using network_test::Lan;

QString serverBinary()
{
    const QString given = qEnvironmentVariable("DRELK_SERVER_BIN");
    return given.isEmpty() ? QStringLiteral(DRELK_BINARY_DIR "/server/drelk-server") : given;
}

// Children die with the test, so that a failed run leaves no process behind.
void dieWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

class NetworkServer {
public:
    NetworkServer(const Lan& lan, const QString& address, int port)
        : lan_(lan)
        , address_(address)
        , port_(port)
    {
        start();
    }
    ~NetworkServer() { stop(); }

    // Starts the server on its data folder; `ready()` tells whether it listens.
    void start()
    {
        const QString help = network_test::runCommand({serverBinary(), QStringLiteral("--help")});
        QStringList arguments{serverBinary(), QStringLiteral("--data"), data_.path(), QStringLiteral("--port"),
                              QString::number(port_), QStringLiteral("--listen"), address_};
        if (help.contains(QLatin1String("--origin")))
            arguments << QStringLiteral("--origin") << origin(address_, port_);
        const QStringList command = lan_.inside(QStringLiteral("srv"), arguments);
        process_.setProgram(command.first());
        process_.setArguments(command.mid(1));
        // Its log is read from server.log; its console repeats it.
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dieWithParent(process_);
        const qsizetype before = log().size();
        process_.start();
        const QRegularExpression listening(QStringLiteral("Listening on https://%1:%2")
                                               .arg(QRegularExpression::escape(address_))
                                               .arg(port_));
        const auto listens = [&] { return listening.match(log().mid(before)).hasMatch(); };
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && process_.state() != QProcess::NotRunning && !listens())
            QThread::msleep(50);
        ready_ = listens();
    }
    // A clean stop (SIGTERM), as a service manager stops it.
    void stop()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    // Runs "drelk-server <command> --data <its folder> <arguments>"; its output, `ok` set.
    QString command(const QStringList& arguments, bool* ok) const
    {
        return network_test::runCommand(
            QStringList{serverBinary(), arguments.value(0), QStringLiteral("--data"), data_.path()} + arguments.mid(1), ok);
    }
    static QString origin(const QString& address, int port) { return QStringLiteral("https://%1:%2").arg(address).arg(port); }
    // Whether the server binary can listen on an address other than the loopback one.
    static bool listens() { return network_test::runCommand({serverBinary(), QStringLiteral("--help")}).contains(QLatin1String("--listen")); }

    bool ready() const { return ready_; }
    QString logFile() const { return data_.filePath(QStringLiteral("server.log")); }
    QString caFile() const { return data_.filePath(QStringLiteral("ca.pem")); }
    QString log() const
    {
        QFile file(logFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    const Lan& lan_;
    QString address_;
    int port_;
    QTemporaryDir data_;
    QProcess process_;
    bool ready_ = false;
};

// One device process in the host's namespace; each command answers one line.
class Device {
public:
    Device(const Lan& lan, const QString& host, const QString& origin, const NetworkServer& server)
        : Device(lan, host, origin, server.caFile(), server.logFile())
    {
    }
    // A device given `caFile` as its authority, reading sign-in codes from `serverLog`.
    Device(const Lan& lan, const QString& host, const QString& origin, const QString& caFile, const QString& serverLog)
        : host_(host)
        , serverLog_(serverLog)
    {
        const QStringList command = lan.inside(
            host, {QStringLiteral(DRELK_BINARY_DIR "/tests/app/network/device/drelk_network_device"),
                   QStringLiteral("--origin"), origin, QStringLiteral("--folder"), folder_.path()});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DRELK_CA_FILE"), caFile);
        environment.insert(QStringLiteral("HOME"), folder_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), folder_.filePath(QStringLiteral("data")));
        process_.setProcessEnvironment(environment);
        process_.setProgram(command.first());
        process_.setArguments(command.mid(1));
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dieWithParent(process_);
        process_.start();
        ready_ = readLine(30000) == "ready";
    }
    ~Device()
    {
        process_.write("quit\n");
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(2000);
    }
    bool ready() const { return ready_; }

    // The answer to the command, or a failure of the test when it was not "ok".
    std::string must(const std::string& command)
    {
        const std::string answer = ask(command);
        EXPECT_EQ(answer.rfind("ok", 0), 0u) << host_.toStdString() << ": " << command << " -> " << answer;
        return answer.size() > 3 ? answer.substr(3) : std::string();
    }
    std::string ask(const std::string& command)
    {
        process_.write((command + "\n").c_str());
        return readLine(120000);
    }
    void signIn(const std::string& email) { must("sign-in " + email + " " + serverLog_.toStdString()); }
    Json report() { return Json::parse(must("report"), nullptr, false); }

private:
    std::string readLine(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (!process_.canReadLine() && timer.elapsed() < ms && process_.state() != QProcess::NotRunning)
            process_.waitForReadyRead(100);
        return process_.canReadLine() ? process_.readLine().trimmed().toStdString() : std::string("error no answer");
    }

    QString host_;
    QString serverLog_;
    QTemporaryDir folder_;
    QProcess process_;
    bool ready_ = false;
};

// What a device holds, checked against what was made: every hole id and stratum once,
// nothing left unsent.
void expectHolds(Device& device, const std::set<std::string>& holeIds, const std::set<std::string>& descriptions)
{
    const Json held = device.report();
    SCOPED_TRACE(held.dump());
    ASSERT_TRUE(held.is_object());
    std::multiset<std::string> heldIds;
    for (const auto& [uuid, id] : held["holes"].items())
        heldIds.insert(id.get<std::string>());
    std::multiset<std::string> heldTexts;
    for (const auto& [uuid, text] : held["records"].items())
        heldTexts.insert(text.get<std::string>());
    EXPECT_EQ(heldIds, std::multiset<std::string>(holeIds.begin(), holeIds.end()));
    EXPECT_EQ(heldTexts, std::multiset<std::string>(descriptions.begin(), descriptions.end()));
    EXPECT_EQ(held["unsent"], 0) << "changes left unsent";
}

// What the devices make: hole ids and stratum descriptions, each unique, so that a change
// that arrived twice shows as a second row.
struct Made {
    std::set<std::string> holeIds;
    std::set<std::string> descriptions;

    std::string hole(Device& device, const std::string& log, const std::string& id)
    {
        holeIds.insert(id);
        return device.must("hole " + log + " " + id);
    }
    void record(Device& device, const std::string& hole, const std::string& text)
    {
        descriptions.insert(text);
        device.must("record " + hole + " " + text);
    }
    void rename(Device& device, const std::string& hole, const std::string& from, const std::string& to)
    {
        holeIds.erase(from);
        holeIds.insert(to);
        device.must("rename " + hole + " " + to);
    }
};

// Skipped where namespaces cannot be made or the server cannot serve other hosts.
class AcrossANetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString why = Lan::unavailable();
        if (!why.isEmpty())
            GTEST_SKIP() << "skipped: " << why.toStdString();
        if (!NetworkServer::listens())
            GTEST_SKIP() << "skipped: " << serverBinary().toStdString()
                         << " has no --listen, so it cannot serve other hosts (set DRELK_SERVER_BIN to a server that has)";
    }

    // The server at 10.77.0.1:8443, and an office computer and a phone signed in as one
    // user, both holding the project "Quarry" and its hole BH01 with one stratum; the host
    // "fresh" is for a device that signs in later.
    void startTeam()
    {
        lan = std::make_unique<Lan>();
        for (const auto& [host, number] : std::vector<std::pair<QString, int>>{
                 {QStringLiteral("srv"), 1}, {QStringLiteral("office"), 2}, {QStringLiteral("phone"), 3}, {QStringLiteral("fresh"), 4}})
            ASSERT_TRUE(lan->addHost(host, number)) << lan->error().toStdString();
        address = lan->address(1);
        server = std::make_unique<NetworkServer>(*lan, address, 8443);
        ASSERT_TRUE(server->ready()) << "the server did not listen on " << address.toStdString() << ":\n"
                                     << server->log().toStdString();
        origin = NetworkServer::origin(address, 8443);
        office = std::make_unique<Device>(*lan, QStringLiteral("office"), origin, *server);
        phone = std::make_unique<Device>(*lan, QStringLiteral("phone"), origin, *server);
        ASSERT_TRUE(office->ready() && phone->ready());
        office->signIn(email);
        phone->signIn(email);
        projectLog = office->must("project Quarry");
        firstHole = made.hole(*office, projectLog, "BH01");
        made.record(*office, firstHole, "Topsoil");
        ASSERT_EQ(office->ask("sync"), "ok");
        ASSERT_EQ(phone->ask("sync"), "ok");
    }

    // A device that signs in afresh holds what the server holds; it and both others hold
    // everything made, once.
    void expectEverywhere()
    {
        Device fresh(*lan, QStringLiteral("fresh"), origin, *server);
        ASSERT_TRUE(fresh.ready());
        fresh.signIn(email);
        ASSERT_EQ(fresh.ask("sync"), "ok");
        for (Device* device : {office.get(), phone.get(), &fresh})
            expectHolds(*device, made.holeIds, made.descriptions);
    }

    const std::string email = "ann@example.com";
    std::unique_ptr<Lan> lan;
    QString address;
    QString origin;
    std::unique_ptr<NetworkServer> server;
    std::unique_ptr<Device> office;
    std::unique_ptr<Device> phone;
    Made made;
    std::string projectLog;
    std::string firstHole;
};

TEST_F(AcrossANetwork, ChangesOfTwoDevicesOverACutAndSlowLinkArriveOnceEverywhere)
{
    ASSERT_NO_FATAL_FAILURE(startTeam());
    Device& office = *this->office;
    Device& phone = *this->phone;

    const std::string log = projectLog;
    const std::string first = firstHole;
    ASSERT_EQ(phone.report()["holes"].size(), 1u);

    // The phone's requests arrive but their answers are dropped: its push may be applied
    // on the server while the phone takes it for failed and sends it again.
    const std::string phoneHole = made.hole(phone, log, "BH02-phone");
    made.record(phone, phoneHole, "Firm brown CLAY");
    made.record(phone, first, "Made ground");
    ASSERT_TRUE(lan->dropAnswersFrom(QStringLiteral("phone"), address)) << lan->error().toStdString();
    EXPECT_NE(phone.ask("sync"), "ok") << "a sync whose answers never came reported success";
    // Then everything it sends or gets is dropped while both go on working.
    ASSERT_TRUE(lan->dropAll(QStringLiteral("phone"))) << lan->error().toStdString();
    const std::string officeHole = made.hole(office, log, "BH03-office");
    made.record(office, officeHole, "Dense SAND");
    ASSERT_EQ(office.ask("sync"), "ok");
    made.record(phone, phoneHole, "Stiff grey CLAY");
    made.rename(phone, phoneHole, "BH02-phone", "BH02-phone-renamed");
    EXPECT_NE(phone.ask("sync"), "ok");
    ASSERT_TRUE(lan->clearDrops(QStringLiteral("phone")));

    // The cable pulled at the bridge, the office working meanwhile, then put back on a
    // slow link.
    ASSERT_TRUE(lan->setLinkUp(QStringLiteral("phone"), false)) << lan->error().toStdString();
    const std::string later = made.hole(phone, log, "BH04-phone");
    made.record(phone, later, "Weathered MUDSTONE");
    made.rename(office, officeHole, "BH03-office", "BH03-office-renamed");
    ASSERT_EQ(office.ask("sync"), "ok");
    EXPECT_NE(phone.ask("sync"), "ok");
    ASSERT_TRUE(lan->setLinkUp(QStringLiteral("phone"), true)) << lan->error().toStdString();
    const QString slowed = lan->slowDown(QStringLiteral("phone"), 150);
    ASSERT_FALSE(slowed.isEmpty()) << lan->error().toStdString();
    std::cout << "phone's link: " << slowed.toStdString() << std::endl;
    EXPECT_EQ(phone.ask("sync"), "ok");
    // A very slow link (4 s each way out of the phone), with the program's own time-out:
    // slow, but it gets through.
    phone.must("timeout 30000");
    made.record(phone, later, "Highly weathered MUDSTONE");
    const QString crawling = lan->slowDown(QStringLiteral("phone"), 4000);
    ASSERT_FALSE(crawling.isEmpty()) << lan->error().toStdString();
    if (crawling.startsWith(QLatin1String("netem"))) {
        EXPECT_EQ(phone.ask("sync"), "ok") << "a sync over a link of 4 s round trips never got through";
    }
    phone.must("timeout 4000");
    ASSERT_TRUE(lan->clearSlowDown(QStringLiteral("phone"))) << lan->error().toStdString();
    ASSERT_EQ(office.ask("sync"), "ok");
    ASSERT_EQ(phone.ask("sync"), "ok");
    ASSERT_EQ(office.ask("sync"), "ok");

    expectEverywhere();
}

// The server is backed up while both devices work, goes on taking their changes, and is
// then put back from that backup: each device finds it behind what it pulled and sends
// again what it lacks, so that every change reaches the server and a device that signs in
// afresh, once.
TEST_F(AcrossANetwork, AServerRestoredFromABackupTakenWhileDevicesWorkLosesNothing)
{
    ASSERT_NO_FATAL_FAILURE(startTeam());
    Device& office = *this->office;
    Device& phone = *this->phone;
    const std::string log = projectLog;
    const std::string first = firstHole;
    const std::string phoneHole = made.hole(phone, log, "BH02-phone");
    made.record(phone, phoneHole, "Firm brown CLAY");

    // The backup, while the phone's changes wait and the office is about to send more.
    QTemporaryDir backupFolder;
    bool ok = false;
    const QString said = server->command({QStringLiteral("backup"), QStringLiteral("--to"), backupFolder.path()}, &ok);
    ASSERT_TRUE(ok) << said.toStdString();

    // Both go on: sent, acknowledged and pulled by the other, then lost with the restore.
    const std::string officeHole = made.hole(office, log, "BH03-office");
    made.record(office, officeHole, "Dense SAND");
    made.record(office, first, "Made ground");
    ASSERT_EQ(office.ask("sync"), "ok");
    ASSERT_EQ(phone.ask("sync"), "ok");
    made.record(phone, officeHole, "Weathered MUDSTONE");
    ASSERT_EQ(phone.ask("sync"), "ok");
    ASSERT_EQ(office.ask("sync"), "ok");

    server->stop();
    const QString restored = server->command({QStringLiteral("restore"), QStringLiteral("--from"), backupFolder.path()}, &ok);
    ASSERT_TRUE(ok) << restored.toStdString();
    server->start();
    ASSERT_TRUE(server->ready()) << server->log().toStdString();
    // A change made while the server was away, sent with the rest.
    made.record(phone, phoneHole, "Stiff grey CLAY");
    EXPECT_EQ(office.ask("sync"), "ok");
    EXPECT_EQ(phone.ask("sync"), "ok");
    EXPECT_EQ(office.ask("sync"), "ok");

    expectEverywhere();
}

// The run script's way of serving a team, as the README gives it: a server on one address
// of its machine, reached by name from another host that was given its authority.
TEST_F(AcrossANetwork, TheRunScriptServesAnotherHostByTheOriginsName)
{
    lan = std::make_unique<Lan>();
    ASSERT_TRUE(lan->addHost(QStringLiteral("srv"), 1)) << lan->error().toStdString();
    ASSERT_TRUE(lan->addHost(QStringLiteral("office"), 2)) << lan->error().toStdString();
    ASSERT_TRUE(lan->nameHost(QStringLiteral("office"), QStringLiteral("site-office.lan"), lan->address(1)))
        << lan->error().toStdString();
    QTemporaryDir build;
    origin = QStringLiteral("https://site-office.lan:8443");
    QProcess run;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DRELK_LISTEN"), lan->address(1));
    environment.insert(QStringLiteral("DRELK_ORIGIN"), origin);
    environment.insert(QStringLiteral("DRELK_RUN_UNTIL_READY"), QStringLiteral("1"));
    environment.insert(QStringLiteral("DRELK_SERVER_BIN"), serverBinary());
    environment.insert(QStringLiteral("DRELK_RUN_BUILD_DIR"), build.path());
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList command = lan->inside(QStringLiteral("srv"), {QStringLiteral("bash"), QStringLiteral(DRELK_SOURCE_DIR "/scripts/run")});
    run.start(command.first(), command.mid(1));
    ASSERT_TRUE(run.waitForFinished(60000));
    const QString said = QString::fromUtf8(run.readAll());
    const QString data = QDir(build.path()).filePath(QStringLiteral("local-server"));
    QFile pidFile(QDir(data).filePath(QStringLiteral("server.pid")));
    const qint64 pid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    // The server the script leaves running goes with the test.
    struct StopServer {
        qint64 pid;
        ~StopServer()
        {
            if (pid > 0)
                ::kill(static_cast<pid_t>(pid), SIGTERM);
        }
    } stopServer{pid};
    ASSERT_EQ(run.exitCode(), 0) << said.toStdString();
    ASSERT_GT(pid, 0) << said.toStdString();

    office = std::make_unique<Device>(*lan, QStringLiteral("office"), origin, QDir(data).filePath(QStringLiteral("ca.pem")),
                                      QDir(data).filePath(QStringLiteral("server.log")));
    ASSERT_TRUE(office->ready());
    office->signIn(email);
    const std::string log = office->must("project Quarry");
    made.record(*office, made.hole(*office, log, "BH01"), "Topsoil");
    EXPECT_EQ(office->ask("sync"), "ok");
    expectHolds(*office, made.holeIds, made.descriptions);
}

} // namespace
