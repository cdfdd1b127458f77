#pragma once
// The tree pane over a real database: project "p1" (P-12 Harbour Road) with investigation
// "i1" and holes BH01 (held by "Rig tablet") and BH02, and project "p2" (P-3 Quarry) with
// "i2" and BH03; the bundled record schema, an in-memory device store, a documents
// controller and a fake clock for the click timing, in a themed window.

#include "app/desktop/documents_controller.h"
#include "app/desktop/project_explorer/project_explorer.h"
#include "app/log/reference_store.h"
#include "core/src/device_store.h"
#include "core/src/office/office_theme.h"
#include "tests/app/data/repository_fixture.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QLabel>
#include <QTimeZone>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace tree_test {

using kit::Json;
using testing_support::awaitTask;

class ExplorerTest : public drelk_testing::RepositoryTest {
protected:
    drelk::ReferenceStore reference;
    kit::MemoryDeviceStore store;
    drelk::DocumentsController documents;
    kit::FakeClock clicks;
    drelk::TreeMenuActions menus;
    std::unique_ptr<QWidget> window;
    drelk::ProjectExplorer* explorer = nullptr;

    void SetUp() override
    {
        RepositoryTest::SetUp();
        reference.loadBundledSchema();
        clicks.set(QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC));
        exec(R"(INSERT INTO projects (uuid, data, server_id) VALUES ('p1', '{"number":"P-12","name":"Harbour Road"}', 12))");
        exec(R"(INSERT INTO projects (uuid, data, server_id) VALUES ('p2', '{"number":"P-3","name":"Quarry"}', 3))");
        exec(R"(INSERT INTO investigations (uuid, data, server_id, project_uuid) VALUES ('i1', '{"number":"L1","title":"Stage 1"}', 1, 'p1'))");
        exec(R"(INSERT INTO investigations (uuid, data, server_id, project_uuid) VALUES ('i2', '{"number":"Q1"}', 2, 'p2'))");
        addHole("h1", "i1", {{"identifier", "BH01"}, {"final_depth", 12.5}}, 9);
        addHole("h2", "i1", {{"identifier", "BH02"}, {"final_depth", 6}, {"location_type", "trial_pit"}}, 10);
        addHole("h3", "i2", {{"identifier", "BH03"}}, 11);
        exec("INSERT INTO claims (uuid, location_id, device_uuid, device_name) VALUES ('c1', 9, 'other', 'Rig tablet')");
    }
    void TearDown() override
    {
        window.reset();
        RepositoryTest::TearDown();
    }

    void open(kit::Brightness brightness = kit::Brightness::light)
    {
        window = std::make_unique<QWidget>();
        kit::applyOfficeTheme(window.get(), kit::officeTheme(kit::appTheme(brightness)));
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        explorer = new drelk::ProjectExplorer({repo, reference, store, documents, clicks}, menus);
        layout->addWidget(explorer);
        window->resize(320, 520);
        window->show();
        // The holes arrive on a stream of their own, after the projects: the first hole's
        // row shows they are in.
        ASSERT_TRUE(desktop_test::settle([&] { return row(QStringLiteral("hole:h1")) != nullptr; }));
    }

    QStringList ids() const
    {
        QStringList out;
        for (const drelk::TreeNode& row : explorer->rows())
            out << row.id;
        return out;
    }
    const drelk::TreeNode* row(const QString& id) const
    {
        for (const drelk::TreeNode& r : explorer->rows())
            if (r.id == id)
                return &r;
        return nullptr;
    }
    void click(const QString& id, Qt::MouseButton button = Qt::LeftButton)
    {
        // The tree's rows arrive stream by stream: the row is waited for as a user would.
        ASSERT_TRUE(desktop_test::settle([&] { return ids().contains(id); })) << id.toStdString();
        const int index = static_cast<int>(ids().indexOf(id));
        ASSERT_GE(index, 0) << id.toStdString();
        explorer->list()->scrollTo(explorer->list()->model()->index(index, 0));
        QApplication::processEvents();
        const QRect rect = explorer->rowRect(id);
        ASSERT_FALSE(rect.isEmpty()) << id.toStdString();
        QTest::mouseClick(explorer->list()->viewport(), button, {}, QPoint(rect.left() + 150, rect.center().y()));
    }
    void press(Qt::Key key) { QTest::keyClick(explorer->list(), key); }
    std::optional<QString> stored(const QString& key) { return awaitTask(store.read(key)); }
    void shot(const QString& name) { desktop_test::screenshot(*window, name, QStringLiteral("desktop_project_explorer")); }
};

} // namespace tree_test
