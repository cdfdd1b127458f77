// The Qt position service: a fix from an NMEA file, the time limit on the fake clock, and
// a computer without a position source.

#include "app/field/position_service.h"
#include "core/src/clock.h"
#include "tests/core/src/await_task.h"

#include <QBuffer>
#include <QFile>
#include <QNmeaPositionInfoSource>
#include <gtest/gtest.h>

using namespace drelk;
using testing_support::awaitTask;

namespace {

// Awaits the task and turns its std::runtime_error into text that a test can compare. A task that
// succeeds gives "no failure", so the comparison fails with a readable value; another exception
// type passes through to the test.
std::string failureOf(QCoro::Task<PositionFix> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "no failure";
}

TEST(QtPositionService, ReadsAFixWithItsAccuracyFromAnNmeaSource)
{
    auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::SimulationMode);
    // The file is a child of the source, so deleting the source deletes the file as well.
    auto* file = new QFile(QStringLiteral(DRELK_TEST_DATA "/field/fix.nmea"), source);
    ASSERT_TRUE(file->open(QIODevice::ReadOnly));
    source->setDevice(file);
    // Qt's horizontal accuracy is 2 × HDOP × UERE: 2 × 1.54 × 5 m.
    source->setUserEquivalentRangeError(5);
    QtPositionService service(kit::Clock::system(), source);

    EXPECT_EQ(awaitTask(service.permission()), LocationPermission::granted);
    const PositionFix fix = awaitTask(service.currentPosition(std::chrono::seconds(20)));
    EXPECT_NEAR(fix.latitude, -27.5123456, 1e-7);
    EXPECT_NEAR(fix.longitude, 153.0261234, 1e-7);
    ASSERT_TRUE(fix.accuracy.has_value());
    EXPECT_NEAR(*fix.accuracy, 15.4, 1e-9);
}

TEST(QtPositionService, GivesUpAtTheTimeLimit)
{
    kit::FakeClock clock;
    auto* source = new QNmeaPositionInfoSource(QNmeaPositionInfoSource::RealTimeMode);
    // An open buffer without data delivers no NMEA sentence, so the clock alone can end the wait.
    auto* silent = new QBuffer(source);
    silent->open(QIODevice::ReadOnly);
    source->setDevice(silent);
    QtPositionService service(clock, source);

    // A QCoro task starts running when it is created, so the time limit is already on the fake
    // clock before the advances below. Awaiting comes last.
    auto fix = service.currentPosition(std::chrono::seconds(20));
    clock.advance(std::chrono::seconds(19));
    // One timer still waits at 19 s; the next second reaches 20 s exactly, and that counts as the
    // limit.
    EXPECT_EQ(clock.pending(), 1);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(failureOf(std::move(fix)), "No position fix within 20 s; try again in the open.");
}

TEST(QtPositionService, WithoutASourceEveryFixFails)
{
    QtPositionService service(kit::Clock::system(), nullptr);
    EXPECT_EQ(failureOf(service.currentPosition(std::chrono::seconds(20))),
              "No position source is available on this computer.");
}

} // namespace
