// Draws every skin bitmap of the kit into PNG files, and the resource file that compiles
// them into the library. The whole look lives here: one palette of soft metallic greys,
// one corner shape, one stripe rhythm. Run: skin_generator <output folder>.
//
// Frame pieces use magenta (255, 0, 255) for every pixel the control paints itself or that
// lies outside the rounded outline; backgrounds are opaque. Images with at most 256
// colours are written as 8-bit palette PNGs, as the kit's bitmaps always were.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <random>

namespace {

const QRgb Key = qRgb(255, 0, 255);

// --- the palette ------------------------------------------------------------------------
// Greys carry a faint cool cast (blue a little above red), the metal's own tint.
QRgb metal(int v)
{
    v = std::clamp(v, 0, 255);
    return qRgb(v, std::min(255, v + 1), std::min(255, v + 3));
}
QRgb grey(int v)
{
    v = std::clamp(v, 0, 255);
    return qRgb(v, v, v);
}
QRgb mix(QRgb a, QRgb b, double t) // t = share of b
{
    auto m = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return qRgb(m(qRed(a), qRed(b)), m(qGreen(a), qGreen(b)), m(qBlue(a), qBlue(b)));
}

QImage canvas(int w, int h, QRgb fill = Key)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// The scale the pieces are drawn at: 1, then 1.25, 1.5 and 2 for the device-pixel-ratio
// variants ("bBtnTop@1.5x"). Shapes and glyphs are drawn afresh at the scale; pixel-art
// pieces are widened by crispScale.
double g_scale = 1.0;

int scaled(int n, double s) { return int(std::floor(n * s + 0.5)); }

long pixelDistance(QRgb a, QRgb b)
{
    if ((a == Key) != (b == Key))
        return 1000;
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Device widths of n source lines filling N pixels: every line keeps one pixel (so an
// outline stays one device pixel wide, never doubled), and the extra pixels go to the
// lines most like a neighbour: first those that repeat one (the flat middle of a piece),
// else round the lines from the most alike.
std::vector<int> lineSpans(int n, int N, const std::vector<long> &likeness)
{
    std::vector<int> w(static_cast<size_t>(n), 1);
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return likeness[size_t(a)] < likeness[size_t(b)]; });
    int flat = 0;
    while (flat < n && likeness[size_t(order[size_t(flat)])] == 0)
        ++flat;
    const int pool = flat > 0 ? flat : n;
    for (int extra = N - n, i = 0; extra > 0; --extra, ++i)
        ++w[size_t(order[size_t(i % pool)])];
    return w;
}

QImage crispScale(const QImage &src, double s)
{
    const int w = src.width(), h = src.height(), W = scaled(w, s), H = scaled(h, s);
    std::vector<long> colLike(static_cast<size_t>(w)), rowLike(static_cast<size_t>(h));
    auto colDiff = [&](int a, int b) {
        long d = 0;
        for (int y = 0; y < h; ++y)
            d += pixelDistance(src.pixel(a, y), src.pixel(b, y));
        return d;
    };
    auto rowDiff = [&](int a, int b) {
        long d = 0;
        for (int x = 0; x < w; ++x)
            d += pixelDistance(src.pixel(x, a), src.pixel(x, b));
        return d;
    };
    for (int x = 0; x < w; ++x)
        colLike[size_t(x)] = std::min(x > 0 ? colDiff(x, x - 1) : LONG_MAX, x + 1 < w ? colDiff(x, x + 1) : LONG_MAX);
    for (int y = 0; y < h; ++y)
        rowLike[size_t(y)] = std::min(y > 0 ? rowDiff(y, y - 1) : LONG_MAX, y + 1 < h ? rowDiff(y, y + 1) : LONG_MAX);
    const auto cw = lineSpans(w, W, colLike), rh = lineSpans(h, H, rowLike);
    std::vector<int> colOf, rowOf;
    for (int x = 0; x < w; ++x)
        colOf.insert(colOf.end(), size_t(cw[size_t(x)]), x);
    for (int y = 0; y < h; ++y)
        rowOf.insert(rowOf.end(), size_t(rh[size_t(y)]), y);
    QImage out(W, H, QImage::Format_RGB32);
    for (int Y = 0; Y < H; ++Y)
        for (int X = 0; X < W; ++X)
            out.setPixel(X, Y, src.pixel(colOf[size_t(X)], rowOf[size_t(Y)]));
    return out;
}

// The stripe rhythm of every striped surface: a bright hairline, then a slow fall into a
// faint shadow line, five rows per period (35 = 7 periods, 12 = 4 periods of 3).
const int Stripe5[5] = {+5, +2, 0, -1, -3};
const int Stripe3[3] = {+3, 0, -2};

// Brushed-metal grain along x: smooth, small, the same on every row of a period so the
// horizontal stretch keeps the stripes clean.
std::vector<double> grain(int width, unsigned seed, double amount)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1, 1);
    std::vector<double> raw(static_cast<size_t>(width)), out(static_cast<size_t>(width));
    for (auto &v : raw)
        v = d(rng);
    for (int x = 0; x < width; ++x) {
        double s = 0;
        for (int k = -3; k <= 3; ++k)
            s += raw[size_t((x + k + width) % width)];
        out[size_t(x)] = s / 7 * amount;
    }
    return out;
}

// A broad soft light falling from the upper left: brighter at about a third of the width.
double sheen(int x, int width)
{
    const double t = double(x) / std::max(1, width - 1);
    return 4.0 * std::exp(-std::pow((t - 0.33) / 0.38, 2)) - 1.0;
}

QImage stripedMetal(int w, int h, int base, unsigned seed, double sheenAmount, int bottomShade = 0)
{
    QImage img = canvas(w, h);
    const auto g = grain(w, seed, 1.6);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double shade = bottomShade * double(y) / std::max(1, h - 1);
            const int v = int(std::lround(base + Stripe5[y % 5] + g[size_t(x)] + sheenAmount * sheen(x, w) - shade));
            img.setPixel(x, y, metal(v));
        }
    return img;
}

// --- frame sets ---------------------------------------------------------------------------
// One corner shape for every 5 x 5 frame: the outline cuts the corner over three pixels,
// with one softened pixel each side of the cut. Symbols: '.' outside (magenta), 'o' soft
// outline, 'O' outline, 'h' inner light line, 'f' face fill, 's' inner shadow line.
const char *CornerTL[5] = {"..oOO", ".oOhh", "oOhff", "Ohfff", "Ohfff"};
const char *CornerBL[5] = {"Ohfff", "Ohfff", "oOsff", ".oOss", "..oOO"};

struct FrameColours
{
    QRgb outline, soft, light, top, bottom, shadow, sideLight, sideShadow;
};

QRgb frameColour(char c, const FrameColours &k, bool upper, bool side)
{
    switch (c) {
    case 'o': return k.soft;
    case 'O': return k.outline;
    case 'h': return side ? k.sideLight : k.light;
    case 's': return side ? k.sideShadow : k.shadow;
    case 'f': return upper ? k.top : k.bottom;
    default: return Key;
    }
}

// The eight pieces of a frame in the order TopLeft, Top, TopRight, Right, BotRight, Bot,
// BotLeft, Left. Edges keep magenta where the control fills its face itself (the inside of
// the left and right edges); top and bottom edges carry the face rows above and below the
// control's gradients.
std::vector<QImage> framePieces(const FrameColours &k, int size = 5)
{
    const int n = size;
    auto corner = [&](bool top, bool left) {
        QImage img = canvas(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int sx = left ? x : n - 1 - x;
                const int sy = top ? y : y; // the bottom pattern is drawn as it stands
                const char c = top ? CornerTL[sy][sx] : CornerBL[sy][sx];
                img.setPixel(x, y, frameColour(c, k, top, false));
            }
        return img;
    };
    QImage topEdge = canvas(n, n), botEdge = canvas(n, n), leftEdge = canvas(n, n), rightEdge = canvas(n, n);
    for (int i = 0; i < n; ++i) {
        const char *t = CornerTL[4]; // column pattern away from the corner: "Ohfff"
        for (int j = 0; j < n; ++j) {
            topEdge.setPixel(i, j, frameColour(t[j], k, true, false));
            botEdge.setPixel(i, n - 1 - j, frameColour(j == 0 ? 'O' : j == 1 ? 's' : 'f', k, false, false));
        }
        leftEdge.setPixel(0, i, k.outline);
        leftEdge.setPixel(1, i, k.sideLight);
        rightEdge.setPixel(n - 1, i, k.outline);
        rightEdge.setPixel(n - 2, i, k.sideShadow);
    }
    return {corner(true, true), topEdge, corner(true, false), rightEdge,
            corner(false, false), botEdge, corner(false, true), leftEdge};
}

// A 5 x 5 frame corner drawn at scale s: the outline and the light or shadow line one
// device pixel each, the cut following the chamfer of the push button's window region
// (so the region never cuts into the outline). Reproduces CornerTL / CornerBL at 1x.
QImage frameCornerAt(const FrameColours &k, bool top, bool left, double s)
{
    const int n = scaled(5, s);
    QImage img = canvas(n, n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int mx = left ? x : n - 1 - x;
            const double side = mx, edge = top ? y : n - 1 - y;
            const double diag = top ? mx + y + 1 - 3.5 * s : (mx + 0.5) - ((y + 0.5) - s) * 0.75;
            const double d = std::min({side, edge, diag});
            char c = 'f';
            if (d < -1)
                c = '.';
            else if (d < 0)
                c = 'o';
            else if (d < 1)
                c = 'O';
            else if (d < 2)
                c = top || (side < edge && side < diag) ? 'h' : 's';
            img.setPixel(x, y, frameColour(c, k, top, false));
        }
    return img;
}

// The push-button faces the gradients of the button paint in between: top rows near
// 0xFDFDFD, bottom rows near 0xEDECED.
FrameColours buttonColours(char state)
{
    FrameColours k;
    k.top = qRgb(253, 253, 253);
    k.bottom = qRgb(237, 236, 237);
    switch (state) {
    case 'H': // hot: a cool steel outline with a faint glow inside
        k.outline = qRgb(112, 132, 156);
        k.light = qRgb(226, 236, 247);
        k.sideLight = qRgb(232, 240, 249);
        k.shadow = qRgb(206, 216, 228);
        k.sideShadow = qRgb(214, 223, 234);
        break;
    case 'P': // pressed: darker rim, the light line turns into a shadow at the top
        k.outline = qRgb(104, 106, 110);
        k.light = qRgb(200, 201, 204);
        k.sideLight = qRgb(214, 215, 218);
        k.shadow = qRgb(244, 244, 245);
        k.sideShadow = qRgb(236, 236, 238);
        k.top = qRgb(240, 240, 241);
        break;
    case 'D': // focused: a deeper rim and a blue-grey focus line
        k.outline = qRgb(86, 98, 114);
        k.light = qRgb(190, 206, 226);
        k.sideLight = qRgb(196, 211, 230);
        k.shadow = qRgb(184, 198, 216);
        k.sideShadow = qRgb(190, 204, 222);
        break;
    default:
        k.outline = qRgb(138, 140, 144);
        k.light = qRgb(255, 255, 255);
        k.sideLight = qRgb(250, 250, 251);
        k.shadow = qRgb(220, 219, 221);
        k.sideShadow = qRgb(228, 228, 230);
        break;
    }
    k.soft = mix(k.outline, qRgb(236, 237, 239), 0.55);
    return k;
}

// The input frame: a white field inside a soft blue-grey rim with a hairline of shade.
std::vector<QImage> editPieces()
{
    const int n = 4;
    const QRgb rim = qRgb(160, 168, 178), soft = qRgb(206, 211, 218), shade = qRgb(226, 229, 233), white = qRgb(255, 255, 255);
    const char *tl[4] = {".oOO", "oOss", "Osww", "Osww"};
    auto colour = [&](char c) {
        switch (c) {
        case 'o': return soft;
        case 'O': return rim;
        case 's': return shade;
        case 'w': return white;
        default: return Key;
        }
    };
    auto corner = [&](bool top, bool left) {
        QImage img = canvas(n, n);
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const int sx = left ? x : n - 1 - x, sy = top ? y : n - 1 - y;
                char c = tl[sy][sx];
                if (c == 's' && (!top || !left)) // the shade sits on the top and left only
                    c = (!top && sy == 1) || (!left && sx == 1) ? 'w' : c;
                img.setPixel(x, y, colour(c));
            }
        return img;
    };
    QImage top = canvas(n, n), bot = canvas(n, n), left = canvas(n, n), right = canvas(n, n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const char c = j == 0 ? 'O' : j == 1 ? 's' : 'w';
            top.setPixel(i, j, colour(c));
            left.setPixel(j, i, colour(c));
            bot.setPixel(i, n - 1 - j, colour(j == 0 ? 'O' : 'w'));
            right.setPixel(n - 1 - j, i, colour(j == 0 ? 'O' : 'w'));
        }
    return {corner(true, true), top, corner(true, false), right, corner(false, false), bot, corner(false, true), left};
}

// Tool-button corners (4 x 5) join the outline lines the tool button draws itself
// (0x8D8D8D, a light 0xACACAC line above, 0xC9C9C9 below); the face shows through.
std::vector<QImage> toolCorners(bool hot)
{
    const QRgb line = grey(0x8D), above = grey(0xAC), below = grey(0xC9);
    const QRgb soft = hot ? mix(line, qRgb(187, 194, 199), 0.5) : mix(line, grey(0xF0), 0.5);
    const char *tl[5] = {"...a", ".oLL", "oL..", "L...", "L..."};
    const char *bl[5] = {"L...", "L...", "L...", "oLLL", ".obb"};
    auto colour = [&](char c) {
        switch (c) {
        case 'a': return above;
        case 'o': return soft;
        case 'L': return line;
        case 'b': return below;
        default: return Key;
        }
    };
    auto make = [&](const char *const *pat, bool left) {
        QImage img = canvas(4, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 4; ++x)
                img.setPixel(x, y, colour(pat[y][left ? x : 3 - x]));
        return img;
    };
    return {make(tl, true), make(tl, false), make(bl, false), make(bl, true)}; // TL, TR, BR, BL
}

// End fills: a soft rounding of the face towards the pill's ends, magenta elsewhere.
QImage endFill(int w, int h, bool left, QRgb edge, QRgb inner)
{
    QImage img = canvas(w, h);
    for (int y = 0; y < h; ++y) {
        const double t = double(y) / std::max(1, h - 1);
        const int x0 = left ? 0 : w - 2, x1 = left ? 1 : w - 3;
        img.setPixel(x0, y, mix(edge, inner, t * 0.4));
        if (y >= h / 2)
            img.setPixel(x1, y, mix(inner, edge, 0.25));
    }
    return img;
}

// Band corners of the control bar: the sunken outline the bar draws (0xACACAC outside,
// 0x8D8D8D inside on the left and top, 0xD7D7D7 outside on the right and bottom) bent
// round the corner, the band's 0xF0F0F0 inside.
std::vector<QImage> barCorners()
{
    const QRgb outerTL = grey(0xAC), inner = grey(0x8D), outerBR = grey(0xD7), band = grey(0xF0);
    auto make = [&](bool top, bool left) {
        QImage img = canvas(5, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                // distance rings from the corner's centre at (4, 4) in mirrored coordinates
                const int mx = left ? x : 4 - x, my = top ? y : 4 - y;
                const double d = std::hypot(4.0 - mx - 0.0, 4.0 - my - 0.0);
                QRgb c = Key;
                if (d <= 2.4)
                    c = band;
                else if (d <= 3.4)
                    c = inner;
                else if (d <= 4.4)
                    c = (left && top) || (left && !top && mx < my) || (top && !left && my < mx) ? outerTL : outerBR;
                else if (d <= 4.9)
                    c = mix((left || top) ? outerTL : outerBR, grey(0xEC), 0.5);
                img.setPixel(x, y, c);
            }
        return img;
    };
    return {make(true, true), make(true, false), make(false, true), make(false, false)}; // TL, TR, BL, BR
}

QImage gripDots()
{
    QImage img = canvas(3, 12);
    for (int y = 1; y < 12; y += 3) {
        img.setPixel(0, y, grey(0x8A));
        img.setPixel(1, y, grey(0xA8));
        img.setPixel(1, y + 1, grey(0xFF));
        img.setPixel(0, y + 1, grey(0xD8));
    }
    return img;
}

// --- shapes drawn with coverage -----------------------------------------------------------
// Shapes are sampled 8 x 8 per pixel and mixed with the light surface they normally sit
// on, so their edges are smooth without tinting towards the magenta key; pixels with less
// than a fifth of coverage stay transparent.
using Shape = std::function<QRgb(double x, double y, bool &inside)>;

QImage sampled(int w, int h, const Shape &shape, QRgb surface = qRgb(238, 239, 241))
{
    // drawn at the current scale: the shape is asked in its own (1x) coordinates
    const double sc = g_scale;
    w = scaled(w, sc);
    h = scaled(h, sc);
    QImage img = canvas(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double r = 0, g = 0, b = 0;
            int hits = 0;
            for (int sy = 0; sy < 8; ++sy)
                for (int sx = 0; sx < 8; ++sx) {
                    bool in = false;
                    const QRgb c = shape((x + (sx + 0.5) / 8) / sc, (y + (sy + 0.5) / 8) / sc, in);
                    if (in) {
                        r += qRed(c);
                        g += qGreen(c);
                        b += qBlue(c);
                        ++hits;
                    }
                }
            if (hits < 13)
                continue;
            const double cov = hits / 64.0;
            const QRgb avg = qRgb(int(r / hits), int(g / hits), int(b / hits));
            img.setPixel(x, y, mix(surface, avg, cov));
        }
    return img;
}

double roundedBoxDistance(double x, double y, double cx, double cy, double half, double radius)
{
    const double qx = std::abs(x - cx) - (half - radius), qy = std::abs(y - cy) - (half - radius);
    const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::hypot(ox, oy) + std::min(std::max(qx, qy), 0.0) - radius;
}

struct BoxStyle
{
    QRgb rim, top, bottom;
    int mark; // 0 none, 1 check, 2 grayed square, 3 dot
    QRgb markColour;
};

bool inCheckMark(double x, double y)
{
    // two strokes of a tick, about 1.6 pixels thick
    auto seg = [](double px, double py, double ax, double ay, double bx, double by) {
        const double vx = bx - ax, vy = by - ay;
        const double t = std::clamp(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
        return std::hypot(px - ax - t * vx, py - ay - t * vy);
    };
    return std::min(seg(x, y, 3.9, 7.6, 6.4, 10.2), seg(x, y, 6.4, 10.2, 11.2, 4.3)) < 0.95;
}

QImage checkBox(const BoxStyle &s)
{
    return sampled(15, 15, [&](double x, double y, bool &in) {
        const double d = roundedBoxDistance(x, y, 7.5, 7.5, 6.5, 2.2);
        in = d <= 0;
        if (!in)
            return Key;
        if (s.mark == 1 && inCheckMark(x, y))
            return s.markColour;
        if (s.mark == 2 && std::abs(x - 7.5) < 3 && std::abs(y - 7.5) < 3)
            return s.markColour;
        if (d > -1.05)
            return s.rim;
        return mix(s.top, s.bottom, std::clamp((y - 2) / 11, 0.0, 1.0));
    });
}

QImage radio(const BoxStyle &s)
{
    return sampled(15, 15, [&](double x, double y, bool &in) {
        const double d = std::hypot(x - 7.5, y - 7.5) - 6.6;
        in = d <= 0;
        if (!in)
            return Key;
        if (s.mark == 3 && std::hypot(x - 7.5, y - 7.5) < 2.7)
            return mix(s.markColour, grey(255), std::clamp((7.0 - y) / 8, 0.0, 0.35));
        if (d > -1.1)
            return s.rim;
        return mix(s.top, s.bottom, std::clamp((y - 2) / 11, 0.0, 1.0));
    });
}

// Small arrows of the tab scroller: a filled triangle on magenta.
QImage arrow(bool left, QRgb colour)
{
    return sampled(7, 9, [&](double x, double y, bool &in) {
        const double ax = left ? x - 1.0 : 6.0 - x; // 0 at the tip, which points the arrow's way
        const double half = ax * 0.8;
        in = ax >= 0 && ax <= 4.6 && std::abs(y - 4.5) <= half + 0.3;
        return colour;
    });
}

QImage sizeGrip()
{
    QImage img = canvas(10, 10);
    // three rows of dot pairs along the diagonal, a dark dot and its light shadow
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) {
            const int px = 7 - 3 * j, py = 1 + 3 * i;
            img.setPixel(px, py, grey(0x8E));
            img.setPixel(px + 1, py + 1, grey(0xFF));
            img.setPixel(px + 1, py, grey(0xB8));
        }
    return img;
}

QImage popupTile()
{
    QImage img = canvas(13, 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 13; ++x)
            img.setPixel(x, y, metal(244 + Stripe3[y % 3]));
    return img;
}

QImage avatar()
{
    QImage img = canvas(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const double t = y / 39.0;
            QRgb bg = metal(int(std::lround(236 - 22 * t + Stripe3[y % 3] * 0.6)));
            const double head = std::hypot(x + 0.5 - 20, (y + 0.5 - 15) * 0.95) - 7.3;
            const double body = std::hypot((x + 0.5 - 20) / 1.45, y + 0.5 - 40) - 13.5;
            const double cov = std::clamp(0.5 - std::min(head, body), 0.0, 1.0);
            const QRgb figure = metal(int(std::lround(168 - 30 * t + 14 * std::max(0.0, (14 - y) / 14.0))));
            QRgb c = mix(bg, figure, cov);
            if (x == 0 || y == 0 || x == 39 || y == 39)
                c = grey(0xA6);
            img.setPixel(x, y, c);
        }
    return img;
}

// --- glyphs of the button kinds -----------------------------------------------------------
// Two 16 x 16 images side by side: the coloured glyph, and its disabled form in white and
// 0x808080 (the colours the button's disabled drawing maps to highlight and shadow).
QImage kindGlyph(const std::function<void(QPainter &)> &draw)
{
    const QRgb face = qRgb(240, 240, 240);
    const int n = scaled(16, g_scale);
    QImage art(n, n, QImage::Format_RGB32);
    art.fill(face);
    {
        QPainter p(&art);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(g_scale, g_scale);
        draw(p);
    }
    QImage out = canvas(2 * n, n);
    QImage mask(n, n, QImage::Format_RGB32);
    mask.fill(Key);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const QRgb c = art.pixel(x, y);
            const int diff = std::abs(qRed(c) - 240) + std::abs(qGreen(c) - 240) + std::abs(qBlue(c) - 240);
            if (diff > 24)
                out.setPixel(x, y, c);
            if (diff > 90)
                mask.setPixel(x, y, grey(0x80));
        }
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (mask.pixel(x, y) != Key && x + 1 < n && y + 1 < n && mask.pixel(x + 1, y + 1) == Key)
                out.setPixel(n + x + 1, y + 1, grey(0xFF));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (mask.pixel(x, y) != Key)
                out.setPixel(n + x, y, grey(0x80));
    out.setPixel(0, n - 1, Key); // the bottom-left pixel names the transparent colour
    out.setPixel(n, n - 1, Key);
    return out;
}

QPen strokePen(QColor c, double w)
{
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

std::map<QString, QImage> kindGlyphs()
{
    std::map<QString, QImage> m;
    const QColor green(46, 140, 62), red(196, 48, 44), blue(44, 96, 170), steel(92, 104, 120);
    auto tick = [&](QPainter &p, double dx) {
        p.setPen(strokePen(green, 2.4));
        p.drawPolyline(QPolygonF({QPointF(3 + dx, 8.5), QPointF(6.5 + dx, 12), QPointF(13 + dx, 4)}));
    };
    m["BBOK"] = kindGlyph([&](QPainter &p) { tick(p, 0); });
    m["BBYES"] = kindGlyph([&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 238, 222));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        tick(p, 0);
    });
    m["BBCANCEL"] = kindGlyph([&](QPainter &p) {
        p.setPen(strokePen(red, 2.4));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
    m["BBNO"] = kindGlyph([&](QPainter &p) {
        p.setPen(strokePen(red, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.drawLine(QPointF(4.6, 11.4), QPointF(11.4, 4.6));
    });
    m["BBHELP"] = kindGlyph([&](QPainter &p) {
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(strokePen(Qt::white, 1.8));
        QPainterPath q;
        q.moveTo(5.6, 6.2);
        q.cubicTo(5.6, 3.6, 10.6, 3.6, 10.4, 6.2);
        q.cubicTo(10.3, 7.8, 8, 8, 8, 9.8);
        p.setBrush(Qt::NoBrush);
        p.drawPath(q);
        p.drawPoint(QPointF(8, 12.2));
    });
    m["BBCLOSE"] = kindGlyph([&](QPainter &p) {
        p.setPen(strokePen(steel, 1.4));
        p.setBrush(QColor(214, 219, 226));
        p.drawRect(QRectF(2.5, 2.5, 7, 11));
        p.setPen(strokePen(QColor(60, 120, 70), 1.8));
        p.drawLine(QPointF(7, 8), QPointF(14, 8));
        p.drawPolyline(QPolygonF({QPointF(11.5, 5.5), QPointF(14, 8), QPointF(11.5, 10.5)}));
    });
    m["BBABORT"] = kindGlyph([&](QPainter &p) {
        QPolygonF oct;
        for (int i = 0; i < 8; ++i) {
            const double a = M_PI / 8 + i * M_PI / 4;
            oct << QPointF(8 + 6.8 * std::cos(a), 8 + 6.8 * std::sin(a));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(red);
        p.drawPolygon(oct);
        p.setPen(strokePen(Qt::white, 2));
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
    });
    m["BBRETRY"] = kindGlyph([&](QPainter &p) {
        p.setPen(strokePen(blue, 2));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(3, 3, 10, 10), 60 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawPolygon(QPolygonF({QPointF(9, 1.2), QPointF(13.6, 4.2), QPointF(9, 7)}));
    });
    m["BBIGNORE"] = kindGlyph([&](QPainter &p) {
        p.setPen(strokePen(steel, 1.8));
        p.setBrush(Qt::NoBrush);
        QPainterPath q;
        q.moveTo(2.5, 12);
        q.cubicTo(4, 3, 11, 3, 12.5, 9);
        p.drawPath(q);
        p.drawPolyline(QPolygonF({QPointF(9.8, 8.2), QPointF(12.6, 10.4), QPointF(14.2, 7)}));
    });
    m["BBALL"] = kindGlyph([&](QPainter &p) {
        p.setPen(strokePen(green.lighter(125), 2));
        p.drawPolyline(QPolygonF({QPointF(1.5, 7.5), QPointF(4.5, 10.5), QPointF(10, 3.5)}));
        p.setPen(strokePen(green, 2.2));
        p.drawPolyline(QPolygonF({QPointF(5, 9.5), QPointF(8, 12.5), QPointF(14.5, 5)}));
    });
    return m;
}

// The transfer windows' busy strip: 24 frames of 272 x 60, a sheet of paper travelling in
// an arc from one folder to the other, on magenta (the animation keys out its top-left).
QImage busyStrip()
{
    const int frames = 24;
    const int fw = scaled(272, g_scale), fh = scaled(60, g_scale);
    QImage strip(fw, fh * frames, QImage::Format_RGB32);
    strip.fill(Key);
    const QColor folderBack(150, 158, 170), folderFront(196, 202, 211), rim(112, 120, 132);
    auto folder = [&](QPainter &p, double x) {
        p.setPen(QPen(rim, 1));
        p.setBrush(folderBack);
        p.drawRoundedRect(QRectF(x, 22.5, 44, 30), 2.5, 2.5);
        p.drawRoundedRect(QRectF(x, 18.5, 18, 8), 2, 2);
        QLinearGradient g(0, 28, 0, 53);
        g.setColorAt(0, folderFront.lighter(108));
        g.setColorAt(1, folderFront.darker(106));
        p.setBrush(g);
        p.drawRoundedRect(QRectF(x + 0.5, 28.5, 43, 24), 2, 2);
    };
    for (int f = 0; f < frames; ++f) {
        QImage frame(fw, fh, QImage::Format_RGB32);
        frame.fill(qRgb(240, 240, 240));
        {
            QPainter p(&frame);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(g_scale, g_scale);
            folder(p, 18);
            folder(p, 272 - 62);
            const double t = f / double(frames);
            const double x = 40 + t * (272 - 80 - 40) + 0;
            const double y = 30 - std::sin(t * M_PI) * 22;
            p.save();
            p.translate(x, y);
            p.rotate(-20 + 40 * t);
            p.setPen(QPen(QColor(130, 136, 146), 1));
            p.setBrush(QColor(252, 252, 253));
            p.drawRect(QRectF(-8, -10, 16, 20));
            p.setPen(QPen(QColor(170, 178, 190), 1));
            for (int l = 0; l < 4; ++l)
                p.drawLine(QPointF(-5, -5.5 + l * 4), QPointF(5, -5.5 + l * 4));
            p.restore();
            // a row of progress dots under the path, one lit per frame
            for (int d = 0; d < 12; ++d) {
                const bool lit = d == (f / 2) % 12;
                p.setPen(Qt::NoPen);
                p.setBrush(lit ? QColor(96, 124, 158) : QColor(200, 204, 210));
                p.drawEllipse(QPointF(82 + d * 9.5, 55), lit ? 2.4 : 1.8, lit ? 2.4 : 1.8);
            }
        }
        // the plain background becomes the key
        for (int y = 0; y < fh; ++y)
            for (int xx = 0; xx < fw; ++xx) {
                const QRgb c = frame.pixel(xx, y);
                strip.setPixel(xx, f * fh + y, c == qRgb(240, 240, 240) ? Key : c);
            }
    }
    return strip;
}

bool save(const QString &dir, const QString &name, const QImage &img, QStringList &written)
{
    QSet<QRgb> colours;
    for (int y = 0; y < img.height() && colours.size() <= 256; ++y)
        for (int x = 0; x < img.width(); ++x)
            colours.insert(img.pixel(x, y) | 0xFF000000u);
    QImage out = img;
    if (colours.size() <= 256) {
        QVector<QRgb> table(colours.begin(), colours.end());
        std::sort(table.begin(), table.end());
        out = img.convertToFormat(QImage::Format_Indexed8, table, Qt::ThresholdDither | Qt::AvoidDither);
    }
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!out.save(path, "PNG")) {
        std::fprintf(stderr, "skin_generator: cannot write %s\n", qPrintable(path));
        return false;
    }
    written << name;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // painting needs the GUI application
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString qrc = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);
    QStringList written;
    bool ok = true;
    // The 1x pieces first; then each variant, drawn afresh where the piece is a shape or a
    // glyph (it comes back at the scaled size), widened by crispScale where it is pixel art.
    std::map<QString, QSize> plainSize;
    QString suffix;
    auto put = [&](const QString &name, const QImage &img) {
        if (g_scale == 1.0) {
            plainSize[name] = img.size();
            ok = save(out, name, img, written) && ok;
            return;
        }
        const QSize base = plainSize[name];
        const QSize want(scaled(base.width(), g_scale), scaled(base.height(), g_scale));
        const QImage v = img.size() == want ? img : crispScale(img, g_scale);
        ok = save(out, name + suffix, v, written) && ok;
    };
    for (const double scale : {1.0, 1.25, 1.5, 2.0}) {
    g_scale = scale;
    suffix = scale == 1.0 ? QString() : QStringLiteral("@%1x").arg(scale);

    const char *frameNames[8] = {"TopLeft", "Top", "TopRight", "Right", "BotRight", "Bot", "BotLeft", "Left"};
    for (char state : {'N', 'H', 'P', 'D'}) {
        auto pieces = framePieces(buttonColours(state));
        if (g_scale != 1.0) {
            const FrameColours k = buttonColours(state);
            pieces[0] = frameCornerAt(k, true, true, g_scale);
            pieces[2] = frameCornerAt(k, true, false, g_scale);
            pieces[4] = frameCornerAt(k, false, false, g_scale);
            pieces[6] = frameCornerAt(k, false, true, g_scale);
        }
        const QString suffix = state == 'N' ? QString() : QString(QChar(state));
        for (int i = 0; i < 8; ++i)
            put(QStringLiteral("bBtn") + frameNames[i] + suffix, pieces[size_t(i)]);
    }
    const auto edit = editPieces();
    for (int i = 0; i < 8; ++i)
        put(QStringLiteral("bEdit") + frameNames[i], edit[size_t(i)]);

    for (bool hot : {false, true}) {
        const QString s = hot ? QStringLiteral("H") : QString();
        const auto c = toolCorners(hot);
        put("bToolBtnTopLeft" + s, c[0]);
        put("bToolBtnTopRight" + s, c[1]);
        put("bToolBtnBotRight" + s, c[2]);
        put("bToolBtnBotLeft" + s, c[3]);
        // the left fill sits at the start of the lower gradient, the right one above the split
        const QRgb lowEdge = hot ? qRgb(166, 172, 178) : grey(0xD6), lowInner = hot ? qRgb(178, 186, 192) : grey(0xE6);
        const QRgb upEdge = hot ? qRgb(178, 185, 191) : grey(0xE4), upInner = hot ? qRgb(183, 190, 196) : grey(0xEC);
        put("bToolBtnLeftFill" + s, endFill(8, 8, true, lowEdge, lowInner));
        put("bToolBtnRightFill" + s, endFill(9, 8, false, upEdge, upInner));
    }

    const auto bar = barCorners();
    put("bBarTopLeft", bar[0]);
    put("bBarTopRight", bar[1]);
    put("bBarBotLeft", bar[2]);
    put("bBarBotRight", bar[3]);
    put("bBarLeftFill", endFill(8, 8, true, grey(0xCC), grey(0xE2)));
    put("bBarRightFill", endFill(9, 8, false, grey(0xCC), grey(0xE2)));
    put("bBarDots", gripDots());

    put("bWallpaper", stripedMetal(456, 35, 233, 17, 1.8));
    {
        QImage page = stripedMetal(456, 35, 232, 23, 1.0, 10);
        for (int x = 0; x < 456; ++x)
            page.setPixel(x, 34, metal(168));
        put("bPageNormal", page);
    }
    {
        QImage cal = stripedMetal(456, 35, 226, 29, 1.4, 14);
        for (int x = 0; x < 456; ++x) {
            cal.setPixel(x, 0, metal(246));
            cal.setPixel(x, 34, metal(160));
        }
        put("bCalendarBk", cal);
    }
    for (auto [suffix, colour] : {std::pair{"", qRgb(104, 108, 116)}, {"H", qRgb(64, 100, 148)}, {"P", qRgb(40, 44, 52)}}) {
        put(QStringLiteral("bPageScrollLeft") + suffix, arrow(true, colour));
        put(QStringLiteral("bPageScrollRight") + suffix, arrow(false, colour));
    }

    const QRgb rim = qRgb(138, 140, 144), ink = qRgb(44, 50, 60);
    put("bCheckUnchecked", checkBox({rim, qRgb(255, 255, 255), qRgb(226, 227, 230), 0, 0}));
    put("bCheckChecked", checkBox({rim, qRgb(255, 255, 255), qRgb(226, 227, 230), 1, ink}));
    put("bCheckGrayed", checkBox({rim, qRgb(255, 255, 255), qRgb(226, 227, 230), 2, qRgb(150, 154, 160)}));
    put("bCheckDisabled", checkBox({qRgb(190, 192, 196), qRgb(244, 244, 245), qRgb(234, 234, 236), g_scale == 1.0 ? 0 : 1, qRgb(150, 154, 160)}));
    put("bCheckHovered", checkBox({qRgb(112, 132, 156), qRgb(250, 252, 255), qRgb(218, 228, 240), g_scale == 1.0 ? 0 : 1, ink}));
    put("bRadioUnchecked", radio({rim, qRgb(255, 255, 255), qRgb(226, 227, 230), 0, 0}));
    put("bRadioChecked", radio({rim, qRgb(255, 255, 255), qRgb(226, 227, 230), 3, ink}));
    put("bRadioDisabled", radio({qRgb(190, 192, 196), qRgb(244, 244, 245), qRgb(234, 234, 236), g_scale == 1.0 ? 0 : 3, qRgb(150, 154, 160)}));
    put("bRadioHovered", radio({qRgb(112, 132, 156), qRgb(250, 252, 255), qRgb(218, 228, 240), g_scale == 1.0 ? 0 : 3, ink}));

    put("bSizeGrip", sizeGrip());
    put("bPopupBk", popupTile());
    put("bAvatar", avatar());
    for (const auto &[name, img] : kindGlyphs())
        put(name, img);
    put("bBusyAnimation", busyStrip());
    }
    g_scale = 1.0;

    if (!qrc.isEmpty()) {
        QFile f(qrc);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
            std::fprintf(stderr, "skin_generator: cannot write %s\n", qPrintable(qrc));
            return 1;
        }
        const QString rel = QDir(QFileInfo(qrc).absolutePath()).relativeFilePath(QDir(out).absolutePath());
        QTextStream s(&f);
        s << "<!-- Written by skin_generator; the kit's skin bitmaps, found by name without case. -->\n"
          << "<RCC>\n    <qresource prefix=\"/skins\">\n";
        written.sort(Qt::CaseInsensitive);
        for (const QString &n : written)
            s << "        <file alias=\"" << n << ".png\">" << rel << '/' << n << ".png</file>\n";
        s << "    </qresource>\n</RCC>\n";
    }
    std::printf("skin_generator: %lld images in %s\n", static_cast<long long>(written.size()), qPrintable(out));
    return ok ? 0 : 1;
}
