// The server and two devices of one account, each in a network namespace of its own on
// one bridge, the devices being the program's own database, queue, sync engine and
// adapter (drelk_network_device). They work and sync while one device's link is cut by
// the firewall (its requests arriving, their answers dropped, then everything dropped),
// pulled at the bridge, and slowed. Afterwards every change made on either device is on
// both and on the server (a third device that signs in fresh), and none is there twice.
// Skipped where namespaces cannot be made, or the server cannot listen on an address of
// its own (DRELK_SERVER_BIN names the server to test; the build's by default).
#include "tests/app/network/lan.h"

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
    {
        const QString help = network_test::runCommand({serverBinary(), QStringLiteral("--help")});
        QStringList arguments{serverBinary(), QStringLiteral("--data"), data_.path(), QStringLiteral("--port"),
                              QString::number(port), QStringLiteral("--listen"), address};
        if (help.contains(QLatin1String("--origin")))
            arguments << QStringLiteral("--origin") << origin(address, port);
        const QStringList command = lan.inside(QStringLiteral("srv"), arguments);
        process_.setProgram(command.first());
        process_.setArguments(command.mid(1));
        // Its log is read from server.log; its console repeats it.
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        dieWithParent(process_);
        process_.start();
        const QRegularExpression listening(QStringLiteral("Listening on https://%1:%2")
                                               .arg(QRegularExpression::escape(address))
                                               .arg(port));
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 20000 && process_.state() != QProcess::NotRunning && !listening.match(log()).hasMatch())
            QThread::msleep(50);
        ready_ = listening.match(log()).hasMatch();
    }
    ~NetworkServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
        process_.waitForFinished(2000);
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
    QTemporaryDir data_;
    QProcess process_;
    bool ready_ = false;
};

// One device process in the host's namespace; each command answers one line.
class Device {
public:
    Device(const Lan& lan, const QString& host, const QString& origin, const NetworkServer& server)
        : host_(host)
        , serverLog_(server.logFile())
    {
        const QStringList command = lan.inside(
            host, {QStringLiteral(DRELK_BINARY_DIR "/tests/app/network/device/drelk_network_device"),
                   QStringLiteral("--origin"), origin, QStringLiteral("--folder"), folder_.path()});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DRELK_CA_FILE"), server.caFile());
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

TEST(AcrossANetwork, ChangesOfTwoDevicesOverACutAndSlowLinkArriveOnceEverywhere)
{
    const QString why = Lan::unavailable();
    if (!why.isEmpty())
        GTEST_SKIP() << "skipped: " << why.toStdString();
    if (!NetworkServer::listens())
        GTEST_SKIP() << "skipped: " << serverBinary().toStdString()
                     << " has no --listen, so it cannot serve other hosts (set DRELK_SERVER_BIN to a server that has)";

    Lan lan;
    for (const auto& [host, number] : std::vector<std::pair<QString, int>>{
             {QStringLiteral("srv"), 1}, {QStringLiteral("office"), 2}, {QStringLiteral("phone"), 3}, {QStringLiteral("fresh"), 4}})
        ASSERT_TRUE(lan.addHost(host, number)) << lan.error().toStdString();
    const QString address = lan.address(1);
    NetworkServer server(lan, address, 8443);
    ASSERT_TRUE(server.ready()) << "the server did not listen on " << address.toStdString() << ":\n"
                                << server.log().toStdString();
    const QString origin = NetworkServer::origin(address, 8443);
    Device office(lan, QStringLiteral("office"), origin, server);
    Device phone(lan, QStringLiteral("phone"), origin, server);
    ASSERT_TRUE(office.ready() && phone.ready());
    const std::string email = "ann@example.com";
    office.signIn(email);
    phone.signIn(email);

    // What each device makes: hole ids and stratum descriptions, each unique, so that a
    // change that arrived twice shows as a second row.
    std::set<std::string> holeIds;
    std::set<std::string> descriptions;
    const auto hole = [&](Device& device, const std::string& log, const std::string& id) {
        holeIds.insert(id);
        return device.must("hole " + log + " " + id);
    };
    const auto record = [&](Device& device, const std::string& hole, const std::string& text) {
        descriptions.insert(text);
        device.must("record " + hole + " " + text);
    };
    const auto rename = [&](Device& device, const std::string& hole, const std::string& from, const std::string& to) {
        holeIds.erase(from);
        holeIds.insert(to);
        device.must("rename " + hole + " " + to);
    };

    const std::string log = office.must("project Quarry");
    const std::string first = hole(office, log, "BH01");
    record(office, first, "Topsoil");
    ASSERT_EQ(office.ask("sync"), "ok");
    ASSERT_EQ(phone.ask("sync"), "ok");
    ASSERT_EQ(phone.report()["holes"].size(), 1u);

    // The phone's requests arrive but their answers are dropped: its push may be applied
    // on the server while the phone takes it for failed and sends it again.
    const std::string phoneHole = hole(phone, log, "BH02-phone");
    record(phone, phoneHole, "Firm brown CLAY");
    record(phone, first, "Made ground");
    ASSERT_TRUE(lan.dropAnswersFrom(QStringLiteral("phone"), address)) << lan.error().toStdString();
    EXPECT_NE(phone.ask("sync"), "ok") << "a sync whose answers never came reported success";
    // Then everything it sends or gets is dropped while both go on working.
    ASSERT_TRUE(lan.dropAll(QStringLiteral("phone"))) << lan.error().toStdString();
    const std::string officeHole = hole(office, log, "BH03-office");
    record(office, officeHole, "Dense SAND");
    ASSERT_EQ(office.ask("sync"), "ok");
    record(phone, phoneHole, "Stiff grey CLAY");
    rename(phone, phoneHole, "BH02-phone", "BH02-phone-renamed");
    EXPECT_NE(phone.ask("sync"), "ok");
    ASSERT_TRUE(lan.clearDrops(QStringLiteral("phone")));

    // The cable pulled at the bridge, the office working meanwhile, then put back on a
    // slow link.
    ASSERT_TRUE(lan.setLinkUp(QStringLiteral("phone"), false)) << lan.error().toStdString();
    const std::string later = hole(phone, log, "BH04-phone");
    record(phone, later, "Weathered MUDSTONE");
    rename(office, officeHole, "BH03-office", "BH03-office-renamed");
    ASSERT_EQ(office.ask("sync"), "ok");
    EXPECT_NE(phone.ask("sync"), "ok");
    ASSERT_TRUE(lan.setLinkUp(QStringLiteral("phone"), true)) << lan.error().toStdString();
    const QString slowed = lan.slowDown(QStringLiteral("phone"), 150);
    ASSERT_FALSE(slowed.isEmpty()) << lan.error().toStdString();
    std::cout << "phone's link: " << slowed.toStdString() << std::endl;
    EXPECT_EQ(phone.ask("sync"), "ok");
    ASSERT_TRUE(lan.clearSlowDown(QStringLiteral("phone"))) << lan.error().toStdString();
    ASSERT_EQ(office.ask("sync"), "ok");
    ASSERT_EQ(phone.ask("sync"), "ok");
    ASSERT_EQ(office.ask("sync"), "ok");

    // A device that signs in afresh holds what the server holds.
    Device fresh(lan, QStringLiteral("fresh"), origin, server);
    ASSERT_TRUE(fresh.ready());
    fresh.signIn(email);
    ASSERT_EQ(fresh.ask("sync"), "ok");

    for (Device* device : {&office, &phone, &fresh}) {
        const Json held = device->report();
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
}

} // namespace
