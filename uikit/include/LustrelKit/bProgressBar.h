#pragma once

// A skinned horizontal progress bar drawn from two cached gradient bitmaps: the track and
// the bar, which is stretched to Position / Max of the inner width.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

#include <QImage>

class LUSTRELKIT_EXPORT TLustrelProgressBar : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelProgressBar, TCustomControl)

    explicit TLustrelProgressBar(TComponent *AOwner);
    ~TLustrelProgressBar() override;

    int Max() const { return m_max; }
    void SetMax(int value);
    int Min() const { return m_min; }
    void SetMin(int value);
    int Position() const { return m_position; }
    void SetPosition(int value);

    // Width of the bar inside the track: (W - 2) * Position div Max, 0 for Position <= 0.
    static int barWidth(int clientWidth, int position, int max);

protected:
    void Paint() override;
    void Resize() override;
    void updateBackground() override;

private:
    void CheckCache();

    int m_max = 100;
    int m_min = 0;
    int m_position = 0;
    QImage m_track;
    QImage m_bar;
};
