#pragma once
// Start-up: settles the server origin, makes the device store, the client, the session
// and the preferences, opens the server's database, builds the services, shows the root
// and then restores the preferences and the session and listens for links. Any failure
// from the origin check on shows the start-up failure window instead.

#include "core/src/device_store.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace kit {
class Api;
class DesktopLinks;
class Preferences;
class Session;
}

namespace drelk {

class AppServices;
class DrelkApp;

// Everything start-up makes, kept for the life of the program.
struct Program {
    std::unique_ptr<kit::DeviceStore> store;
    // The settings that are not secrets (theme, open tabs), in a plain file.
    std::unique_ptr<kit::DeviceStore> settings;
    std::unique_ptr<kit::Api> api;
    std::unique_ptr<kit::Session> session;
    std::unique_ptr<kit::Preferences> preferences;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<DrelkApp> root;
    std::unique_ptr<kit::DesktopLinks> links;
    std::unique_ptr<QWidget> failure; // the start-up failure window, when start-up failed

    Program();
    ~Program();
    // The window on show: the root, or the failure window.
    QWidget* window() const;
};

// Runs start-up with the build's "API_URL" text and the launch arguments. A test may
// give its own device store (the protected store otherwise) and its own settings store
// (the settings file of the user otherwise).
QCoro::Task<> start(Program& program, QString apiUrl, QStringList arguments,
    std::unique_ptr<kit::DeviceStore> store = nullptr, std::unique_ptr<kit::DeviceStore> settings = nullptr);

// Shows the window again (from hidden or minimised), raises and activates it; asks for
// attention where the window system keeps it from the front.
void bringToFront(QWidget* window);

// The link handler of start-up: a sign-in redirect completes the browser sign-in; every
// other link goes to the root.
void handleLink(kit::Session& session, const QUrl& link);

} // namespace drelk
