#pragma once

// A transparent panel that moves its windowed children as one block into a corner or to a
// side (the button rows at the bottom right of dialogs), keeping their relative places.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

enum THAlignDirection { adHNone, adLeft, adRight };
enum TVAlignDirection { adVNone, adTop, adBottom };

class LUSTRELKIT_EXPORT TLustrelContainer : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelContainer, TCustomControl)

    explicit TLustrelContainer(TComponent *AOwner);
    ~TLustrelContainer() override;

    bool AutoAlign() const { return m_autoAlign; }
    void SetAutoAlign(bool value);
    THAlignDirection HorizontalAlign() const { return m_hAlign; }
    void SetHorizontalAlign(THAlignDirection value);
    TVAlignDirection VerticalAlign() const { return m_vAlign; }
    void SetVerticalAlign(TVAlignDirection value);
    int HorizontalOffset() const { return m_hOffset; }
    void SetHorizontalOffset(int value);
    int VerticalOffset() const { return m_vOffset; }
    void SetVerticalOffset(int value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);

    // Places the block of windowed children (in tab order) at the offsets.
    virtual void ArrangeControls();

    void AlignControls(TControl *AControl, TRect &Rect) override;

protected:
    void Loaded() override;
    void Resize() override;
    void Paint() override;
    void updateBackground() override;

private:
    bool m_autoAlign = false;
    THAlignDirection m_hAlign = adRight;
    TVAlignDirection m_vAlign = adBottom;
    int m_hOffset = 10;
    int m_vOffset = 10;
    bool m_transparent = true;
    bool m_arranging = false;
};
