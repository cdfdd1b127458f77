#pragma once
// The log exports over a real database: a project with one investigation of boreholes,
// a second investigation, a themed window with a message bar, and the tasks started as
// the program starts them (nobody awaiting) so that the test can answer their dialogs.

#include "app/log/reference_store.h"
#include "core/src/ui/detached_task.h"
#include "tests/app/data/repository_fixture.h"
#include "tests/app/desktop/desktop_test_support.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTest>

namespace export_test {

using kit::Json;
using testing_support::awaitTask;

inline QCoro::Task<> flagged(QCoro::Task<> task, std::shared_ptr<bool> done)
{
    co_await std::move(task);
    *done = true;
}

// Screenshots of the export dialogs under artefacts/desktop_export.
inline void shot(QWidget& view, const QString& name) { desktop_test::screenshot(view, name, QStringLiteral("desktop_export")); }

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ExportTest : public drelk_testing::RepositoryTest {
protected:
    drelk::ReferenceStore reference;
    QTemporaryDir saved;

    void SetUp() override
    {
        RepositoryTest::SetUp();
        exec(R"(INSERT INTO projects (uuid, data) VALUES ('p1', ?))",
             {kit::encodeDocument({{"name", "Riverside"}, {"number", "P-17"}, {"job_number", " 24017 "}})});
        exec(R"(INSERT INTO investigations (uuid, data, project_uuid) VALUES ('i1', '{"number":"1"}', 'p1'),
                ('i2', '{"number":"2"}', 'p1'))");
    }

    drelk::LocationOnDevice hole(const QString& uuid, const QString& investigation, Json document)
    {
        addHole(uuid, investigation, std::move(document));
        return drelk::LocationOnDevice(*row(db.locations(), uuid), std::nullopt, "device-1");
    }

    void stratum(const QString& holeUuid, double bottom)
    {
        awaitTask(repo.saveRecord({{"top_depth", 0}, {"bottom_depth", bottom}, {"description", "Sandy CLAY"}},
                                  holeUuid, "strata"));
    }

    // Starts the task; the flag turns true when it has ended.
    std::shared_ptr<bool> start(QCoro::Task<> task)
    {
        auto done = std::make_shared<bool>(false);
        kit::runDetached(flagged(std::move(task), done), "export test");
        return done;
    }

    // The dialog on top: the last one opened that is still open.
    static kit::OfficeDialog* top(const desktop_test::Window& w)
    {
        kit::OfficeDialog* found = nullptr;
        for (auto* d : w.window.findChildren<kit::OfficeDialog*>())
            if (!d->isFinished())
                found = d;
        return found;
    }
    static QPushButton* button(const desktop_test::Window& w, const QString& text)
    {
        if (auto* d = top(w))
            for (auto* b : d->findChildren<QPushButton*>())
                if (b->text() == text)
                    return b;
        return nullptr;
    }
    static QString dialogTitle(const desktop_test::Window& w)
    {
        auto* d = top(w);
        if (!d)
            return {};
        for (auto* label : d->findChildren<QLabel*>())
            if (label->property("officeRole") == "dialogTitle")
                return label->text();
        return {};
    }
    static QString dialogText(const desktop_test::Window& w)
    {
        QStringList texts;
        if (auto* d = top(w))
            for (auto* label : d->findChildren<QLabel*>())
                if (label->property("officeRole") != "dialogTitle" && label->isVisible())
                    texts << label->text();
        return texts.join("\n");
    }
    static void click(QPushButton* button)
    {
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }
};

} // namespace export_test
