#include "qlnplatform/SysUtils.h"

Exception::~Exception() = default;

void Abort()
{
    throw EAbort(QStringLiteral("Operation aborted"));
}
