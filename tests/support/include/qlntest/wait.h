#pragma once

// Tests never sleep: they run events until a condition holds, within a bound.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace qlntest {

inline bool waitFor(const std::function<bool()> &cond, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

} // namespace qlntest
