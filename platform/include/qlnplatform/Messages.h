#pragma once

// Window messages a window posts or sends to itself become one custom QEvent type that
// carries the message number, so the numbers stay readable (WM_USER + 2, 0x2423) and are
// handled in TComponent::Dispatch (controls and non-visual components alike).

#include "qlnplatform/Classes.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <type_traits>

// <windows.h> turns these names into macros; here they are ours.
#ifdef PostMessage
#undef PostMessage
#endif
#ifdef SendMessage
#undef SendMessage
#endif

using WPARAM = quintptr;
using LPARAM = qintptr;
using LRESULT = qintptr;

constexpr unsigned WM_USER = 1024;
constexpr unsigned WM_APP = 0x8000;

struct TMessage
{
    unsigned Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

class QLNPLATFORM_EXPORT TMessageEvent : public QEvent
{
public:
    // The QEvent type of every window message, registered once per process.
    static QEvent::Type EventType();

    explicit TMessageEvent(unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0);
    ~TMessageEvent() override;

    unsigned Msg() const { return Message.Msg; }

    TMessage Message;
};

namespace platform {
template <typename T>
QObject *messageTarget(T *target)
{
    if constexpr (std::is_base_of_v<QObject, T>)
        return target;
    else
        return target ? target->Object() : nullptr;
}
} // namespace platform

// Queues the message for the target's thread; false when there is no target.
template <typename T>
bool PostMessage(T *target, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    QObject *object = platform::messageTarget(target);
    if (!object)
        return false;
    QCoreApplication::postEvent(object, new TMessageEvent(msg, wParam, lParam));
    return true;
}

// Delivers the message at once (target on the calling thread) and answers its Result.
template <typename T>
LRESULT SendMessage(T *target, unsigned msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    QObject *object = platform::messageTarget(target);
    if (!object)
        return 0;
    TMessageEvent event(msg, wParam, lParam);
    QCoreApplication::sendEvent(object, &event);
    return event.Message.Result;
}
