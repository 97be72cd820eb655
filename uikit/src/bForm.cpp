/*
 * Tiles a bitmap down a form's client area, stretched to the full width, and keeps the result in a
 * cache. The constructor loads the tile or, on failure, empties it, and the emptiness of
 * m_wallpaper then steers both updateBackground and Paint to the form's plain colour. Paint
 * rebuilds the cache when it is missing or its size differs from the client area, and Resize drops
 * it.
 */
#include "LustrelKit/bForm.h"

#include "LustrelKit/bGraphics.h"

namespace kit {

void fillWallpaper(TbBitmap32 &target, const TBitmap &tile, int srcX, int srcWidth)
{
    if (tile.Empty() || target.Empty())
        return;
    TbBitmap32 temp;
    temp.Assign(&tile);
    temp.SetStretchFilter(sfLinear);
    const int th = tile.Height();
    if (srcWidth < 0)
        srcWidth = tile.Width();
    // For a height of 100 and a tile of 40 this gives 139 / 40 + 1 = 4 rows; the fourth starts at
    // 120 and is clipped.
    const int rows = (target.Height() + th - 1) / th + 1;
    const TRect src(srcX, 0, srcX + srcWidth, th);
    for (int k = 0; k < rows; ++k)
        temp.DrawTo(&target, TRect(0, k * th, target.Width(), k * th + th), src);
}

} // namespace kit

TLustrelForm::TLustrelForm(TComponent *AOwner) : TForm(AOwner)
{
    try {
        m_wallpaper.LoadFromResourceName(QStringLiteral("bWallpaper"));
    } catch (const Exception &) {
        m_wallpaper.SetSize(0, 0); // the form shows its plain colour
    }
    updateBackground();
}

TLustrelForm::~TLustrelForm() = default;

void TLustrelForm::updateBackground()
{
    // The wallpaper covers every pixel; without it the form's colour fills the window.
    if (m_wallpaper.Empty()) {
        TForm::updateBackground();
        return;
    }
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void TLustrelForm::buildCache()
{
    const int W = ClientWidth(), H = ClientHeight();
    m_cache = std::make_unique<TbBitmap32>(W, H);
    kit::fillWallpaper(*m_cache, m_wallpaper);
}

void TLustrelForm::Paint()
{
    TForm::Paint();
    if (m_wallpaper.Empty())
        return;
    if (!m_cache || m_cache->Width() != ClientWidth() || m_cache->Height() != ClientHeight())
        buildCache();
    m_cache->DrawTo(Canvas(), 0, 0);
}

void TLustrelForm::Resize()
{
    m_cache.reset();
    Invalidate();
    TForm::Resize();
}
