#pragma once
// The settings editors against the local server: an administrator's computer and
// another user's, each with its own database and reference data, a themed window to
// open the editors in, and the dialogs' buttons found by their texts.

#include "app/desktop/settings/settings_services.h"
#include "app/log/reference_store.h"
#include "core/src/office/office_dialog.h"
#include "core/src/ui/detached_task.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/support/synced_computer.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <nlohmann/json.hpp>

namespace settings_test {

using kit::Json;
using testing_support::awaitTask;
using testing_support::LocalServer;

inline QCoro::Task<> flagged(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Started as the program starts it, with nobody awaiting; the flag turns true at its end.
inline std::shared_ptr<bool> start(QCoro::Task<> task)
{
    auto done = std::make_shared<bool>(false);
    kit::runDetached(flagged(std::move(task), done), "settings test");
    return done;
}

inline void shot(QWidget& view, const QString& name) { desktop_test::screenshot(view, name, QStringLiteral("desktop_settings")); }

// A computer signed in to the server with its own reference data.
struct Computer : drelk::test::SyncedComputer {
    Computer(const LocalServer& server, const QString& email) : SyncedComputer(server, email)
    {
        reference.loadBundledSchema();
        api.jsonTimeout = std::chrono::milliseconds(2000);
    }
    drelk::ReferenceStore reference;
    drelk::SettingsServices services() { return {api, engine, repository, reference, database}; }
    // One sync run, then the pulled reference data made current.
    void syncReference()
    {
        sync();
        if (auto stored = awaitTask(engine.reference()))
            reference.replace(*stored);
    }
};

class SettingsTest : public ::testing::Test {
protected:
    SettingsTest() : trust(server.caFile()), admin(server, "admin@example.com"), user(server, "user@example.com")
    {
        QProcess::execute(LocalServer::binary(), {"grant-admin", "--data", server.dataFolder(), "--email", "admin@example.com"});
    }

    LocalServer server;
    testing_support::TrustedCa trust;
    Computer admin;
    Computer user;
};

// The open dialog on top of the window.
inline kit::OfficeDialog* top(const desktop_test::Window& w)
{
    kit::OfficeDialog* found = nullptr;
    for (auto* d : w.window.findChildren<kit::OfficeDialog*>())
        if (!d->isFinished())
            found = d;
    return found;
}

template <class T> T* found(const desktop_test::Window& w, const QString& text = {})
{
    kit::OfficeDialog* d = top(w);
    if (!d)
        return nullptr;
    for (T* widget : d->findChildren<T*>()) {
        if (!widget->isVisibleTo(d))
            continue;
        if constexpr (std::is_same_v<T, QLineEdit> || std::is_same_v<T, QComboBox>) {
            if (text.isEmpty() || widget->accessibleName() == text)
                return widget;
        } else if (text.isEmpty() || widget->text() == text) {
            return widget;
        }
    }
    return nullptr;
}

inline void click(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Every visible label's text of the dialog on top, one a line.
inline QString dialogText(const desktop_test::Window& w)
{
    QStringList texts;
    if (auto* d = top(w))
        for (auto* label : d->findChildren<QLabel*>())
            if (label->isVisibleTo(d) && !label->text().isEmpty())
                texts << label->text();
    return texts.join("\n");
}

inline void typeInto(QWidget* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, text);
}

// The text pasted over the field's text: one edit.
inline void pasteInto(QWidget* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    QGuiApplication::clipboard()->setText(text);
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    else
        QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
}

} // namespace settings_test
