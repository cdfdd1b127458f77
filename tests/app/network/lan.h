#pragma once
// Network namespaces joined by veth pairs to one bridge, made for one test and removed
// with it: a host per name, each with an address on 10.77.0.0/24, and the link of a host
// cut (firewall drops, or the cable pulled at the bridge) and slowed.
#include <QString>
#include <QStringList>

namespace network_test {

// Runs the command and gives its output; `ok` tells whether it exited with 0.
QString runCommand(const QStringList& command, bool* ok = nullptr);

class Lan {
public:
    Lan();
    ~Lan();
    Lan(const Lan&) = delete;
    Lan& operator=(const Lan&) = delete;

    // Why namespaces cannot be made here; empty when they can.
    static QString unavailable();

    // Adds the host `name` at 10.77.0.`number`; false (with `error()`) on failure.
    bool addHost(const QString& name, int number);
    QString address(int number) const { return QStringLiteral("10.77.0.%1").arg(number); }
    // Inside the host's namespace `hostName` resolves to `address`, as a hosts file line on
    // that device makes it (the hosts file `ip netns exec` puts in place for the namespace).
    bool nameHost(const QString& name, const QString& hostName, const QString& address);
    // The command line that runs `command` inside the host's namespace.
    QStringList inside(const QString& name, const QStringList& command) const;

    // Drops everything the host sends or gets (nftables), or only what it gets from the
    // address `from`: its requests still arrive, their answers do not.
    bool dropAll(const QString& name);
    bool dropAnswersFrom(const QString& name, const QString& from);
    bool clearDrops(const QString& name);
    // The host's cable pulled at the bridge, and put back.
    bool setLinkUp(const QString& name, bool up);
    // Delays what the host sends by `ms` (netem), or, where the kernel has no netem, limits
    // it to a slow rate so that each exchange takes a while. Gives what it did.
    QString slowDown(const QString& name, int ms);
    bool clearSlowDown(const QString& name);

    QString error() const { return error_; }

private:
    QString space(const QString& name) const { return prefix_ + name; }
    bool run(const QStringList& command);

    QString prefix_;
    QStringList hosts_;
    QString error_;
};

} // namespace network_test
