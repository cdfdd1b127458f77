#pragma once
// The tiles of the basemaps: fetched from the server on first use, decoded once and kept,
// at most 400, least recently drawn released first. A tile that fails is never asked
// for again while the cache lives. `changed` is emitted each time a tile arrives, which
// repaints the map.
//
// Requests go only to https addresses on the given origin, with the same trust as the
// API client, a transfer time-out and a bound on the body.

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <chrono>
#include <functional>
#include <list>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace drelk {

class TileCache : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    using HeaderFunction = std::function<Headers()>;

    static constexpr int capacity = 400;

    // `headers` is called afresh for every request, so a new token is sent.
    TileCache(QString origin, HeaderFunction headers, QObject* parent = nullptr);
    ~TileCache() override;

    // The decoded tile at the URL, made the most recently used; otherwise none, and a
    // fetch starts unless one is under way or the URL failed before.
    std::optional<QImage> get(const QString& url);

    // Releases every image, stops the fetches under way and closes the client; `get`
    // gives nothing afterwards.
    void dispose();

    int imageCount() const { return int(order_.size()); }
    // Fetches under way.
    int fetching() const { return int(inFlight_.size()); }

    std::chrono::milliseconds transferTimeout {20000};
    qint64 maxBody = 8 * 1024 * 1024;

signals:
    void changed();

private:
    void fetch(const QString& url);
    void finish(QNetworkReply* reply, const QString& url);
    bool allowed(const QString& url) const;

    QString origin_;
    HeaderFunction headers_;
    QSslConfiguration trust_;
    QNetworkAccessManager* client_;
    std::list<std::pair<QString, QImage>> order_; // least recently used first
    QHash<QString, std::list<std::pair<QString, QImage>>::iterator> images_;
    QSet<QString> inFlight_;
    QSet<QString> failed_;
    bool disposed_ = false;
};

} // namespace drelk
