/*
 * Tests a timer that waits on a worker thread but raises OnTimer on the main thread. Ticks reach
 * the handler only while the main thread processes events, so the tests wait with waitFor; a
 * condition that is always false makes it a plain pause in which unwanted ticks could still
 * arrive. The handlers use ordinary variables without locks, which works because they run on the
 * same thread as the test.
 */
#include "LustrelKit/bTimer.h"

#include "qlntest/wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace {

using qlntest::waitFor;

} // namespace

TEST(ThreadedTimer, DefaultsAndTicksOnTheMainThread)
{
    TThreadedTimer timer(nullptr);
    EXPECT_FALSE(timer.Enabled());
    EXPECT_FALSE(timer.AllowZero());
    EXPECT_EQ(timer.Interval(), 1000u);
    EXPECT_EQ(timer.ThreadPriority(), tpNormal);
    EXPECT_STREQ(timer.ClassName(), "TThreadedTimer");

    int ticks = 0;
    bool onMain = true;
    TObject *sender = nullptr;
    timer.OnTimer = [&](TObject *s) {
        ++ticks;
        sender = s;
        onMain = onMain && QThread::currentThread() == QCoreApplication::instance()->thread();
    };
    timer.SetInterval(20);
    timer.SetEnabled(true);
    ASSERT_TRUE(waitFor([&] { return ticks >= 3; }, 5000));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(sender, &timer);

    timer.SetEnabled(false);
    // Runs whatever was already queued before the count is taken; the pause after it spans six
    // intervals of 20 ms.
    QCoreApplication::processEvents();
    const int stopped = ticks;
    // No further tick arrives while disabled (a pending one was already dropped by DoTimer).
    waitFor([] { return false; }, 120);
    EXPECT_EQ(ticks, stopped);
}

TEST(ThreadedTimer, IntervalChangeRestartsTheWait)
{
    TThreadedTimer timer(nullptr);
    QElapsedTimer clock;
    qint64 tickAt = -1;
    timer.OnTimer = [&](TObject *) {
        if (tickAt < 0)
            tickAt = clock.elapsed();
    };
    timer.SetInterval(250);
    timer.SetEnabled(true);
    // Part of the first wait passes, then the interval changes: the old wait must not end
    // in a tick; the next one comes a full new interval after the change.
    waitFor([] { return false; }, 150);
    ASSERT_LT(tickAt, 0);
    // The clock starts just before the change, so tickAt measures from there. About 100 ms of the
    // old 250 ms wait remain; without a restart the tick would come near 100, while a full new
    // wait gives about 300, with 5 ms allowed for rounding.
    clock.start();
    timer.SetInterval(300);
    EXPECT_TRUE(timer.Enabled());
    ASSERT_TRUE(waitFor([&] { return tickAt >= 0; }, 5000));
    EXPECT_GE(tickAt, 295);
}

TEST(ThreadedTimer, ZeroIntervalNeedsAllowZero)
{
    int ticks = 0;
    {
        TThreadedTimer timer(nullptr);
        timer.OnTimer = [&](TObject *) { ++ticks; };
        timer.SetInterval(0);
        timer.SetEnabled(true);
        // Enabled() reports what was set, even though an interval of 0 without AllowZero produces
        // no ticks.
        EXPECT_TRUE(timer.Enabled());
        waitFor([] { return false; }, 100);
        EXPECT_EQ(ticks, 0);
    }
    {
        // The first timer is destroyed at the end of its block, so these ticks can only come from
        // this one.
        TThreadedTimer timer(nullptr);
        timer.OnTimer = [&](TObject *) { ++ticks; };
        timer.SetAllowZero(true);
        timer.SetInterval(0);
        timer.SetEnabled(true);
        EXPECT_TRUE(waitFor([&] { return ticks >= 50; }, 5000));
    }
}

TEST(ThreadedTimer, DestructionNeverHangsNorTicksAfterwards)
{
    int ticks = 0;
    for (int round = 0; round < 20; ++round) {
        auto *timer = new TThreadedTimer(nullptr);
        timer->OnTimer = [&](TObject *) { ++ticks; };
        timer->SetAllowZero(true);
        timer->SetInterval(0);
        timer->SetEnabled(true);
        // Let the worker hand over at least one tick, so one is usually in flight.
        waitFor([&] { return ticks > 0; }, 2000);
        delete timer;
    }
    const int atEnd = ticks;
    // A tick still queued for a deleted timer would be delivered here and raise the count.
    QCoreApplication::processEvents();
    waitFor([] { return false; }, 50);
    EXPECT_EQ(ticks, atEnd);
}

TEST(ThreadedTimer, TimerFreedFromItsOwnHandler)
{
    auto *timer = new TThreadedTimer(nullptr);
    bool freed = false;
    timer->OnTimer = [&](TObject *) {
        if (!freed) {
            // The flag is set before the delete, so the handler touches none of its captures once
            // the timer and its OnTimer member are gone.
            freed = true;
            delete timer;
        }
    };
    timer->SetInterval(10);
    timer->SetEnabled(true);
    ASSERT_TRUE(waitFor([&] { return freed; }, 5000));
    waitFor([] { return false; }, 50);
}
