/*
 * Puts a preview dialog on screen over a real database and gives tests short ways to drive and
 * read it. SetUp fills the database before the grid handles are made on it; a test then calls
 * window(), launches a dialog's coroutine with start() and polls the returned flag with settle()
 * to see it end. The lookups start from the dialog currently in the window, so they follow
 * whichever one is open. TearDown undoes this in reverse, the window before the handles and the
 * handles before the database.
 */
#pragma once
// The page preview and its dialogs over a real database: hole "h1" (BH1) of investigation
// "i1" in project "p1", the bundled reference, the workspace's grid handles and open
// documents, and a themed window with a message bar. Dialogs are found in the window.

#include "app/desktop/documents_controller.h"
#include "app/desktop/grid/elided_label.h"
#include "app/desktop/preview/field_input.h"
#include "app/desktop/preview/form_dialog_frame.h"
#include "app/desktop/preview/preview_services.h"
#include "app/grid/open/grid_handles.h"
#include "app/log/reference_store.h"
#include "core/src/api_exception.h"
#include "core/src/db/document_codec.h"
#include "core/src/device_store.h"
#include "core/src/ui/detached_task.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/app/grid/grid_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace preview_test {

using drelk_testing::Json;
using testing_support::awaitTask;

// Both parameters are taken by value, so the coroutine frame owns the task and a share of the flag
// even when the caller has moved on. The flag is set after the await: a task that throws leaves it
// false.
inline QCoro::Task<> flagged(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

class PreviewTest : public drelk_testing::GridDatabaseTest {
protected:
    drelk::ReferenceStore reference;
    kit::MemoryDeviceStore deviceStore;
    std::unique_ptr<drelk::GridHandles> handles;
    drelk::DocumentsController documents;
    std::unique_ptr<desktop_test::Window> w;

    void SetUp() override
    {
        GridDatabaseTest::SetUp();
        reference.loadBundledSchema();
        exec("INSERT INTO projects (uuid, data) VALUES ('p1', ?)", {kit::encodeDocument({{"name", "Riverside"},
                                                                                          {"number", "P-17"}})});
        exec(R"(UPDATE investigations SET project_uuid = 'p1', data = '{"vertical_datum":"AHD"}' WHERE uuid = 'i1')");
        // The co_return is not reached, but it makes the lambda a coroutine: the exception then
        // surfaces where the task is awaited, as a failed request would, and not at the call
        // itself.
        auto offline = [](QString, kit::ApiRequest) -> QCoro::Task<Json> {
            throw kit::OfflineException(QStringLiteral("offline"));
            co_return Json();
        };
        handles = std::make_unique<drelk::GridHandles>(
            drelk::GridHandlesServices{repo, engine, reference, db, offline}, deviceStore);
    }
    void TearDown() override
    {
        // An open dialog works on a controller that belongs to the handles, so the window has to
        // go while they still exist. The pause lets work already queued run out before they go
        // too.
        w.reset();
        pause();
        handles.reset();
        GridDatabaseTest::TearDown();
    }

    drelk::PreviewServices services() { return {repo, reference, engine, deviceStore}; }

    // Each call replaces the window, so references and widget pointers taken from an earlier one
    // are dead afterwards.
    desktop_test::Window& window(kit::Brightness brightness = kit::Brightness::light, QSize size = QSize(1000, 760))
    {
        w = std::make_unique<desktop_test::Window>(brightness);
        w->window.resize(size);
        QApplication::processEvents();
        return *w;
    }

    // Sets the hole's document to the map, as a pull would.
    void setHole(const QString& uuid, Json document)
    {
        exec("UPDATE locations SET data = ? WHERE uuid = ?", {kit::encodeDocument(document), uuid});
    }
    // The row is dereferenced unchecked: the hole must exist in the database.
    Json holeDocument(const QString& uuid) { return kit::decodeDocument(row(db.locations(), uuid)->data); }
    drelk::LocationOnDevice holeOnDevice(const QString& uuid)
    {
        return drelk::LocationOnDevice(*row(db.locations(), uuid), std::nullopt, repo.deviceUuid);
    }
    void stratum(double top, double bottom, const char* description = "Sandy CLAY")
    {
        awaitTask(repo.saveRecord({{"top_depth", top}, {"bottom_depth", bottom}, {"description", description},
                                   {"material_type", "soil"}, {"boundary_type", "solid"}}, "h1",
                                  "strata"));
    }

    // Does not wait for the task, because a dialog's task ends when the dialog closes and the test
    // must act on it before then.
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        kit::runDetached(flagged(std::move(task), done), "preview test");
        return done;
    }

    // Null without a window, without a dialog, or when the dialog has no form frame. Tests wait on
    // this to see a dialog appear; headerText() relies on it not being null.
    drelk::FormDialogFrame* frame() const
    {
        if (kit::OfficeDialog* d = w ? w->dialog() : nullptr)
            return d->findChild<drelk::FormDialogFrame*>();
        return nullptr;
    }
    // The dialog header's labels: the title, then the subtitle.
    QString headerText(int index) const
    {
        int seen = 0;
        // The counter rises for elided labels alone, since the && stops before seen++ for other
        // widgets. For index 1 the title compares 0 with 1 and is passed over, and the next label
        // matches.
        for (QWidget* widget : frame()->findChildren<QWidget*>())
            if (auto* label = dynamic_cast<drelk::ElidedLabel*>(widget); label && seen++ == index)
                return label->text();
        return {};
    }
    drelk::FieldInput* input(const QString& key) const
    {
        if (drelk::FormDialogFrame* f = frame())
            for (drelk::FieldInput* found : f->findChildren<drelk::FieldInput*>())
                if (found->field().key == key)
                    return found;
        return nullptr;
    }
    // Replaces the text of the field's line input by typing.
    void typeInto(const QString& key, const QString& text)
    {
        // A failed ASSERT leaves just this helper and the test goes on, so the key goes into the
        // message. Deleting the selection first means that an empty text clears the input too.
        drelk::FieldInput* field = input(key);
        ASSERT_NE(field, nullptr) << key.toStdString();
        ASSERT_NE(field->line(), nullptr) << key.toStdString();
        field->line()->selectAll();
        QTest::keyClick(field->line(), Qt::Key_Delete);
        QTest::keyClicks(field->line(), text);
        QApplication::processEvents();
    }
    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static bool settle(const std::function<bool()>& done) { return desktop_test::settle(done); }
    // Lets the database answer what the last step asked of it.
    void pause() { settlePasses(); }
};

} // namespace preview_test
