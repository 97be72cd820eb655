/*
 * Integer geometry on TRect and TPoint, named after the Windows calls, plus a rounded
 * multiply-divide. Results go out through the first argument. For intersection and union the
 * returned bool tells whether that result has any area, while the plain setters and movers return
 * true and the tests defer to TRect itself.
 */
#include "qlnplatform/Types.h"

#include <algorithm>
#include <cstdint>

bool IntersectRect(TRect &dest, const TRect &a, const TRect &b)
{
    // Built in a local first, so dest may be the same object as a or b.
    TRect r(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom));
    if (r.IsEmpty()) {
        dest = TRect();
        return false;
    }
    dest = r;
    return true;
}

bool UnionRect(TRect &dest, const TRect &a, const TRect &b)
{
    if (a.IsEmpty() && b.IsEmpty()) {
        dest = TRect();
        return false;
    }
    // An empty operand is left out, so its corners cannot stretch the union.
    if (a.IsEmpty()) {
        dest = b;
        return true;
    }
    if (b.IsEmpty()) {
        dest = a;
        return true;
    }
    dest = TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom));
    return true;
}

bool OffsetRect(TRect &r, int dx, int dy)
{
    r.Left += dx;
    r.Right += dx;
    r.Top += dy;
    r.Bottom += dy;
    return true;
}

bool InflateRect(TRect &r, int dx, int dy)
{
    r.Left -= dx;
    r.Right += dx;
    r.Top -= dy;
    r.Bottom += dy;
    return true;
}

bool PtInRect(const TRect &r, const TPoint &p) { return r.Contains(p); }

bool IsRectEmpty(const TRect &r) { return r.IsEmpty(); }

bool EqualRect(const TRect &a, const TRect &b) { return a == b; }

bool SetRect(TRect &r, int left, int top, int right, int bottom)
{
    r = TRect(left, top, right, bottom);
    return true;
}

bool SetRectEmpty(TRect &r)
{
    r = TRect();
    return true;
}

bool CopyRect(TRect &dest, const TRect &src)
{
    dest = src;
    return true;
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const std::int64_t p = std::int64_t(a) * b;
    // Round half away from zero, as Windows does.
    const bool negative = (p < 0) != (c < 0);
    const std::int64_t ap = p < 0 ? -p : p;
    const std::int64_t ac = c < 0 ? -std::int64_t(c) : c;
    // Adding half the divisor before dividing rounds: MulDiv(-5, 1, 2) gives (5 + 1) / 2 = 3, then
    // -3.
    const std::int64_t q = (ap + ac / 2) / ac;
    return int(negative ? -q : q);
}
