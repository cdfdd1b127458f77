#pragma once
// The program's root view: the core app root with the program's sign-in page and
// signed-in window, and the handling of links that name a hole or an investigation.

#include "core/src/ui/kelvorand_app.h"

#include <QCoroTask>
#include <QPointer>
#include <QUrl>
#include <optional>

namespace kit {
class Preferences;
}

namespace drelk {

class AppServices;

// The program-wide notifier of the latest link handed to the root.
class LinkNotifier : public QObject {
    Q_OBJECT
public:
    const std::optional<QUrl>& value() const { return value_; }
    void set(std::optional<QUrl> link);

signals:
    void changed();

private:
    std::optional<QUrl> value_;
};

// The segment after the first segment equal to `word` (the host counts as the first
// segment; empty segments are dropped), or none.
std::optional<QString> linkSegmentAfter(const QUrl& link, const QString& word);
std::optional<QString> holeUuid(const QUrl& link);
std::optional<QString> investigationUuid(const QUrl& link);

// The layout of the signed-in window: desktop unless started with "--layout=phone".
bool usesDesktopLayout(const QStringList& arguments);

class DrelkApp : public kit::KelvorandApp {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Kelvorand Borehole Logging");

    DrelkApp(AppServices& services, kit::Preferences& preferences, bool desktopLayout = true,
        QWidget* parent = nullptr);
    ~DrelkApp() override;

    static LinkNotifier& links();

    AppServices& services() const { return services_; }
    const std::optional<QUrl>& pendingLink() const { return pending_; }

    // Tries to open the pending link; it waits while nobody is signed in, while the
    // session restores, and while a modal dialog is open (it opens when the dialog closes).
    void open();

signals:
    // The not-here dialog is about to be shown (title, message).
    void notHere(const QString& title, const QString& message);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void linked();
    QCoro::Task<> openHole(QString uuid);
    QCoro::Task<> openInvestigation(QString uuid);
    void showNotHere(const QString& title, const QString& message);

    AppServices& services_;
    bool desktopLayout_;
    std::optional<QUrl> pending_;
    QPointer<QWidget> heldBy_;
};

} // namespace drelk
