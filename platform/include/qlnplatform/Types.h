#pragma once

// Points, sizes and rectangles with the Windows meanings the drawing code is written
// against: Right and Bottom are exclusive, so Width() = Right - Left. Never pass a QRect
// through code that mirrors pixel arithmetic; convert at the edge with ToQRect/FromQRect.

#include "qlnplatform/qlnplatform_export.h"

#include <QPoint>
#include <QRect>
#include <QSize>

struct TPoint
{
    int X = 0;
    int Y = 0;

    constexpr TPoint() = default;
    constexpr TPoint(int x, int y) : X(x), Y(y) {}

    constexpr bool operator==(const TPoint &o) const { return X == o.X && Y == o.Y; }
    constexpr bool operator!=(const TPoint &o) const { return !(*this == o); }
    constexpr TPoint operator+(const TPoint &o) const { return TPoint(X + o.X, Y + o.Y); }
    constexpr TPoint operator-(const TPoint &o) const { return TPoint(X - o.X, Y - o.Y); }

    QPoint ToQPoint() const { return QPoint(X, Y); }
    static TPoint FromQPoint(const QPoint &p) { return TPoint(p.x(), p.y()); }
};

struct TSize
{
    int cx = 0;
    int cy = 0;

    constexpr TSize() = default;
    constexpr TSize(int w, int h) : cx(w), cy(h) {}

    constexpr int Width() const { return cx; }
    constexpr int Height() const { return cy; }
    constexpr bool operator==(const TSize &o) const { return cx == o.cx && cy == o.cy; }
    constexpr bool operator!=(const TSize &o) const { return !(*this == o); }

    QSize ToQSize() const { return QSize(cx, cy); }
    static TSize FromQSize(const QSize &s) { return TSize(s.width(), s.height()); }
};

struct TRect
{
    int Left = 0;
    int Top = 0;
    int Right = 0;  // exclusive
    int Bottom = 0; // exclusive

    constexpr TRect() = default;
    constexpr TRect(int left, int top, int right, int bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom)
    {
    }
    constexpr TRect(const TPoint &topLeft, const TPoint &bottomRight)
        : Left(topLeft.X), Top(topLeft.Y), Right(bottomRight.X), Bottom(bottomRight.Y)
    {
    }

    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    constexpr TPoint TopLeft() const { return TPoint(Left, Top); }
    constexpr TPoint BottomRight() const { return TPoint(Right, Bottom); }
    constexpr TSize Size() const { return TSize(Width(), Height()); }
    // Empty as Windows sees it: no pixel inside.
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr bool Contains(const TPoint &p) const
    {
        return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
    }

    constexpr bool operator==(const TRect &o) const
    {
        return Left == o.Left && Top == o.Top && Right == o.Right && Bottom == o.Bottom;
    }
    constexpr bool operator!=(const TRect &o) const { return !(*this == o); }

    // QRect keeps inclusive right/bottom edges; these conversions translate the edges.
    QRect ToQRect() const { return QRect(Left, Top, Right - Left, Bottom - Top); }
    static TRect FromQRect(const QRect &r)
    {
        return TRect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
    }
};

constexpr TPoint Point(int x, int y) { return TPoint(x, y); }
constexpr TRect Rect(int left, int top, int right, int bottom)
{
    return TRect(left, top, right, bottom);
}
constexpr TRect Rect(const TPoint &topLeft, const TPoint &bottomRight)
{
    return TRect(topLeft, bottomRight);
}
constexpr TRect Bounds(int left, int top, int width, int height)
{
    return TRect(left, top, left + width, top + height);
}

// The Windows rectangle functions, with their results: IntersectRect leaves an empty
// (0, 0, 0, 0) rectangle and answers false when nothing overlaps; UnionRect ignores empty
// inputs; PtInRect excludes the right and bottom edges.
QLNPLATFORM_EXPORT bool IntersectRect(TRect &dest, const TRect &a, const TRect &b);
QLNPLATFORM_EXPORT bool UnionRect(TRect &dest, const TRect &a, const TRect &b);
QLNPLATFORM_EXPORT bool OffsetRect(TRect &r, int dx, int dy);
QLNPLATFORM_EXPORT bool InflateRect(TRect &r, int dx, int dy);
QLNPLATFORM_EXPORT bool PtInRect(const TRect &r, const TPoint &p);
QLNPLATFORM_EXPORT bool IsRectEmpty(const TRect &r);
QLNPLATFORM_EXPORT bool EqualRect(const TRect &a, const TRect &b);
QLNPLATFORM_EXPORT bool SetRect(TRect &r, int left, int top, int right, int bottom);
QLNPLATFORM_EXPORT bool SetRectEmpty(TRect &r);
QLNPLATFORM_EXPORT bool CopyRect(TRect &dest, const TRect &src);

// a * b / c rounded to the nearest integer, computed in 64 bits; -1 when c is 0 (as Windows).
QLNPLATFORM_EXPORT int MulDiv(int a, int b, int c);

inline QRect ToQRect(const TRect &r) { return r.ToQRect(); }
inline TRect FromQRect(const QRect &r) { return TRect::FromQRect(r); }
inline QPoint ToQPoint(const TPoint &p) { return p.ToQPoint(); }
inline TPoint FromQPoint(const QPoint &p) { return TPoint::FromQPoint(p); }
