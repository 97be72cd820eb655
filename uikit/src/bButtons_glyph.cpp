// Glyph lists, the glyph cache, TButtonGlyph and the skin painting shared by the buttons.

#include "LustrelKit/bButtons.h"

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/LustrelTools.h"

#include <QApplication>
#include <map>
#include <QMutex>
#include <QPalette>

#include <cmath>

namespace {
// The colour key for skin pieces. They are stored without alpha, so pixels of this colour mark the
// parts to leave out. Red and blue are equal in it, so the byte order of TColor does not matter.
constexpr TColor kMagenta = TColor(0xFF00FF);

} // namespace

// ---------------------------------------------------------------------------------------

TGlyphList::TGlyphList(int width, int height) : m_width(width), m_height(height) {}

// Stores a copy with the mask colour turned into transparency and returns its slot. The slot
// number stays valid until Delete is called with it.
int TGlyphList::AddMasked(const QImage &image, TColor maskColor)
{
    QImage img = image.convertToFormat(QImage::Format_ARGB32);
    // TColor keeps red in the lowest byte and QRgb keeps it in the third, so the key is rebuilt
    // channel by channel: TColor 0x0000FF becomes the QRgb 0xFFFF0000.
    const QRgb key = qRgb(GetRValue(maskColor), GetGValue(maskColor), GetBValue(maskColor));
    for (int y = 0; y < img.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(img.scanLine(y));
        // Alpha is left out of the comparison. A match becomes fully transparent and the rest
        // fully opaque, so half-transparent input does not survive.
        for (int x = 0; x < img.width(); ++x)
            row[x] = (row[x] & 0xFFFFFFu) == (key & 0xFFFFFFu) ? 0u : (row[x] | 0xFF000000u);
    }
    int slot = -1;
    // The first free slot is used again before the list grows. Entries are not moved together,
    // because glyphs remember their slots by number.
    for (size_t i = 0; i < m_used.size(); ++i)
        if (!m_used[i]) {
            slot = int(i);
            break;
        }
    if (slot < 0) {
        slot = int(m_used.size());
        m_used.push_back(false);
        m_images.emplace_back();
    }
    m_used[size_t(slot)] = true;
    m_images[size_t(slot)] = img;
    ++m_count;
    return slot;
}

void TGlyphList::Delete(int index)
{
    // Ignoring a slot that is already free keeps m_count right, and ReturnList depends on that
    // count to know when a list can go.
    if (index < 0 || size_t(index) >= m_used.size() || !m_used[size_t(index)])
        return;
    m_used[size_t(index)] = false;
    m_images[size_t(index)] = QImage();
    --m_count;
}

const QImage &TGlyphList::Image(int index) const
{
    // A shared empty image lets the function return a reference for a bad index too; Draw then
    // sees a null image and paints nothing.
    static const QImage none;
    if (index < 0 || size_t(index) >= m_images.size())
        return none;
    return m_images[size_t(index)];
}

void TGlyphList::Draw(TCanvas &canvas, int index, int x, int y) const
{
    const QImage &img = Image(index);
    if (!img.isNull())
        canvas.drawImage(TRect(x, y, x + img.width(), y + img.height()), img,
                         TRect(0, 0, img.width(), img.height()));
}

// ---------------------------------------------------------------------------------------

namespace {
// Made on first use by instance and deleted by releaseIfEmpty when no lists are left.
TGlyphCache *g_cache = nullptr;
}

TGlyphCache::~TGlyphCache() = default;

// Glyphs of the same picture size share one list, across buttons. The lists are held by
// unique_ptr, so the returned pointer stays good when the container grows.
TGlyphList *TGlyphCache::GetList(int width, int height)
{
    for (auto it = m_lists.rbegin(); it != m_lists.rend(); ++it)
        if ((*it)->Width() == width && (*it)->Height() == height)
            return it->get();
    m_lists.push_back(std::make_unique<TGlyphList>(width, height));
    return m_lists.back().get();
}

void TGlyphCache::ReturnList(TGlyphList *list)
{
    // A list that still has pictures belongs to other glyphs as well and must stay. The caller
    // therefore deletes its own slots before returning the list.
    if (!list || list->Count() != 0)
        return;
    for (auto it = m_lists.begin(); it != m_lists.end(); ++it)
        if (it->get() == list) {
            m_lists.erase(it);
            return;
        }
}

TGlyphCache *TGlyphCache::instance()
{
    if (!g_cache)
        g_cache = new TGlyphCache;
    return g_cache;
}

// Unlike instance, this creates nothing, so cleanup code can ask for the cache without bringing it
// back to life.
TGlyphCache *TGlyphCache::existing() { return g_cache; }

void TGlyphCache::releaseIfEmpty()
{
    if (g_cache && g_cache->Empty()) {
        delete g_cache;
        g_cache = nullptr;
    }
}

// ---------------------------------------------------------------------------------------

namespace kit {

ButtonLayoutResult calcButtonLayout(const TRect &client, const TPoint &offset, TSize glyphSize,
                                    TSize textSize, TButtonLayout layout, int margin, int spacing,
                                    bool rightToLeft)
{
    // Right-to-left reading mirrors the two horizontal layouts. Top and bottom are left alone.
    if (rightToLeft) {
        if (layout == blGlyphLeft)
            layout = blGlyphRight;
        else if (layout == blGlyphRight)
            layout = blGlyphLeft;
    }
    const TPoint clientSize(client.Width(), client.Height());
    TPoint glyphPos, textPos;
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    if (horizontal) {
        // Centres across the layout direction, with the extra 1 rounding up: a glyph 16 high in 23
        // pixels starts at (23 - 16 + 1) / 2 = 4.
        glyphPos.Y = (clientSize.Y - glyphSize.cy + 1) / 2;
        textPos.Y = (clientSize.Y - textSize.cy + 1) / 2;
    } else {
        glyphPos.X = (clientSize.X - glyphSize.cx + 1) / 2;
        textPos.X = (clientSize.X - textSize.cx + 1) / 2;
    }
    // A gap makes sense only between two things. This also replaces a spacing of -1, so a lone
    // glyph or text is simply centred when the margin is -1 too.
    if (textSize.cx == 0 || glyphSize.cx == 0)
        spacing = 0;

    const int extent = horizontal ? clientSize.X : clientSize.Y;
    const int glyphExt = horizontal ? glyphSize.cx : glyphSize.cy;
    const int textExt = horizontal ? textSize.cx : textSize.cy;
    if (margin == -1) {
        if (spacing == -1) {
            // Shares the free room equally between margin, gap and far side: 100 wide with a glyph
            // of 16 and a text of 40 gives 44 / 3 = 14 for both values.
            margin = spacing = (extent - (glyphExt + textExt)) / 3;
        } else {
            // Centres glyph, gap and text as one block: with a spacing of 4 in the same example
            // the margin is (100 - 60 + 1) / 2 = 20. If the block is too large, the margin turns
            // negative and it overflows on both sides.
            margin = (extent - (glyphExt + spacing + textExt) + 1) / 2;
        }
    } else if (spacing == -1) {
        // Centres the text in what the glyph leaves. A margin of 10 in the same example gives (100
        // - 26 - 40) / 2 = 17 on either side of the text.
        spacing = (extent - (margin + glyphExt) - textExt) / 2;
    }

    // The glyph is anchored to its own side by the margin and the text is placed from the glyph,
    // so the two cannot drift apart when one of them changes.
    switch (layout) {
    case blGlyphLeft:
        glyphPos.X = margin;
        textPos.X = glyphPos.X + glyphSize.cx + spacing;
        break;
    case blGlyphRight:
        glyphPos.X = clientSize.X - margin - glyphSize.cx;
        textPos.X = glyphPos.X - spacing - textSize.cx;
        break;
    case blGlyphTop:
        glyphPos.Y = margin;
        textPos.Y = glyphPos.Y + glyphSize.cy + spacing;
        break;
    case blGlyphBottom:
        glyphPos.Y = clientSize.Y - margin - glyphSize.cy;
        textPos.Y = glyphPos.Y - spacing - textSize.cy;
        break;
    }
    // The client origin and the pressed offset are added last, so pressing moves glyph and text
    // together without changing the layout.
    const TPoint shift(client.Left + offset.X, client.Top + offset.Y);
    ButtonLayoutResult r;
    r.glyphPos = glyphPos + shift;
    const TPoint t = textPos + shift;
    r.textBounds = TRect(t.X, t.Y, t.X + textSize.cx, t.Y + textSize.cy);
    return r;
}

bool fillGradient(TCanvas &canvas, const TRect &rect, int bands, TColor start, TColor end,
                  bool vertical)
{
    return FillGradientX(&canvas, rect, bands, start, end, vertical ? gdVertical : gdHorizontal);
}

const QImage &skinImage(const QString &name)
{
    // A node-based map: the references handed out stay valid while more images load.
    static QMutex mutex;
    static std::map<QString, QImage> images;
    // The lock is held through loading as well, so two callers asking for the same new name do not
    // both load it.
    QMutexLocker lock(&mutex);
    // Names that differ only in case share one entry, while the loader still gets the name as it
    // was written.
    const QString key = name.toLower();
    auto it = images.find(key);
    if (it == images.end()) {
        QImage img = LoadSkinImage(name);
        // A null image is stored too, so a missing skin is looked up just once. The drawing
        // helpers test for null and skip it.
        if (!img.isNull())
            img = img.convertToFormat(QImage::Format_RGB32);
        it = images.emplace(key, img).first;
    }
    return it->second;
}

void drawSkin(TCanvas &canvas, int x, int y, const QImage *image)
{
    if (!image || image->isNull())
        return;
    canvas.drawImage(TRect(x, y, x + image->width(), y + image->height()), *image,
                     TRect(0, 0, image->width(), image->height()), kMagenta);
}

void drawSkinStretch(TCanvas &canvas, const TRect &dest, const QImage *image, int srcWidth,
                     int srcHeight)
{
    // The test for an empty target matters for very small buttons, where the stretch between two
    // corners shrinks to nothing.
    if (!image || image->isNull() || dest.IsEmpty())
        return;
    // A negative source size means the whole image. Otherwise the given size is taken from the
    // top-left corner.
    const int w = srcWidth < 0 ? image->width() : srcWidth;
    const int h = srcHeight < 0 ? image->height() : srcHeight;
    canvas.drawImage(dest, *image, TRect(0, 0, w, h), kMagenta);
}

void paintButtonFace(TCanvas &c, int W, int H, const FrameImages &f, bool pressed)
{
    // Moves the line between the light and dark halves down by one pixel when pressed, in step
    // with the offset used for glyph and text.
    const int p = pressed ? 1 : 0;
    fillGradient(c, TRect(1, 5, W - 1, (H + 1) / 2 + p), 5, TColor(0xFDFDFD), TColor(0xF1F0F1));
    // For H = 25 the upper part covers rows 5 to 12 and this one starts at 12, so the shared
    // middle row goes to the one painted later. With an even height they meet without overlap.
    fillGradient(c, TRect(1, H / 2 + p, W - 1, H - 5), 5, TColor(0xE0DEE0), TColor(0xEDECED));
    // frame order: TopLeft, Top, TopRight, Right, BotRight, Bot, BotLeft, Left
    drawSkin(c, 0, 0, f[0]);
    drawSkin(c, W - 5, 0, f[2]);
    drawSkin(c, 0, H - 5, f[6]);
    drawSkin(c, W - 5, H - 5, f[4]);
    // The edges stretch a 5 by 5 tile between the corners. They come after the gradients so that
    // the frame lies on top.
    drawSkinStretch(c, TRect(5, 0, W - 5, 5), f[1], 5, 5);
    drawSkinStretch(c, TRect(5, H - 5, W - 5, H), f[5], 5, 5);
    drawSkinStretch(c, TRect(0, 5, 5, H - 5), f[7], 5, 5);
    drawSkinStretch(c, TRect(W - 5, 5, W, H - 5), f[3], 5, 5);
}

void paintToolButtonFace(TCanvas &c, int W, int H, const std::array<const QImage *, 6> &img,
                         bool pressed, bool hot)
{
    const int p = pressed ? 1 : 0;
    const TRect upper(1, 1, W - 1, (H + 1) / 2 + p);
    const TRect lower(1, H / 2 + p, W - 1, H - 1);
    TColor top, from, to;
    // Pressed and hot use the same colours here; the difference between them is the moved middle
    // line and the shifted contents.
    if (pressed || hot) {
        top = from = TColor(0xC7C2BB);
        to = TColor(0xABA397);
    } else {
        top = from = TColor(0xF0F0F0);
        to = TColor(0xD9D9D9);
    }
    c.Brush()->SetStyle(bsSolid);
    c.Brush()->SetColor(top);
    c.FillRect(upper);
    // Asks for one band per pixel row, giving the smoothest run. The lower bound of 1 keeps the
    // count valid for a button with almost no height.
    fillGradient(c, lower, std::max(1, lower.Height()), from, to);
    // images: TopLeft, TopRight, BotRight, BotLeft, LeftFill, RightFill
    drawSkin(c, lower.Left, lower.Top, img[4]);
    if (img[5] && !img[5]->isNull())
        drawSkinStretch(c, TRect(lower.Right - 8, lower.Top - 8, lower.Right, lower.Top), img[5],
                        8, 8);
    auto line = [&c](TColor col, int x1, int y1, int x2, int y2) {
        c.Pen()->SetColor(col);
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    line(TColor(0x8D8D8D), 0, H - 3, 0, 2);
    line(TColor(0x8D8D8D), 3, 1, W - 3, 1);
    line(TColor(0x8D8D8D), W - 1, 3, W - 1, H - 3);
    line(TColor(0x8D8D8D), 3, H - 2, W - 3, H - 2);
    // The lighter lines at the outermost rows lie outside the darker ones and soften the top and
    // bottom edges.
    line(TColor(0xACACAC), 3, 0, W - 3, 0);
    line(TColor(0xC9C9C9), 3, H - 1, W - 3, H - 1);
    // The corners are drawn last so that they cover the line ends, which stop a few pixels short
    // of the sides.
    drawSkin(c, 0, 0, img[0]);
    drawSkin(c, 0, H - 5, img[3]);
    drawSkin(c, W - 4, 0, img[1]);
    drawSkin(c, W - 4, H - 5, img[2]);
}

// The outline of a button with cut corners, listed around the shape so that it can be used as a
// polygon. For 75 by 25 it begins (0, 3), (3, 0), (72, 0), (75, 3).
std::vector<TPoint> pushButtonRegion(int W, int H)
{
    return {TPoint(0, 3),     TPoint(3, 0),     TPoint(W - 3, 0), TPoint(W, 3),
            TPoint(W - 1, H - 4), TPoint(W - 4, H), TPoint(3, H),     TPoint(0, H - 4)};
}

} // namespace kit

// ---------------------------------------------------------------------------------------

TButtonGlyph::TButtonGlyph()
{
    // Catches edits made directly to the bitmap as well as those through SetGlyph, so cached
    // pictures do not outlive the image they came from.
    m_original.OnChange = [this](TGraphic *) { GlyphChanged(); };
}

TButtonGlyph::~TButtonGlyph()
{
    m_original.OnChange = nullptr;
    // Must come before releaseIfEmpty: the cache can go only after this glyph has given back its
    // slots and its list.
    Invalidate();
    TGlyphCache::releaseIfEmpty();
}

// Drops the pictures built for the various states; they are built again one by one when next
// drawn. The bitmap itself and the picture count stay.
void TButtonGlyph::Invalidate()
{
    for (int &idx : m_indexes) {
        if (idx >= 0 && m_glyphList)
            m_glyphList->Delete(idx);
        idx = -1;
    }
    if (m_glyphList) {
        if (TGlyphCache *cache = TGlyphCache::existing())
            cache->ReturnList(m_glyphList);
        m_glyphList = nullptr;
    }
}

void TButtonGlyph::GlyphChanged()
{
    Invalidate();
    // Updated before OnChange runs, because the listener may measure or draw the glyph straight
    // away.
    m_transparentColor = m_original.Empty() ? clOlive : m_original.TransparentColor();
    if (OnChange)
        OnChange();
}

void TButtonGlyph::SetGlyph(const TBitmap *value)
{
    Invalidate();
    {
        // The handler is taken off during the assignment so that listeners hear of the change
        // once, at the end, when the picture count fits the new bitmap.
        auto handler = std::move(m_original.OnChange);
        m_original.OnChange = nullptr;
        if (value)
            m_original.Assign(*value);
        else
            m_original.SetSize(0, 0);
        m_original.OnChange = std::move(handler);
    }
    if (value && value->Height() > 0 && value->Width() % value->Height() == 0) {
        const int n = value->Width() / value->Height();
        // A strip of square pictures tells its own count: 64 by 16 gives 4. A result of 5 or more
        // is taken as a single wide picture, and a width that is no multiple of the height leaves
        // the count alone.
        m_numGlyphs = n < 5 ? n : 1;
    }
    GlyphChanged();
}

void TButtonGlyph::SetNumGlyphs(int value)
{
    if (value <= 0)
        return;
    // Four is the number of button states, so further pictures would have no use.
    if (value > 4)
        value = 4;
    if (value == m_numGlyphs)
        return;
    m_numGlyphs = value;
    GlyphChanged();
}

TSize TButtonGlyph::ImageSize() const
{
    if (m_original.Empty())
        return TSize(0, 0);
    // The size of one picture, not of the strip. Division drops a remainder, so a strip 50 wide
    // with 4 pictures gives 12 each.
    return TSize(m_original.Width() / m_numGlyphs, m_original.Height());
}

// Looks up what has been built and builds nothing itself, so the result is null for a state that
// has not been drawn yet.
const QImage *TButtonGlyph::StateImage(TButtonState state) const
{
    const int idx = m_indexes[size_t(state)];
    if (idx < 0 || !m_glyphList)
        return nullptr;
    return &m_glyphList->Image(idx);
}

int TButtonGlyph::CreateButtonGlyph(TButtonState state)
{
    // A strip with fewer than three pictures has none for the pressed state, so it shares the up
    // picture and its slot.
    if (state == bsDown && m_numGlyphs < 3)
        state = bsUp;
    if (m_indexes[size_t(state)] >= 0)
        return m_indexes[size_t(state)];
    if (m_original.Empty())
        return -1;
    const int w = m_original.Width() / m_numGlyphs;
    const int h = m_original.Height();
    if (w <= 0 || h <= 0)
        return -1;
    // Chosen on the first build and kept until Invalidate. The size cannot change in between, as a
    // new bitmap or count invalidates first.
    if (!m_glyphList)
        m_glyphList = TGlyphCache::instance()->GetList(w, h);

    const QImage strip = m_original.image().convertToFormat(QImage::Format_RGB32);
    // Pictures stand in the strip in the order of the state values. A state beyond the end falls
    // back to the first picture: with 2 pictures, a state of value 3 uses picture 0.
    const int srcIndex = int(state) >= m_numGlyphs ? 0 : int(state);
    const QImage source = strip.copy(srcIndex * w, 0, w, h);
    const QRgb face = ColorToQColor(clBtnFace).rgb();
    const QRgb highlight = ColorToQColor(clBtnHighlight).rgb();
    const QRgb shadow = ColorToQColor(clBtnShadow).rgb();
    const QRgb transparent = ColorToQColor(m_transparentColor).rgb() & 0xFFFFFF;

    int index = -1;
    if (state != bsDisabled) {
        // A fixed transparent colour is used as given; otherwise the top-left pixel of this
        // picture decides.
        const TColor mask = m_original.TransparentMode() == tmFixed
                                ? m_transparentColor
                                : QColorToColor(QColor(source.pixel(0, 0)));
        index = m_glyphList->AddMasked(source, mask);
    } else if (m_numGlyphs == 1) {
        // Engraved: the glyph's shape (its pixels other than the transparent colour and
        // white) in the highlight colour at (1, 1), then in the shadow colour on top.
        QImage tmp(w, h, QImage::Format_RGB32);
        tmp.fill(face);
        auto inShape = [&](int x, int y) {
            const QRgb p = source.pixel(x, y) & 0xFFFFFF;
            return p != transparent && p != 0xFFFFFF;
        };
        // Stops one short of the right and bottom edges because each point is written one pixel
        // further on.
        for (int y = 0; y + 1 < h; ++y)
            for (int x = 0; x + 1 < w; ++x)
                if (inShape(x, y))
                    tmp.setPixel(x + 1, y + 1, highlight);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (inShape(x, y))
                    tmp.setPixel(x, y, shadow);
        // Masks with the top-left pixel of the result. When that corner lies outside the shape it
        // has the face colour, and the background drops out.
        index = m_glyphList->AddMasked(tmp, QColorToColor(QColor(tmp.pixel(0, 0))));
    } else {
        QImage tmp = source;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb p = source.pixel(x, y) & 0xFFFFFF;
                // A strip with several pictures brings its own disabled one, so it is only
                // recoloured: white, middle grey and the transparent colour are swapped for the
                // current system colours.
                if (p == 0xFFFFFF)
                    tmp.setPixel(x, y, highlight);
                else if (p == 0x808080)
                    tmp.setPixel(x, y, shadow);
                else if (p == transparent)
                    tmp.setPixel(x, y, face);
            }
        index = m_glyphList->AddMasked(tmp, QColorToColor(QColor(tmp.pixel(0, 0))));
    }
    // By now state may have been changed from bsDown to bsUp, so the slot is stored where the next
    // call for either will find it.
    m_indexes[size_t(state)] = index;
    return index;
}

void TButtonGlyph::DrawButtonGlyph(TCanvas &canvas, const TPoint &pos, TButtonState state,
                                   bool transparent)
{
    if (m_original.Empty())
        return;
    const int index = CreateButtonGlyph(state);
    if (index < 0 || !m_glyphList)
        return;
    // The ground is filled only on request, and not for bsExclusive. The speed and tool buttons
    // pass true and keep the skin face behind the glyph.
    if (!transparent && state != bsExclusive) {
        canvas.Brush()->SetStyle(bsSolid);
        canvas.Brush()->SetColor(clBtnFace);
        canvas.FillRect(TRect(pos.X, pos.Y, pos.X + m_glyphList->Width(),
                              pos.Y + m_glyphList->Height()));
    }
    m_glyphList->Draw(canvas, index, pos.X, pos.Y);
}

void TButtonGlyph::DrawButtonText(TCanvas &canvas, const QString &caption, const TRect &bounds,
                                  TButtonState state, unsigned biDiFlags)
{
    if (caption.isEmpty())
        return;
    canvas.Brush()->SetStyle(bsClear);
    const unsigned flags = DT_CENTER | DT_VCENTER | DT_SINGLELINE | biDiFlags;
    const TColor saved = canvas.Font()->Color();
    if (state == bsDisabled) {
        TRect r = bounds;
        // Disabled text looks engraved: a highlight copy one pixel right and down, then the shadow
        // copy over it. The clear brush set above keeps the second from wiping out the first.
        OffsetRect(r, 1, 1);
        canvas.Font()->SetColor(clBtnHighlight);
        canvas.DrawText(caption, r, flags);
        canvas.Font()->SetColor(clBtnShadow);
        canvas.DrawText(caption, bounds, flags);
        canvas.Font()->SetColor(saved);
    } else {
        canvas.DrawText(caption, bounds, flags);
    }
}

kit::ButtonLayoutResult TButtonGlyph::CalcButtonLayout(TCanvas &canvas, const TRect &client,
                                                       const TPoint &offset,
                                                       const QString &caption,
                                                       TButtonLayout layout, int margin,
                                                       int spacing, unsigned biDiFlags) const
{
    // An empty caption keeps a size of zero, which makes kit::calcButtonLayout drop the spacing.
    TSize text(0, 0);
    if (!caption.isEmpty()) {
        TRect r(0, 0, client.Width(), 0);
        // Measures without drawing, using the font now on the canvas. Callers must therefore
        // select the button's font first, as both Paint methods and AdjustBounds do.
        canvas.DrawText(caption, r, DT_CALCRECT | biDiFlags);
        text = TSize(r.Width(), r.Height());
    }
    return kit::calcButtonLayout(client, offset, ImageSize(), text, layout, margin, spacing,
                                 (biDiFlags & DT_RTLREADING) != 0);
}

TRect TButtonGlyph::Draw(TCanvas &canvas, const TRect &client, const TPoint &offset,
                         const QString &caption, TButtonLayout layout, int margin, int spacing,
                         TButtonState state, bool transparent, unsigned biDiFlags)
{
    const kit::ButtonLayoutResult l =
        CalcButtonLayout(canvas, client, offset, caption, layout, margin, spacing, biDiFlags);
    DrawButtonGlyph(canvas, l.glyphPos, state, transparent);
    DrawButtonText(canvas, caption, l.textBounds, state, biDiFlags);
    // The tool button places its arrow from this rectangle. With no caption it has no width but
    // still a position, so beside a left glyph the arrow follows the glyph.
    return l.textBounds;
}
