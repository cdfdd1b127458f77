#pragma once
// The project pages' tests: a repository over a real database, reference data with two
// clients, the services the pages take (counting sync requests), a themed window with a
// message bar host, and helpers to make projects, find widgets by text and wait.

#include "app/desktop/message_bar_host.h"
#include "app/desktop/project/project_services.h"
#include "app/log/reference_store.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "tests/app/data/repository_fixture.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace project_test {

using kit::Json;

using desktop_test::settle;

inline void screenshot(QWidget& view, const QString& name)
{
    desktop_test::screenshot(view, name, QStringLiteral("desktop_project"));
}

inline QString themeName(kit::Brightness brightness)
{
    return brightness == kit::Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The first button under `root` with that text, null when none.
template <class Button = QAbstractButton> Button* button(const QWidget* root, const QString& text)
{
    for (auto* found : root->findChildren<Button*>())
        if (found->text() == text && found->isVisibleTo(root->window()))
            return found;
    return nullptr;
}

// The texts of the shown labels under `root`.
inline QStringList labels(const QWidget* root)
{
    QStringList out;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty())
            out << label->text();
    return out;
}

class ProjectTest : public drelk_testing::RepositoryTest {
protected:
    drelk::ReferenceStore reference;
    int syncs = 0;
    drelk::ProjectServices services{repo, reference, [this] { ++syncs; }};
    QWidget window;
    drelk::MessageBarHost* bars = nullptr;

    void SetUp() override
    {
        RepositoryTest::SetUp();
        reference.loadBundledSchema();
        reference.replace(Json{{"clients", {{{"uuid", "u-acme"}, {"name", "acme pty ltd"}}, {{"uuid", "u-harbour"}, {"name", "Harbour Co"}}}}});
    }

    // The themed window at that size showing `page` (or nothing) besides what it shows.
    void open(QWidget* page, kit::Brightness brightness = kit::Brightness::light, QSize size = {1000, 760})
    {
        kit::applyOfficeTheme(&window, kit::officeTheme(kit::appTheme(brightness)));
        auto* column = static_cast<QVBoxLayout*>(window.layout());
        if (!column) {
            column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            bars = new drelk::MessageBarHost(&window, clock);
        }
        if (page)
            column->addWidget(page);
        window.resize(size);
        window.show();
        QApplication::processEvents();
    }

    // A page holding an editor at its top with the page's margins.
    static QWidget* padded(QWidget* editor)
    {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 20, 24, 20);
        column->addWidget(editor);
        column->addStretch();
        return page;
    }

    // A project with its first investigation; a server id and number when numbered.
    drelk::CreatedProject project(Json fields, Json log = Json::object(), std::optional<long long> serverId = {})
    {
        auto made = testing_support::awaitTask(repo.createProject(fields, log));
        if (serverId) {
            Json document = kit::decodeDocument(row(db.projects(), made.project)->data);
            document["number"] = fields.value("number", Json("P-" + std::to_string(*serverId)));
            exec("UPDATE projects SET data = ?, server_id = ?, dirty = 0 WHERE uuid = ?",
                {kit::encodeDocument(document), kit::SqlValue(*serverId), made.project});
        }
        return made;
    }
    Json projectDocument(const QString& uuid) { return kit::decodeDocument(row(db.projects(), uuid)->data); }
    Json logDocument(const QString& uuid) { return kit::decodeDocument(row(db.investigations(), uuid)->data); }
    std::vector<drelk::ProjectOnDevice> projects()
    {
        drelk_testing::Emissions<std::vector<drelk::ProjectOnDevice>> seen;
        auto stream = repo.watchProjects(seen.sink());
        return seen.waitFor(1);
    }
    drelk::ProjectOnDevice projectOnDevice(const QString& uuid)
    {
        for (auto& entry : projects())
            if (entry.uuid() == uuid)
                return entry;
        ADD_FAILURE() << "no project " << uuid.toStdString();
        return drelk::ProjectOnDevice(std::nullopt, {});
    }
};

} // namespace project_test
