/*
 * Builds a small network on one machine from Linux network namespaces: one holds a bridge, and
 * each host has its own, joined to the bridge by a veth pair. The work is done by the ip, nft and
 * tc commands, and those started through run() leave their message in error_ when they fail.
 * unavailable() tells beforehand whether this can work at all. After that the constructor makes
 * the bridge, addHost() must come before anything else done to a host, and the destructor takes
 * the namespaces down.
 */
#include "tests/app/network/lan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace network_test {

// The first word is the program, so the list must not be empty. Standard error is merged into the
// output, so what comes back after a failure includes the tool's own message.
QString runCommand(const QStringList& command, bool* ok)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(command.first(), command.mid(1));
    // Up to 5 s to start and 30 s to finish; a program that can't be started skips the second
    // wait.
    const bool finished = process.waitForStarted(5000) && process.waitForFinished(30000);
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    if (ok)
        *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return QString::fromUtf8(process.readAll()).trimmed();
}

// Namespace names are shared by the whole machine; the process id in the prefix keeps test
// programs running side by side apart.
Lan::Lan()
    : prefix_(QStringLiteral("drelk%1-").arg(QCoreApplication::applicationPid()))
{
    // The chain stops at the first command that fails, so error_ holds the cause and not a
    // follow-up failure. The bridge lives in a namespace of its own, which leaves the machine's
    // interfaces alone and lets br0 be a fixed name.
    run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), space(QStringLiteral("lan"))})
        && run({QStringLiteral("ip"), QStringLiteral("-n"), space(QStringLiteral("lan")), QStringLiteral("link"),
                QStringLiteral("add"), QStringLiteral("br0"), QStringLiteral("type"), QStringLiteral("bridge")})
        && run({QStringLiteral("ip"), QStringLiteral("-n"), space(QStringLiteral("lan")), QStringLiteral("link"),
                QStringLiteral("set"), QStringLiteral("br0"), QStringLiteral("up")});
}

Lan::~Lan()
{
    // Uses runCommand() instead of run(), so a namespace that is already gone neither stops the
    // loop nor changes error_. The bridge goes with the "lan" namespace, which comes last.
    for (const QString& host : hosts_ + QStringList{QStringLiteral("lan")}) {
        runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("delete"), space(host)});
        QDir(QStringLiteral("/etc/netns/") + space(host)).removeRecursively();
    }
}

// ip netns exec lays the files in /etc/netns/NAME over those in /etc, so the name resolves for
// programs started through inside() only. The file is rewritten on each call: a second name for
// the same host replaces the first.
bool Lan::nameHost(const QString& name, const QString& hostName, const QString& address)
{
    const QString folder = QStringLiteral("/etc/netns/") + space(name);
    QFile hosts(folder + QStringLiteral("/hosts"));
    // The folder has to be made first, since opening a file doesn't create its parents.
    if (!QDir().mkpath(folder) || !hosts.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = QStringLiteral("could not write ") + hosts.fileName();
        return false;
    }
    hosts.write(QStringLiteral("127.0.0.1 localhost\n%1 %2\n").arg(address, hostName).toUtf8());
    return true;
}

// Returns the reason why the network can't be built, or an empty string when it can. The checks go
// from cheap to costly, and the last one really tries.
QString Lan::unavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root (ip netns add)");
    for (const char* tool : {"ip", "nft"}) {
        // The second search covers the sbin folders, which are missing from PATH in some
        // environments.
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()
            && QStandardPaths::findExecutable(QString::fromLatin1(tool), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                   .isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup installs iproute2 and nftables)")
                .arg(QString::fromLatin1(tool));
    }
    // Root alone doesn't settle it, since a container may still forbid namespaces; making one and
    // deleting it again gives the answer.
    const QString probe = QStringLiteral("drelk%1-probe").arg(QCoreApplication::applicationPid());
    bool ok = false;
    const QString output = runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), probe}, &ok);
    if (!ok)
        return QStringLiteral("network namespaces cannot be made here: ") + output;
    runCommand({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("delete"), probe});
    return {};
}

bool Lan::run(const QStringList& command)
{
    bool ok = false;
    const QString output = runCommand(command, &ok);
    if (!ok)
        error_ = command.join(QLatin1Char(' ')) + QStringLiteral(": ") + output;
    return ok;
}

// Prefixes the command so that it runs in the host's namespace, seeing that host's interfaces,
// rules and hosts file.
QStringList Lan::inside(const QString& name, const QStringList& command) const
{
    return QStringList{QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), space(name)} + command;
}

// The name also becomes the interface name of the bridge's end, and Linux allows at most 15
// characters there.
bool Lan::addHost(const QString& name, int number)
{
    const QString lan = space(QStringLiteral("lan"));
    if (!run({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("add"), space(name)}))
        return false;
    // Recorded as soon as the namespace exists, so the destructor removes it even if a step below
    // fails.
    hosts_.append(name);
    // The host's end is eth0 in its namespace; the bridge's end carries the host's name.
    const QString ip = QStringLiteral("ip");
    // The order matters: the pair must exist before its ends can be set up, and the peer is
    // created straight in the host's namespace, so each host can call its end eth0. Loopback is
    // brought up too because it is down in a new namespace.
    return run({ip, QStringLiteral("-n"), lan, QStringLiteral("link"), QStringLiteral("add"), QStringLiteral("name"), name,
                QStringLiteral("type"),
                QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), QStringLiteral("eth0"),
                QStringLiteral("netns"), space(name)})
        && run({ip, QStringLiteral("-n"), lan, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("dev"), name,
                QStringLiteral("master"),
                QStringLiteral("br0"), QStringLiteral("up")})
        && run({ip, QStringLiteral("-n"), space(name), QStringLiteral("addr"), QStringLiteral("add"),
                address(number) + QStringLiteral("/24"), QStringLiteral("dev"), QStringLiteral("eth0")})
        && run({ip, QStringLiteral("-n"), space(name), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("eth0"),
                QStringLiteral("up")})
        && run({ip, QStringLiteral("-n"), space(name), QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                QStringLiteral("up")});
}

// Packets are discarded without a refusal, so connections run into their time-outs as they would
// on a dead line. Loopback stays open, so programs within the host still reach each other.
bool Lan::dropAll(const QString& name)
{
    return clearDrops(name)
        && run(inside(name, {QStringLiteral("nft"),
                             QStringLiteral("add table inet cut; "
                                            "add chain inet cut in { type filter hook input priority 0; policy drop; }; "
                                            "add chain inet cut out { type filter hook output priority 0; policy drop; }; "
                                            "add rule inet cut in iif lo accept; add rule inet cut out oif lo accept")}));
}

// Only incoming packets from that address are dropped; the host's own still go out. The other side
// can therefore receive packets whose answers never arrive.
bool Lan::dropAnswersFrom(const QString& name, const QString& from)
{
    // Clearing first makes this cut replace an earlier one; otherwise the drop policies of
    // dropAll() would stay in force.
    return clearDrops(name)
        && run(inside(name, {QStringLiteral("nft"),
                             QStringLiteral("add table inet cut; "
                                            "add chain inet cut in { type filter hook input priority 0; }; "
                                            "add rule inet cut in ip saddr %1 drop")
                                 .arg(from)}));
}

// Deleting fails when no cut is in place, which is a normal case, so the result is ignored and
// true is returned to let the callers' chains go on.
bool Lan::clearDrops(const QString& name)
{
    runCommand(inside(name, {QStringLiteral("nft"), QStringLiteral("delete table inet cut")}));
    return true;
}

// Switches the bridge's end, so the host sees its cable pulled while eth0 keeps its own settings.
bool Lan::setLinkUp(const QString& name, bool up)
{
    return run({QStringLiteral("ip"), QStringLiteral("-n"), space(QStringLiteral("lan")), QStringLiteral("link"),
                QStringLiteral("set"), QStringLiteral("dev"), name, up ? QStringLiteral("up") : QStringLiteral("down")});
}

// Returns a text saying which kind of slowing is in force, or an empty string if neither could be
// set. It acts on what the host sends, not on what it receives.
QString Lan::slowDown(const QString& name, int ms)
{
    // "replace" works with or without an earlier setting, so the delay can be changed by calling
    // again.
    const QStringList tc{QStringLiteral("tc"), QStringLiteral("qdisc"), QStringLiteral("replace"), QStringLiteral("dev"),
                         QStringLiteral("eth0"), QStringLiteral("root")};
    // The kernel may lack netem, so a rate limit is the fallback. There ms only bounds how long a
    // packet may queue: 100 gives 2000 ms.
    if (run(inside(name, tc + QStringList{QStringLiteral("netem"), QStringLiteral("delay"), QStringLiteral("%1ms").arg(ms)})))
        return QStringLiteral("netem delay %1 ms").arg(ms);
    // 256 kbit/s: a TLS handshake of some 6 KB takes about 200 ms each way.
    if (run(inside(name, tc + QStringList{QStringLiteral("tbf"), QStringLiteral("rate"), QStringLiteral("256kbit"),
                                          QStringLiteral("burst"), QStringLiteral("1600"), QStringLiteral("latency"),
                                          QStringLiteral("%1ms").arg(ms * 20)})))
        return QStringLiteral("no netem in this kernel: rate limited to 256 kbit/s (tbf)");
    return {};
}

// Unlike clearDrops(), this reports failure when there is no slowing to remove.
bool Lan::clearSlowDown(const QString& name)
{
    return run(inside(name, {QStringLiteral("tc"), QStringLiteral("qdisc"), QStringLiteral("del"), QStringLiteral("dev"),
                             QStringLiteral("eth0"), QStringLiteral("root")}));
}

} // namespace network_test
