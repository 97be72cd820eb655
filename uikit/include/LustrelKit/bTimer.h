#pragma once

// A timer whose ticks come from a worker thread that does nothing but wait; every tick is
// handed to the main thread and the worker waits until the handler has run. Used where a
// QTimer's tick would be starved by long main-thread work (the busy animation).

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Classes.h"

#include <functional>
#include <memory>

namespace kit {
struct TimerState;
class TimerWorker;
} // namespace kit

enum TThreadPriorityKind {
    tpIdle,
    tpLowest,
    tpLower,
    tpNormal,
    tpHigher,
    tpHighest,
    tpTimeCritical
};

class LUSTRELKIT_EXPORT TThreadedTimer : public TComponent
{
    QLN_CLASS(TThreadedTimer, TComponent)

    explicit TThreadedTimer(TComponent *AOwner = nullptr);
    ~TThreadedTimer() override;

    bool AllowZero() const { return m_allowZero; }
    void SetAllowZero(bool value) { m_allowZero = value; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    unsigned Interval() const;
    void SetInterval(unsigned value);
    TThreadPriorityKind ThreadPriority() const { return m_priority; }
    void SetThreadPriority(TThreadPriorityKind value);

    TNotifyEvent OnTimer;

    // Number of ticks delivered so far (for diagnostics and tests).
    quint64 tickCount() const { return m_ticks; }

protected:
    virtual void DoTimer();

private:
    friend class kit::TimerWorker;
    void deliverTick();

    std::shared_ptr<kit::TimerState> m_state;
    std::unique_ptr<kit::TimerWorker> m_worker;
    bool m_enabled = false;
    bool m_allowZero = false;
    TThreadPriorityKind m_priority = tpNormal;
    quint64 m_ticks = 0;
};
