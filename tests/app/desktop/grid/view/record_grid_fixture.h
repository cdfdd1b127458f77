#pragma once
// A record grid over a hole's strata on a real database: the strata table with the
// repository's store, fed by the hole's records stream, column preferences over a memory
// store, and the view in a themed window. The schema is the bundled one with a few test
// changes: "geology_unit" suggests Clay and Clayey sand, "remarks" takes at most 10
// characters and "description" has no maximum. Keys go to whatever holds the keyboard focus, as typing does.

#include "app/desktop/grid/view/cell_editor.h"
#include "app/desktop/grid/view/cell_text_tools.h"
#include "app/desktop/grid/view/grid_cells.h"
#include "app/desktop/grid/view/record_grid.h"
#include "app/desktop/grid/view/record_grid_table.h"
#include "app/grid/column_prefs.h"
#include "app/grid/repository_grid_store.h"
#include "app/grid/tables/record_table.h"
#include "core/src/device_store.h"
#include "tests/app/desktop/grid/grid_test_support.h"
#include "tests/app/grid/grid_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace grid_test {

// Runs the event loop for a while: long enough for the database worker to answer.
inline void wait(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
}

// Runs the event loop until the condition holds, at most 20 s; whether it held.
inline bool waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    settle();
    return condition();
}

} // namespace grid_test

namespace grid_view_test {

using drelk_testing::Json;
using testing_support::awaitTask;

inline std::shared_ptr<const drelk::Reference> testReference()
{
    static const std::shared_ptr<const drelk::Reference> reference = [] {
        drelk_testing::bundledReference();
        QFile file(QStringLiteral(":/assets/record_schema.json"));
        file.open(QIODevice::ReadOnly);
        Json document = kit::parseJson(file.readAll().toStdString());
        for (Json& type : document["types"])
            if (type["type"] == "strata")
                for (Json& field : type["fields"]) {
                    if (field["key"] == "geology_unit")
                        field["suggestions"] = Json::array({"Clay", "Clayey sand"});
                    if (field["key"] == "remarks")
                        field["max_length"] = 10;
                    if (field["key"] == "description")
                        field.erase("max_length");
                }
        return std::make_shared<const drelk::Reference>(Json::object(), drelk::RecordSchema::fromJson(document));
    }();
    return reference;
}

// Macros and upper case as the text tools give them: "SC" expands, letters before the
// caret or a selection are upper-cased.
class TestTextTools final : public drelk::CellTextTools {
public:
    std::optional<drelk::TextValue> expand(const drelk::TextValue& value) const override
    {
        const QString before = value.text.left(value.selectionEnd);
        if (!before.endsWith(QLatin1String("sc"), Qt::CaseInsensitive))
            return std::nullopt;
        const QString expansion = QStringLiteral("Clayey SAND");
        const QString text = before.chopped(2) + expansion + value.text.mid(value.selectionEnd);
        const int caret = int(before.size()) - 2 + int(expansion.size());
        return drelk::TextValue{text, caret, caret};
    }
    drelk::TextValue upperCase(const drelk::TextValue& value) const override
    {
        drelk::TextValue out = value;
        int start = value.selectionStart;
        if (start == value.selectionEnd)
            while (start > 0 && value.text.at(start - 1).isLetter())
                --start;
        out.text = value.text.left(start) + value.text.mid(start, value.selectionEnd - start).toUpper() +
                   value.text.mid(value.selectionEnd);
        return out;
    }
};

class RecordGridTest : public drelk_testing::GridDatabaseTest {
protected:
    kit::MemoryDeviceStore device;
    kit::FakeClock prefsClock;
    bool editable = true;
    TestTextTools tools;
    std::unique_ptr<drelk::GridController> grid;
    std::unique_ptr<drelk::ColumnPrefs> prefs;
    std::unique_ptr<grid_test::Host> host;
    drelk::RecordGrid* view = nullptr;
    // When set, `open` takes its table from here.
    std::function<std::unique_ptr<drelk::GridTable>()> makeTable;
    int editedCalls = 0;
    drelk_testing::Emissions<Json> records;
    kit::Subscription subscription;

    void TearDown() override
    {
        host.reset();
        grid_test::settle();
        drelk_testing::GridDatabaseTest::TearDown();
    }

    static QStringList allKeys()
    {
        QStringList keys;
        for (const drelk::FieldSpec& field : testReference()->schema->type(QStringLiteral("strata"))->fields)
            keys << field.key;
        return keys;
    }

    // The strata table of the program, or, with `plainTable`, the test table whose
    // description stays editable beside its parts.
    void open(const QStringList& shown, std::optional<QString> lock = std::nullopt,
        kit::Brightness brightness = kit::Brightness::light, QSize size = QSize(900, 420), bool plainTable = false)
    {
        std::unique_ptr<drelk::GridTable> table;
        if (makeTable)
            table = makeTable();
        else if (plainTable)
            table = std::make_unique<drelk_testing::StrataTable>();
        else
            table = std::make_unique<drelk::RecordTable>("strata", Json::object(), [] { return 6.0; });
        grid = std::make_unique<drelk::GridController>(std::move(table),
            std::make_unique<drelk::RepositoryGridStore>(services, "h1", "strata"), [this] { return editable; },
            [] { return testReference(); });
        subscription = repo.watchAllRecords("h1", [this](const Json& value) {
            records.values.push_back(value);
            grid->setRecords(value.value("strata", Json::array()));
        });
        records.waitFor(records.values.size() + 1);
        prefs = std::make_unique<drelk::ColumnPrefs>(
            device, "strata", [] { return std::optional<drelk::ColumnDefaults>(); }, prefsClock);
        prefs->showOnly(shown, allKeys());
        host = std::make_unique<grid_test::Host>(brightness, size);
        view = new drelk::RecordGrid({.controller = *grid,
                                         .prefs = *prefs,
                                         .store = device,
                                         .title = QStringLiteral("BH1 · Strata"),
                                         .lockText = std::move(lock),
                                         .onEdited = [this] { ++editedCalls; },
                                         .textTools = &tools},
            host->page);
        view->setGeometry(host->page->rect());
        view->show();
        host->window.activateWindow();
        grid_test::settle();
        view->table()->setFocus();
        grid_test::settle();
    }

    // Adds a stored stratum through the repository and waits for the grid to show it.
    void addStratum(Json values)
    {
        const size_t before = records.values.size();
        awaitTask(repo.saveRecord(std::move(values), "h1", "strata"));
        records.waitFor(before + 1);
        grid_test::settle();
    }

    // The strata of the records stream once it shows that many.
    Json strataShown(size_t count)
    {
        const auto strata = [this] { return records.values.back().value("strata", Json::array()); };
        EXPECT_TRUE(grid_test::waitUntil([&] { return strata().size() == count; })) << strata().dump();
        return strata();
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(focused(), key, modifiers);
        grid_test::settle();
    }
    static void type(const QString& text)
    {
        for (const QChar c : text) {
            QTest::keyClick(focused(), c.toLatin1());
            grid_test::settle();
        }
    }
    drelk::CellPosition focus() const { return grid->focus; }
    int column(const char* key) const { return grid->columns().indexOf(QString::fromLatin1(key)); }
    QPoint cellCentre(int row, int col) const
    {
        return view->table()->geometry().cellRect(row, col).center();
    }
    void click(int row, int col, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(view->table()->viewport(), Qt::LeftButton, modifiers, cellCentre(row, col));
        grid_test::settle();
    }
};

} // namespace grid_view_test
