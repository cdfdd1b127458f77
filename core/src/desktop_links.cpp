/*
 * Passes links of the program's scheme to one handler, whether they come from the start-up
 * arguments or over a local socket from a second start. The running side listens, raises the
 * window for each connection and reads calls line by line; the second start connects, writes one
 * JSON line per link and waits for them to leave. Both sides filter with the same link test, so an
 * argument that is no such link is neither sent nor handled.
 */
#include "core/src/desktop_links.h"

#include <QCoroLocalSocket>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <nlohmann/json.hpp>

#include <unistd.h>

namespace kit {
namespace {

// Must stay in lower case, because QUrl gives back the scheme in lower case and the comparisons
// are exact.
const QString scheme = QStringLiteral("kelvorand-drelk");
constexpr qint64 maxCall = 64 * 1024;

std::optional<QUrl> linkOf(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == scheme)
        return url;
    return std::nullopt;
}

} // namespace

bool ours(const std::optional<QUrl>& url)
{
    return url && url->scheme() == scheme;
}

// Both starts work out the name from the user id alone, so they meet without sharing anything
// else. The id is hashed as decimal text, and 16 hex digits (8 bytes of the hash) are kept, which
// makes a name of 32 characters.
QString linksChannelName()
{
    const QByteArray user = QByteArray::number(static_cast<qulonglong>(::getuid()));
    return QStringLiteral("kelvorand-links-")
        + QString::fromLatin1(QCryptographicHash::hash(user, QCryptographicHash::Sha256).toHex().left(16));
}

DesktopLinks::DesktopLinks(LinkHandler handler, const QString& channelName, QObject* parent)
    : QObject(parent)
    , handler_(std::move(handler))
    , server_(std::make_unique<QLocalServer>())
{
    // The access option takes effect when listening starts, so it has to be set before listen().
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_.get(), &QLocalServer::newConnection, this, &DesktopLinks::accept);
    if (!server_->listen(channelName)) {
        // A socket left behind by a program that ended without closing it.
        QLocalServer::removeServer(channelName);
        // If this attempt fails too, the object still exists and handles arguments, but no calls
        // arrive; listening() tells the two cases apart.
        server_->listen(channelName);
    }
}

// Defined here because the header only declares QLocalServer, and the unique_ptr needs the
// complete type to delete it.
DesktopLinks::~DesktopLinks() = default;

bool DesktopLinks::listening() const
{
    return server_->isListening();
}

void DesktopLinks::call(const QString& method, const QString& argument) const
{
    if (method != QLatin1String("open"))
        return;
    if (const auto link = linkOf(argument))
        handler_(*link);
}

void DesktopLinks::takeArguments(const QStringList& arguments) const
{
    for (const QString& argument : arguments) {
        if (const auto link = linkOf(argument))
            handler_(*link);
    }
}

void DesktopLinks::accept()
{
    // Each connection is a second start: the window comes to the front at once, whatever
    // the start sends after (links, or nothing).
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        // Deletion waits for the event loop, since abort() in read() can emit this signal while
        // the socket is still in use there.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (onRaise)
            onRaise();
    }
}

void DesktopLinks::read(QLocalSocket* socket) const
{
    // An unfinished line stays in the socket's buffer until a later readyRead brings the rest.
    while (socket->canReadLine()) {
        const QByteArray line = socket->readLine(maxCall);
        const auto call = nlohmann::json::parse(line.constBegin(), line.constEnd(), nullptr, false);
        // Parsing without exceptions gives a discarded value for bad text, which is no object and
        // is skipped here. The contains() tests must come first: reading a missing key of a const
        // object is undefined.
        if (!call.is_object() || !call.contains("method") || !call["method"].is_string() || !call.contains("argument"))
            continue;
        const auto& argument = call["argument"];
        const std::string text = argument.is_string() ? argument.get<std::string>() : argument.dump();
        this->call(QString::fromStdString(call["method"].get<std::string>()), QString::fromStdString(text));
    }
    // A caller that sends more than one call's worth without a line end is cut off.
    if (socket->bytesAvailable() > maxCall)
        socket->abort();
}

std::unique_ptr<DesktopLinks> listenForDesktopLinks(const QStringList& arguments, LinkHandler handler, const QString& channelName)
{
    auto links = std::make_unique<DesktopLinks>(std::move(handler), channelName);
    // The handler runs for the start-up links before this function returns, so it must not count
    // on the caller already holding the result.
    links->takeArguments(arguments);
    return links;
}

QCoro::Task<bool> forwardDesktopLinks(QStringList arguments, QString channelName)
{
    QLocalSocket socket;
    // The awaitable wrapper lives in this frame: its operations are not started on a temporary.
    auto channel = qCoro(socket);
    auto connect = channel.connectToServer(channelName, QIODevice::ReadWrite, std::chrono::milliseconds(1000));
    const bool connected = co_await std::move(connect);
    if (!connected)
        co_return false;
    for (const QString& argument : arguments) {
        if (!linkOf(argument))
            continue;
        const nlohmann::json call = { { "method", "open" }, { "argument", argument.toStdString() } };
        // JSON text escapes line breaks inside strings, so the added one is the only one and marks
        // the end of the call.
        socket.write(QByteArray::fromStdString(call.dump()) + '\n');
    }
    // write() merely fills a buffer; a second start that exited at once could take unsent links
    // with it.
    while (socket.bytesToWrite() > 0) {
        auto wait = channel.waitForBytesWritten(std::chrono::milliseconds(1000));
        const auto written = co_await std::move(wait);
        if (!written)
            break;
    }
    socket.disconnectFromServer();
    co_return true;
}

} // namespace kit
