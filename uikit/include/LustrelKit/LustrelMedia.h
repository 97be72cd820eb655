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
// Every skin image name the kit carries, in its mixed-case form.
LUSTRELKIT_EXPORT QStringList skinImageNames();
// The colour key of the skin pieces (0x00BBGGRR).
constexpr int skinTransparentColor = 0x00FF00FF;
} // namespace kit
