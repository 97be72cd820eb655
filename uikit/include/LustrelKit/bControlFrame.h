#pragma once

// A panel that draws a rounded white input frame (fmRounded) or a thin sunken frame
// (fmThin) around its children, inset by Margin, with Padding between frame and children.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

#include <QImage>

enum TFrameMode { fmRounded, fmThin };
enum TControlFrameImages { fiTopLeft, fiTop, fiTopRight, fiRight, fiBotRight, fiBot, fiBotLeft, fiLeft };

class LUSTRELKIT_EXPORT TLustrelControlFrame : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelControlFrame, TCustomControl)

    explicit TLustrelControlFrame(TComponent *AOwner);
    ~TLustrelControlFrame() override;

    int Padding() const { return m_padding; }
    void SetPadding(int value);
    int Margin() const { return m_margin; }
    void SetMargin(int value);
    // Also resets Padding: 2 for fmThin, 4 for fmRounded.
    TFrameMode Mode() const { return m_mode; }
    void SetMode(TFrameMode value);
    int BorderWidth() const { return 4; }

    void AdjustClientRect(TRect &Rect) override;

protected:
    void Paint() override;
    void Resize() override;
    void updateBackground() override;

private:
    void CheckCache();

    int m_padding = 4;
    int m_margin = 7;
    TFrameMode m_mode = fmRounded;
    QImage m_cache;
};

namespace kit {
// Paints the frame of a control frame into canvas for frame rectangle F.
LUSTRELKIT_EXPORT void paintControlFrame(TCanvas &canvas, const TRect &F, TFrameMode mode,
                                         TColor color);
// Draws an image with alpha over what is on the canvas (parent pixels stay where it is
// transparent).
LUSTRELKIT_EXPORT void blendImage(TCanvas &canvas, int x, int y, const QImage &image);
} // namespace kit
