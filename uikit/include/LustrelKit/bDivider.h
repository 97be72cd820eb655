#pragma once

// Finishing lines of a window: TDottedDivider (a thin dotted or an etched line of dark dots
// with light shadows, horizontal or vertical) and TLustrelBevel (a two-line engraved line).

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

enum TDividerOrientation { doHorizontal, doVertical };
enum TDividerMode { dmThin, dmEtched };

class LUSTRELKIT_EXPORT TDottedDivider : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TDottedDivider, TGraphicControl)

    explicit TDottedDivider(TComponent *AOwner);
    ~TDottedDivider() override;

    TDividerOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TDividerOrientation value);
    // Also sets the thickness: 2 pixels etched, 1 thin.
    TDividerMode Mode() const { return m_mode; }
    void SetMode(TDividerMode value);
    // Color is the dot colour: black by default, not taken from the parent.

protected:
    void Paint() override;

private:
    TDividerOrientation m_orientation = doHorizontal;
    TDividerMode m_mode = dmThin;
};

class LUSTRELKIT_EXPORT TLustrelBevel : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelBevel, TGraphicControl)

    explicit TLustrelBevel(TComponent *AOwner);
    ~TLustrelBevel() override;

    TDividerOrientation Orientation() const { return m_orientation; }
    void SetOrientation(TDividerOrientation value);

protected:
    void Paint() override;

private:
    TDividerOrientation m_orientation = doHorizontal;
};
