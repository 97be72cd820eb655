#include "LustrelKit/bTimer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

namespace kit {

// Everything the worker and the main thread share, kept alive by both: a tick that is still
// queued when the timer goes away finds `stopping` set and does nothing.
struct TimerState
{
    QMutex mutex;
    QWaitCondition wake;      // event set, resume, stop, tick finished
    bool eventSet = false;    // the auto-reset event
    bool paused = true;
    bool stopping = false;
    unsigned interval = 1000;
    quint64 tickSerial = 0;   // ticks handed over
    quint64 tickDone = 0;     // ticks the main thread has finished (or dropped)
};

class TimerWorker : public QThread
{
public:
    TimerWorker(std::shared_ptr<TimerState> state, TThreadedTimer *timer)
        : m_state(std::move(state)), m_timer(timer)
    {
    }

protected:
    void run() override
    {
        TimerState &s = *m_state;
        QMutexLocker lock(&s.mutex);
        while (!s.stopping) {
            if (s.paused) {
                s.wake.wait(&s.mutex);
                continue;
            }
            // Wait for the event with the interval as time-out; only a time-out ticks.
            QDeadlineTimer deadline(qint64(s.interval));
            bool timedOut = false;
            while (!s.eventSet && !s.stopping && !s.paused) {
                if (!s.wake.wait(&s.mutex, deadline)) {
                    timedOut = !s.eventSet && !s.stopping && !s.paused;
                    break;
                }
            }
            if (s.eventSet) {
                s.eventSet = false; // auto-reset: the wait started anew, no tick
                continue;
            }
            if (!timedOut || s.stopping || s.paused)
                continue;
            const quint64 serial = ++s.tickSerial;
            std::shared_ptr<TimerState> keep = m_state;
            TThreadedTimer *target = m_timer;
            lock.unlock();
            // The component's QObject lives on the main thread; a call still queued when it
            // is destroyed is dropped by Qt.
            QMetaObject::invokeMethod(
                m_timer->Object(),
                [keep, target, serial] {
                    // Release the worker even when the handler throws (the application
                    // object reports the exception; the timer goes on).
                    struct Done
                    {
                        TimerState *s;
                        quint64 serial;
                        ~Done()
                        {
                            QMutexLocker l(&s->mutex);
                            s->tickDone = qMax(s->tickDone, serial);
                            s->wake.wakeAll();
                        }
                    } done{keep.get(), serial};
                    bool run;
                    {
                        QMutexLocker l(&keep->mutex);
                        run = !keep->stopping;
                    }
                    if (run)
                        target->deliverTick();
                },
                Qt::QueuedConnection);
            lock.relock();
            // The tick is synchronous: wait until the main thread has handled it, unless the
            // timer is being destroyed meanwhile (then the queued call is dropped).
            while (s.tickDone < serial && !s.stopping)
                s.wake.wait(&s.mutex);
        }
    }

private:
    std::shared_ptr<TimerState> m_state;
    TThreadedTimer *m_timer;
};

static QThread::Priority toQtPriority(TThreadPriorityKind p)
{
    switch (p) {
    case tpIdle: return QThread::IdlePriority;
    case tpLowest: return QThread::LowestPriority;
    case tpLower: return QThread::LowPriority;
    case tpNormal: return QThread::NormalPriority;
    case tpHigher: return QThread::HighPriority;
    case tpHighest: return QThread::HighestPriority;
    case tpTimeCritical: return QThread::TimeCriticalPriority;
    }
    return QThread::NormalPriority;
}

} // namespace kit

TThreadedTimer::TThreadedTimer(TComponent *AOwner)
    : TComponent(AOwner), m_state(std::make_shared<kit::TimerState>())
{
    m_worker = std::make_unique<kit::TimerWorker>(m_state, this);
    m_worker->start();
    m_worker->setPriority(kit::toQtPriority(m_priority));
}

TThreadedTimer::~TThreadedTimer()
{
    {
        QMutexLocker l(&m_state->mutex);
        m_state->stopping = true;
        m_state->eventSet = true;
        m_state->paused = false;
        m_state->wake.wakeAll();
    }
    m_worker->wait();
}

unsigned TThreadedTimer::Interval() const
{
    QMutexLocker l(&m_state->mutex);
    return m_state->interval;
}

void TThreadedTimer::SetEnabled(bool value)
{
    if (value == m_enabled)
        return;
    m_enabled = value;
    QMutexLocker l(&m_state->mutex);
    if (!value) {
        m_state->paused = true;
        m_state->wake.wakeAll();
        return;
    }
    if (m_state->interval != 0 || m_allowZero) {
        m_state->eventSet = true;
        m_state->paused = false;
        m_state->wake.wakeAll();
    }
}

void TThreadedTimer::SetInterval(unsigned value)
{
    if (value == Interval())
        return;
    const bool wasEnabled = m_enabled;
    SetEnabled(false);
    {
        QMutexLocker l(&m_state->mutex);
        m_state->interval = value;
    }
    SetEnabled(wasEnabled);
}

void TThreadedTimer::SetThreadPriority(TThreadPriorityKind value)
{
    m_priority = value;
    if (m_worker->isRunning())
        m_worker->setPriority(kit::toQtPriority(value));
}

void TThreadedTimer::deliverTick()
{
    ++m_ticks;
    DoTimer();
}

void TThreadedTimer::DoTimer()
{
    if (m_enabled && OnTimer)
        OnTimer(this);
}
