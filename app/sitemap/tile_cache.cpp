/*
 * Keeps recently used map tiles in memory and fetches missing ones in the background. get answers
 * at once, with an image or none, and may start a fetch; finish stores the decoded tile and emits
 * changed, after which the caller can ask again. order_ holds the images by last use and images_
 * points into it, so the two must change together. A URL in inFlight_ or failed_ is not requested
 * again.
 */
#include "app/sitemap/tile_cache.h"

#include "core/src/api.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace drelk {

TileCache::TileCache(QString origin, HeaderFunction headers, QObject* parent)
    : QObject(parent)
    , origin_(std::move(origin))
    , headers_(std::move(headers))
    , trust_(kit::serverTrust())
    , client_(new QNetworkAccessManager(this))
{
}

TileCache::~TileCache()
{
    dispose();
}

std::optional<QImage> TileCache::get(const QString& url)
{
    if (disposed_)
        return std::nullopt;
    if (const auto it = images_.constFind(url); it != images_.constEnd()) {
        // Splicing relinks the node without moving it, so the iterator held in images_ stays
        // valid.
        order_.splice(order_.end(), order_, *it);
        return order_.back().second;
    }
    if (!inFlight_.contains(url) && !failed_.contains(url))
        fetch(url);
    return std::nullopt;
}

bool TileCache::allowed(const QString& url) const
{
    const QUrl address(url, QUrl::StrictMode);
    const QUrl origin(origin_);
    // Port 443 stands in for an omitted port, so an address with ":443" matches an origin without
    // it.
    return address.isValid() && address.scheme() == u"https" && origin.scheme() == u"https"
        && address.host() == origin.host() && address.port(443) == origin.port(443) && address.userInfo().isEmpty();
}

void TileCache::fetch(const QString& url)
{
    if (!allowed(url)) {
        failed_.insert(url);
        return;
    }
    inFlight_.insert(url);
    QNetworkRequest request {QUrl(url)};
    request.setSslConfiguration(trust_);
    request.setTransferTimeout(int(transferTimeout.count()));
    // Redirects are not followed; the redirect's own status is not 200, so finish counts it as a
    // failure.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto& [name, value] : headers_ ? headers_() : Headers {})
        request.setRawHeader(name, value);
    QNetworkReply* reply = client_->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 total) {
        // The total is -1 when the server gives no length, so the bytes received are checked too.
        // Aborting emits finished, and the URL ends up in failed_.
        if (received > maxBody || total > maxBody)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] { finish(reply, url); });
}

void TileCache::finish(QNetworkReply* reply, const QString& url)
{
    reply->deleteLater();
    inFlight_.remove(url);
    if (disposed_)
        return;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QImage image;
    if (reply->error() == QNetworkReply::NoError && status == 200 && reply->bytesAvailable() <= maxBody)
        image = QImage::fromData(reply->readAll());
    if (image.isNull()) {
        failed_.insert(url);
        return;
    }
    order_.emplace_back(url, std::move(image));
    images_.insert(url, std::prev(order_.end()));
    while (int(order_.size()) > capacity) {
        // The hash entry goes first, because its key is read from the list node that the next line
        // destroys.
        images_.remove(order_.front().first);
        order_.pop_front();
    }
    emit changed();
}

void TileCache::dispose()
{
    if (disposed_)
        return;
    // Set before the aborts, which emit finished at once: finish then returns early and neither
    // marks a failure nor emits changed.
    disposed_ = true;
    images_.clear();
    order_.clear();
    for (QNetworkReply* reply : client_->findChildren<QNetworkReply*>())
        reply->abort();
    inFlight_.clear();
    delete client_;
    client_ = nullptr;
}

} // namespace drelk
