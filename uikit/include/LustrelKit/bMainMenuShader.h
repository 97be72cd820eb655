#pragma once

// A two-line shade drawn under a window's main menu, so the menu bar meets the metallic
// wallpaper with a soft edge.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"

class LUSTRELKIT_EXPORT TMainMenuShader : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TMainMenuShader, TGraphicControl)

    explicit TMainMenuShader(TComponent *AOwner);
    ~TMainMenuShader() override;

protected:
    void Paint() override;
};
