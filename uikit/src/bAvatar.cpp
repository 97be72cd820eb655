/*
 * Shows a picture scaled to the control's size, and falls back to a default picture or a white
 * area when there is none or it can't be converted.
 */
#include "LustrelKit/bAvatar.h"

#include "LustrelKit/bGraphics.h"

TAvatar::TAvatar(TComponent *AOwner) : TGraphicControl(AOwner)
{
    SetControlStyle(ControlStyle() | csOpaque);
    SetBounds(Left(), Top(), 40, 40);
    try {
        m_default.LoadFromResourceName(QStringLiteral("bAvatar"));
    } catch (const Exception &) {
        // An empty bitmap marks the missing resource, and drawDefault tests for it.
        m_default.SetSize(0, 0); // no default picture: plain white
    }
    m_picture.OnChange = [this](TPicture *) { Invalidate(); };
}

TAvatar::~TAvatar() { m_picture.OnChange = nullptr; }

void TAvatar::SetPicture(const TPicture *value)
{
    m_picture.Assign(value);
    Invalidate();
}

void TAvatar::SetShowDefault(bool value)
{
    m_showDefault = value;
    Invalidate();
}

void TAvatar::Paint()
{
    TCanvas &c = *Canvas();
    const TGraphic *g = m_picture.Graphic();
    auto drawDefault = [&] {
        if (m_default.Empty() || !m_showDefault) {
            c.Brush()->SetStyle(bsSolid);
            c.Brush()->SetColor(clWhite);
            c.FillRect(ClientRect());
        } else {
            c.Draw(0, 0, &m_default);
        }
    };
    if (!g || g->Empty()) {
        drawDefault();
        return;
    }
    try {
        TBitmap work;
        work.SetPixelFormat(pf32bit);
        work.SetSize(g->Width(), g->Height());
        // Works on a copy without an alpha channel, so the stored picture keeps its size and
        // format.
        work.SetImage(g->ToImage().convertToFormat(QImage::Format_RGB32));
        // Stretches to the full control without keeping proportions: 80 by 40 becomes 40 by 40 at
        // the default size.
        Stretch(Width(), Height(), rfLanczos3, 0, &work);
        c.Draw(0, 0, &work);
    } catch (const std::exception &) {
        // A failed conversion ends in the default picture and not in an exception thrown from
        // painting.
        drawDefault();
    }
}
