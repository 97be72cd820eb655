/*
 * Pins down the rectangle arithmetic on small integer cases: edges and emptiness, conversion to
 * and from Qt, intersection and union, in-place changes, and MulDiv rounding. The tests rest on
 * one convention, that right and bottom lie just outside the rectangle, so width is right minus
 * left. Functions that fill an output rectangle are checked for both the return value and what
 * they leave in it.
 */
#include "qlnplatform/Types.h"

#include <gtest/gtest.h>

TEST(Types, RectHasExclusiveRightAndBottom)
{
    const TRect r = Rect(1, 2, 4, 6);
    EXPECT_EQ(r.Width(), 3);
    EXPECT_EQ(r.Height(), 4);
    EXPECT_EQ(Bounds(1, 2, 3, 4), r);
    EXPECT_TRUE(PtInRect(r, Point(1, 2)));
    EXPECT_TRUE(PtInRect(r, Point(3, 5)));
    EXPECT_FALSE(PtInRect(r, Point(4, 5)));
    EXPECT_FALSE(PtInRect(r, Point(3, 6)));
    EXPECT_TRUE(IsRectEmpty(Rect(5, 5, 5, 9)));
    EXPECT_TRUE(IsRectEmpty(Rect(5, 5, 3, 9)));
    EXPECT_FALSE(IsRectEmpty(Rect(5, 5, 6, 6)));
}

TEST(Types, QtConversionsTranslateTheEdges)
{
    const TRect r(1, 2, 4, 6);
    const QRect q = r.ToQRect();
    EXPECT_EQ(q, QRect(1, 2, 3, 4));
    EXPECT_EQ(q.right(), 3);  // Qt's inclusive right edge
    EXPECT_EQ(q.bottom(), 5);
    // Corner points in Qt are inclusive, so (1,2) to (3,5) is 3 wide and 4 high, and the exclusive
    // edges become 4 and 6.
    EXPECT_EQ(FromQRect(QRect(QPoint(1, 2), QPoint(3, 5))), r);
    EXPECT_EQ(FromQRect(ToQRect(r)), r);
    // A default QRect has right and bottom at -1; adding one gives 0, the same as a default TRect.
    EXPECT_EQ(FromQRect(QRect()), TRect());
    EXPECT_EQ(ToQPoint(Point(-3, 7)), QPoint(-3, 7));
    EXPECT_EQ(FromQPoint(QPoint(9, -1)), Point(9, -1));
}

TEST(Types, IntersectAndUnion)
{
    struct Case
    {
        TRect a, b;
        bool overlaps;
        TRect intersection;
        TRect united;
    } cases[] = {
        {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15), true, Rect(5, 5, 10, 10), Rect(0, 0, 15, 15)},
        {Rect(0, 0, 10, 10), Rect(2, 3, 4, 5), true, Rect(2, 3, 4, 5), Rect(0, 0, 10, 10)},
        // Touching edges share no pixel.
        {Rect(0, 0, 10, 10), Rect(10, 0, 20, 10), false, TRect(), Rect(0, 0, 20, 10)},
        {Rect(0, 0, 10, 10), Rect(20, 20, 30, 30), false, TRect(), Rect(0, 0, 30, 30)},
        // An empty rectangle does not count in a union.
        {Rect(0, 0, 10, 10), Rect(50, 50, 50, 60), false, TRect(), Rect(0, 0, 10, 10)},
    };
    for (const Case &c : cases) {
        // Starts different from TRect(), so the cases without overlap prove that IntersectRect
        // clears its output instead of leaving it alone.
        TRect d(1, 1, 1, 1);
        EXPECT_EQ(IntersectRect(d, c.a, c.b), c.overlaps);
        EXPECT_EQ(d, c.intersection);
        TRect u;
        EXPECT_TRUE(UnionRect(u, c.a, c.b));
        EXPECT_EQ(u, c.united);
    }
    TRect u(1, 2, 3, 4);
    EXPECT_FALSE(UnionRect(u, TRect(), Rect(3, 3, 3, 3)));
    EXPECT_EQ(u, TRect());
}

TEST(Types, OffsetInflateEqual)
{
    TRect r = Rect(1, 1, 4, 4);
    OffsetRect(r, 2, -1);
    EXPECT_EQ(r, Rect(3, 0, 6, 3));
    InflateRect(r, 1, 2);
    EXPECT_EQ(r, Rect(2, -2, 7, 5));
    // A negative amount shrinks without clamping: left goes 2 to 5 and right 7 to 4, so the edges
    // cross and the rectangle counts as empty.
    InflateRect(r, -3, -1);
    EXPECT_EQ(r, Rect(5, -1, 4, 4));
    EXPECT_TRUE(IsRectEmpty(r));
    EXPECT_TRUE(EqualRect(Rect(1, 2, 3, 4), Rect(1, 2, 3, 4)));
    EXPECT_FALSE(EqualRect(Rect(1, 2, 3, 4), Rect(1, 2, 3, 5)));
    SetRect(r, 9, 8, 7, 6);
    EXPECT_EQ(r, Rect(9, 8, 7, 6));
    SetRectEmpty(r);
    EXPECT_EQ(r, TRect());
}

TEST(Types, MulDivRoundsHalfAwayFromZero)
{
    // The last case needs a wider intermediate: 2000000000 * 3 is 6000000000, beyond 32 bits,
    // though the quotient 1500000000 fits an int.
    struct Case
    {
        int a, b, c, result;
    } cases[] = {
        {8, 96, 72, 11},     // 10.67: a font of 8 points is 11 pixels high at 96 dpi
        {-11, 72, 96, -8},   // -8.25
        {3, 1, 2, 2},        // 1.5
        {-3, 1, 2, -2},      // -1.5
        {5, 1, 0, -1},       // division by zero
        {2000000000, 3, 4, 1500000000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}
