#pragma once
// The program's services over a real database, signed in to the local server, with the
// workspace's parts that pages are given (documents, grids, project actions, the grid key)
// and a themed, shown window to put pages in. Screenshots go to artefacts/desktop_workspace.

#include "app/data/repository.h"
#include "app/data/server_request.h"
#include "app/db/app_database.h"
#include "app/desktop/desktop_layout.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/desktop/workspace/document_area.h"
#include "app/desktop/workspace/document_tab_strip.h"
#include "app/desktop/workspace/page_registry.h"
#include "core/src/office/app_lifecycle.h"
#include "core/src/office/office_title_bar.h"
#include "core/src/ui/theme_switch.h"
#include "tests/support/settle.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/reference_store.h"
#include "app/services.h"
#include "core/src/api.h"
#include "core/src/db/core_tables.h"
#include "core/src/device_store.h"
#include "core/src/json_values.h"
#include "core/src/office/office_theme.h"
#include "core/src/preferences.h"
#include "core/src/session.h"
#include "core/src/sync/sync_engine.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/core/src/await_task.h"
#include "tests/core/src/db/drain.h"
#include "tests/server/fixture/local_server.h"
#include "tests/support/screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>


namespace workspace_test {

using kit::Json;
using testing_support::awaitTask;

using testing_support::settle;

inline void screenshot(QWidget& view, const QString& name)
{
    drelk::test::screenshot(view, QStringLiteral("desktop_workspace"), name);
}

// The visible button of that text inside the window, or null.
inline QPushButton* button(QWidget* window, const QString& text)
{
    for (QPushButton* found : window->findChildren<QPushButton*>())
        if (found->isVisible() && found->text() == text)
            return found;
    return nullptr;
}

// Waits for the button and clicks it with the mouse.
inline bool click(QWidget* window, const QString& text)
{
    QPushButton* found = nullptr;
    if (!settle([&] { return (found = button(window, text)) != nullptr; }))
        return false;
    QTest::mouseClick(found, Qt::LeftButton);
    return true;
}

// Whether a visible label of the window reads the text.
inline bool shows(QWidget* window, const QString& text)
{
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->isVisible() && label->text() == text)
            return true;
    return false;
}

// One computer signed in to a local server: its services as start-up makes them.
struct Computer {
    testing_support::LocalServer& server;
    QTemporaryDir folder;
    kit::MemoryDeviceStore store;
    kit::Api api;
    kit::Session session;
    kit::Preferences preferences;
    QString deviceUuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<drelk::AppServices> services;

    Computer(testing_support::LocalServer& s, const QString& deviceName = QStringLiteral("Rig laptop"),
        const QString& email = QStringLiteral("ann@example.com"))
        : server(s)
        , api(s.origin())
        , session(api, store)
        , preferences(store)
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString token = server.signIn(email, deviceUuid);
        const Json answer = {{"token", token.toStdString()},
            {"user", {{"uuid", "u-ann"}, {"name", "Ann"}, {"email", email.toStdString()}}},
            {"workspace", {{"name", "Field team"}, {"timezone", "UTC"}}},
            {"device", {{"uuid", deviceUuid.toStdString()}, {"name", deviceName.toStdString()}, {"platform", "linux"}}}};
        awaitTask(session.completeTokenSignIn(answer));
        services = awaitTask(drelk::AppServices::create(session,
            std::make_unique<drelk::AppDatabase>(folder.filePath(QStringLiteral("device.sqlite")))));
    }
    // Lets what the last step started run to its end, through the database's worker.
    void drain() { testing_support::drain(services->database()); }
    ~Computer()
    {
        (void)settle([&] { return !services->sync().syncing(); }, 10000);
        services.reset();
    }

    drelk::Repository& repo() const { return services->repository(); }
    void sync()
    {
        awaitTask(services->sync().sync());
        EXPECT_FALSE(services->sync().lastError()) << services->sync().lastError()->toStdString();
    }

    struct Made {
        QString project, log;
    };
    Made project(Json fields, Json log = {{"title", "Stage 1"}})
    {
        const auto made = awaitTask(repo().createProject(fields, log));
        return {made.project, made.log};
    }
    QString hole(const QString& log, const QString& identifier)
    {
        return awaitTask(repo().createLocation(log, {{"identifier", identifier.toStdString()}}));
    }
    // The hole as the device holds it now.
    std::optional<drelk::LocationOnDevice> location(const QString& uuid)
    {
        std::optional<std::optional<drelk::LocationOnDevice>> value;
        const kit::Subscription watch
            = repo().watchLocation(uuid, [&](const std::optional<drelk::LocationOnDevice>& hole) { value = hole; });
        EXPECT_TRUE(settle([&] { return value.has_value(); }));
        return value.value_or(std::nullopt);
    }
};

// The parts of the workspace that pages are given, over a computer, in a shown window.
struct Parts {
    Computer& computer;
    drelk::DocumentsController documents;
    drelk::DesktopLayout layout;
    drelk::GridHandles grids;
    drelk::ProjectActions actions;
    drelk::GridKey gridKey;
    drelk::PageRegistry registry;
    std::vector<drelk::DesktopDocument> closed;
    drelk::WorkspaceContext context;
    QWidget window;
    drelk::MessageBarHost* bars;

    explicit Parts(Computer& c, drelk::PageRegistry pages, kit::Brightness brightness = kit::Brightness::light)
        : computer(c)
        , layout(c.store)
        , grids(drelk::GridHandlesServices{c.services->repository(), c.services->sync(), c.services->reference(),
                    c.services->database(), drelk::requestVia(c.session.api())},
              c.store)
        , registry(std::move(pages))
        , context{*c.services, c.store, documents, layout, grids, actions, gridKey,
              [this](const drelk::DesktopDocument& d) { closed.push_back(d); }, registry}
    {
        kit::applyOfficeTheme(&window, kit::officeTheme(kit::appTheme(brightness)));
        new QVBoxLayout(&window);
        window.layout()->setContentsMargins(0, 0, 0, 0);
        bars = new drelk::MessageBarHost(&window);
        window.resize(1000, 640);
        window.show();
    }
    // The pages go before the grids they show.
    ~Parts()
    {
        qDeleteAll(window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        grids.dispose();
    }

    void put(QWidget* page) { window.layout()->addWidget(page); }
};

// P-12 "Bridge" with its investigation and hole BH01, synced to the server.
struct Bridge {
    QString project, log, bh01;
};

inline Bridge bridge(Computer& computer)
{
    // A number sent is kept by the server, which numbers the investigation after it (P-12-01).
    const auto made = computer.project({{"name", "Bridge"}, {"number", "P-12"}});
    Bridge out{made.project, made.log, computer.hole(made.log, "BH01")};
    computer.sync();
    return out;
}

struct Desk {
    Computer& computer;
    kit::FakeAppLifecycle lifecycle;
    QWidget top;
    drelk::DesktopWorkspace* workspace;

    explicit Desk(Computer& c, kit::Brightness brightness = kit::Brightness::light, drelk::PageRegistry pages = drelk::builtPages())
        : computer(c)
    {
        kit::applyTheme(&top, kit::appTheme(brightness));
        new QVBoxLayout(&top);
        top.layout()->setContentsMargins(0, 0, 0, 0);
        workspace = new drelk::DesktopWorkspace(*c.services, c.preferences, std::move(pages), &lifecycle, &top);
        top.layout()->addWidget(workspace);
        top.resize(1280, 800);
        top.show();
        top.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&top));
        EXPECT_TRUE(settle([&] { return workspace->tabsRestored(); }));
        // The restore reads the stored tabs before it keeps storing them.
        computer.drain();
    }
    drelk::DocumentsController& documents() const { return workspace->documents(); }
    QStringList titles() const { return workspace->documentArea()->tabStrip()->titles(); }
    QString title() const { return workspace->titleBar()->titleLabel()->text(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : workspace;
        QTest::keyClick(focus, key, modifiers);
        computer.drain();
    }
};

} // namespace workspace_test
