// Mapping tables and the two-pass drivers. Horizontal sums of the source rows a destination
// row needs are kept in a small ring, so each source row is filtered once.

#include "bGraphics_resample.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace kit {
namespace {

int mirror(int j, int len)
{
    if (len <= 1)
        return 0;
    if (j < 0)
        j = -j;
    if (j >= len)
        j = 2 * (len - 1) - j;
    return std::clamp(j, 0, len - 1);
}

// Collects (index, weight) pairs of one destination index, folds mirrored indexes together
// and appends the contiguous run to the table.
class TapBuilder
{
public:
    enum Edge { Mirror, Clamp };
    explicit TapBuilder(int len, Edge edge = Mirror)
        : m_len(len), m_edge(edge), m_acc(size_t(std::max(len, 1)), 0.0)
    {
    }

    void add(int j, double w)
    {
        const int m = m_edge == Clamp ? std::clamp(j, 0, std::max(m_len - 1, 0)) : mirror(j, m_len);
        m_acc[size_t(m)] += w;
        m_lo = std::min(m_lo, m);
        m_hi = std::max(m_hi, m);
    }

    // weights are already integers (stored as doubles) when normalizeTo is 0
    void commit(FilterTaps &taps, int normalizeTo)
    {
        if (m_hi < m_lo) { // nothing at all: take the nearest pixel
            m_lo = m_hi = 0;
            m_acc[0] = normalizeTo ? normalizeTo : 255;
        }
        std::vector<int> w;
        w.reserve(size_t(m_hi - m_lo + 1));
        if (normalizeTo) {
            double sum = 0;
            for (int j = m_lo; j <= m_hi; ++j)
                sum += m_acc[size_t(j)];
            if (std::abs(sum) < 1e-12) {
                sum = 1;
                m_acc[size_t(m_lo)] = 1;
            }
            int total = 0, big = m_lo;
            for (int j = m_lo; j <= m_hi; ++j) {
                const int v = int(std::lround(m_acc[size_t(j)] / sum * normalizeTo));
                w.push_back(v);
                total += v;
                if (std::abs(m_acc[size_t(j)]) > std::abs(m_acc[size_t(big)]))
                    big = j;
            }
            w[size_t(big - m_lo)] += normalizeTo - total;
        } else {
            for (int j = m_lo; j <= m_hi; ++j)
                w.push_back(int(m_acc[size_t(j)]));
        }
        // trim zero weights at both ends
        int a = 0, b = int(w.size());
        while (a < b - 1 && w[size_t(a)] == 0)
            ++a;
        while (b - 1 > a && w[size_t(b - 1)] == 0)
            --b;
        taps.start.push_back(m_lo + a);
        taps.count.push_back(b - a);
        taps.offset.push_back(int(taps.weights.size()));
        int sum = 0;
        for (int k = a; k < b; ++k) {
            const int16_t v = int16_t(std::clamp(w[size_t(k)], -32768, 32767));
            taps.weights.push_back(v);
            sum += v;
            taps.negativeWeights = taps.negativeWeights || v < 0;
        }
        taps.maxCount = std::max(taps.maxCount, b - a);
        taps.maxWeightSum = std::max(taps.maxWeightSum, sum);
        for (int j = m_lo; j <= m_hi; ++j)
            m_acc[size_t(j)] = 0;
        m_lo = m_len;
        m_hi = -1;
    }

private:
    int m_len;
    Edge m_edge;
    std::vector<double> m_acc;
    int m_lo = 1 << 30;
    int m_hi = -1;
};

double stretchKernel(StretchKernel k, double t)
{
    t = std::abs(t);
    if (k == StretchKernel::Linear)
        return t < 1 ? 1 - t : 0;
    if (t < 1)
        return t * t * t / 2 - t * t + 2.0 / 3.0;
    if (t < 2)
        return (2 - t) * (2 - t) * (2 - t) / 6;
    return 0;
}

// Weights in the tables are rounded like the product's Round: half to even.
double roundEven(double v)
{
    return std::nearbyint(v);
}

// Rows of horizontal sums, filtered on demand and kept while destination rows need them.
template<typename T>
class RowRing
{
public:
    // Rows sit a little more than their length apart: rows 4 KiB apart would all fall into
    // the same cache sets and stall the vertical pass on false store dependencies.
    RowRing(int slots, int rowLen)
        : m_tag(size_t(slots), -1), m_rowLen(rowLen + int(64 / sizeof(T))), m_data(size_t(slots) * size_t(m_rowLen) + 64)
    {
    }

    void reset() { std::fill(m_tag.begin(), m_tag.end(), -1); }

    template<typename Fill>
    const T *get(int index, Fill &&fill)
    {
        const size_t slot = size_t(index) % m_tag.size();
        T *row = m_data.data() + slot * size_t(m_rowLen);
        if (m_tag[slot] != index) {
            fill(index, row);
            m_tag[slot] = index;
        }
        return row;
    }

private:
    std::vector<int> m_tag;
    int m_rowLen;
    std::vector<T> m_data;
};

// Repaints stretch the same sizes again and again (a form's wallpaper on every resize
// step): the last tables built on this thread are kept.
struct TapKey
{
    int kind, srcLen;
    int64_t dstLen, from, to; // the table covers destination indexes [from, to)
    double support;
    bool operator==(const TapKey &o) const
    {
        return kind == o.kind && srcLen == o.srcLen && dstLen == o.dstLen && from == o.from && to == o.to &&
            support == o.support;
    }
};

template<typename Build>
std::shared_ptr<const FilterTaps> cachedTaps(const TapKey &key, Build &&build)
{
    struct Entry
    {
        TapKey key;
        std::shared_ptr<const FilterTaps> taps;
    };
    thread_local Entry cache[8];
    thread_local int next = 0;
    for (const Entry &e : cache)
        if (e.taps && e.key == key)
            return e.taps;
    auto taps = std::make_shared<FilterTaps>(build());
    padTaps(*taps, key.srcLen);
    cache[next] = Entry{key, taps};
    next = (next + 1) % 8;
    return taps;
}

// Destination columns filtered per pass (even, so packed paths keep their pairs): the ring
// of filtered rows then stays in the first-level cache even when a sibling hardware thread
// shares it, while source rows are still read in long runs.
constexpr int StripWidth = 640;

bool clipDest(const PixelView &dst, const IntRect &dstRect, IntRect &vis)
{
    vis.left = std::max(dstRect.left, 0);
    vis.top = std::max(dstRect.top, 0);
    vis.right = std::min(dstRect.right, dst.width);
    vis.bottom = std::min(dstRect.bottom, dst.height);
    return !vis.empty();
}

// Part of a destination axis: visible indexes [from, to) of a length that may exceed int.
struct Span
{
    int64_t length, from, to;
};

Span visibleSpan(int start, int end, int visStart, int visEnd)
{
    return Span{int64_t(end) - start, int64_t(visStart) - start, int64_t(visEnd) - start};
}

bool clipSource(const PixelView &src, IntRect &srcRect)
{
    srcRect.left = std::max(srcRect.left, 0);
    srcRect.top = std::max(srcRect.top, 0);
    srcRect.right = std::min(srcRect.right, src.width);
    srcRect.bottom = std::min(srcRect.bottom, src.height);
    return !srcRect.empty();
}

} // namespace

void padTaps(FilterTaps &taps, int srcLen)
{
    const int k = (taps.maxCount + 1) / 2 * 2;
    const int n = taps.size();
    taps.padCount = 0;
    taps.padStart.clear();
    taps.padPairs.clear();
    taps.pairWeights.clear();
    taps.sumBias.clear();
    if (k == 0 || k > srcLen)
        return;
    taps.padCount = k;
    taps.padStart.resize(size_t(n));
    const int groups = (n + 1) / 2;
    taps.padPairs.assign(size_t(groups) * size_t(k / 2) * 8, 0);
    taps.pairWeights.assign(size_t(n) * size_t(k / 2), 0);
    taps.sumBias.assign(size_t(n), 0);
    std::vector<int16_t> w(static_cast<size_t>(k));
    for (int x = 0; x < n; ++x) {
        const int st = std::min(taps.start[size_t(x)], srcLen - k);
        const int shift = taps.start[size_t(x)] - st;
        std::fill(w.begin(), w.end(), int16_t(0));
        for (int j = 0; j < taps.count[size_t(x)]; ++j)
            w[size_t(shift + j)] = taps.weights[size_t(taps.offset[size_t(x)] + j)];
        taps.padStart[size_t(x)] = st;
        int sum = 0;
        for (int j = 0; j < taps.count[size_t(x)]; ++j)
            sum += taps.weights[size_t(taps.offset[size_t(x)] + j)];
        taps.sumBias[size_t(x)] = sum * 32768;
        for (int p = 0; p < k / 2; ++p) {
            const int32_t pair = int32_t(uint16_t(w[size_t(2 * p)])) | (int32_t(uint16_t(w[size_t(2 * p + 1)])) << 16);
            int32_t *dst = taps.padPairs.data() + (size_t(x / 2) * size_t(k / 2) + size_t(p)) * 8 + size_t(x % 2) * 4;
            dst[0] = dst[1] = dst[2] = dst[3] = pair;
            taps.pairWeights[size_t(x) * size_t(k / 2) + size_t(p)] = pair;
        }
    }
}

FilterTaps stretchTaps(int srcLen, int64_t dstLen, StretchKernel kernel, int64_t from, int64_t to)
{
    FilterTaps taps;
    TapBuilder b(srcLen);
    const double w = kernel == StretchKernel::Linear ? 1.0 : 1.5;
    if (to < 0)
        to = dstLen;
    from = std::clamp<int64_t>(from, 0, dstLen);
    to = std::clamp<int64_t>(to, from, dstLen);
    if (srcLen <= 1 || dstLen <= 1) {
        // No span to interpolate over: every destination index takes one source pixel.
        for (int64_t i = from; i < to; ++i) {
            b.add(srcLen <= 1 ? 0 : (srcLen - 1) / 2, 255);
            b.commit(taps, 0);
        }
        return taps;
    }
    const double scale = double(dstLen - 1) / double(srcLen - 1);
    for (int64_t i = from; i < to; ++i) {
        const double c = double(i) / scale;
        if (scale >= 1) {
            const int lo = int(std::floor(c - 1 / w)), hi = int(std::ceil(c + 1 / w));
            for (int j = lo; j <= hi; ++j) {
                const double v = roundEven(stretchKernel(kernel, c - j) * 255);
                if (v != 0)
                    b.add(j, v);
            }
        } else {
            const int lo = int(std::floor(c - w / scale)), hi = int(std::ceil(c + w / scale));
            std::vector<std::pair<int, double>> ws;
            double sum = 0;
            for (int j = lo; j <= hi; ++j) {
                const double v = roundEven(scale * stretchKernel(kernel, scale * (c - j)) * 255);
                if (v != 0) {
                    ws.emplace_back(j, v);
                    sum += v;
                }
            }
            sum /= 255;
            for (auto &[j, v] : ws)
                b.add(j, sum > 0 && sum != 1 ? roundEven(v / sum) : v);
        }
        b.commit(taps, 0);
    }
    return taps;
}

void stretchTransfer(const PixelView &src, IntRect srcRect, const PixelView &dst, IntRect dstRect,
                     StretchKernel kernel, StretchStore store, int masterAlpha)
{
    IntRect vis;
    if (!clipSource(src, srcRect) || dstRect.empty() || !clipDest(dst, dstRect, vis))
        return;
    if (store == StretchStore::Blend && masterAlpha <= 0)
        return;
    const PixelKernels *k = &pixelKernels();
    const int kind = kernel == StretchKernel::Linear ? 0 : 1;
    // Tables only for the visible part: a destination far larger than the bitmap costs
    // no more than its visible pixels.
    const Span cols = visibleSpan(dstRect.left, dstRect.right, vis.left, vis.right);
    const Span lines = visibleSpan(dstRect.top, dstRect.bottom, vis.top, vis.bottom);
    const int sw = int(srcRect.width()), sh = int(srcRect.height());
    const auto hxp = cachedTaps(TapKey{kind, sw, cols.length, cols.from, cols.to, 0},
                                [&] { return stretchTaps(sw, cols.length, kernel, cols.from, cols.to); });
    const auto vyp = cachedTaps(TapKey{kind, sh, lines.length, lines.from, lines.to, 0},
                                [&] { return stretchTaps(sh, lines.length, kernel, lines.from, lines.to); });
    const FilterTaps &hx = *hxp, &vy = *vyp;
    // indexes into the tables from here on: 0 is the first visible column or row
    const int n = int(vis.width()), h = int(vis.height());

    // Source columns and rows the visible part reads (padded taps included).
    int lo = hx.start[0], hi = 0;
    for (int x = 0; x < n; ++x) {
        lo = std::min(lo, hx.start[size_t(x)]);
        hi = std::max(hi, hx.start[size_t(x)] + hx.count[size_t(x)]);
        if (hx.padCount > 0) {
            lo = std::min(lo, hx.padStart[size_t(x)]);
            hi = std::max(hi, hx.padStart[size_t(x)] + hx.padCount);
        }
    }
    const int rowsRead = vy.start[size_t(h - 1)] + vy.count[size_t(h - 1)] - vy.start[0];

    // Either order gives the same integers. Horizontal first filters every source row the
    // visible rows read, then weights rows; vertical first weights source rows per
    // destination row, then filters only destination rows: cheaper when shrinking rows.
    // A horizontal tap gathers and costs about two vertical ones.
    const int64_t horizontalFirst = 2 * int64_t(rowsRead) * n * hx.maxCount + int64_t(h) * n * vy.maxCount;
    const int64_t verticalFirst = int64_t(h) * (hi - lo) * vy.maxCount + 2 * int64_t(h) * n * hx.maxCount;
    std::vector<uint32_t> line;
    if (k->stretchCols && vy.sumsFit16() && hx.padCount > 0 && verticalFirst < horizontalFirst) {
        // two rows of sums, indexed by source column, filled from lo
        std::vector<uint16_t> sums(size_t(hi) * 8);
        uint16_t *sumsA = sums.data(), *sumsB = sums.data() + size_t(hi) * 4;
        std::vector<const uint32_t *> rows(static_cast<size_t>(vy.maxCount));
        std::vector<uint32_t> lines(size_t(n) * 2); // blending, and the odd row's twin
        auto weightRows = [&](int iy, uint16_t *into) {
            const int cnt = vy.count[size_t(iy)], st = vy.start[size_t(iy)];
            for (int r = 0; r < cnt; ++r)
                rows[size_t(r)] = src.row(srcRect.top + st + r) + srcRect.left + lo;
            k->stretchCols(rows.data(), vy.weights.data() + vy.offset[size_t(iy)], cnt, into + size_t(lo) * 4, hi - lo);
        };
        for (int iy = 0; iy < h; iy += 2) {
            const bool two = iy + 1 < h;
            weightRows(iy, sumsA);
            if (two)
                weightRows(iy + 1, sumsB);
            uint32_t *d0 = dst.row(vis.top + iy) + vis.left;
            uint32_t *d1 = two ? dst.row(vis.top + iy + 1) + vis.left : lines.data() + n;
            if (store == StretchStore::Opaque) {
                k->stretchRows(sumsA, two ? sumsB : sumsA, d0, d1, hx, 0, n);
            } else {
                k->stretchRows(sumsA, two ? sumsB : sumsA, lines.data(), lines.data() + n, hx, 0, n);
                k->blendLineMaster(lines.data(), d0, n, masterAlpha);
                if (two)
                    k->blendLineMaster(lines.data() + n, d1, n, masterAlpha);
            }
        }
        return;
    }
    if (k->wideStretch && !hx.sumsFit16())
        k = k->wideStretch;

    const int strip = std::min(n, StripWidth);
    if (store == StretchStore::Blend)
        line.resize(size_t(strip));
    RowRing<int32_t> ring(vy.maxCount + 1, strip * 4);
    std::vector<const int32_t *> rows(static_cast<size_t>(vy.maxCount));
    for (int x0 = 0; x0 < n; x0 += strip) {
        const int x1 = std::min(n, x0 + strip), w = x1 - x0;
        ring.reset();
        auto fill = [&](int sy, int32_t *out) {
            k->stretchH(src.row(srcRect.top + sy) + srcRect.left, out, hx, x0, x1);
        };
        for (int iy = 0; iy < h; ++iy) {
            const int cnt = vy.count[size_t(iy)], st = vy.start[size_t(iy)];
            for (int r = 0; r < cnt; ++r)
                rows[size_t(r)] = ring.get(st + r, fill);
            uint32_t *d = dst.row(vis.top + iy) + vis.left + x0;
            if (store == StretchStore::Opaque) {
                k->stretchV(rows.data(), vy.weights.data() + vy.offset[size_t(iy)], cnt, d, w);
            } else {
                k->stretchV(rows.data(), vy.weights.data() + vy.offset[size_t(iy)], cnt, line.data(), w);
                k->blendLineMaster(line.data(), d, w, masterAlpha);
            }
        }
    }
}

void stretchNearest(const PixelView &src, IntRect srcRect, const PixelView &dst, IntRect dstRect,
                    StretchStore store, int masterAlpha)
{
    IntRect vis;
    if (!clipSource(src, srcRect) || dstRect.empty() || !clipDest(dst, dstRect, vis))
        return;
    if (store == StretchStore::Blend && masterAlpha <= 0)
        return;
    const PixelKernels &k = pixelKernels();
    const int64_t dw = dstRect.width(), dh = dstRect.height();
    const int64_t sw = srcRect.width(), sh = srcRect.height();
    const int n = int(vis.width());
    // (index * source length) stays below 2^32 * 2^15: no 64-bit overflow
    std::vector<int> cols(static_cast<size_t>(n));
    for (int x = vis.left; x < vis.right; ++x)
        cols[size_t(x - vis.left)] = srcRect.left + int((int64_t(x) - dstRect.left) * sw / dw);
    std::vector<uint32_t> line(static_cast<size_t>(n));
    for (int y = vis.top; y < vis.bottom; ++y) {
        const uint32_t *s = src.row(srcRect.top + int((int64_t(y) - dstRect.top) * sh / dh));
        for (int i = 0; i < n; ++i)
            line[size_t(i)] = s[cols[size_t(i)]];
        uint32_t *d = dst.row(y) + vis.left;
        if (store == StretchStore::Opaque)
            std::copy(line.begin(), line.end(), d);
        else if (masterAlpha >= 255)
            k.blendLine(line.data(), d, n);
        else
            k.blendLineMaster(line.data(), d, n, masterAlpha);
    }
}

double resampleSupport(ResampleKernel kernel)
{
    switch (kernel) {
    case ResampleKernel::Box: return 0.5;
    case ResampleKernel::Triangle: return 1;
    case ResampleKernel::Hermite: return 1;
    case ResampleKernel::Bell: return 1.5;
    case ResampleKernel::Spline: return 2;
    case ResampleKernel::Lanczos3: return 3;
    case ResampleKernel::Mitchell: return 2;
    }
    return 1;
}

double resampleWeight(ResampleKernel kernel, double t)
{
    const double a = std::abs(t);
    switch (kernel) {
    case ResampleKernel::Box:
        return t > -0.5 && t <= 0.5 ? 1 : 0;
    case ResampleKernel::Triangle:
        return a < 1 ? 1 - a : 0;
    case ResampleKernel::Hermite:
        return a < 1 ? (2 * a - 3) * a * a + 1 : 0;
    case ResampleKernel::Bell:
        if (a < 0.5)
            return 0.75 - a * a;
        if (a < 1.5)
            return (a - 1.5) * (a - 1.5) / 2;
        return 0;
    case ResampleKernel::Spline:
        if (a < 1)
            return a * a * a / 2 - a * a + 2.0 / 3.0;
        if (a < 2)
            return (2 - a) * (2 - a) * (2 - a) / 6;
        return 0;
    case ResampleKernel::Lanczos3: {
        if (a >= 3)
            return 0;
        auto sinc = [](double x) {
            if (x == 0)
                return 1.0;
            x *= M_PI;
            return std::sin(x) / x;
        };
        return sinc(a) * sinc(a / 3);
    }
    case ResampleKernel::Mitchell:
        if (a < 1)
            return (7 * a * a * a - 12 * a * a + 16.0 / 3.0) / 6;
        if (a < 2)
            return (-7.0 / 3.0 * a * a * a + 12 * a * a - 20 * a + 32.0 / 3.0) / 6;
        return 0;
    }
    return 0;
}

FilterTaps resampleTaps(int srcLen, int dstLen, ResampleKernel kernel, double support)
{
    FilterTaps taps;
    const double scale = double(dstLen) / double(srcLen);
    // Pixel centres sit half a pixel in, so enlarging reaches up to half a source pixel
    // past the edge: mirrored about the first centre (-1 -> 1) that would take its weight
    // from the far side of the edge pixel and wash the border out. Beyond the edge the
    // edge pixel continues. Shrinking keeps the mirror.
    TapBuilder b(srcLen, scale >= 1 ? TapBuilder::Clamp : TapBuilder::Mirror);
    if (support <= 0)
        support = resampleSupport(kernel);
    const double fscale = scale < 1 ? scale : 1; // the kernel widens by the shrink factor
    const double width = support / fscale;
    for (int i = 0; i < dstLen; ++i) {
        const double c = (i + 0.5) / scale - 0.5;
        const int lo = int(std::floor(c - width)), hi = int(std::ceil(c + width));
        for (int j = lo; j <= hi; ++j) {
            const double v = resampleWeight(kernel, (c - j) * fscale);
            if (v != 0)
                b.add(j, v);
        }
        b.commit(taps, 1 << 14);
    }
    return taps;
}

void resample(const PixelView &src, const PixelView &dst, ResampleKernel kernel, double support)
{
    if (src.width <= 0 || src.height <= 0 || dst.width <= 0 || dst.height <= 0)
        return;
    const PixelKernels &k = pixelKernels();
    const int kind = 2 + int(kernel);
    const auto hxp = cachedTaps(TapKey{kind, src.width, dst.width, 0, dst.width, support},
                                [&] { return resampleTaps(src.width, dst.width, kernel, support); });
    const auto vyp = cachedTaps(TapKey{kind, src.height, dst.height, 0, dst.height, support},
                                [&] { return resampleTaps(src.height, dst.height, kernel, support); });
    const FilterTaps &hx = *hxp, &vy = *vyp;
    const int strip = std::min(dst.width, StripWidth);
    RowRing<int16_t> ring(vy.maxCount + 1, strip * 4);
    std::vector<const int16_t *> rows(static_cast<size_t>(vy.maxCount));
    for (int x0 = 0; x0 < dst.width; x0 += strip) {
        const int x1 = std::min(dst.width, x0 + strip), n = x1 - x0;
        ring.reset();
        auto fill = [&](int sy, int16_t *out) { k.resampleH(src.row(sy), out, hx, x0, x1); };
        for (int y = 0; y < dst.height; ++y) {
            const int cnt = vy.count[size_t(y)], st = vy.start[size_t(y)];
            for (int r = 0; r < cnt; ++r)
                rows[size_t(r)] = ring.get(st + r, fill);
            k.resampleV(rows.data(), vy.weights.data() + vy.offset[size_t(y)], cnt, dst.row(y) + x0, n);
        }
    }
}

} // namespace kit
