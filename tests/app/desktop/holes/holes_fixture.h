#pragma once
// The hole dialogs over a real database: investigation "i1" with hole "h1" (BH1), a
// sync engine whose runs are counted and never fired, the bundled reference data, and
// a themed window with a message bar in which the dialogs open. Dialogs are started as
// the workspace starts them (nobody awaiting), so that the test can drive them.

#include "app/desktop/holes/dialog_parts.h"
#include "app/desktop/holes/hole_services.h"
#include "app/log/reference_store.h"
#include "core/src/ui/detached_task.h"
#include "tests/app/desktop/desktop_test_support.h"
#include "tests/app/grid/grid_fixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <any>
#include <memory>

namespace holes_test {

using kit::Json;
using testing_support::awaitTask;

// Screenshots under artefacts/desktop_holes.
inline void shot(QWidget& view, const QString& name) { desktop_test::screenshot(view, name, QStringLiteral("desktop_holes")); }

// What a started dialog completed with, once it has.
template <class T> struct Outcome {
    bool done = false;
    std::optional<T> value;
};

template <class T> QCoro::Task<> keep(QCoro::Task<std::optional<T>> task, std::shared_ptr<Outcome<T>> outcome)
{
    outcome->value = co_await std::move(task);
    outcome->done = true;
}

class HolesTest : public drelk_testing::GridDatabaseTest {
protected:
    drelk::ReferenceStore reference;
    drelk::HoleServices holeServices{repo, engine, reference, api};
    std::unique_ptr<desktop_test::Window> window;

    void SetUp() override
    {
        GridDatabaseTest::SetUp();
        reference.loadBundledSchema();
        window = std::make_unique<desktop_test::Window>();
        window->window.resize(1000, 760);
    }
    void TearDown() override
    {
        window.reset();
        GridDatabaseTest::TearDown();
    }
    void useDark()
    {
        window = std::make_unique<desktop_test::Window>(kit::Brightness::dark);
        window->window.resize(1000, 760);
    }

    template <class T> std::shared_ptr<Outcome<T>> start(QCoro::Task<std::optional<T>> task)
    {
        auto outcome = std::make_shared<Outcome<T>>();
        kit::runDetached(keep(std::move(task), outcome), "holes test");
        return outcome;
    }
    // The dialog opened last that is still open.
    kit::OfficeDialog* top() const
    {
        kit::OfficeDialog* found = nullptr;
        for (auto* dialog : window->window.findChildren<kit::OfficeDialog*>())
            if (!dialog->isFinished())
                found = dialog;
        return found;
    }
    // Types a day into the day picker on top and takes it.
    void pickDay(const QString& text)
    {
        QLineEdit* input = top() ? top()->findChild<QLineEdit*>() : nullptr;
        ASSERT_NE(input, nullptr);
        QPointer<QLineEdit> shown(input);
        type(input, text);
        QTest::keyClick(input, Qt::Key_Return);
        // The picker's widgets go once the dialog that opened it has taken the day.
        desktop_test::settle([&] { return shown.isNull(); });
    }
    // The dialog on top and its content of type D, once shown.
    template <class D> D* opened()
    {
        D* found = nullptr;
        desktop_test::settle([&] {
            found = nullptr;
            for (auto* dialog : window->window.findChildren<kit::OfficeDialog*>())
                if (!dialog->isFinished())
                    if (auto* content = dialog->findChild<D*>())
                        found = content;
            return found != nullptr;
        });
        return found;
    }
    drelk::LocationOnDevice hole(const QString& uuid)
    {
        return drelk::LocationOnDevice(*row(db.locations(), uuid), std::nullopt, "device-1");
    }
    Json holeDocument(const QString& uuid) { return kit::decodeDocument(row(db.locations(), uuid)->data); }
    std::vector<drelk::Location> locations()
    {
        return awaitTask(db.call([this](kit::Connection& c) { return db.locations().select(c); }));
    }
    static void type(QWidget* input, const QString& text)
    {
        if (auto* line = qobject_cast<QLineEdit*>(input))
            line->clear();
        if (auto* lines = qobject_cast<QPlainTextEdit*>(input))
            lines->clear();
        const QStringList lines = text.split('\n');
        for (qsizetype k = 0; k < lines.size(); ++k) {
            if (k > 0)
                QTest::keyClick(input, Qt::Key_Return);
            QTest::keyClicks(input, lines[k]);
        }
    }
    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace holes_test
