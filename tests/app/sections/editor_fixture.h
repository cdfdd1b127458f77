#pragma once
// A section editor over a real repository with a fake clock: one project on MGA zone 56
// with holes placed by easting and northing, and a section along the x axis.

#include "app/log/reference_store.h"
#include "app/log/sections/section_document.h"
#include "app/sections/section_editor.h"
#include "tests/app/data/repository_fixture.h"

#include <chrono>
#include <memory>

namespace drelk_testing {

using namespace std::chrono_literals;

// Runs the event loop until `done` holds (at most 20 s); false when it never did.
template <class Done>
bool waitUntil(Done done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class EditorTest : public RepositoryTest {
protected:
    void SetUp() override
    {
        RepositoryTest::SetUp();
        const drelk::CreatedProject made = awaitTask(repo.createProject(
            Json::parse(R"({"name": "Quarry", "geology_units": [{"code": "RS", "name": "Residual soil", "colour": "#AA5500"}]})"),
            Json{{"name", "Stage 1"}, {"coordinate_system", "MGA2020 Zone 56"}}));
        project = made.project;
        investigation = made.log;
    }

    QString addHole(const char* identifier, double easting, double northing)
    {
        return awaitTask(repo.createLocation(
            investigation, Json{{"identifier", identifier}, {"easting", easting}, {"northing", northing},
                                {"ground_level", 100}, {"final_depth", 6}}));
    }
    QString addSection(const drelk::SectionDocument& document)
    {
        section = awaitTask(repo.createSection(project, document.data, document.name()));
        return section;
    }
    // Opens the editor on the section and waits for its document.
    void open()
    {
        editor = std::make_unique<drelk::SectionEditor>(repo, reference, clock, [this] { ++syncs; }, project, section);
        QObject::connect(editor.get(), &drelk::SectionEditor::notice, [this](const QString& m) { notices << m; });
        ASSERT_TRUE(waitUntil([this] { return editor->document().has_value(); }));
    }
    Json storedDocument() { return storedRow()["document"]; }
    Json storedRow() { return kit::decodeDocument(row(db.desktopSections(), section)->data); }
    void addVertexEdit(double x)
    {
        editor->change([x](drelk::SectionDocument& d) { d.addVertex({x, 1}); });
    }

    drelk::ReferenceStore reference;
    QString project;
    QString investigation;
    QString section;
    std::unique_ptr<drelk::SectionEditor> editor;
    int syncs = 0;
    QStringList notices;
};

} // namespace drelk_testing
