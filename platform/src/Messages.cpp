#include "qlnplatform/Messages.h"

QEvent::Type TMessageEvent::EventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

TMessageEvent::TMessageEvent(unsigned msg, WPARAM wParam, LPARAM lParam) : QEvent(EventType())
{
    Message.Msg = msg;
    Message.WParam = wParam;
    Message.LParam = lParam;
}

TMessageEvent::~TMessageEvent() = default;
