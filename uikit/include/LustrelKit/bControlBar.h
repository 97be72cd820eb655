#pragma once

// TLustrelBar: a skinned band container (tool bars sit in it as bands) with a 7-pixel
// framed border over the wallpaper, banded rows with gradient lower halves, grip dots in
// front of each band unless Locked, and a divider line along its bottom.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

#include <QImage>

enum TLustrelBarImages {
    bbiBackground, bbiTopLeft, bbiTopRight, bbiBotLeft, bbiBotRight, bbiLeftFill, bbiRightFill, bbiDots
};

// One band as the bar lays it out: the band's rectangle and its control.
struct TLustrelBand
{
    TControl *Control = nullptr;
    TRect Rect;
};

class LUSTRELKIT_EXPORT TLustrelBar : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelBar, TCustomControl)

    explicit TLustrelBar(TComponent *AOwner);
    ~TLustrelBar() override;

    bool Locked() const { return m_locked; }
    void SetLocked(bool value);
    bool ShowBottomDivider() const { return m_showBottomDivider; }
    void SetShowBottomDivider(bool value);
    int RowSize() const { return m_rowSize; }
    void SetRowSize(int value);

    // Bands in the order laid out: row by row (a control's row is its Top div RowSize),
    // within a row in the order the controls were added; each band leaves 8 pixels in
    // front (grip) and 9 behind.
    std::vector<TLustrelBand> Bands() const;
    void AlignControls(TControl *AControl, TRect &Rect) override;

    // The composed frame (window size) and client background, for tests.
    const QImage &FrameCache() const { return m_frame; }
    const QImage &BackgroundCache() const { return m_background; }

    // Raised for each band before the grip is drawn.
    std::function<void(TObject *Sender, TControl *Control, TCanvas *Canvas, TRect &ARect)>
        OnBandPaint;

protected:
    void Paint() override;
    void Resize() override;
    void updateBackground() override;
    void paintEvent(QPaintEvent *e) override;

private:
    void buildFrame();
    void buildBackground();

    bool m_locked = false;
    bool m_showBottomDivider = true;
    int m_rowSize = 26;
    bool m_laying = false;
    QImage m_frame;
    QImage m_background;
};
