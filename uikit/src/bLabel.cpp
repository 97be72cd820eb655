/*
 * Draws and measures label text through one routine, DoDrawText, which only measures when
 * DT_CALCRECT is set and paints otherwise. Auto-sizing and vertical placement therefore use the
 * same font and text flags as the painting. Setters that can change the text's extent call
 * AdjustSize before Invalidate, while those that affect only its look or position just repaint.
 */
#include "LustrelKit/bLabel.h"

TCustomLabel::TCustomLabel(TComponent *AOwner) : TGraphicControl(AOwner)
{
    SetControlStyle(ControlStyle() | csReplicatable);
    SetBounds(Left(), Top(), 65, 17);
    SetAutoSize(true);
}

TCustomLabel::~TCustomLabel() = default;
TLabel::~TLabel() = default;
TEllipsedLabel::~TEllipsedLabel() = default;

void TCustomLabel::SetAlignment(TAlignment value)
{
    if (m_alignment == value)
        return;
    m_alignment = value;
    Invalidate();
}

void TCustomLabel::SetLayout(TTextLayout value)
{
    if (m_layout == value)
        return;
    m_layout = value;
    Invalidate();
}

void TCustomLabel::SetWordWrap(bool value)
{
    if (m_wordWrap == value)
        return;
    m_wordWrap = value;
    AdjustSize();
    Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool value)
{
    if (m_showAccelChar == value)
        return;
    m_showAccelChar = value;
    AdjustSize();
    Invalidate();
}

void TCustomLabel::SetTransparent(bool value)
{
    if (m_transparent == value)
        return;
    m_transparent = value;
    Invalidate();
}

// When measuring, an empty caption or a lone accelerator mark gets a space, so the label keeps the
// height of a text line. Painting uses the caption unchanged.
QString TCustomLabel::labelText(unsigned flags) const
{
    QString text = Caption();
    if ((flags & DT_CALCRECT) &&
        (text.isEmpty() || (m_showAccelChar && text == QLatin1String("&"))))
        text += QLatin1Char(' ');
    return text;
}

unsigned TCustomLabel::textFlags() const
{
    unsigned flags = DT_EXPANDTABS;
    if (m_wordWrap)
        flags |= DT_WORDBREAK;
    else
        flags |= DT_SINGLELINE;
    if (m_alignment == taRightJustify)
        flags |= DT_RIGHT;
    else if (m_alignment == taCenter)
        flags |= DT_CENTER;
    return flags;
}

void TCustomLabel::DoDrawText(TRect &rect, unsigned flags)
{
    TCanvas &c = *Canvas();
    const QString text = labelText(flags);
    if (!m_showAccelChar)
        flags |= DT_NOPREFIX;
    c.Font()->Assign(*Font());
    c.Brush()->SetStyle(bsClear);
    if (flags & DT_CALCRECT) {
        c.DrawText(text, rect, flags);
        return;
    }
    if (Enabled()) {
        c.DrawText(text, rect, flags);
    } else {
        // Disabled text looks engraved: a highlight copy one pixel right and down, then the shadow
        // copy over it, so the order matters. The changed font colour does not linger, as each
        // call assigns the label's font again.
        TRect r = rect;
        OffsetRect(r, 1, 1);
        c.Font()->SetColor(clBtnHighlight);
        c.DrawText(text, r, flags);
        c.Font()->SetColor(clBtnShadow);
        c.DrawText(text, rect, flags);
    }
}

void TCustomLabel::Paint()
{
    TCanvas &c = *Canvas();
    if (!m_transparent) {
        c.Brush()->SetStyle(bsSolid);
        c.Brush()->SetColor(Color());
        c.FillRect(ClientRect());
    }
    TRect rect = ClientRect();
    const unsigned flags = textFlags();
    if (m_layout != tlTop) {
        // Measuring overwrites the rectangle, so it gets a copy. With a client height of 40 and
        // text 16 high, the offset is 12 for centre and 24 for bottom.
        TRect calc = rect;
        DoDrawText(calc, flags | DT_CALCRECT);
        const int dy = m_layout == tlBottom ? rect.Height() - calc.Height()
                                             : (rect.Height() - calc.Height()) / 2;
        OffsetRect(rect, 0, dy);
    }
    DoDrawText(rect, flags);
}

bool TCustomLabel::CanAutoSize(int &newWidth, int &newHeight)
{
    // Wrapped text is measured within the current width; otherwise the width is practically
    // unlimited. The alignment flags are dropped because only the extent matters here.
    TRect rect(0, 0, m_wordWrap ? Width() : 0x7FFF, 0);
    DoDrawText(rect, (textFlags() & ~unsigned(DT_RIGHT | DT_CENTER)) | DT_CALCRECT);
    newWidth = rect.Width();
    newHeight = rect.Height();
    return true;
}

void TCustomLabel::TextChanged()
{
    AdjustSize();
    Invalidate();
}

void TCustomLabel::FontChanged()
{
    TGraphicControl::FontChanged();
    AdjustSize();
    Invalidate();
}

// The extra flags are added before the base routine checks DT_CALCRECT, so they apply to measuring
// as well as painting.
void TEllipsedLabel::DoDrawText(TRect &rect, unsigned flags)
{
    if (layoutDirection() == Qt::RightToLeft)
        flags |= DT_RTLREADING;
    TCustomLabel::DoDrawText(rect, flags | DT_END_ELLIPSIS);
}
