#pragma once
// Shared by the import tests: a computer signed in to the local server, a themed window
// of 1280 × 800 to show the dialogs over, files written for the open dialog to answer,
// and reading the shown dialogs.

#include "app/widgets/open_file.h"
#include "core/src/db/document_codec.h"
#include "tests/app/desktop/workspace/workspace_fixture.h"

#include "core/src/office/ribbon_button.h"

#include <QAbstractButton>
#include <QFile>
#include <QTemporaryDir>

namespace import_test {

using workspace_test::settle;

inline void shot(QWidget& view, const QString& name, kit::Brightness brightness)
{
    drelk::test::screenshot(view, QStringLiteral("desktop_import"),
                            brightness == kit::Brightness::dark ? name + QStringLiteral("_dark") : name);
}

inline QString dataFile(const QString& name)
{
    QFile file(QStringLiteral(DRELK_TEST_DATA "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// The open office dialogs of the window, oldest first.
inline QList<kit::OfficeDialog*> openDialogs(QWidget& window)
{
    QList<kit::OfficeDialog*> open;
    for (auto* dialog : window.findChildren<kit::OfficeDialog*>())
        if (!dialog->isFinished())
            open << dialog;
    return open;
}

// The open dialog that shows a label of that text, or null.
inline kit::OfficeDialog* dialogWith(QWidget& window, const QString& text)
{
    for (auto* dialog : openDialogs(window))
        if (workspace_test::shows(dialog, text))
            return dialog;
    return nullptr;
}

inline kit::OfficeDialog* waitForDialog(QWidget& window, const QString& text, int ms = 15000)
{
    kit::OfficeDialog* found = nullptr;
    settle([&] { return (found = dialogWith(window, text)) != nullptr; }, ms);
    return found;
}

template <class T = QAbstractButton> T* buttonIn(QWidget* parent, const QString& text)
{
    if (parent)
        for (T* button : parent->findChildren<T*>())
            if (button->isVisible() && button->text() == text)
                return button;
    return nullptr;
}

// The texts of the visible labels in the dialog, in the order made.
inline QStringList texts(QWidget* dialog)
{
    QStringList out;
    if (dialog)
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (label->isVisible())
                out << label->text();
    return out;
}

// The user's way to a command: the ribbon's tab clicked, then the command's button once
// it is shown and enabled (null when it never is).
inline kit::RibbonButton* ribbonButton(drelk::DesktopWorkspace& workspace, const QString& tab, const QString& id)
{
    if (QWidget* tabButton = workspace.findChild<QWidget*>(QStringLiteral("tab:") + tab))
        QTest::mouseClick(tabButton, Qt::LeftButton);
    kit::RibbonButton* found = nullptr;
    settle([&] {
        found = nullptr;
        for (auto* button : workspace.findChildren<kit::RibbonButton*>())
            if (button->isVisible() && button->command().id == id)
                found = button;
        return found && found->isEnabled();
    });
    return found && found->isEnabled() ? found : nullptr;
}

struct Files {
    QTemporaryDir dir;
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

struct Fixture : testing::Test {
    testing_support::LocalServer server;
    testing_support::TrustedCa trust { server.caFile() };
    std::unique_ptr<workspace_test::Computer> computer = std::make_unique<workspace_test::Computer>(server);
    std::unique_ptr<desktop_test::Window> window;
    Files files;

    void SetUp() override { open(kit::Brightness::light); }
    void open(kit::Brightness brightness)
    {
        window = std::make_unique<desktop_test::Window>(brightness);
        window->window.resize(1280, 800);
        QApplication::processEvents();
    }
    drelk::AppServices& services() { return *computer->services; }
    QWidget* view() { return window->page; }
    void sql(const char* statement, const QString& uuid)
    {
        testing_support::awaitTask(computer->services->database().call(
            [statement, uuid](kit::Connection& c) { c.execute(statement, { uuid }); }));
    }
};

} // namespace import_test
