/*
 * Checks the samples that are derived from field records, and the placing of DCP readings along a
 * hole. The sampleFor helper feeds a record, its previous state, the hole and the existing samples
 * to AutoSamples as JSON text. The results are compared as dumped JSON, so key order and number
 * form count too. The DCP tests build a DcpOnHole from one record and read its derived values.
 */
#include "app/log/auto_samples.h"
#include "app/log/dcp_on_hole.h"

#include "core/src/json_values.h"

#include <QUuid>
#include <gtest/gtest.h>

using namespace drelk;
using kit::Json;
using kit::parseJson;

namespace {

// A null previous is passed on as JSON null, which stands for a record that did not exist before.
std::optional<Json> sampleFor(const char* record, const char* previous, const char* table, const char* hole = "{}",
                              const char* samples = "[]")
{
    return AutoSamples::sampleFor(parseJson(record), previous ? parseJson(previous) : Json(), parseJson(hole),
                                  QString::fromLatin1(table), parseJson(samples));
}

} // namespace

TEST(AutoSamples, SampleOfAnSptIsMadeOnceRecoveryBegins)
{
    // The expected sample follows from the record: 4.5 m plus the 0.45 m drive gives 4.95 m, 300
    // mm of 450 mm is 66.7 percent and rounds to 67, and S2 is followed by S3.
    const char* spt = R"({"uuid":"t1","test_type":"SPT","depth":4.5,"result_data":{"recovered_mm":300}})";
    const auto sample = sampleFor(spt, nullptr, "tests", "{}", R"([{"sample_number":"S2"}])");
    ASSERT_TRUE(sample);
    EXPECT_EQ(kit::dumpJson(*sample),
              R"({"uuid":")" + AutoSamples::uuidFor(QStringLiteral("t1")).toStdString() +
                  R"(","sample_number":"S3","sample_type":"split_spoon","top_depth":4.5,"bottom_depth":4.95,)"
                  R"("recovery_percent":67.0,"remarks":"From the SPT at 4.50 m"})");

    // The previous state already had recovery, so going from 300 to 320 mm makes no second sample.
    // A previous recovery of 0 counts as not begun, so the next line does make one.
    EXPECT_FALSE(sampleFor(R"({"uuid":"t1","test_type":"SPT","depth":4.5,"result_data":{"recovered_mm":320}})", spt, "tests"));
    EXPECT_TRUE(sampleFor(spt, R"({"uuid":"t1","test_type":"SPT","result_data":{"recovered_mm":0}})", "tests"));
    // Without a uuid there is nothing to derive the sample's own id from, and without a depth it
    // has no place in the hole. A test that is not an SPT makes no sample either.
    EXPECT_FALSE(sampleFor(R"({"test_type":"SPT","depth":4.5,"result_data":{"recovered_mm":300}})", nullptr, "tests"));
    EXPECT_FALSE(sampleFor(R"({"uuid":"t1","test_type":"SPT","result_data":{"recovered_mm":300}})", nullptr, "tests"));
    EXPECT_FALSE(sampleFor(R"({"uuid":"t1","test_type":"PP","depth":1,"result_data":{"recovered_mm":300}})", nullptr, "tests"));

    // 500 mm over a 450 mm drive would be 111 percent, so the value is capped at 100. The recovery
    // is given as a string and is still read as a number.
    const auto full = sampleFor(R"({"uuid":"t2","test_type":"SPT","depth":1,"end_depth":1.45,"result_data":{"recovered_mm":"500"}})",
                                nullptr, "tests");
    EXPECT_EQ((*full)["recovery_percent"], 100.0);
}

TEST(AutoSamples, SampleOfANewCoreRun)
{
    // The run number is trimmed for the remark, 96.4 percent becomes 96.0, and the numbering uses
    // the prefix C.
    const char* run = R"({"uuid":"r3","run_number":" R3 ","top_depth":12.0,"bottom_depth":13.5,"tcr_percent":96.4})";
    const auto sample = sampleFor(run, nullptr, "core_runs", "{}", R"([{"sample_number":"C1"}])");
    ASSERT_TRUE(sample);
    EXPECT_EQ(kit::dumpJson(*sample), R"({"uuid":")" + AutoSamples::uuidFor(QStringLiteral("r3")).toStdString() +
                                          R"(","sample_number":"C2","sample_type":"core","top_depth":12.0,)"
                                          R"("bottom_depth":13.5,"recovery_percent":96.0,"remarks":"From core run R3"})");
    // Without a total core recovery the key is left out, so an unknown recovery does not look like
    // 0.
    const auto unnumbered = sampleFor(R"({"uuid":"r4","top_depth":1,"bottom_depth":2})", nullptr, "core_runs");
    EXPECT_EQ((*unnumbered)["remarks"], "From core run");
    EXPECT_FALSE(unnumbered->contains("recovery_percent"));
    // The hole can switch these samples off. Next, a run that already existed makes none, nor does
    // a run of zero length, nor a record from another table.
    EXPECT_FALSE(sampleFor(run, nullptr, "core_runs", R"({"borehole_data":{"core_samples":"off"}})"));
    EXPECT_FALSE(sampleFor(run, run, "core_runs"));
    EXPECT_FALSE(sampleFor(R"({"uuid":"r5","top_depth":2,"bottom_depth":2})", nullptr, "core_runs"));
    EXPECT_FALSE(sampleFor(run, nullptr, "strata"));
}

TEST(AutoSamples, NextNumber)
{
    // The highest number wins, not the count: " S4 " is trimmed and gives S5. SPT-5 begins with S
    // too, but what follows the prefix is not a number, so it does not lead to S6.
    const Json samples = parseJson(
        R"([{"sample_number":"S1"},{"sample_number":"s3"},{"sample_number":"S02"},{"sample_number":" S4 "},
            {"sample_number":"SPT-5"},{}])");
    EXPECT_EQ(AutoSamples::next(samples, QStringLiteral("S")), QStringLiteral("S5"));
    // Numbers under another prefix are ignored, so the first S sample is S1 in spite of D9.
    EXPECT_EQ(AutoSamples::next(parseJson(R"([{"sample_number":"D9"}])"), QStringLiteral("S")), QStringLiteral("S1"));
    EXPECT_EQ(AutoSamples::next(parseJson(R"([{"sample_number":"a.7"}])"), QStringLiteral("a.")), QStringLiteral("a.8"));
}

TEST(AutoSamples, UuidIsVersion5InTheUrlNamespace)
{
    // The same name must give the same id each time, so that deriving a sample again from one
    // record leads to the same sample and not to a duplicate.
    const QString a = AutoSamples::uuidFor(QStringLiteral("0b6f1c1e-1111-4a4a-9c9c-123456789abc"));
    EXPECT_EQ(a, AutoSamples::uuidFor(QStringLiteral("0b6f1c1e-1111-4a4a-9c9c-123456789abc")));
    EXPECT_NE(a, AutoSamples::uuidFor(QStringLiteral("other")));
    const QUuid uuid(a);
    // Qt names version 5 after its hash, SHA-1. The text form is in lower case and has no braces,
    // unlike the default of QUuid::toString.
    EXPECT_EQ(uuid.version(), QUuid::Sha1);
    EXPECT_EQ(uuid.variant(), QUuid::DCE);
    EXPECT_EQ(a, a.toLower());
    EXPECT_FALSE(a.startsWith(QLatin1Char('{')));
    // Values worked out independently from RFC 4122 (SHA-1 of the URL namespace and the name).
    EXPECT_EQ(AutoSamples::uuidFor(QStringLiteral("x")), QStringLiteral("4ab83faa-49e5-5006-bd7b-d5cd2c8f2ddc"));
    EXPECT_EQ(a, QStringLiteral("ea739d7c-17da-59a8-93f0-57ff64a95ebf"));
}

TEST(DcpOnHole, ReadingsAreSortedAndPlacedBelowThePreDrill)
{
    // The readings are out of order on purpose. Starting at 200 mm, sequence 1 covers 0.2 to 0.3 m
    // and sequence 2 ends at 200 + 150 = 350 mm, or 0.35 m. Sequence 3 has no penetration and is
    // dropped, which leaves two.
    const DcpOnHole dcp(parseJson(R"({"uuid":"d1","pre_drill_depth_mm":200,"design_cbr_percent":"5","warnings":["w",2],
        "readings":[{"sequence":2,"cumulative_penetration_mm":150,"penetration_increment_mm":50,"blow_increment":2.5,
                     "observation_type":"refusal","field_note":"  "},
                    {"sequence":3,"cumulative_penetration_mm":150,"penetration_increment_mm":0},
                    {"sequence":1,"cumulative_penetration_mm":100,"penetration_increment_mm":100,"blow_increment":3,
                     "dcpi_mm_per_blow":33.3,"field_note":" gravel "}]})"));
    const auto readings = dcp.readings();
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_DOUBLE_EQ(readings[0].top, 0.2);
    EXPECT_DOUBLE_EQ(readings[0].bottom, 0.3);
    EXPECT_EQ(readings[0].blows, 3);
    // A note with content keeps its outer spaces, while a note of blanks counts as none (see the
    // second reading).
    EXPECT_EQ(readings[0].fieldNote, QStringLiteral(" gravel "));
    EXPECT_EQ(readings[0].dcpiMmPerBlow, 33.3);
    EXPECT_DOUBLE_EQ(readings[1].top, 0.3);
    EXPECT_DOUBLE_EQ(readings[1].bottom, 0.35);
    // 2.5 blows are rounded to 3.
    EXPECT_EQ(readings[1].blows, 3);
    EXPECT_TRUE(readings[1].refusal);
    EXPECT_FALSE(readings[1].fieldNote);
    EXPECT_DOUBLE_EQ(dcp.startDepth(), 0.2);
    EXPECT_DOUBLE_EQ(dcp.endDepth(), 0.35);
    EXPECT_EQ(dcp.designCbr(), 5.0);
    EXPECT_FALSE(dcp.averageCbr());
    // A warning that is not a string is turned into text instead of being dropped.
    EXPECT_EQ(dcp.warnings(), (QStringList{"w", "2"}));
    EXPECT_EQ(dcp.uuid(), QStringLiteral("d1"));
}

TEST(DcpOnHole, MissingValues)
{
    // With no readings the end depth equals the start depth, here the pre-drill. A date that
    // cannot be parsed gives no value, and a missing uuid gives the text "null".
    const DcpOnHole dcp(parseJson(R"({"tested_at":"yesterday","pre_drill_depth_mm":100})"));
    EXPECT_EQ(dcp.number(), QStringLiteral("DCP"));
    EXPECT_EQ(dcp.uuid(), QStringLiteral("null"));
    EXPECT_FALSE(dcp.testedAt());
    EXPECT_FALSE(dcp.method());
    EXPECT_DOUBLE_EQ(dcp.endDepth(), dcp.startDepth());
    EXPECT_TRUE(DcpOnHole(parseJson(R"({"tested_at":"2026-03-05T07:30:00Z"})")).testedAt());
}
