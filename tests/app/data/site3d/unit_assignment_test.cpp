// The unit assignment over a real database: rows and their writability, groups by legend
// and fill, choices and the problems that keep Apply off, Apply and Undo each in one
// transaction, and a failed write that leaves everything as it was.

#include "app/data/log_sheets/first_emission.h"
#include "app/data/site3d/unit_assignment_rows.h"
#include "app/data/site3d/unit_assignment_writer.h"
#include "app/log/reference.h"
#include "tests/app/data/repository_fixture.h"

using namespace drelk;
using namespace drelk_testing;

namespace {

// Seeds one project with two investigations, one of them final, and keeps the uuids of the strata
// in the order they are saved. The tests refer to strata by that position, so a new stratum
// belongs at the end of the list, and it changes the counts they expect.
class UnitAssignmentTest : public RepositoryTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as the calls below already use the repository.
        RepositoryTest::SetUp();
        const CreatedProject made = awaitTask(repo.createProject(
            Json::parse(R"({"name": "Quarry", "geology_units": [{"code": "CL", "name": "Clay"}]})"), Json{{"name", "Stage 1"}}));
        project = made.project;
        const QString finalLog = awaitTask(repo.createLog(project, Json{{"name", "Stage 0"}, {"status", "final"}}));
        const QString bh1 = hole(made.log, "BH1"), bh2 = hole(made.log, "BH2"), bh3 = hole(finalLog, "BH3");
        // By position: 1, 2, 5 and 6 are natural sand, 0 is sand fill, 4 is gravel without a unit,
        // while 3 and 7 already carry one. 5 and 6 lie on the final investigation and can't be
        // written.
        stratum(bh1, 0, "sand", "FILL");     // sand, fill
        stratum(bh1, 1, "sand", "SP");       // sand, natural
        stratum(bh2, 0, "sand", "SP");       // sand, natural
        stratum(bh2, 1, "gravel", "GW", "GR"); // gravel carrying a unit the project lacks
        stratum(bh2, 2, "gravel", "GW");     // gravel, natural, no unit
        stratum(bh3, 0, "sand", "SP");       // on a final investigation
        stratum(bh3, 1, "sand", "SP");
        stratum(bh3, 2, "clay", "CL", "CL"); // has a unit: no group
    }

    QString hole(const QString& log, const char* identifier)
    {
        return awaitTask(repo.createLocation(log, Json{{"identifier", identifier}, {"ground_level", 50}, {"final_depth", 6}}));
    }
    void stratum(const QString& hole, double top, const char* pattern, const char* code, const char* unit = nullptr)
    {
        Json fields{{"top_depth", top}, {"bottom_depth", top + 1}, {"graphic_pattern", pattern},
                    {"classification_code", code}};
        // Without a unit the key is left out altogether, so the tests can tell a stratum that was
        // never written from one whose unit was set to null.
        if (unit)
            fields["geology_unit"] = unit;
        strata.push_back(awaitTask(repo.saveRecord(fields, hole, "strata")));
    }
    ProjectOnDevice projectOnDevice()
    {
        // The repository offers projects as a watch; the first value it emits is taken as the
        // present state, and the wanted project is picked from it by uuid.
        const auto projects = awaitTask(firstEmission<std::vector<ProjectOnDevice>>(
            repo.database, [this](std::function<void(const std::vector<ProjectOnDevice>&)> onValue) {
                return repo.watchProjects(std::move(onValue));
            }));
        for (const ProjectOnDevice& p : projects)
            if (p.uuid() == project)
                return p;
        throw std::logic_error("no project");
    }
    // Builds the assignment from what the database holds at the time of the call. Later writes
    // don't show in it, so the tests read the stored rows to see the effect of Apply and Undo.
    UnitAssignment model()
    {
        const ProjectOnDevice p = projectOnDevice();
        const auto label = [this](const QString& code) { return patternLabel(reference, code); };
        const auto colour = [this](const QString& code) { return patternColour(reference, code); };
        return UnitAssignment(awaitTask(unitAssignmentRows(repo, p)), p.geologyUnits(), label, colour);
    }
    // Reads and decodes the row afresh on each call, so it can be used before and after a write.
    Json storedStratum(int i) { return kit::decodeDocument(row(db.logRecords(), strata[static_cast<std::size_t>(i)])->data); }
    Json storedUnits() { return kit::decodeDocument(row(db.projects(), project)->data)["geology_units"]; }

    // Made from an empty document; the labels "Sand" and "Gravel" come out even so.
    const Reference reference{Json::object()};
    QString project;
    std::vector<QString> strata;
};

} // namespace

TEST_F(UnitAssignmentTest, GroupsChoicesAndProblems)
{
    UnitAssignment assignment = model();
    QStringList labels;
    for (const UnitGroup& group : assignment.groups())
        labels << group.label();
    // The clay has its unit already and forms no group. Sand splits in two, because fill is kept
    // apart from natural ground of the same legend.
    EXPECT_EQ(labels, (QStringList{"Sand", "Sand (fill)", "Gravel"}));
    // Strata that can't be written are counted here too: positions 1, 2, 5 and 6, spread over BH1,
    // BH2 and BH3.
    EXPECT_EQ(assignment.detail(assignment.groups()[0]), "4 strata in 3 holes · proposed: a new unit named after the legend");
    // The gravel group keeps the code its legend's other strata carry.
    EXPECT_EQ(assignment.choice("gravel|natural"), QString("GR"));
    // The first number is 4 + 1 + 1 = 6 strata in groups with a choice, and the second says how
    // many of those can't be written, the two on BH3. The second is not yet taken off the first.
    EXPECT_EQ(assignment.counts(), (std::pair{6, 2}));
    EXPECT_EQ(assignment.summary(),
              "6 strata will be given a unit, less 2 on holes held on another computer, locked or in a final investigation.");

    // Skipping a group takes its strata out of the count.
    assignment.choose("sand|fill", std::nullopt);
    EXPECT_EQ(assignment.counts().first, 5);
    const QString sandKey = *assignment.choice("sand|natural");
    // The pointer leads to the unit inside the assignment, so edits made through it are seen by
    // the next call of problem().
    FreshUnit* sand = assignment.freshUnit(sandKey);
    ASSERT_TRUE(sand);
    sand->code = "  ";
    EXPECT_EQ(assignment.problem(), QString("A new unit needs a code."));
    EXPECT_FALSE(assignment.canApply());
    sand->code = "CL";
    EXPECT_EQ(assignment.problem(),
              QString("The project already has a unit CL; choose it instead, or give the new one another code."));
    // Codes are compared with regard to case, so "cl" does not clash with the project's "CL".
    sand->code = "cl";
    EXPECT_FALSE(assignment.problem());
    EXPECT_TRUE(assignment.canApply());
    for (const UnitGroup& group : assignment.groups())
        assignment.choose(group.id(), std::nullopt);
    // With each group skipped there is nothing to write, and that alone keeps Apply off.
    EXPECT_FALSE(assignment.canApply());
    EXPECT_EQ(assignment.summary(), "0 strata will be given a unit.");
}

TEST_F(UnitAssignmentTest, ApplyAndUndoInOneTransactionEach)
{
    UnitAssignment assignment = model();
    // Leaves natural sand as the one group to write: four strata, two of them writable.
    assignment.choose("gravel|natural", std::nullopt);
    assignment.choose("sand|fill", std::nullopt);
    // The same plan feeds both the writes and the record of what was applied, so the message and
    // Undo describe exactly what was written.
    const AssignmentPlan plan = assignment.plan();
    awaitTask(writeUnitAssignment(repo, clock, project, assignment.applyWrites(plan)));
    const AppliedUnits applied = assignment.applied(plan);
    EXPECT_EQ(UnitAssignment::appliedMessage(applied), "Gave 2 strata a unit; 2 on holes held elsewhere or final were left.");
    EXPECT_EQ(storedStratum(1)["geology_unit"], "SAND");
    EXPECT_EQ(storedStratum(2)["geology_unit"], "SAND");
    EXPECT_FALSE(storedStratum(5).contains("geology_unit")); // on the final investigation
    // The "CL" from the set-up and the new "SAND".
    EXPECT_EQ(storedUnits().size(), 2u);
    // Each row's change is queued with it.
    const auto queued = [this](const QString& uuid) {
        // The last mutation is the latest change to the row, as the set-up's own writes of the
        // same row may come before it.
        const std::vector<kit::Mutation> found = mutationsOf(uuid);
        return found.empty() ? Json() : kit::parseJson(kit::toStdString(found.back().attributes));
    };
    EXPECT_EQ(queued(strata[1])["geology_unit"], "SAND");
    EXPECT_EQ(queued(project)["geology_units"].size(), 2u);
    EXPECT_EQ(UnitAssignment::undoQuestion(applied),
              "Take the units off the 2 strata just given them, and put the project's unit list back as it was?");

    // Undo needs just the record of what was applied, not the assignment that made it, and goes
    // through the same writer.
    awaitTask(writeUnitAssignment(repo, clock, project, UnitAssignment::undoWrites(applied)));
    // This holds for a null value and for a missing key alike, since indexing a missing key yields
    // null here.
    EXPECT_TRUE(storedStratum(1)["geology_unit"].is_null());
    EXPECT_TRUE(storedStratum(2)["geology_unit"].is_null());
    EXPECT_EQ(storedStratum(3)["geology_unit"], "GR"); // not written, not touched
    EXPECT_EQ(storedUnits(), Json::parse(R"([{"code": "CL", "name": "Clay"}])"));
    // Undo is queued as a change of its own that sets the unit to null, so the server is told to
    // clear it as well.
    EXPECT_TRUE(queued(strata[1])["geology_unit"].is_null());
}

TEST_F(UnitAssignmentTest, OneStratumAndTheBareProposedCode)
{
    UnitAssignment assignment = model();
    // Leaves the gravel, whose proposed code GR comes from a stratum and is not in the project's
    // list.
    assignment.choose("sand|natural", std::nullopt);
    assignment.choose("sand|fill", std::nullopt);
    const AssignmentPlan plan = assignment.plan();
    awaitTask(writeUnitAssignment(repo, clock, project, assignment.applyWrites(plan)));
    // Nothing in this group is on the final investigation, so the message has no second part.
    EXPECT_EQ(UnitAssignment::appliedMessage(assignment.applied(plan)), "Gave 1 stratum a unit.");
    EXPECT_EQ(storedStratum(4)["geology_unit"], "GR");
    // Placed by its strata's mean depth, above the clay.
    EXPECT_EQ(storedUnits(), Json::parse(R"([{"code": "GR"}, {"code": "CL", "name": "Clay"}])"));
}

TEST_F(UnitAssignmentTest, AFailedWriteWritesNothing)
{
    UnitAssignment assignment = model();
    UnitAssignmentWrites writes = assignment.applyWrites(assignment.plan());
    // Neither the hole nor the stratum exists. The entry joins writes that are valid by
    // themselves, so its failure has to take those back too.
    writes.strata.push_back({.hole = "nowhere", .stratum = "gone", .code = QString("CL")});
    // Compared with the count before the write and not with zero, because the set-up goes through
    // the repository as well.
    const auto before = mutations().size();
    const Json units = storedUnits();
    EXPECT_THROW(awaitTask(writeUnitAssignment(repo, clock, project, writes)), std::invalid_argument);
    EXPECT_EQ(mutations().size(), before);
    EXPECT_EQ(storedUnits(), units);
    EXPECT_FALSE(storedStratum(1).contains("geology_unit"));
}
