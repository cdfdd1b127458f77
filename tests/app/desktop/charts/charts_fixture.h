/*
 * Sets up a signed-in computer against a real local server, fills both with a small project, and
 * drives the charts page in a shown window. A test calls seed() first, which saves rows locally,
 * syncs them and only then gives the samples laboratory values on the server; open() then builds
 * the page over the same repository. From there tests act through the mouse and keyboard helpers
 * and wait on what the page shows, because data reaches it asynchronously.
 */
#pragma once
// A charts page over a real database signed in to the local server, in a themed window
// with a message bar: a project whose holes, SPTs, strata and samples were synced, and
// approved laboratory values given to its samples by the server's lab-values command.

#include "app/desktop/charts/chart_view.h"
#include "app/desktop/charts/charts_page.h"
#include "app/desktop/charts/design_lines_panel.h"
#include "app/desktop/message_bar_host.h"
#include "app/desktop/save_dialog.h"
#include "core/src/db/document_codec.h"
#include "core/src/json_values.h"
#include "core/src/office/office_dialog.h"
#include "core/src/office/office_theme.h"
#include "tests/support/screenshot.h"
#include "tests/core/src/db/drain.h"
#include "tests/support/settle.h"
#include "tests/support/synced_computer.h"
#include "tests/support/qstring_printer.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace charts_test {

using drelk::ChartsPage;
using kit::Json;
using testing_support::awaitTask;

using testing_support::settle;

// Uuids of the rows seed() made, kept so that tests can edit them later; log is the investigation
// that both holes belong to.
struct Seeded {
    QString project, log, bh01, bh02, d1, d2, u3;
};

// Members are destroyed in reverse order, so the window, and the page inside it, goes before the
// clock, the database and the server it was built over. Keep the window declared after them.
class ChartsPageTest : public ::testing::Test {
protected:
    testing_support::LocalServer server;
    testing_support::TrustedCa ca{server.caFile()};
    drelk::test::SyncedComputer here{server, "charts@example.com"};
    kit::FakeClock clock;
    QWidget window;
    drelk::MessageBarHost* bars = nullptr;
    // Null until open() has run; afterwards the window owns it through its layout.
    ChartsPage* page = nullptr;

    QString hole(const QString& log, Json fields) { return awaitTask(here.repository.createLocation(log, fields)); }
    // Returns the saved record's uuid, which for a sample is the id labValues() needs.
    QString record(const QString& hole, const char* type, Json fields)
    {
        return awaitTask(here.repository.saveRecord(fields, hole, type, std::nullopt, false));
    }
    // Blows for the three increments; N is the sum of the last two, so spt(1.5, 2, 5, 7) charts as
    // 12.
    static Json spt(double depth, int a, int b, int c)
    {
        return {{"test_type", "SPT"}, {"depth", depth}, {"result_data", {{"blows", {a, b, c}}}}};
    }
    // Runs the server's lab-values command for a sample while the server runs.
    void labValues(const QString& sample, const char* values, const char* status = "approved")
    {
        QProcess admin;
        admin.start(testing_support::LocalServer::binary(),
                    {"lab-values", "--data", server.dataFolder(), "--sample", sample, "--status", status, "--values",
                     values});
        // Also false if the program could not be started, so a missing binary fails here before
        // the exit code is read.
        ASSERT_TRUE(admin.waitForFinished(10000));
        ASSERT_EQ(admin.exitCode(), 0) << admin.readAllStandardError().toStdString();
    }
    // The project number is the server's to give; set here as a pull would.
    void setNumber(const QString& project, const QString& number)
    {
        // Reads the stored document, changes the number alone and writes it back, so the name,
        // units and options stay as they were. The lambda captures its strings by value and so
        // does not depend on the caller's.
        awaitTask(here.database.call([project, number](kit::Connection& c) {
            QString data;
            c.query("SELECT data FROM projects WHERE uuid = ?", {project},
                    [&](const kit::SqlRow& row) { data = row.text("data"); });
            Json document = kit::decodeDocument(data);
            document["number"] = kit::toStdString(number);
            c.execute("UPDATE projects SET data = ? WHERE uuid = ?", {kit::encodeDocument(document), project});
        }));
    }

    // North pit: BH01 (ground level 20.0) with three SPTs and two strata of units, BH02
    // (no ground level) with one SPT; samples D1 and D2 of BH01 with approved values,
    // U3 of BH02 with a draft only.
    Seeded seed(const QString& number = QStringLiteral("P1204"))
    {
        Seeded s;
        const auto made = awaitTask(here.repository.createProject(
            Json{{"name", "North pit"}, {"log_options", {{"unit_weight_kn_m3", 18}}},
                 {"geology_units", {{{"code", "Fill"}, {"colour", "#8c564b"}}, {{"code", "Alluvium"}, {"colour", "#1f77b4"}}}}},
            Json{{"title", "Stage 1"}}));
        s.project = made.project;
        s.log = made.log;
        s.bh01 = hole(s.log, {{"identifier", "BH01"}, {"ground_level", 20.0}});
        s.bh02 = hole(s.log, {{"identifier", "BH02"}});
        // The strata put the SPT at 1.5 m in Fill (0 to 2 m) and those at 3.0 and 4.5 m in
        // Alluvium (2 to 9 m). BH02 gets no strata, so its test has no unit.
        record(s.bh01, "strata", {{"top_depth", 0}, {"bottom_depth", 2.0}, {"geology_unit", "Fill"}});
        record(s.bh01, "strata", {{"top_depth", 2.0}, {"bottom_depth", 9.0}, {"geology_unit", "Alluvium"}});
        record(s.bh01, "tests", spt(1.5, 2, 5, 7));
        record(s.bh01, "tests", spt(3.0, 4, 8, 11));
        record(s.bh01, "tests", spt(4.5, 6, 12, 16));
        record(s.bh02, "tests", spt(2.0, 3, 6, 9));
        // Stored under "tests" like the SPTs but with another test type, so these two must not add
        // to the four points of the SPT chart.
        record(s.bh01, "tests", {{"test_type", "IS50"}, {"depth", 6.0}, {"result_value", 1.2}});
        record(s.bh01, "tests", {{"test_type", "IS50"}, {"depth", 7.5}, {"result_value", 2.6}});
        s.d1 = record(s.bh01, "samples", {{"sample_number", "D1"}, {"sample_type", "disturbed"}, {"top_depth", 1.0}});
        s.d2 = record(s.bh01, "samples", {{"sample_number", "D2"}, {"sample_type", "disturbed"}, {"top_depth", 3.0}});
        s.u3 = record(s.bh02, "samples", {{"sample_number", "U3"}, {"sample_type", "disturbed"}, {"top_depth", 2.5}});
        // Must come before labValues(): the command works on the server's data folder, and the
        // samples get there by this sync.
        here.sync();
        // D1 has no plasticity index, so it has to be worked out as 45 - 20 = 25. It gives three
        // grading values and three index values.
        labValues(s.d1, R"({"moisture_content_percent":18,"plastic_limit_percent":20,"liquid_limit_percent":45,)"
                        R"("percent_passing_75_um":12,"percent_passing_2_36_mm":60,"percent_passing_0_425_mm":35,"ucs_mpa":0.8})");
        // D2 is the opposite case: the index, 33, is given and the plastic limit is not. It adds
        // two grading values.
        labValues(s.d2, R"({"moisture_content_percent":24,"liquid_limit_percent":62,"plasticity_index_percent":33,)"
                        R"("percent_passing_75_um":30,"percent_passing_2_36_mm":85,"ucs_mpa":2.4})");
        labValues(s.u3, R"({"liquid_limit_percent":50,"plastic_limit_percent":22})", "draft");
        // An empty number skips this and leaves the project with the one the server gave it.
        if (!number.isEmpty())
            setNumber(s.project, number);
        return s;
    }

    // Call once per test, since it installs the window's layout. The window has to be shown,
    // because shows() waits for a visible page and the tests click on its widgets.
    void open(const QString& project, kit::Brightness brightness = kit::Brightness::light)
    {
        kit::applyOfficeTheme(&window, kit::officeTheme(kit::appTheme(brightness)));
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        page = new ChartsPage(here.repository, here.api, here.engine, project);
        column->addWidget(page);
        bars = new drelk::MessageBarHost(&window, clock);
        window.resize(1180, 720);
        window.show();
    }

    // Puts the window in another theme and builds the page again in it.
    void retheme(kit::Brightness brightness)
    {
        kit::applyOfficeTheme(&window, kit::officeTheme(kit::appTheme(brightness)));
        // Clicking the button of the grouping already in use rebuilds the chart without changing
        // what is grouped.
        QTest::mouseClick(page->groupingButton(page->grouping()), Qt::LeftButton);
        QApplication::processEvents();
    }
    QString count() const { return page->countLabel()->text(); }
    // Waits for the page and its count label together; false means the text did not appear in
    // time, so callers assert on it.
    bool shows(const QString& points) { return settle([&] { return page->isVisible() && count() == points; }); }
    // Chooses a chart kind with the keyboard on the drop-down.
    void choose(drelk::ChartKind kind)
    {
        QComboBox* box = page->kindBox();
        box->setFocus();
        const int target = box->findData(static_cast<int>(kind));
        // Each press moves one item, so the box passes through the kinds in between. The loops run
        // down or up according to where the box stands now.
        while (box->currentIndex() < target)
            QTest::keyClick(box, Qt::Key_Down);
        while (box->currentIndex() > target)
            QTest::keyClick(box, Qt::Key_Up);
        ASSERT_EQ(page->kind(), kind);
    }
    kit::OfficeDialog* dialog() const
    {
        // A closed dialog can still be a child of the window, so finished and hidden ones are
        // passed over.
        for (auto* d : window.findChildren<kit::OfficeDialog*>())
            if (!d->isFinished() && d->isVisible())
                return d;
        return nullptr;
    }
    // Null both when no dialog is open and when it has no such button, so a test can wait on this
    // alone for a dialog to appear.
    QPushButton* dialogButton(const QString& text) const
    {
        if (auto* d = dialog())
            for (auto* button : d->findChildren<QPushButton*>())
                if (button->text() == text)
                    return button;
        return nullptr;
    }
    void screenshot(const QString& name) { drelk::test::screenshot(window, QStringLiteral("desktop_charts"), name); }
};

} // namespace charts_test
