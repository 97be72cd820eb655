/*
 * Draws thin separator lines, horizontal or vertical: a dotted rule one or two pixels thick, and a
 * solid two-tone groove. Setters store their value, reapply the bounds and invalidate, so the look
 * is worked out afresh in Paint from the stored orientation and mode. The dotted rule first asks
 * the kit for a device-pixel line and sets single canvas pixels itself when that call returns
 * false.
 */
#include "LustrelKit/bDivider.h"

#include "LustrelKit/LustrelTools.h"

TDottedDivider::TDottedDivider(TComponent *AOwner) : TGraphicControl(AOwner)
{
    SetBounds(Left(), Top(), 200, 1);
    SetParentColor(false);
    SetColor(clBlack);
}

TDottedDivider::~TDottedDivider() = default;

void TDottedDivider::SetOrientation(TDividerOrientation value)
{
    m_orientation = value;
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

// Resizes only across the line: dmEtched takes 2 pixels and other modes take 1, while the length
// is kept. The stored orientation decides whether that thickness becomes the height or the width.
void TDottedDivider::SetMode(TDividerMode value)
{
    m_mode = value;
    const int thickness = value == dmEtched ? 2 : 1;
    if (m_orientation == doHorizontal)
        SetBounds(Left(), Top(), Width(), thickness);
    else
        SetBounds(Left(), Top(), thickness, Height());
    Invalidate();
}

void TDottedDivider::Paint()
{
    TCanvas &c = *Canvas();
    const bool horizontal = m_orientation == doHorizontal;
    const int length = horizontal ? ClientWidth() : ClientHeight();
    auto put = [&](int along, int across, TColor color) {
        if (horizontal)
            c.SetPixels(along, across, color);
        else
            c.SetPixels(across, along, color);
    };
    // On a high-density screen the dots are device pixels, with the same rhythm all along.
    auto rgb = [](TColor c) {
        // ColorToRGB turns system colours into plain values first; TColor keeps red in the low
        // byte, unlike QRgb, so the channels are repacked one by one.
        const TColor v = ColorToRGB(c);
        return qRgb(GetRValue(v), GetGValue(v), GetBValue(v));
    };
    const QRgb dot = rgb(Color()), lightRgb = rgb(TColor(0xD6D6D6));
    auto row = [&](int across) {
        return horizontal ? TRect(0, across, length, across + 1) : TRect(across, 0, across + 1, length);
    };
    if (m_mode == dmThin) {
        // Even positions get the dot and odd ones 0u, so a length of 5 has dots at 0, 2 and 4.
        if (kit::paintDeviceLine(&c, row(0), horizontal, [&](int at, int, int) { return (at % 2) ? 0u : dot; }))
            return;
        for (int x = 0; x < length; x += 2)
            put(x, 0, Color());
        return;
    }
    if (kit::paintDeviceLine(&c, row(0), horizontal,
                             [&](int at, int, int) { return at % 3 == 0 ? dot : at % 3 == 1 ? lightRgb : 0u; })) {
        kit::paintDeviceLine(&c, row(1), horizontal, [&](int at, int, int) { return at % 3 == 2 ? 0u : lightRgb; });
        return;
    }
    const TColor light = TColor(0xD6D6D6);
    // Repeats the device-line pattern with a period of three: dot, light, gap above and light,
    // light, gap below. The gap pixels are left untouched.
    for (int x = 0; x < length; x += 3) {
        put(x, 0, Color());
        put(x + 1, 0, light);
        put(x, 1, light);
        put(x + 1, 1, light);
    }
}

// ---------------------------------------------------------------------------------------

TLustrelBevel::TLustrelBevel(TComponent *AOwner) : TGraphicControl(AOwner)
{
    SetBounds(Left(), Top(), 200, 2);
}

TLustrelBevel::~TLustrelBevel() = default;

void TLustrelBevel::SetOrientation(TDividerOrientation value)
{
    m_orientation = value;
    SetBounds(Left(), Top(), Width(), Height());
    Invalidate();
}

void TLustrelBevel::Paint()
{
    TCanvas &c = *Canvas();
    c.Pen()->SetStyle(psSolid);
    if (m_orientation == doHorizontal) {
        c.Pen()->SetColor(TColor(0x858585));
        c.MoveTo(0, 0);
        c.LineTo(Width(), 0);
        c.Pen()->SetColor(TColor(0xC4C4C4));
        c.MoveTo(0, 1);
        c.LineTo(Width(), 1);
    } else {
        c.Pen()->SetColor(TColor(0x858585));
        c.MoveTo(0, 0);
        c.LineTo(0, Height());
        c.Pen()->SetColor(TColor(0xC4C4C4));
        c.MoveTo(1, 0);
        c.LineTo(1, Height());
    }
}
