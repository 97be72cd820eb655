#pragma once

// A translucent white panel with rounded corners over its parent and, when it has a
// caption, an opaque white caption strip with the caption in bold.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

#include <QImage>

class LUSTRELKIT_EXPORT TLustrelGroupBox : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelGroupBox, TCustomControl)

    explicit TLustrelGroupBox(TComponent *AOwner);
    ~TLustrelGroupBox() override;

    void AdjustClientRect(TRect &Rect) override;
    // The composed overlay (white with alpha), null until the first paint.
    const QImage &Overlay() const { return m_cache; }
    // Height of the opaque caption strip (0 without a caption).
    int CaptionStripHeight();
    bool DialogChar(QChar ch, TShiftState shift) override;

protected:
    void Paint() override;
    void Resize() override;
    void TextChanged() override;
    void FontChanged() override;
    void updateBackground() override;

private:
    void buildCache();

    QImage m_cache;
};

namespace kit {
// The group box's overlay: white over a W x H area with master alpha 100, the rounded
// corners and the opaque strip of height strip (0 for none).
LUSTRELKIT_EXPORT QImage groupBoxOverlay(int width, int height, int strip);
} // namespace kit
