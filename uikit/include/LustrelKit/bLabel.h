#pragma once

// Labels: TCustomLabel (caption text with alignment, layout, word wrap, auto size and the
// '&' accelerator, transparent by default so the metallic wallpaper shows behind it) and
// TEllipsedLabel, which ends text that does not fit with an ellipsis.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TTextLayout { tlTop, tlCenter, tlBottom };

class LUSTRELKIT_EXPORT TCustomLabel : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TCustomLabel, TGraphicControl)

    explicit TCustomLabel(TComponent *AOwner);
    ~TCustomLabel() override;

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout value);
    bool WordWrap() const { return m_wordWrap; }
    void SetWordWrap(bool value);
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);

protected:
    // Draws (or with DT_CALCRECT measures) the caption into rect with the DT_* flags.
    virtual void DoDrawText(TRect &rect, unsigned flags);
    void Paint() override;
    bool CanAutoSize(int &newWidth, int &newHeight) override;
    void TextChanged() override;
    void FontChanged() override;
    void EnabledChanged() override { Invalidate(); }

    // The label text as drawn: a space for an empty caption while measuring.
    QString labelText(unsigned flags) const;
    unsigned textFlags() const;

private:
    TAlignment m_alignment = taLeftJustify;
    TTextLayout m_layout = tlTop;
    bool m_wordWrap = false;
    bool m_showAccelChar = true;
    bool m_transparent = true;
};

class LUSTRELKIT_EXPORT TLabel : public TCustomLabel
{
    Q_OBJECT
    QLN_CLASS(TLabel, TCustomLabel)

    explicit TLabel(TComponent *AOwner) : TCustomLabel(AOwner) {}
    ~TLabel() override;
};

class LUSTRELKIT_EXPORT TEllipsedLabel : public TCustomLabel
{
    Q_OBJECT
    QLN_CLASS(TEllipsedLabel, TCustomLabel)

    explicit TEllipsedLabel(TComponent *AOwner) : TCustomLabel(AOwner) {}
    ~TEllipsedLabel() override;

protected:
    void DoDrawText(TRect &rect, unsigned flags) override;
};
