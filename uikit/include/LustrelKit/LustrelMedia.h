#pragma once

// The kit's skin bitmaps: PNG resources compiled into the library (drawn by
// uikit/skins/generator), found by name without regard to case. Magenta (255, 0, 255) is
// the transparent key of every frame piece; backgrounds are opaque.

#include "LustrelKit/LustrelKit_export.h"

#include <QImage>
#include <QString>
#include <QStringList>

class TBitmap;

// The skin image of that name ("bBtnTopLeft", "bbtntopleft" ...) as 32-bit RGB pixels, or
// a null image when there is none: the drawing helpers then draw nothing for it. Images
// are decoded once and shared (copy on write), so each control may hold its own.
LUSTRELKIT_EXPORT QImage LoadSkinImage(const QString &name);
// The same into a platform bitmap (wallpaper, popup background, avatar, calendar); false
// and an untouched bitmap when the image is missing.
LUSTRELKIT_EXPORT bool LoadSkinBitmap(TBitmap *bitmap, const QString &name);

namespace kit {
// The skin drawn for a device pixel ratio (the generator draws 1.25, 1.5 and 2 beside 1):
// the variant of that ratio or the next finer one; the 1x image where there is none.
LUSTRELKIT_EXPORT QImage LoadSkinVariant(const QString &name, double ratio);
// The variant of a skin image handed out by LoadSkinImage (or adopted below) for a ratio;
// null when the image is no skin or the ratio needs none. The canvas asks this when it
// draws on a high-density device.
LUSTRELKIT_EXPORT QImage skinVariantFor(const QImage &image, double ratio);
// The name a skin image was loaded under (lower case), or empty.
LUSTRELKIT_EXPORT QString skinNameOf(const QImage &image);
// Lets an image made from a skin (a composed state image) draw with that skin's variants.
LUSTRELKIT_EXPORT void adoptSkinName(const QImage &image, const QString &name);
// The ratios a skin has variants for ("1.25", "1.5", "2").
LUSTRELKIT_EXPORT QStringList skinVariantRatios(const QString &name);
// Every skin image name the kit carries, in its mixed-case form (variants left out).
LUSTRELKIT_EXPORT QStringList skinImageNames();
// The colour key of the skin pieces (0x00BBGGRR).
constexpr int skinTransparentColor = 0x00FF00FF;
} // namespace kit
