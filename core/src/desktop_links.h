#pragma once
// Links of the program's URL scheme "kelvorand-drelk": from the start-up arguments, and
// while the program runs from a second start, which forwards its links over a local
// socket (the channel "kelvorand/links", reachable by this user only) and exits.
// A call on the channel is one line of JSON: {"method": "open", "argument": "<link>"}. A
// second start that connects, with links or without, brings the running program's window
// to the front.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace kit {

using LinkHandler = std::function<void(const QUrl&)>;

// True when a URL is present and its scheme is "kelvorand-drelk".
bool ours(const std::optional<QUrl>& url);

// The local socket name of this user's channel.
QString linksChannelName();

// The running program's end of the channel.
class DesktopLinks : public QObject {
    Q_OBJECT
public:
    DesktopLinks(LinkHandler handler, const QString& channelName, QObject* parent = nullptr);
    ~DesktopLinks() override;

    // Called for each connection of a second start: the running program shows its window
    // in front.
    std::function<void()> onRaise;

    bool listening() const;
    // One call of the channel: "open" with a link of the scheme reaches the handler; other
    // methods, texts that are not URLs and other schemes are ignored.
    void call(const QString& method, const QString& argument) const;
    // Every start-up argument that is a link of the scheme, in order.
    void takeArguments(const QStringList& arguments) const;

private:
    void accept();
    void read(QLocalSocket* socket) const;

    LinkHandler handler_;
    std::unique_ptr<QLocalServer> server_;
};

// Installs the channel handler, then passes on the links among the arguments.
std::unique_ptr<DesktopLinks> listenForDesktopLinks(const QStringList& arguments, LinkHandler handler,
    const QString& channelName = linksChannelName());

// For a second start: true when a running program answered on the channel; it has then
// been given every link among the arguments and asked to show its window.
QCoro::Task<bool> forwardDesktopLinks(QStringList arguments, QString channelName = linksChannelName());

} // namespace kit
