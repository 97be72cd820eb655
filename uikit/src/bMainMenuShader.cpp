/*
 * Draws a two-pixel groove, a darker grey line above a lighter one, across a strip aligned to the
 * top; both rows are painted, matching the opaque style.
 */
#include "LustrelKit/bMainMenuShader.h"

TMainMenuShader::TMainMenuShader(TComponent *AOwner) : TGraphicControl(AOwner)
{
    SetControlStyle(ControlStyle() | csOpaque);
    SetBounds(Left(), Top(), 200, 2);
    SetAlign(alTop);
}

TMainMenuShader::~TMainMenuShader() = default;

void TMainMenuShader::Paint()
{
    TCanvas &c = *Canvas();
    c.Pen()->SetStyle(psSolid);
    c.Pen()->SetColor(TColor(0x898989));
    c.MoveTo(0, 0);
    c.LineTo(Width(), 0);
    c.Pen()->SetColor(TColor(0xB8B8B8));
    c.MoveTo(0, 1);
    c.LineTo(Width(), 1);
}
