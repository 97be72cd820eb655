// TCanvas: GDI drawing semantics on a QPainter.

#include "qlnplatform/Graphics.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextOption>

#include <algorithm>
#include <cstdlib>

namespace {

// A region far larger than any device, for "no clip" on devices of unknown size.
const QRect kHugeRect(-0x3FFFFFF, -0x3FFFFFF, 0x7FFFFFE, 0x7FFFFFE);

// Maps a pen mode to the painter's composition mode. For pmBlack and pmWhite it also overwrites
// the caller's colour, so it has to run before that colour is used for drawing. The callers test
// for pmNop themselves before they get here.
QPainter::CompositionMode penComposition(TPenMode mode, QColor &color, bool &skip)
{
    skip = false;
    switch (mode) {
    case pmBlack: color = QColor(0, 0, 0); return QPainter::CompositionMode_Source;
    case pmWhite: color = QColor(255, 255, 255); return QPainter::CompositionMode_Source;
    case pmNop: skip = true; return QPainter::CompositionMode_SourceOver;
    case pmNot: return QPainter::RasterOp_NotDestination;
    case pmCopy: return QPainter::CompositionMode_SourceOver;
    case pmNotCopy: return QPainter::RasterOp_NotSource;
    case pmMergePenNot: return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot: return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen: return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen: return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge: return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge: return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask: return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask: return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor: return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor: return QPainter::RasterOp_NotSourceXorDestination;
    }
    return QPainter::CompositionMode_SourceOver;
}

Qt::PenStyle qtPenStyle(TPenStyle s)
{
    switch (s) {
    case psDash: return Qt::DashLine;
    case psDot: return Qt::DotLine;
    case psDashDot: return Qt::DashDotLine;
    case psDashDotDot: return Qt::DashDotDotLine;
    case psClear: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// On/off run lengths of the cosmetic pen styles.
std::vector<int> penPattern(TPenStyle s)
{
    switch (s) {
    case psDash: return {18, 6};
    case psDot: return {3, 3};
    case psDashDot: return {9, 6, 3, 6};
    case psDashDotDot: return {9, 3, 3, 3, 3, 3};
    default: return {};
    }
}

// A bitmap takes precedence over both style and colour, and brushPaints() follows the same order:
// a brush with a bitmap paints even when its style is bsClear.
QBrush qtBrush(const TBrush &b)
{
    if (!b.Bitmap().isNull())
        return QBrush(b.Bitmap());
    const QColor c = ColorToQColor(b.Color());
    switch (b.Style()) {
    case bsSolid: return QBrush(c, Qt::SolidPattern);
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(c, Qt::HorPattern);
    case bsVertical: return QBrush(c, Qt::VerPattern);
    case bsFDiagonal: return QBrush(c, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(c, Qt::BDiagPattern);
    case bsCross: return QBrush(c, Qt::CrossPattern);
    case bsDiagCross: return QBrush(c, Qt::DiagCrossPattern);
    }
    return QBrush(c);
}

bool brushPaints(const TBrush &b) { return b.Style() != bsClear || !b.Bitmap().isNull(); }

// Text with the '&' prefix removed; *underline gets the index of the marked character.
QString stripPrefix(const QString &text, int *underline)
{
    QString out;
    out.reserve(text.size());
    *underline = -1;
    // "&&A&B" becomes "&AB" with underline 2: the doubled mark yields one '&', and the single one
    // records the length of the output so far, which is where 'B' will land. A lone '&' at the end
    // disappears, and with several marks the last one wins.
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                out += c;
                ++i;
            } else if (i + 1 < text.size()) {
                *underline = int(out.size());
            }
            continue;
        }
        out += c;
    }
    return out;
}

// Tab stops every 8 average character widths (the 52 letters' extent / 52), in pixels.
int tabStopOf(const QFontMetrics &fm)
{
    // The division comes before the multiplication, so the average is cut to whole pixels: letters
    // 365 pixels wide give 365 / 52 = 7 and a stop every 56 pixels.
    return 8 * (fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52);
}

// The advance of one line whose tabs go to the next stop from the line's start.
int advanceOf(const QFontMetrics &fm, const QString &text, int tabStop)
{
    if (tabStop <= 0 || !text.contains(QLatin1Char('\t')))
        return fm.horizontalAdvance(text);
    int x = 0, from = 0;
    // Runs one step past the last character so that the piece after the final tab is measured too.
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text.at(i) != QLatin1Char('\t'))
            continue;
        x += fm.horizontalAdvance(text.mid(from, i - from));
        // A tab moves on even from an exact stop: with stops every 48 pixels, both x = 48 and x =
        // 50 go to 96. drawTextLine() repeats this arithmetic and must stay in step with it, or
        // backgrounds and alignment would not match the drawn text.
        if (i < text.size())
            x = (x / tabStop + 1) * tabStop;
        from = i + 1;
    }
    return x;
}

struct TextLine
{
    QString text;
    int underline = -1;
};

// Thin-pen pixels in drawing order: the style's pattern runs along them, its gaps take the
// background colour when the brush is solid (the opaque background mode the canvas
// selects for solid brushes). Neighbouring pixels of one kind merge into one fill.
void paintPenPixels(QPainter *p, const std::vector<QPoint> &pixels, TPenStyle style, const QColor &color,
                    const TBrush &brush)
{
    // An empty pattern means an unbroken line; that is what penPattern() returns for psSolid and
    // psInsideFrame.
    const std::vector<int> pattern = penPattern(style);
    const bool opaqueGaps = brush.Style() == bsSolid;
    const QColor gapColor = ColorToQColor(brush.Color());
    size_t patIndex = 0;
    int patLeft = pattern.empty() ? 0 : pattern[0];
    QRect run;
    int runKind = -1; // -1 none, 0 on, 1 gap
    auto flush = [&] {
        if (runKind >= 0 && !run.isNull())
            p->fillRect(run, runKind == 0 ? color : gapColor);
        runKind = -1;
        run = QRect();
    };
    for (const QPoint &px : pixels) {
        int kind = 0;
        if (!pattern.empty()) {
            // Even pattern entries are strokes and odd ones gaps. Kind 2 is a gap that stays
            // unpainted because the brush is not solid; it ends the current run so that the pixels
            // on both sides of it are not joined.
            kind = (patIndex % 2 == 0) ? 0 : (opaqueGaps ? 1 : 2);
            // patLeft counts down the pixels left in the current entry. With {9, 6, 3, 6} the
            // ninth pixel moves on to entry 1 with 6 left, and after entry 3 the pattern starts
            // over. The count runs through the whole pixel list, so corners do not restart the
            // dashes.
            if (--patLeft == 0) {
                patIndex = (patIndex + 1) % pattern.size();
                patLeft = pattern[patIndex];
            }
        }
        if (kind == 2) {
            flush();
            continue;
        }
        const QRect one(px, QSize(1, 1));
        if (kind == runKind && !run.isNull()) {
            // A run grows along one row or one column, at either end, which lets lines drawn
            // leftwards or upwards merge as well. (3, 5) and (4, 5) become a 2 x 1 run; (5, 6)
            // touches it just diagonally and starts a new one. A single pixel can still grow in
            // both directions.
            const bool horizontal = run.height() == 1 && px.y() == run.top()
                && (px.x() == run.right() + 1 || px.x() == run.left() - 1);
            const bool vertical = run.width() == 1 && px.x() == run.left()
                && (px.y() == run.bottom() + 1 || px.y() == run.top() - 1);
            if (horizontal || vertical) {
                run = run.united(one);
                continue;
            }
        }
        flush();
        run = one;
        runKind = kind;
    }
    flush();
}

// Coordinates past +-2^28 lie outside every device (and every viewport shift the kit
// uses); areas are cut there first, so widths and heights cannot overflow int.
constexpr int kFar = 1 << 28;
int nearCoord(int v)
{
    return std::clamp(v, -kFar, kFar);
}
TRect nearRect(const TRect &r)
{
    return TRect(nearCoord(r.Left), nearCoord(r.Top), nearCoord(r.Right), nearCoord(r.Bottom));
}

// Halves towards minus infinity, where plain division goes towards zero: -3 gives -(4 / 2) = -2,
// not -1. Boxes to the left of or above the origin thus get the same shape as those on the
// positive side.
int64_t floorDiv2(int64_t v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

// The pixel rows of an ellipse inscribed in the box [x1, x2) x [y1, y2), for the rows
// [from, to): a pixel belongs when its centre lies inside. Every row keeps at least its
// centre pixel(s) and the centre row(s) reach both sides, so the ellipse touches all four
// sides of its box and never leaves it; it is symmetric, computed in doubled coordinates.
struct EllipseRows
{
    int from = 0;
    std::vector<int> left, right; // per row; left > right: the row is outside
    bool has(int y) const { return y >= from && y < from + int(left.size()) && left[size_t(y - from)] <= right[size_t(y - from)]; }
};

// The box must be at least one pixel wide and high, since the height is a divisor; Ellipse()
// checks this first. Asking for the rows [from, to) alone keeps the work small when a tall ellipse
// is mostly clipped away.
EllipseRows ellipseRows(int x1, int y1, int x2, int y2, int from, int to)
{
    EllipseRows rows;
    rows.from = from;
    const int64_t W = int64_t(x2) - x1, H = int64_t(y2) - y1;
    const int64_t cx2 = int64_t(x1) + x2, cy2 = int64_t(y1) + y2;
    for (int y = from; y < to; ++y) {
        // For the box 0..4 by 0..4, row 0 has dy = (1 - 4) / 4 = -0.75 and t = 0.4375, so m =
        // floor(4 * 0.661) = 2. Centres from 2 to 6 in doubled coordinates belong, which are those
        // of pixels 1 and 2. Rows 1 and 2 are the centre rows and span 0..3.
        const double dy = double(2 * int64_t(y) + 1 - cy2) / double(H);
        const double t = 1 - dy * dy;
        // pixel centres 2x + 1 within cx2 +- m, in doubled coordinates
        const int64_t m = t > 0 ? int64_t(std::floor(double(W) * std::sqrt(t) + 1e-9)) : -1;
        // The left end is rounded up and the right end down, so a pixel whose centre is outside
        // the curve is left out. Negating before and after floorDiv2() turns it into a rounding
        // up.
        int64_t l = -floorDiv2(-(cx2 - m - 1)), r = floorDiv2(cx2 + m - 1);
        if (l > r) { // a row thinner than a pixel keeps its centre pixel(s)
            // An odd width has one centre pixel and an even width two: width 5 gives offsets 2 and
            // 2, width 4 gives 1 and 2.
            l = x1 + (W - 1) / 2;
            r = x1 + W / 2;
        }
        if (y == y1 + (H - 1) / 2 || y == y1 + H / 2) {
            l = x1;
            r = int64_t(x2) - 1;
        }
        rows.left.push_back(int(std::max<int64_t>(l, x1)));
        rows.right.push_back(int(std::min<int64_t>(r, int64_t(x2) - 1)));
    }
    return rows;
}

} // namespace

TCanvas::TCanvas() = default;

TCanvas::TCanvas(QPaintDevice *device) { SetDevice(device); }

TCanvas::TCanvas(QPainter *painter) { SetPainter(painter); }

TCanvas::~TCanvas() { Release(); }

// The old painter is finished before the device changes. No painter is opened yet;
// preparePainter() does that at the first drawing call. The device is held by plain pointer, so it
// has to outlive its use here. Position, origin, clip and saved states start afresh, while pen,
// brush and font are left alone.
void TCanvas::SetDevice(QPaintDevice *device)
{
    Release();
    m_device = device;
    resetState();
}

void TCanvas::SetPainter(QPainter *painter)
{
    // Has to come before the new painter's transform and clip are recorded, because Release()
    // clears m_base and m_baseClip, and would otherwise put the new values on the old painter.
    Release();
    m_device = nullptr;
    m_painter = painter;
    if (painter) {
        m_base = painter->worldTransform();
        if (painter->hasClipping())
            m_baseClip = painter->clipRegion();
    }
    resetState();
}

QPaintDevice *TCanvas::Device() const
{
    if (m_device)
        return m_device;
    return m_painter ? m_painter->device() : nullptr;
}

// An own painter is ended and destroyed, which frees the device for another painter. m_device is
// kept, so the next drawing call opens a painter again. A foreign painter is merely reset and let
// go, and one that is no longer active is not touched.
void TCanvas::Release()
{
    if (m_own) {
        m_own->end();
        m_own.reset();
    } else if (m_painter && m_painter->isActive()) {
        // Hand a foreign painter back the way it came.
        m_painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_painter->setOpacity(1.0);
        // The transform goes back before the clip: a clip region is read in the painter's current
        // coordinates, and m_baseClip was taken under m_base.
        m_painter->setWorldTransform(m_base);
        if (m_baseClip)
            m_painter->setClipRegion(*m_baseClip);
        else
            m_painter->setClipping(false);
    }
    m_painter = nullptr;
    m_base = QTransform();
    m_baseClip.reset();
}

bool TCanvas::HandleAllocated() const { return m_painter != nullptr; }

QPainter *TCanvas::Handle() { return preparePainter(); }

void TCanvas::resetState()
{
    m_penPos = TPoint();
    m_viewportOrg = TPoint();
    m_clip.reset();
    m_saved.clear();
}

QTransform TCanvas::logicalTransform() const
{
    // The left factor is applied first, so the viewport shift is measured in the units of m_base.
    // With a base scale of 2 and an origin of 10, logical x = 5 lands at (5 + 10) * 2 = 30.
    return QTransform::fromTranslate(m_viewportOrg.X, m_viewportOrg.Y) * m_base;
}

QPoint TCanvas::toDevice(const TPoint &p) const
{
    return logicalTransform().map(QPoint(p.X, p.Y));
}

// The gateway of the painting methods. It opens a painter if there is none yet and puts the shared
// settings back to a known state, so the mode, opacity or temporary clip of one operation does not
// leak into the next. Callers must therefore make their own settings after this call. Null means
// there is nothing to draw on, and they then skip the painting.
QPainter *TCanvas::preparePainter()
{
    if (!m_painter) {
        if (!m_device)
            return nullptr;
        // A null image or pixmap has no pixels to paint on, so no attempt is made to begin a
        // painter on it.
        if (m_device->devType() == QInternal::Image && static_cast<QImage *>(m_device)->isNull())
            return nullptr;
        if (m_device->devType() == QInternal::Pixmap && static_cast<QPixmap *>(m_device)->isNull())
            return nullptr;
        auto p = std::make_unique<QPainter>();
        if (!p->begin(m_device))
            return nullptr;
        m_own = std::move(p);
        m_painter = m_own.get();
        m_base = QTransform();
        m_baseClip.reset();
    }
    QPainter *p = m_painter;
    if (!p->isActive())
        return nullptr;
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->setOpacity(1.0);
    p->setCompositionMode(QPainter::CompositionMode_SourceOver);
    p->setBackgroundMode(Qt::TransparentMode);
    p->setLayoutDirection(Qt::LeftToRight);
    // The clip is applied under the base transform alone, because m_clip already contains the
    // viewport shift that held when it was set. Under the full logical transform the shift would
    // count twice. The foreign painter's own clip can narrow the result but is not widened by it.
    p->setWorldTransform(m_base);
    if (m_clip) {
        p->setClipRegion(*m_clip);
        if (m_baseClip)
            p->setClipRegion(*m_baseClip, Qt::IntersectClip);
    } else if (m_baseClip) {
        p->setClipRegion(*m_baseClip);
    } else {
        p->setClipping(false);
    }
    p->setWorldTransform(logicalTransform());
    // Brush patterns line up with the device origin, as GDI's brush origin (0, 0).
    p->setBrushOrigin(-m_viewportOrg.X, -m_viewportOrg.Y);
    return p;
}

void TCanvas::changed()
{
    if (OnChange)
        OnChange();
}

// ---------------------------------------------------------------------------------------
// Lines

void TCanvas::MoveTo(int x, int y) { m_penPos = TPoint(x, y); }

void TCanvas::LineTo(int x, int y)
{
    // A thin line leaves out its end pixel, so a chain of LineTo() calls paints each joint once,
    // which matters for the inverting pen modes. The position moves on even if nothing could be
    // drawn.
    strokeSegments({m_penPos, TPoint(x, y)}, false);
    m_penPos = TPoint(x, y);
}

void TCanvas::Polyline(const TPoint *points, int count)
{
    if (!points || count < 2)
        return;
    strokeSegments(std::vector<TPoint>(points, points + count), false);
}

void TCanvas::Polyline(const std::vector<TPoint> &points) { Polyline(points.data(), int(points.size())); }

void TCanvas::Polygon(const TPoint *points, int count)
{
    if (!points || count < 2)
        return;
    QPainter *p = preparePainter();
    if (!p)
        return;
    // Two points enclose no area and get the outline alone. The interior is painted first, in
    // normal mode; strokeSegments() then prepares the painter again and applies the pen mode to
    // the outline.
    if (brushPaints(m_brush) && count >= 3) {
        QPolygon poly;
        for (int i = 0; i < count; ++i)
            poly << QPoint(points[i].X, points[i].Y);
        // Pixel centres inside the outline are filled, which leaves out the right and
        // bottom edges as GDI does; the outline below covers them.
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addPolygon(QPolygonF(poly));
        path.closeSubpath();
        p->setPen(Qt::NoPen);
        p->setBrush(qtBrush(m_brush));
        p->drawPath(path);
    }
    strokeSegments(std::vector<TPoint>(points, points + count), true);
}

void TCanvas::Polygon(const std::vector<TPoint> &points) { Polygon(points.data(), int(points.size())); }

void TCanvas::linePixels(int x1, int y1, int x2, int y2, std::vector<QPoint> &out) const
{
    // Bresenham along the major axis; the end point is not part of the line.
    const int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    // Stepping along the longer axis yields one pixel per step and so leaves no gaps. Two equal
    // points yield nothing.
    if (dx >= dy) {
        // err is the doubled distance from the ideal line, kept in integers. From (0, 0) to (4, 2)
        // it starts at 0 and then alternates between 4 and 0, which gives (0, 0), (1, 0), (2, 1),
        // (3, 1). A tie, err = 0, stays on the current row.
        int err = 2 * dy - dx;
        int y = y1;
        for (int i = 0, x = x1; i < dx; ++i, x += sx) {
            out.emplace_back(x, y);
            if (err > 0) {
                y += sy;
                err -= 2 * dx;
            }
            err += 2 * dy;
        }
    } else {
        int err = 2 * dx - dy;
        int x = x1;
        for (int i = 0, y = y1; i < dy; ++i, y += sy) {
            out.emplace_back(x, y);
            if (err > 0) {
                x += sx;
                err -= 2 * dy;
            }
            err += 2 * dx;
        }
    }
}

// Draws connected lines for LineTo, Polyline, Polygon and the styled thin frame of Rectangle. Wide
// pens are left to QPainter, while thin ones are turned into pixels here so that the result does
// not depend on Qt's own line rules. An invisible pen returns before a painter is opened.
void TCanvas::strokeSegments(const std::vector<TPoint> &pts, bool closed)
{
    if (pts.size() < 2 || m_pen.Style() == psClear || m_pen.Mode() == pmNop)
        return;
    QPainter *p = preparePainter();
    if (!p)
        return;
    QColor color = ColorToQColor(m_pen.Color());
    bool skip = false;
    const QPainter::CompositionMode mode = penComposition(m_pen.Mode(), color, skip);
    p->setCompositionMode(mode);

    if (m_pen.Width() > 1) {
        // Geometric pens: round ends and joins; only thin pens promise exact pixels.
        QPen pen(color, m_pen.Width(), qtPenStyle(m_pen.Style()), Qt::RoundCap, Qt::RoundJoin);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        QPolygon poly;
        for (const TPoint &pt : pts)
            poly << QPoint(pt.X, pt.Y);
        if (closed)
            p->drawPolygon(poly);
        else
            p->drawPolyline(poly);
        changed();
        return;
    }

    // The pixels of the whole outline go into one list, so the dash pattern runs on around
    // corners. As each segment omits its end, a corner is contributed by the segment that starts
    // there. An open line lacks its last point, and a closed one gets it from the closing segment.
    std::vector<QPoint> pixels;
    const size_t n = pts.size();
    for (size_t i = 0; i + 1 < n; ++i)
        linePixels(pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y, pixels);
    if (closed && pts.front() != pts.back())
        linePixels(pts.back().X, pts.back().Y, pts.front().X, pts.front().Y, pixels);
    paintPenPixels(p, pixels, m_pen.Style(), color, m_brush);
    changed();
}

// ---------------------------------------------------------------------------------------
// Areas

void TCanvas::FillRect(const TRect &area)
{
    if (area.IsEmpty() || !brushPaints(m_brush))
        return;
    const TRect rect = nearRect(area);
    QPainter *p = preparePainter();
    if (!p)
        return;
    p->fillRect(rect.ToQRect(), qtBrush(m_brush));
    changed();
}

void TCanvas::FrameRect(const TRect &area)
{
    if (area.IsEmpty() || !brushPaints(m_brush))
        return;
    const TRect r = nearRect(area);
    QPainter *p = preparePainter();
    if (!p)
        return;
    const QBrush b = qtBrush(m_brush);
    // The frame is one pixel thick and painted with the brush, not the pen. The sides run between
    // the top and bottom rows, so corners are not painted twice: a 5 x 4 area gets two rows of 5
    // pixels and two sides of 2. Areas one or two pixels high have no side parts.
    p->fillRect(QRect(r.Left, r.Top, r.Width(), 1), b);
    if (r.Height() > 1)
        p->fillRect(QRect(r.Left, r.Bottom - 1, r.Width(), 1), b);
    if (r.Height() > 2) {
        p->fillRect(QRect(r.Left, r.Top + 1, 1, r.Height() - 2), b);
        if (r.Width() > 1)
            p->fillRect(QRect(r.Right - 1, r.Top + 1, 1, r.Height() - 2), b);
    }
    changed();
}

// Corners may come in either order, and the right and bottom edges are exclusive. After sorting
// and cutting them, one of four routes is taken: no pen, a wide pen centred on the outline, a
// solid or inside-frame border, or a styled thin line. The interior is filled first in normal
// mode, and the pen mode is set for the border alone.
void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    x1 = nearCoord(x1);
    y1 = nearCoord(y1);
    x2 = nearCoord(x2);
    y2 = nearCoord(y2);
    QPainter *p = preparePainter();
    if (!p)
        return;
    const bool penDraws = m_pen.Style() != psClear && m_pen.Mode() != pmNop;
    if (!penDraws) {
        // Without a pen the filled area is one pixel smaller to the right and bottom.
        if (brushPaints(m_brush) && x2 - x1 > 1 && y2 - y1 > 1)
            p->fillRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), qtBrush(m_brush));
        changed();
        return;
    }
    const int w = std::max(1, m_pen.Width());
    if (w > 1 && m_pen.Style() != psInsideFrame) {
        // A wide solid pen is centred on the outline (x1 .. x2 - 1, y1 .. y2 - 1): half of it
        // lies outside the rectangle, as GDI draws it; only an inside-frame pen keeps inside.
        // Bands of w pixels: from x1 - w / 2 on the left, up to x2 - 1 + w / 2 on the right.
        if (x2 - x1 < 1 || y2 - y1 < 1) {
            changed();
            return;
        }
        // With x1 = 10, x2 = 20 and w = 3, the bands cover l = 9 to 11 and ir = 18 to 20, centred
        // on columns 10 and 19, and the inside is 12 to 17. The sums are done in 64 bits because
        // the pen width comes on top of the cut coordinates.
        const int64_t l = int64_t(x1) - w / 2, t = int64_t(y1) - w / 2;
        const int64_t r = int64_t(x2) - 1 + w / 2 + 1, b = int64_t(y2) - 1 + w / 2 + 1; // exclusive
        const int64_t il = l + w, it = t + w, ir = r - w, ib = b - w;                    // the inside
        auto rect = [](int64_t left, int64_t top, int64_t right, int64_t bottom) {
            return QRect(int(left), int(top), int(right - left), int(bottom - top));
        };
        if (brushPaints(m_brush) && ir > il && ib > it)
            p->fillRect(rect(il, it, ir, ib), qtBrush(m_brush));
        QColor color = ColorToQColor(m_pen.Color());
        bool skip = false;
        p->setCompositionMode(penComposition(m_pen.Mode(), color, skip));
        if (ir <= il || ib <= it) { // the bands meet: one block
            p->fillRect(rect(l, t, r, b), color);
        } else {
            // Top and bottom take the full width and the sides just the rows between them. The
            // bands do not overlap, so an inverting pen does not cancel itself in the corners.
            p->fillRect(rect(l, t, r, it), color);
            p->fillRect(rect(l, ib, r, b), color);
            p->fillRect(rect(l, it, il, ib), color);
            p->fillRect(rect(ir, it, r, ib), color);
        }
        changed();
        return;
    }
    // The fill stops short of the border on all sides. For 0..10 and a one-pixel pen it covers
    // pixels 1 to 8, so the pen combines with what was there before, not with the fresh fill.
    if (brushPaints(m_brush) && x2 - x1 > 2 * w && y2 - y1 > 2 * w)
        p->fillRect(QRect(x1 + w, y1 + w, x2 - x1 - 2 * w, y2 - y1 - 2 * w), qtBrush(m_brush));
    if (x2 - x1 < 1 || y2 - y1 < 1) {
        changed();
        return;
    }
    if (m_pen.Style() == psSolid || m_pen.Style() == psInsideFrame || w > 1) {
        // Solid frame: four bands of the pen width inside the rectangle.
        QColor color = ColorToQColor(m_pen.Color());
        bool skip = false;
        p->setCompositionMode(penComposition(m_pen.Mode(), color, skip));
        // The band is cut to the size of the rectangle, so a pen thicker than the rectangle still
        // stays inside. With a pen of 8 and a width of 5, the left band takes all 5 columns and
        // the right one is skipped.
        const int bw = std::min(w, x2 - x1), bh = std::min(w, y2 - y1);
        p->fillRect(QRect(x1, y1, x2 - x1, bh), color);
        if (y2 - y1 > bh)
            p->fillRect(QRect(x1, y2 - bh, x2 - x1, bh), color);
        if (y2 - y1 > 2 * bh) {
            p->fillRect(QRect(x1, y1 + bh, bw, y2 - y1 - 2 * bh), color);
            if (x2 - x1 > bw)
                p->fillRect(QRect(x2 - bw, y1 + bh, bw, y2 - y1 - 2 * bh), color);
        }
        changed();
        return;
    }
    // The corners name the last pixels inside, hence the minus one. This call prepares the painter
    // anew and reports the change itself.
    strokeSegments({TPoint(x1, y1), TPoint(x2 - 1, y1), TPoint(x2 - 1, y2 - 1), TPoint(x1, y2 - 1)},
                   true);
}

void TCanvas::Rectangle(const TRect &r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }

// Sets the pen together with its composition mode, so preparePainter() must have run before. The
// callers draw outline and fill in a single QPainter call, and the mode therefore applies to both.
void TCanvas::applyPen(QPainter *p)
{
    if (m_pen.Style() == psClear || m_pen.Mode() == pmNop) {
        p->setPen(Qt::NoPen);
        return;
    }
    QColor color = ColorToQColor(m_pen.Color());
    bool skip = false;
    p->setCompositionMode(penComposition(m_pen.Mode(), color, skip));
    // a wide pen draws solid whatever its style, as the original device's wide pens do
    QPen pen(color, std::max(1, m_pen.Width()), m_pen.Width() > 1 ? Qt::SolidLine : qtPenStyle(m_pen.Style()),
             m_pen.Width() > 1 ? Qt::RoundCap : Qt::FlatCap, Qt::MiterJoin);
    // A cosmetic pen stays one pixel thick even if the painter scales; a wide pen grows with the
    // scale.
    pen.setCosmetic(m_pen.Width() <= 1);
    p->setPen(pen);
}

// A wide pen is drawn by QPainter. For a thin pen or none, the rows from ellipseRows() are filled
// and outlined pixel by pixel: each row is split into an inside and an outline, the inside gets
// the brush, and the outline pixels are put in order around the curve for paintPenPixels().
void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    if (int64_t(x2) - x1 < 1 || int64_t(y2) - y1 < 1)
        return;
    QPainter *p = preparePainter();
    if (!p)
        return;
    const bool penDraws = m_pen.Style() != psClear && m_pen.Mode() != pmNop;
    const int w = m_pen.Width();
    if (penDraws && w > 1) {
        // A geometric pen: centred on the outline, or inside the box as an inside-frame pen.
        p->setBrush(qtBrush(m_brush));
        applyPen(p);
        const bool inside = m_pen.Style() == psInsideFrame;
        // The curve moves in by half the pen so that the stroke stays in the box. For w = 3 and a
        // box 10 pixels wide the inset is 1 and pw = 10 - 1 - 2 = 7: the centre line runs from x1
        // + 1 to x1 + 8, and the stroke reaches one pixel further on both sides.
        const double inset = inside ? (w - 1) / 2.0 : 0;
        const double pw = double(x2) - x1 - 1 - 2 * inset, ph = double(y2) - y1 - 1 - 2 * inset;
        if (pw <= 0 || ph <= 0) {
            // no curve left: the pen's stroke of a line, as wide as the pen
            const int64_t out = inside ? 0 : w / 2;
            const int64_t l = int64_t(x1) - out, t = int64_t(y1) - out;
            const int64_t r = inside ? int64_t(x2) : int64_t(x2) + out, b = inside ? int64_t(y2) : int64_t(y2) + out;
            QColor color = ColorToQColor(m_pen.Color());
            bool skip = false;
            p->setCompositionMode(penComposition(m_pen.Mode(), color, skip));
            auto near = [](int64_t v) { return int(std::clamp<int64_t>(v, -kFar, kFar)); };
            p->fillRect(QRect(QPoint(near(l), near(t)), QPoint(near(r) - 1, near(b) - 1)), color);
        } else {
            p->drawEllipse(QRectF(x1 + inset, y1 + inset, pw, ph));
        }
        changed();
        return;
    }
    // A thin pen keeps to the box, as GDI's: right and bottom exclusive. Without a pen the
    // filled area is one pixel smaller to the right and bottom, as for Rectangle.
    if (!penDraws) {
        --x2;
        --y2;
        if (x2 - x1 < 1 || y2 - y1 < 1 || !brushPaints(m_brush))
            return;
    }
    // rows the clip box shows, and their neighbours (they decide what is outline)
    const TRect clip = ClipRect();
    // ClipRect() answers in logical coordinates, so it can be compared with the box directly. Rows
    // outside it are not computed, which keeps a huge ellipse as cheap as the part that shows.
    const int top = int(std::max<int64_t>(y1, clip.Top)), bottom = int(std::min<int64_t>(y2, clip.Bottom));
    if (top >= bottom)
        return;
    // One more row above and below, where the box has one. Without them the first visible row
    // would seem to have no upper neighbour and would be drawn as outline right along the clip
    // edge.
    const int from = std::max(y1, top - 1), to = int(std::min<int64_t>(y2, int64_t(bottom) + 1));
    const EllipseRows rows = ellipseRows(x1, y1, x2, y2, from, to);
    // spans cut one pixel beyond the clip box: the visible pixels still see their neighbours
    const int64_t clipLeft = clip.Left, clipRight = clip.Right;
    auto span = [&](int y, int &l, int &r) {
        if (!rows.has(y))
            return false;
        // clipRight is exclusive, so keeping it as the last pixel leaves exactly one extra column,
        // like clipLeft - 1 on the other side. visible() later cuts these helper columns off.
        l = int(std::max<int64_t>(rows.left[size_t(y - from)], clipLeft - 1));
        r = int(std::min<int64_t>(rows.right[size_t(y - from)], clipRight));
        return l <= r;
    };
    auto visible = [&](int &l, int &r) {
        l = int(std::max<int64_t>(l, clipLeft));
        r = int(std::min<int64_t>(r, clipRight - 1));
        return l <= r;
    };
    // the inside of row y: pixels whose four neighbours all belong
    auto inside = [&](int y, int &l, int &r) {
        int l0, r0, lp, rp, ln, rn;
        if (!span(y, l0, r0) || !penDraws)
            return span(y, l, r);
        if (!span(y - 1, lp, rp) || !span(y + 1, ln, rn))
            return false;
        // A pixel is inside when its left, right, upper and lower neighbours all belong to the
        // ellipse. In the 4 x 4 case row 1 spans 0..3 and row 0 above it 1..2, so the inside is
        // 1..2 and pixels 0 and 3 are outline. The top row has no row above it and is outline
        // throughout. Without a pen the whole span counts as inside.
        l = std::max({l0 + 1, lp, ln});
        r = std::min({r0 - 1, rp, rn});
        return l <= r;
    };
    if (brushPaints(m_brush)) {
        const QBrush brush = qtBrush(m_brush);
        for (int y = top; y < bottom; ++y) {
            int l, r;
            if (inside(y, l, r) && visible(l, r))
                p->fillRect(QRect(l, y, r - l + 1, 1), brush);
        }
    }
    if (penDraws) {
        // outline pixels clockwise from the top, so a styled pen's pattern runs along it
        const int64_t cx2 = int64_t(x1) + x2, cy2 = int64_t(y1) + y2;
        std::vector<QPoint> outline;
        auto add = [&](int y, bool rightHalf, bool increasing) {
            int l, r, il, ir;
            if (!span(y, l, r) || !visible(l, r))
                return;
            const bool hasInside = inside(y, il, ir);
            std::vector<int> xs;
            for (int x = l; x <= r; ++x) {
                if (hasInside && x >= il && x <= ir) {
                    // Jumps to the end of the inside, and the loop's increment then steps past it,
                    // so wide rows cost no more than their outline pixels.
                    x = ir;
                    continue;
                }
                // A pixel in the exact middle counts as the right half, so it is collected in one
                // of the two halves and not in both.
                if ((2 * int64_t(x) + 1 >= cx2) == rightHalf)
                    xs.push_back(x);
            }
            if (!increasing)
                std::reverse(xs.begin(), xs.end());
            for (int x : xs)
                outline.emplace_back(x, y);
        };
        // The middle row counts as upper. Together with the left and right halves this puts an
        // outline pixel into exactly one of the four passes below, so an inverting pen touches it
        // once.
        auto upper = [&](int y) { return 2 * int64_t(y) + 1 <= cy2; };
        // The four passes walk down the upper right, down the lower right, up the lower left and
        // up the upper left. Within a row x rises in the upper half and falls in the lower half,
        // which keeps the order clockwise.
        for (int y = top; y < bottom; ++y)
            if (upper(y))
                add(y, true, true);
        for (int y = top; y < bottom; ++y)
            if (!upper(y))
                add(y, true, false);
        for (int y = bottom - 1; y >= top; --y)
            if (!upper(y))
                add(y, false, false);
        for (int y = bottom - 1; y >= top; --y)
            if (upper(y))
                add(y, false, true);
        QColor color = ColorToQColor(m_pen.Color());
        bool skip = false;
        p->setCompositionMode(penComposition(m_pen.Mode(), color, skip));
        paintPenPixels(p, outline, m_pen.Style(), color, m_brush);
    }
    changed();
}

void TCanvas::Ellipse(const TRect &r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3)
{
    if (x1 > x2)
        std::swap(x1, x2);
    if (y1 > y2)
        std::swap(y1, y2);
    x1 = nearCoord(x1);
    y1 = nearCoord(y1);
    x2 = nearCoord(x2);
    y2 = nearCoord(y2);
    if (x2 - x1 < 1 || y2 - y1 < 1)
        return;
    QPainter *p = preparePainter();
    if (!p)
        return;
    p->setBrush(qtBrush(m_brush));
    applyPen(p);
    // The corner sizes x3 and y3 are whole diameters and Qt takes radii, hence the halves. The
    // rectangle is one less in each direction because a one-pixel outline adds a pixel there: a
    // width of 10 gives 9 and touches columns 0 to 9.
    p->drawRoundedRect(QRectF(x1, y1, x2 - x1 - 1, y2 - y1 - 1), x3 / 2.0, y3 / 2.0,
                       Qt::AbsoluteSize);
    changed();
}

void TCanvas::RoundRect(const TRect &r, int cx, int cy) { RoundRect(r.Left, r.Top, r.Right, r.Bottom, cx, cy); }

void TCanvas::DrawFocusRect(const TRect &r)
{
    if (r.IsEmpty())
        return;
    QPainter *p = preparePainter();
    if (!p)
        return;
    // Inverting means that drawing the same rectangle a second time removes it. A pixel must
    // therefore not be hit twice within one call.
    p->setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    const QColor white(255, 255, 255);
    auto dot = [&](int x, int y) {
        // Dots sit where x + y is even, so the pattern depends on position and not on the start of
        // the edge, and it stays regular around the corners.
        if (((x + y) & 1) == 0)
            p->fillRect(QRect(x, y, 1, 1), white);
    };
    for (int x = r.Left; x < r.Right; ++x) {
        dot(x, r.Top);
        if (r.Bottom - 1 > r.Top)
            dot(x, r.Bottom - 1);
    }
    // The corners were done with the horizontal edges, so the sides leave out the first and last
    // rows. A rectangle one pixel high or wide skips its second edge for the same reason.
    for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
        dot(r.Left, y);
        if (r.Right - 1 > r.Left)
            dot(r.Right - 1, y);
    }
    changed();
}

// ---------------------------------------------------------------------------------------
// Pixels

QImage *TCanvas::image() const
{
    QPaintDevice *dev = Device();
    if (dev && dev->devType() == QInternal::Image)
        return static_cast<QImage *>(dev);
    return nullptr;
}

TColor TCanvas::Pixels(int x, int y) const
{
    // Reads the device itself rather than going through a painter, so the position has to be
    // mapped by hand and the clip has no influence. Outside the device, and on devices that are
    // neither image nor pixmap, the answer is CLR_INVALID.
    const QPoint d = toDevice(TPoint(x, y));
    QPaintDevice *dev = Device();
    if (!dev)
        return CLR_INVALID;
    QRgb px = 0;
    if (QImage *img = image()) {
        if (!img->valid(d))
            return CLR_INVALID;
        px = img->pixel(d);
    } else if (dev->devType() == QInternal::Pixmap) {
        const QPixmap *pm = static_cast<const QPixmap *>(dev);
        if (d.x() < 0 || d.y() < 0 || d.x() >= pm->width() || d.y() >= pm->height())
            return CLR_INVALID;
        // A pixmap gives no access to single pixels, so a 1 x 1 piece is copied out and converted.
        // The bounds were tested first because a copy from outside would still yield an image,
        // just not a real pixel.
        px = pm->copy(d.x(), d.y(), 1, 1).toImage().pixel(0, 0);
    } else {
        return CLR_INVALID;
    }
    return RGB(qRed(px), qGreen(px), qBlue(px));
}

void TCanvas::SetPixels(int x, int y, TColor color)
{
    QPainter *p = preparePainter();
    if (!p)
        return;
    // Replaces the pixel instead of blending with it. Unlike reading, this goes through the
    // painter and obeys the clip.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->fillRect(QRect(x, y, 1, 1), ColorToQColor(color));
    changed();
}

// ---------------------------------------------------------------------------------------
// Text

int TCanvas::TextWidth(const QString &text) const
{
    return QFontMetrics(m_font.ToQFont()).horizontalAdvance(text);
}

int TCanvas::TextHeight(const QString &) const { return QFontMetrics(m_font.ToQFont()).height(); }

TSize TCanvas::TextExtent(const QString &text) const
{
    const QFontMetrics fm(m_font.ToQFont());
    return TSize(fm.horizontalAdvance(text), fm.height());
}

// Draws one line whose upper left corner is (x, y), whatever the reading direction. QPainter
// places text by its baseline, so the font's ascent is added for the left-to-right cases.
// underline is an index into text, or -1 for none, and a tabStop of 0 leaves tabs to the font.
void TCanvas::drawTextLine(QPainter *p, const QString &text, int x, int y, int underline, bool rtl,
                           bool opaque, int tabStop)
{
    const QFont font = m_font.ToQFont();
    const QFontMetrics fm(font);
    const bool tabs = tabStop > 0 && text.contains(QLatin1Char('\t'));
    const int w = advanceOf(fm, text, tabs ? tabStop : 0);
    const int h = fm.height();
    if (opaque && w > 0)
        p->fillRect(QRect(x, y, w, h), ColorToQColor(m_brush.Color()));
    p->setFont(font);
    const QColor color = ColorToQColor(m_font.Color());
    p->setPen(color);
    if (rtl) {
        // Right-to-left text would make Qt swap left and right alignment; AlignAbsolute prevents
        // this, so x stays the left edge that the caller computed.
        QTextOption opt(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
        opt.setTextDirection(Qt::RightToLeft);
        opt.setWrapMode(QTextOption::NoWrap);
        if (tabs)
            opt.setTabStopDistance(tabStop);
        p->drawText(QRectF(x, y, w + 1, h), text, opt);
    } else if (tabs) {
        // each piece between tabs at its stop
        int at = 0, from = 0;
        for (int i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text.at(i) != QLatin1Char('\t'))
                continue;
            const QString piece = text.mid(from, i - from);
            if (!piece.isEmpty())
                p->drawText(QPoint(x + at, y + fm.ascent()), piece);
            at += fm.horizontalAdvance(piece);
            if (i < text.size())
                at = (at / tabStop + 1) * tabStop;
            from = i + 1;
        }
    } else {
        p->drawText(QPoint(x, y + fm.ascent()), text);
    }
    if (underline >= 0 && underline < text.size()) {
        // The mark begins where the text before it ends, measured with the same tab stops. It lies
        // at least one pixel below the baseline and is at least one pixel thick, so it does not
        // vanish with small fonts.
        const int ux = x + advanceOf(fm, text.left(underline), tabs ? tabStop : 0);
        const int uw = fm.horizontalAdvance(text.mid(underline, 1));
        const int uy = y + fm.ascent() + std::max(1, fm.underlinePos());
        p->fillRect(QRect(ux, uy, uw, std::max(1, fm.lineWidth())), color);
    }
}

void TCanvas::TextOut(int x, int y, const QString &text)
{
    QPainter *p = preparePainter();
    if (p) {
        drawTextLine(p, text, x, y, -1, false, m_brush.Style() == bsSolid);
        changed();
    }
    // The position moves to the end of the text even without a painter, so the next LineTo()
    // starts there.
    m_penPos = TPoint(x + TextWidth(text), y);
}

void TCanvas::TextRect(const TRect &rect, int x, int y, const QString &text)
{
    QPainter *p = preparePainter();
    if (!p)
        return;
    // The whole rectangle gets the background here, which is why the line itself is then drawn
    // without one.
    if (m_brush.Style() == bsSolid && !rect.IsEmpty())
        p->fillRect(rect.ToQRect(), ColorToQColor(m_brush.Color()));
    // Narrows the painter's clip but not m_clip. The next preparePainter() sets the clip anew, so
    // the limit ends with this call.
    p->setClipRect(rect.ToQRect(), Qt::IntersectClip);
    drawTextLine(p, text, x, y, -1, false, false);
    changed();
}

int TCanvas::DrawText(const QString &text, const TRect &rect, unsigned flags)
{
    // Works on a copy, so the size computed for DT_CALCRECT is dropped and the height is what the
    // caller gets.
    TRect r = rect;
    return DrawText(text, r, flags);
}

// Works in stages: split the text into lines, shorten them, measure them, then draw. A DT_CALCRECT
// call returns after measuring and needs no painter, so it works on a canvas without a device. The
// lines are collected before anything is painted because alignment and the result depend on them.
int TCanvas::DrawText(const QString &source, TRect &rect, unsigned flags)
{
    const QFontMetrics fm(m_font.ToQFont());
    const int lineHeight = fm.height() + ((flags & DT_EXTERNALLEADING) ? fm.leading() : 0);
    const bool single = flags & DT_SINGLELINE;
    const bool prefix = !(flags & DT_NOPREFIX);
    const bool showPrefix = prefix && !(flags & DT_HIDEPREFIX);
    const bool ellipsis = flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS);
    const int width = rect.Width();

    if (source.isEmpty()) {
        if (flags & DT_CALCRECT) {
            rect.Right = rect.Left;
            rect.Bottom = rect.Top;
        }
        return 0;
    }

    QString text = source;
    const int tabStop = (flags & DT_EXPANDTABS) ? tabStopOf(fm) : 0;
    auto advance = [&](const QString &t) { return advanceOf(fm, t, tabStop); };
    const bool breakWords = (flags & DT_WORDBREAK) && (flags & DT_EDITCONTROL);
    QStringList paragraphs;
    if (single) {
        // The pair goes first, so a CR LF becomes one space and not two. The split pattern below
        // tries the pair first for the same reason.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' '));
        paragraphs << text;
    } else {
        paragraphs = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    }

    std::vector<TextLine> lines;
    for (const QString &para : paragraphs) {
        TextLine whole;
        whole.text = prefix ? stripPrefix(para, &whole.underline) : para;
        // DT_HIDEPREFIX still removes the '&' from the text but forgets the underline.
        if (!showPrefix)
            whole.underline = -1;
        if (single || !(flags & DT_WORDBREAK) || advance(whole.text) <= width) {
            lines.push_back(whole);
            continue;
        }
        // Break at spaces; a word wider than the rectangle stays whole on its line, or with
        // DT_EDITCONTROL breaks after its last character that fits.
        const QString &t = whole.text;
        int start = 0;
        while (start < t.size()) {
            int end = start, lastFit = -1;
            while (end < t.size()) {
                int next = int(t.indexOf(QLatin1Char(' '), end));
                if (next < 0)
                    next = int(t.size());
                // Takes in one more word as long as the line fits; the first word is accepted at
                // any width, so the loop makes progress. With 10 pixels per character and a width
                // of 50, "aa bb cc" accepts "aa" at 20 and "aa bb" at 50 and stops at 80. That
                // leaves the lines "aa bb" and "cc".
                if (advance(t.mid(start, next - start)) <= width || lastFit < 0) {
                    lastFit = next;
                    end = next + 1;
                    if (advance(t.mid(start, next - start)) > width)
                        break;
                } else {
                    break;
                }
            }
            if (breakWords && advance(t.mid(start, lastFit - start)) > width) {
                // the longest start of the word that fits, at least one character
                int lo = start + 1, hi = lastFit;
                while (lo < hi) {
                    const int mid = (lo + hi + 1) / 2;
                    if (advance(t.mid(start, mid - start)) <= width)
                        lo = mid;
                    else
                        hi = mid - 1;
                }
                lastFit = lo;
            }
            TextLine line;
            line.text = t.mid(start, lastFit - start);
            // The index counted from the start of the paragraph and becomes relative to the line
            // that holds the character.
            if (whole.underline >= start && whole.underline < lastFit)
                line.underline = whole.underline - start;
            lines.push_back(line);
            start = lastFit;
            // Spaces at the break are swallowed, so the next line starts with a word.
            while (start < t.size() && t.at(start) == QLatin1Char(' '))
                ++start;
        }
    }

    if (ellipsis && !(flags & DT_CALCRECT)) {
        const QString dots = QStringLiteral("...");
        for (TextLine &line : lines) {
            if (advance(line.text) <= width)
                continue;
            int keep = int(line.text.size());
            // Characters are dropped from the end until the rest and the dots fit. With 10 pixels
            // per character and a width of 50, "abcdefg" becomes "ab...". If nothing fits, the
            // dots remain alone. An underline in the part cut off goes with it.
            while (keep > 0 && fm.horizontalAdvance(line.text.left(keep) + dots) > width)
                --keep;
            line.text = line.text.left(keep) + dots;
            if (line.underline >= keep)
                line.underline = -1;
        }
    }

    int maxWidth = 0;
    for (const TextLine &line : lines)
        maxWidth = std::max(maxWidth, advance(line.text));
    const int total = lineHeight * int(lines.size());

    // Left and top stay fixed while right and bottom follow the text. With an ellipsis flag the
    // rectangle does not grow wider than it came in, since the drawing call would shorten the text
    // to that width.
    if (flags & DT_CALCRECT) {
        int right = rect.Left + maxWidth;
        if (ellipsis && width > 0 && right > rect.Right)
            right = rect.Right;
        rect.Right = right;
        rect.Bottom = rect.Top + total;
        return total;
    }

    int y = rect.Top;
    // Vertical placement applies to single-line text. A height of 30 and a line of 16 give an
    // offset of 7; a line taller than the rectangle starts above its top.
    if (single && (flags & DT_VCENTER))
        y = rect.Top + (rect.Height() - lineHeight) / 2;
    else if (single && (flags & DT_BOTTOM))
        y = rect.Bottom - lineHeight;

    QPainter *p = preparePainter();
    if (p) {
        if (!(flags & DT_NOCLIP))
            p->setClipRect(rect.ToQRect(), Qt::IntersectClip);
        const bool opaque = m_brush.Style() == bsSolid;
        int ly = y;
        for (const TextLine &line : lines) {
            const int w = advance(line.text);
            int x = rect.Left;
            if (flags & DT_CENTER)
                x = (rect.Left + rect.Right - w) / 2;
            else if (flags & DT_RIGHT)
                x = rect.Right - w;
            drawTextLine(p, line.text, x, ly, line.underline, flags & DT_RTLREADING, opaque, tabStop);
            ly += lineHeight;
        }
        changed();
    }
    // The result reaches from the top of the rectangle to the bottom of the text, offset included:
    // 7 + 16 = 23 for the centred case above.
    if (single && (flags & (DT_VCENTER | DT_BOTTOM)))
        return y - rect.Top + lineHeight;
    return total;
}

// ---------------------------------------------------------------------------------------
// Clipping, viewport, saved states

QRect TCanvas::deviceBounds() const
{
    QPaintDevice *dev = Device();
    if (!dev)
        return kHugeRect;
    const QRect d(0, 0, dev->width(), dev->height());
    bool invertible = false;
    const QTransform inv = m_base.inverted(&invertible);
    return invertible ? inv.mapRect(d) : d;
}

int TCanvas::regionKind(const QRegion &r) const
{
    if (r.isEmpty())
        return NULLREGION;
    return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The viewport shift is added when the clip is set, so moving the origin later leaves the clip
// where it was. With the origin at (10, 0), a rectangle from 0 to 5 is stored as 10 to 15. If no
// clip is set yet, the whole device is the starting point.
int TCanvas::clipCombine(const QRegion &logical, bool exclude)
{
    const QRegion dev = logical.translated(m_viewportOrg.X, m_viewportOrg.Y);
    const QRegion current = m_clip ? *m_clip : QRegion(deviceBounds());
    m_clip = exclude ? current.subtracted(dev) : current.intersected(dev);
    return regionKind(*m_clip);
}

int TCanvas::ExcludeClipRect(int left, int top, int right, int bottom)
{
    return ExcludeClipRect(TRect(left, top, right, bottom));
}

int TCanvas::ExcludeClipRect(const TRect &r)
{
    // Taking away an empty rectangle removes nothing from the clip.
    return clipCombine(r.IsEmpty() ? QRegion() : QRegion(r.ToQRect()), true);
}

int TCanvas::IntersectClipRect(int left, int top, int right, int bottom)
{
    return IntersectClipRect(TRect(left, top, right, bottom));
}

int TCanvas::IntersectClipRect(const TRect &r)
{
    // Here an empty rectangle has the opposite effect to the exclusion: the clip becomes empty and
    // drawing is suppressed until it changes.
    return clipCombine(r.IsEmpty() ? QRegion() : QRegion(r.ToQRect()), false);
}

int TCanvas::SelectClipRgn(const QRegion *region)
{
    if (!region) {
        m_clip.reset();
        return SIMPLEREGION;
    }
    // The region is taken as it stands, without adding the viewport shift, unlike the rectangle
    // calls, which work in logical coordinates.
    m_clip = *region;
    return regionKind(*m_clip);
}

int TCanvas::SelectClipRect(const TRect &rect)
{
    // Dropping the old clip first makes the intersection start from the whole device, so the new
    // rectangle replaces the clip instead of narrowing it.
    m_clip.reset();
    return IntersectClipRect(rect);
}

// The bounding box of what can be painted: the device, the canvas clip and the clip a foreign
// painter came with. It is shifted back to logical coordinates, and Ellipse() relies on that to
// limit its rows. A complex clip is larger here than in reality.
TRect TCanvas::ClipRect() const
{
    QRegion r(deviceBounds());
    if (m_clip)
        r = r.intersected(*m_clip);
    if (m_baseClip)
        r = r.intersected(*m_baseClip);
    const QRect b = r.boundingRect().translated(-m_viewportOrg.X, -m_viewportOrg.Y);
    return r.isEmpty() ? TRect() : TRect::FromQRect(b);
}

std::optional<QRegion> TCanvas::ClipRegion() const
{
    // Reports the clip set on the canvas and leaves out that of a foreign painter. No value means
    // no clip was set, which differs from a region that is present but empty.
    if (!m_clip)
        return std::nullopt;
    return m_clip->translated(-m_viewportOrg.X, -m_viewportOrg.Y);
}

TPoint TCanvas::SetViewportOrg(int x, int y)
{
    const TPoint previous = m_viewportOrg;
    m_viewportOrg = TPoint(x, y);
    return previous;
}

TPoint TCanvas::OffsetViewportOrg(int dx, int dy)
{
    const TPoint previous = m_viewportOrg;
    m_viewportOrg = TPoint(previous.X + dx, previous.Y + dy);
    return previous;
}

bool TCanvas::SetViewportOrgEx(int x, int y, TPoint *previous)
{
    const TPoint p = SetViewportOrg(x, y);
    if (previous)
        *previous = p;
    return true;
}

bool TCanvas::GetViewportOrgEx(TPoint *origin) const
{
    if (!origin)
        return false;
    *origin = m_viewportOrg;
    return true;
}

bool TCanvas::OffsetViewportOrgEx(int dx, int dy, TPoint *previous)
{
    const TPoint p = OffsetViewportOrg(dx, dy);
    if (previous)
        *previous = p;
    return true;
}

int TCanvas::SaveDC()
{
    // Saves clip, origin and position; pen, brush and font are not part of it. The returned level
    // counts from 1 and can be handed to RestoreDC().
    m_saved.push_back(SavedState{m_clip, m_viewportOrg, m_penPos});
    return int(m_saved.size());
}

bool TCanvas::RestoreDC(int saved)
{
    const int count = int(m_saved.size());
    // Positive numbers are levels, negative ones count back from the newest. With three states
    // saved, -1 picks index 2 and 2 picks index 1. Zero and numbers out of range change nothing.
    const int index = saved < 0 ? count + saved : saved - 1;
    if (saved == 0 || index < 0 || index >= count)
        return false;
    const SavedState s = m_saved[size_t(index)];
    m_clip = s.clip;
    m_viewportOrg = s.viewportOrg;
    m_penPos = s.penPos;
    // The restored state and those saved after it are dropped, so a level can be restored once.
    m_saved.resize(size_t(index));
    return true;
}

// ---------------------------------------------------------------------------------------
// Graphics and block transfers

void TCanvas::Draw(int x, int y, const TGraphic *graphic)
{
    if (!graphic || graphic->Empty())
        return;
    graphic->Draw(*this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const TRect &rect, const TGraphic *graphic)
{
    if (!graphic || graphic->Empty())
        return;
    graphic->Draw(*this, rect);
}

void TCanvas::drawImage(int x, int y, const QImage &image)
{
    drawImage(Bounds(x, y, image.width(), image.height()), image, Rect(0, 0, image.width(), image.height()));
}

namespace {

// One hook for the whole process, null until setImageVariantSource() supplies it. Without it
// images are drawn by the ordinary route.
platform::ImageVariantSource &variantSource()
{
    static platform::ImageVariantSource source = nullptr;
    return source;
}

// Halves go upwards for both signs: 2.5 gives 3 and -2.5 gives -2. Edges therefore round alike on
// both sides of the origin.
int snapEdge(double v) { return int(std::floor(v + 0.5)); }

// The part of a finer drawing that covers the device rectangle: every device pixel takes
// the variant's pixel under its centre, key pixels come out clear.
QImage devicePiece(const QImage &variant, const QRect &vsrc, const QRect &device, const QRect &visible,
                   std::optional<QRgb> key)
{
    QImage out(visible.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const QImage v = variant.format() == QImage::Format_RGB32 || variant.format() == QImage::Format_ARGB32
        ? variant
        : variant.convertToFormat(QImage::Format_RGB32);
    // Maps the centre of a target pixel to a source pixel. Shrinking 8 pixels to 4 takes 1, 3, 5
    // and 7; stretching 2 to 4 takes 0, 0, 1 and 1. The product is formed in 64 bits because large
    // rectangles would overflow int.
    auto pick = [](int at, int from, int len, int srcFrom, int srcLen) {
        return srcFrom + int((2 * int64_t(at - from) + 1) * srcLen / (2 * int64_t(len)));
    };
    // The columns are the same for every row, so they are worked out once.
    std::vector<int> cols(size_t(visible.width()));
    for (int i = 0; i < visible.width(); ++i)
        cols[size_t(i)] = pick(visible.left() + i, device.left(), device.width(), vsrc.left(), vsrc.width());
    for (int j = 0; j < visible.height(); ++j) {
        const int y = pick(visible.top() + j, device.top(), device.height(), vsrc.top(), vsrc.height());
        auto *d = reinterpret_cast<QRgb *>(out.scanLine(j));
        if (y < 0 || y >= v.height()) {
            std::fill_n(d, visible.width(), 0u);
            continue;
        }
        const auto *line = reinterpret_cast<const QRgb *>(v.constScanLine(y));
        for (int i = 0; i < visible.width(); ++i) {
            const int x = cols[size_t(i)];
            if (x < 0 || x >= v.width()) {
                d[i] = 0;
                continue;
            }
            const QRgb c = line[x];
            // The output is premultiplied, so translucent pixels are converted. With a key the
            // variant's alpha is ignored: a pixel is clear if its colour matches the key and
            // opaque otherwise.
            if (variant.format() == QImage::Format_ARGB32 && !key)
                d[i] = qPremultiply(c);
            else
                d[i] = key && (c & 0x00FFFFFFu) == *key ? 0u : (c | 0xFF000000u);
        }
    }
    return out;
}

} // namespace

namespace platform {

void setImageVariantSource(ImageVariantSource source) { variantSource() = source; }

QImage finerImageOf(const QImage &image, double ratio)
{
    platform::ImageVariantSource finer = variantSource();
    return finer && ratio > 1.0 ? finer(image, ratio) : QImage();
}

double deviceScaleOf(const QPainter *painter)
{
    if (!painter || !painter->isActive())
        return 1.0;
    // The device transform contains the world transform, and multiplying by its inverse takes it
    // out again. With a world scale of 3 on a device of ratio 2 the whole is 6 and what remains is
    // 2.
    const QTransform d = painter->deviceTransform();
    const QTransform w = painter->worldTransform();
    // the device's own scale, whatever the world transform does
    const QTransform h = w.inverted() * d;
    return h.m11();
}

QRect deviceRectOf(const QPainter *painter, const QRectF &logical)
{
    const QRectF d = painter->deviceTransform().mapRect(logical);
    // The edges are rounded, not the width, so two rectangles sharing an edge still meet after
    // scaling. From 1.4 to 2.6 becomes 1 to 3, two pixels wide.
    const int l = snapEdge(d.left()), t = snapEdge(d.top()), r = snapEdge(d.right()), b = snapEdge(d.bottom());
    return QRect(l, t, r - l, b - t);
}

void drawInDevicePixels(QPainter *painter, const QPoint &devicePos, const QImage &image)
{
    const QTransform h = painter->worldTransform().inverted() * painter->deviceTransform();
    painter->save();
    // This world transform cancels what the painter adds for the device, so one image pixel falls
    // on one device pixel without resampling. The opacity and clip set by the caller still apply,
    // and restore() brings the old transform back.
    painter->setWorldTransform(h.inverted());
    painter->drawImage(QRectF(devicePos, image.size()), image, QRectF(QPointF(0, 0), image.size()));
    painter->restore();
}

} // namespace platform

void TCanvas::drawImage(const TRect &dest, const QImage &source, const TRect &src,
                        std::optional<TColor> transparentKey, qreal opacity)
{
    if (source.isNull() || dest.IsEmpty() || src.IsEmpty())
        return;
    // On a scaled device a finer variant is tried first; a false result means it did not apply and
    // the ordinary drawing follows.
    if (drawFinerImage(dest, source, src, transparentKey, opacity))
        return;
    QImage img;
    QRect srcRect = src.ToQRect();
    const QImage *target = image();
    // Equal data pointers mean the image is being drawn onto itself. The source part is then
    // copied first, because the painter would otherwise read pixels it has already overwritten.
    // The key branch makes a copy anyway.
    const bool aliased = target && target->constBits() == source.constBits();
    if (transparentKey) {
        img = source.copy(srcRect).convertToFormat(QImage::Format_ARGB32);
        srcRect = QRect(0, 0, img.width(), img.height());
        const QRgb key = qRgb(GetRValue(*transparentKey), GetGValue(*transparentKey),
                              GetBValue(*transparentKey));
        for (int y = 0; y < img.height(); ++y) {
            QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x)
                if ((line[x] | 0xFF000000u) == key)
                    line[x] = 0;
        }
    } else if (aliased) {
        img = source.copy(srcRect);
        srcRect = QRect(0, 0, img.width(), img.height());
    }
    QPainter *p = preparePainter();
    if (!p)
        return;
    p->setOpacity(opacity);
    p->drawImage(QRectF(dest.ToQRect()), img.isNull() ? source : img, QRectF(srcRect));
    changed();
}

// False hands the drawing back to drawImage(), with nothing painted so far. True means it is
// settled, also when no part of the image would be visible.
bool TCanvas::drawFinerImage(const TRect &dest, const QImage &source, const TRect &src,
                             std::optional<TColor> transparentKey, qreal opacity)
{
    platform::ImageVariantSource finer = variantSource();
    if (!finer)
        return false;
    QPainter *p = preparePainter();
    if (!p)
        return false;
    const QTransform dt = p->deviceTransform();
    // The piece is copied in upright device pixels, which works for shifts and scales but not for
    // rotation or shear.
    if (dt.type() > QTransform::TxScale)
        return false;
    const double ratio = platform::deviceScaleOf(p);
    if (ratio <= 1.0 + 1e-9)
        return false;
    const QImage variant = finer(source, ratio);
    if (variant.isNull())
        return false;
    // the source rectangle in the variant's pixels
    const double kx = double(variant.width()) / source.width(), ky = double(variant.height()) / source.height();
    const int vl = snapEdge(src.Left * kx), vt = snapEdge(src.Top * ky);
    const QRect vsrc(vl, vt, std::max(1, snapEdge(src.Right * kx) - vl), std::max(1, snapEdge(src.Bottom * ky) - vt));
    const QRect device = platform::deviceRectOf(p, QRectF(dest.ToQRect()));
    if (device.isEmpty())
        return true;
    // only what the painted device shows (its window, mapped as everything else)
    QRect visible = device.intersected(dt.mapRect(QRectF(p->window())).toAlignedRect());
    if (p->hasClipping())
        visible = visible.intersected(dt.mapRect(p->clipBoundingRect()).toAlignedRect());
    if (visible.isEmpty())
        return true;
    std::optional<QRgb> key;
    if (transparentKey)
        key = qRgb(GetRValue(*transparentKey), GetGValue(*transparentKey), GetBValue(*transparentKey)) & 0x00FFFFFFu;
    const QImage piece = devicePiece(variant, vsrc, device, visible, key);
    p->setOpacity(opacity);
    platform::drawInDevicePixels(p, visible.topLeft(), piece);
    changed();
    return true;
}

// Copies the pixels that lie under a logical rectangle. deviceRect is filled in even when the
// device cannot be read, and a null image tells the caller so. Being a copy, the result stays
// valid while the same canvas is painted.
QImage TCanvas::readableImage(const TRect &src, QRect *deviceRect) const
{
    const QRect dr = logicalTransform().mapRect(src.ToQRect());
    if (deviceRect)
        *deviceRect = dr;
    QPaintDevice *dev = Device();
    if (!dev)
        return QImage();
    if (QImage *img = image())
        return img->copy(dr);
    if (dev->devType() == QInternal::Pixmap)
        return static_cast<const QPixmap *>(dev)->copy(dr).toImage();
    return QImage();
}

namespace platform {

void applyRop3(QImage &dest, const QImage *source, const QImage *pattern, QRgb patternColor,
               const QPoint &patternOrigin, TCopyMode rop)
{
    if (dest.isNull())
        return;
    if (dest.format() != QImage::Format_RGB32)
        dest = dest.convertToFormat(QImage::Format_RGB32);
    QImage src;
    if (source && !source->isNull()) {
        // Formats with alpha are viewed as plain RGB32 over the same memory, without a conversion,
        // so the stored colour bytes enter the operation unchanged. The view owns nothing and
        // depends on source staying alive during the call.
        src = source->format() == QImage::Format_RGB32 || source->format() == QImage::Format_ARGB32
                || source->format() == QImage::Format_ARGB32_Premultiplied
            ? QImage(source->constBits(), source->width(), source->height(),
                     source->bytesPerLine(), QImage::Format_RGB32)
            : source->convertToFormat(QImage::Format_RGB32);
    }
    QImage pat;
    if (pattern && !pattern->isNull())
        pat = pattern->convertToFormat(QImage::Format_RGB32);
    // Bit k of the operation index is the result for pattern, source, destination bits
    // (P << 2) | (S << 1) | D; every colour bit is combined independently.
    const unsigned index = (rop >> 16) & 0xFF;
    const int w = dest.width(), h = dest.height();
    for (int y = 0; y < h; ++y) {
        QRgb *d = reinterpret_cast<QRgb *>(dest.scanLine(y));
        const QRgb *sl = (!src.isNull() && y < src.height())
            ? reinterpret_cast<const QRgb *>(src.constScanLine(y))
            : nullptr;
        const QRgb *pl = nullptr;
        if (!pat.isNull()) {
            // The remainder of a negative number is negative, so the height is added before taking
            // it again: -1 in a pattern 8 rows high gives row 7.
            const int py = ((patternOrigin.y() + y) % pat.height() + pat.height()) % pat.height();
            pl = reinterpret_cast<const QRgb *>(pat.constScanLine(py));
        }
        for (int x = 0; x < w; ++x) {
            const quint32 D = d[x];
            // Where the source is missing or smaller than the target, its bits count as zero.
            const quint32 S = sl && x < src.width() ? sl[x] : 0;
            quint32 P = patternColor;
            if (pl)
                P = pl[((patternOrigin.x() + x) % pat.width() + pat.width()) % pat.width()];
            quint32 r = 0;
            // Each set bit of the index adds the pixel bits for which pattern, source and
            // destination have just that combination. Index 0xCC has bits 2, 3, 6 and 7 set, those
            // with k & 2, so together they give S. Index 0x66 has bits 1, 2, 5 and 6, where S and
            // D differ, and gives their exclusive or.
            for (unsigned k = 0; k < 8; ++k) {
                if (!(index & (1u << k)))
                    continue;
                r |= ((k & 4) ? P : ~P) & ((k & 2) ? S : ~S) & ((k & 1) ? D : ~D);
            }
            d[x] = r | 0xFF000000u;
        }
    }
}

} // namespace platform

void TCanvas::CopyRect(const TRect &dest, TCanvas *source, const TRect &src)
{
    if (dest.IsEmpty())
        return;
    const unsigned index = (m_copyMode >> 16) & 0xFF;
    // Compares the results for a source bit of 1 with those for 0; if they agree, the source has
    // no influence. 0xCC gives 0x33 against 0 and needs it, 0x55 gives 0x11 against 0x11 and does
    // not. Such operations work without a source canvas.
    const bool usesSource = ((index >> 2) & 0x33) != (index & 0x33);
    QPainter *p = nullptr;
    switch (m_copyMode) {
    case PATCOPY:
        FillRect(dest);
        return;
    case BLACKNESS:
    case WHITENESS:
        if ((p = preparePainter())) {
            p->setCompositionMode(QPainter::CompositionMode_Source);
            p->fillRect(dest.ToQRect(), m_copyMode == WHITENESS ? QColor(255, 255, 255) : QColor(0, 0, 0));
            changed();
        }
        return;
    default: break;
    }
    QImage s;
    if (usesSource) {
        if (!source || src.IsEmpty())
            return;
        s = source->readableImage(src, nullptr);
        if (s.isNull())
            return;
        // A block transfer between device contexts ignores the alpha byte.
        if (s.format() == QImage::Format_ARGB32 || s.format() == QImage::Format_ARGB32_Premultiplied)
            s = QImage(s.constBits(), s.width(), s.height(), s.bytesPerLine(), QImage::Format_RGB32).copy();
        if (s.width() != dest.Width() || s.height() != dest.Height())
            s = s.scaled(dest.Width(), dest.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (m_copyMode != SRCCOPY) {
        QRect devRect;
        // Other operations need the present target pixels: they are read, combined in memory and
        // written back as a whole.
        QImage d = readableImage(dest, &devRect);
        if (!d.isNull()) {
            const QImage *pattern = m_brush.Bitmap().isNull() ? nullptr : &m_brush.Bitmap();
            const QColor pc = m_brush.Style() == bsClear ? QColor(0, 0, 0) : ColorToQColor(m_brush.Color());
            // The corner in device pixels serves as the pattern origin, so the brush pattern
            // continues across neighbouring copies instead of starting anew in each.
            platform::applyRop3(d, usesSource ? &s : nullptr, pattern, pc.rgb(), devRect.topLeft(),
                                m_copyMode);
            s = d;
        } else if (int mode = 0; usesSource && platform::compositionForRop(m_copyMode, &mode)) {
            // Not readable (a widget): what QPainter can do with its raster operations.
            if ((p = preparePainter())) {
                p->setCompositionMode(QPainter::CompositionMode(mode));
                p->drawImage(QRectF(dest.ToQRect()), s);
                changed();
            }
            return;
        } else {
            return;
        }
    }
    if (!(p = preparePainter()))
        return;
    // The image already holds the final pixels, so they replace the target instead of being
    // blended with it.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->drawImage(QRectF(dest.ToQRect()), s);
    changed();
}
