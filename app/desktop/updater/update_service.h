#pragma once
// The program's updates: the server's feed asked at start and then daily for a newer
// build of this platform and channel, the build downloaded on request (https only, a
// size bound, an idle time-out) and kept only when its SHA-256 matches the feed, and
// the platform's installer started on request. Every failure ends in a state and a text.

#include "core/src/json_fwd.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kit {
class Clock;
class TimerHandle;
}

namespace drelk {

enum class UpdateState { idle, checking, available, downloading, ready, installing, failed };

struct AppUpdate {
    QString version{};
    QString url{};
    QString sha256{}; // lower case
    std::optional<qint64> sizeBytes{};
    QString notes{};
    bool required = false;

    // Reads the feed's "latest" object with the feed's "required"; throws
    // kit::JsonFormatError for a value of the wrong type.
    static AppUpdate fromFeed(const kit::Json& latest, bool required);
    // The last non-empty segment of the address's path reduced to letters, digits, ".",
    // "_" and "-"; "update" when nothing (or only "." or "..") is left.
    QString fileName() const;
};

// Negative, zero or positive like any comparison: the numbers before any "-" or "+",
// split at ".", the first four compared (a missing or unreadable part counts 0).
int compareVersions(const QString& a, const QString& b);

// The platform's installer.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // A folder of this user's own for downloads, made when missing.
    virtual QString downloadFolder() = 0;
    // Checks the downloaded file once more before it is kept or started.
    virtual bool verify(const QString& file, const QString& sha256) = 0;
    // Starts the installer; true once it runs.
    virtual bool install(const QString& file) = 0;
    // What the ready dialog says of this platform's installing, empty where it installs.
    virtual QString installNote(const QString& file) const = 0;
};

class UpdateService : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<kit::Json>(QString query)>;

    static inline const QString platform = QStringLiteral("linux");
    static inline const QString channel = QStringLiteral("stable");
    static constexpr std::chrono::milliseconds checkInterval{86400000};
    // The bound of a download when the feed gives no size.
    static constexpr qint64 maxDownloadBytes = qint64(1) << 30;

    UpdateService(QString currentVersion, Fetch fetch, UpdateInstaller& installer,
        kit::Clock& clock, QNetworkAccessManager* client = nullptr);
    ~UpdateService() override;

    const QString& currentVersion() const { return current_; }
    UpdateState state() const { return state_; }
    const std::optional<AppUpdate>& latest() const { return latest_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<double>& progress() const { return progress_; }
    // The checked file kept for the update on offer.
    std::optional<QString> downloadedFile() const;
    UpdateInstaller& installer() const { return installer_; }

    // "platform=…&channel=…&current=…".
    QString query() const;

    // A download that receives nothing for this long fails; tests shorten it.
    std::chrono::milliseconds idleTimeout{60000};

    // Checks at once (quietly), then every day; a second call checks again only.
    void start();
    QCoro::Task<> check(bool quiet = true);
    QCoro::Task<> download();
    // Re-checks the kept file, then starts the installer; true when it runs.
    QCoro::Task<bool> install();
    // Stops the timer and drops the listeners.
    void dispose();

signals:
    void changed();

private:
    struct Downloaded {
        QString path;
        QString sha256;
    };
    void setState(UpdateState state, std::optional<QString> error = std::nullopt);
    void scheduleCheck();
    // Streams the file into `part`, hashing it; throws the failure's text.
    QCoro::Task<> fetchDownload(QUrl url, QString part, qint64 bound, AppUpdate update);

    QString current_;
    Fetch fetch_;
    UpdateInstaller& installer_;
    kit::Clock& clock_;
    QNetworkAccessManager* client_;
    std::unique_ptr<QNetworkAccessManager> ownClient_;
    UpdateState state_ = UpdateState::idle;
    std::optional<AppUpdate> latest_;
    std::optional<QString> error_;
    std::optional<double> progress_;
    std::optional<Downloaded> downloaded_;
    std::unique_ptr<kit::TimerHandle> timer_;
    bool started_ = false;
};

// The program's version, fixed when it was built.
QString programVersion();

} // namespace drelk
