#pragma once

// A picture box that scales its picture to its own size with Lanczos-3 resampling, and
// otherwise shows the kit's default avatar image (or plain white).

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

class LUSTRELKIT_EXPORT TAvatar : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TAvatar, TGraphicControl)

    explicit TAvatar(TComponent *AOwner);
    ~TAvatar() override;

    TPicture *Picture() { return &m_picture; }
    void SetPicture(const TPicture *value);
    bool ShowDefault() const { return m_showDefault; }
    void SetShowDefault(bool value);
    const TBitmap *DefaultImage() const { return &m_default; }

protected:
    void Paint() override;

private:
    TPicture m_picture;
    TBitmap m_default;
    bool m_showDefault = true;
};
