#pragma once

// TLustrelForm, the base of every window: a form with the metallic wallpaper as its
// background, stretched to the client width and repeated downwards, composed once per
// size into a cached 32-bit bitmap.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Forms.h"

#include <memory>

class TbBitmap32;

class LUSTRELKIT_EXPORT TLustrelForm : public TForm
{
    Q_OBJECT
    QLN_CLASS(TLustrelForm, TForm)

    explicit TLustrelForm(TComponent *AOwner);
    ~TLustrelForm() override;

    // The wallpaper tile (empty when the skin could not be loaded: plain colour then).
    const TBitmap *Wallpaper() const { return &m_wallpaper; }
    // The composed background, or nullptr before the first paint and after a resize.
    const TbBitmap32 *BackgroundCache() const { return m_cache.get(); }

protected:
    void Paint() override;
    void Resize() override;
    void updateBackground() override;

private:
    void buildCache();

    TBitmap m_wallpaper;
    std::unique_ptr<TbBitmap32> m_cache;
};

namespace kit {
// Fills target (already sized) with rows of the wallpaper: each row the tile's source
// rectangle (srcX, 0, srcX + srcWidth, tile height) stretched linearly to the full width;
// ceiling(height / tile height) + 1 rows, so a partial last row is covered.
LUSTRELKIT_EXPORT void fillWallpaper(TbBitmap32 &target, const TBitmap &tile, int srcX = 0,
                                     int srcWidth = -1);
} // namespace kit
