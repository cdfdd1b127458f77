// A generated AGS upload of a rail project (2,000 holes, 6,000 strata) imported into a
// second log of a project that already holds it once, with the site map, a section of
// the corridor, a fence on it and the 3D view open in the desktop window: the file read,
// planned and written through the import run until the site map shows every hole of both
// logs (target: under 60 s). Then a theme switch of that window in place, dark and back,
// as the app root makes it (the theme applied to the window around the workspace), until
// it has painted (target: under 1 s each).
#include "app/data/repository.h"
#include "app/desktop/documents_controller.h"
#include "app/desktop/import/import_model.h"
#include "app/desktop/sitemap/site_map_page.h"
#include "app/desktop/workspace/desktop_workspace.h"
#include "app/desktop/workspace/page_registry.h"
#include "app/import/existing_holes.h"
#include "app/import/import_run.h"
#include "app/log/import/ags_file.h"
#include "app/log/import/import_draft.h"
#include "app/log/reference_store.h"
#include "app/log/scene3d/fence_document.h"
#include "app/log/sections/section_document.h"
#include "bench/support/offline_computer.h"
#include "core/src/preferences.h"
#include "core/src/sync/sync_engine.h"
#include "core/src/ui/design_colours.h"
#include "core/src/ui/theme_switch.h"
#include "tests/support/ags_upload.h"

#include <QApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

namespace {

using drelk::bench::waitUntil;
using testing_support::awaitTask;

struct Upload : drelk::bench::OfflineComputer {
    kit::Preferences preferences { store };
    QWidget top;
    drelk::DesktopWorkspace* workspace = nullptr;
    QString project, first, second;
    const QString text = drelk::test::generatedAgsUpload();

    Upload()
    {
        drelk::Repository& repo = services->repository();
        const auto made = awaitTask(repo.createProject(
            { { "name", "Rail corridor" }, { "number", "R-7" } },
            { { "number", "S1" }, { "title", "Stage 1" }, { "coordinate_system", "British National Grid" } }));
        project = made.project;
        first = made.log;
        second = awaitTask(repo.createLog(project, { { "number", "S2" }, { "title", "Stage 2" } }));
        importInto(first);
        const drelk::SectionDocument line = drelk::SectionDocument::create(
            {}, { QPointF(412000, 286000), QPointF(412077, 286058) }, QStringLiteral("A-A"), 25);
        const QString section = awaitTask(repo.createSection(project, line.data, QStringLiteral("A-A")));
        const QString fence = awaitTask(repo.createSection(
            project, drelk::FenceDocument::create(QStringLiteral("F-1"), { section }), QStringLiteral("F-1"),
            QStringLiteral("fence")));

        kit::applyTheme(&top, kit::appTheme());
        workspace = new drelk::DesktopWorkspace(*services, preferences, drelk::builtPages(), nullptr, &top);
        top.resize(1600, 1000);
        workspace->resize(1600, 1000);
        top.show();
        using drelk::DocumentKind;
        for (const drelk::DesktopDocument& document :
             { drelk::DesktopDocument { .kind = DocumentKind::site3d, .projectUuid = project },
               drelk::DesktopDocument { .kind = DocumentKind::fence, .recordType = fence, .projectUuid = project },
               drelk::DesktopDocument { .kind = DocumentKind::section, .recordType = section, .projectUuid = project },
               drelk::DesktopDocument { .kind = DocumentKind::siteMap, .projectUuid = project } }) {
            workspace->documents().show(document, true);
            QElapsedTimer built;
            built.start();
            while (built.elapsed() < 1500)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }
    ~Upload()
    {
        delete workspace;
        waitUntil([&] { return !services->sync().syncing(); });
        awaitTask(services->database().call([](kit::Connection&) {}));
    }

    drelk::SiteMapPage* siteMap() const { return workspace->findChild<drelk::SiteMapPage*>(); }

    // Reads, plans and writes the file into the log as the import dialog does.
    drelk::ImportRunOutcome importInto(const QString& log)
    {
        const drelk::ImportDraft draft = drelk::ImportDraft::fromAgs(drelk::AgsFile::parse(text));
        const auto existing = awaitTask(drelk::loadExistingHoles(services->repository(), log, draft));
        const drelk::ImportPlan plan = drelk::ImportPlan::make(draft, existing, drelk::Overwrite::emptyFields,
                                                               drelk::importValidator(services->reference()));
        return awaitTask(drelk::runImport({ services->repository(), services->claims(), [] {} }, log, plan, existing));
    }
};

Upload& upload()
{
    static auto* fixture = new Upload;
    return *fixture;
}

void BM_ImportAnUploadWithTheSitePagesOpen(benchmark::State& state)
{
    Upload& u = upload();
    for (auto _ : state) {
        const drelk::ImportRunOutcome outcome = u.importInto(u.second);
        const bool shown = waitUntil([&] { return u.siteMap() && u.siteMap()->holes().size() >= 4000; });
        state.counters["changes"] = outcome.made;
        if (outcome.failure)
            state.SkipWithError(outcome.failure->toStdString().c_str());
        else if (!shown)
            state.SkipWithError("the site map did not show the holes of both logs");
    }
}
BENCHMARK(BM_ImportAnUploadWithTheSitePagesOpen)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ThemeSwitchOfTheWindowWithTheUploadOpen(benchmark::State& state)
{
    Upload& u = upload();
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        kit::applyTheme(&u.top, kit::appTheme(dark ? kit::Brightness::dark : kit::Brightness::light));
        u.top.repaint();
        QApplication::processEvents();
    }
    if (dark)
        kit::applyTheme(&u.top, kit::appTheme());
}
BENCHMARK(BM_ThemeSwitchOfTheWindowWithTheUploadOpen)->Unit(benchmark::kMillisecond)->Iterations(4);

} // namespace
