#pragma once

// The kit's three skinned buttons and the glyph machinery they share: TLustrelButton (the
// push button of every dialog: focus, default/cancel, modal result, kinds), the window-less
// TLustrelSpeedButton and TLustrelToolButton (groups, down state, drop-down menu), and
// TButtonGlyph with its per-size image lists kept in one process-wide cache.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Controls.h"
#include "qlnplatform/Graphics.h"
#include "qlnplatform/Types.h"

#include <QImage>

#include <array>
#include <functional>
#include <memory>
#include <vector>

enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// Slots of the push button's skin: the 8-piece frame order (TopLeft, Top, TopRight, Right,
// BotRight, Bot, BotLeft, Left) for the normal, hot, pressed and focused sets.
enum TButtonImages {
    biTopLeft, biTop, biTopRight, biRight, biBotRight, biBot, biBotLeft, biLeft,
    biTopLeftH, biTopH, biTopRightH, biRightH, biBotRightH, biBotH, biBotLeftH, biLeftH,
    biTopLeftP, biTopP, biTopRightP, biRightP, biBotRightP, biBotP, biBotLeftP, biLeftP,
    biTopLeftD, biTopD, biTopRightD, biRightD, biBotRightD, biBotD, biBotLeftD, biLeftD
};
enum TToolButtonImages {
    tbiTopLeft, tbiTopRight, tbiBotRight, tbiBotLeft, tbiLeftFill, tbiRightFill,
    tbiTopLeftH, tbiTopRightH, tbiBotRightH, tbiBotLeftH, tbiLeftFillH, tbiRightFillH
};

// An image list of one size: slots are reused, deleting only frees the slot.
class LUSTRELKIT_EXPORT TGlyphList
{
public:
    TGlyphList(int width, int height);
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return m_count; }
    // Adds the image with every pixel of maskColor made transparent; answers the slot.
    int AddMasked(const QImage &image, TColor maskColor);
    void Delete(int index);
    const QImage &Image(int index) const;
    void Draw(TCanvas &canvas, int index, int x, int y) const;

private:
    int m_width;
    int m_height;
    int m_count = 0;
    std::vector<QImage> m_images;
    std::vector<bool> m_used;
};

// The process-wide set of glyph lists, one per image size.
class LUSTRELKIT_EXPORT TGlyphCache
{
public:
    ~TGlyphCache();
    TGlyphList *GetList(int width, int height);
    void ReturnList(TGlyphList *list);
    bool Empty() const { return m_lists.empty(); }
    int ListCount() const { return int(m_lists.size()); }

    static TGlyphCache *instance(); // created on first use
    static TGlyphCache *existing(); // nullptr when there is none
    static void releaseIfEmpty();

private:
    std::vector<std::unique_ptr<TGlyphList>> m_lists;
};

namespace kit {

// The pure arithmetic of a glyph-and-caption layout inside a client rectangle.
struct ButtonLayoutResult
{
    TPoint glyphPos;
    TRect textBounds;
};
LUSTRELKIT_EXPORT ButtonLayoutResult calcButtonLayout(const TRect &client, const TPoint &offset,
                                                      TSize glyphSize, TSize textSize,
                                                      TButtonLayout layout, int margin,
                                                      int spacing, bool rightToLeft);

// The eight images of a frame set in frame order; null images draw nothing.
using FrameImages = std::array<const QImage *, 8>;

// The push button's face (also the speed button's): the two 5-band gradients with the
// split one pixel lower when pressed, the corners 1:1 and the edges stretched.
LUSTRELKIT_EXPORT void paintButtonFace(TCanvas &canvas, int width, int height,
                                       const FrameImages &frame, bool pressed);
// The tool button's pill: gradient or hot fill, end fills, outline and corners.
// images: TopLeft, TopRight, BotRight, BotLeft, LeftFill, RightFill of the chosen set.
LUSTRELKIT_EXPORT void paintToolButtonFace(TCanvas &canvas, int width, int height,
                                           const std::array<const QImage *, 6> &images,
                                           bool pressed, bool hot);
// The eight points of the push button's window region.
LUSTRELKIT_EXPORT std::vector<TPoint> pushButtonRegion(int width, int height);

// The banded gradient the buttons paint with (same rule as the kit's FillGradientX).
LUSTRELKIT_EXPORT bool fillGradient(TCanvas &canvas, const TRect &rect, int bands, TColor start,
                                    TColor end, bool vertical = true);
// A skin image by name from the kit's resources (null image when missing), shared.
LUSTRELKIT_EXPORT const QImage &skinImage(const QString &name);
// Magenta-keyed drawing of a whole image 1:1 or stretched.
LUSTRELKIT_EXPORT void drawSkin(TCanvas &canvas, int x, int y, const QImage *image);
LUSTRELKIT_EXPORT void drawSkinStretch(TCanvas &canvas, const TRect &dest, const QImage *image,
                                       int srcWidth = -1, int srcHeight = -1);

} // namespace kit

// A button's glyph: a strip of up to four equal state images (up, disabled, down,
// exclusive), turned into masked images in the shared glyph list on demand.
class LUSTRELKIT_EXPORT TButtonGlyph
{
public:
    TButtonGlyph();
    TButtonGlyph(const TButtonGlyph &) = delete;
    TButtonGlyph &operator=(const TButtonGlyph &) = delete;
    ~TButtonGlyph();

    TBitmap *Glyph() { return &m_original; }
    const TBitmap *Glyph() const { return &m_original; }
    void SetGlyph(const TBitmap *value);
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int value);
    TColor TransparentColor() const { return m_transparentColor; }

    void Invalidate();
    int CreateButtonGlyph(TButtonState state);
    void DrawButtonGlyph(TCanvas &canvas, const TPoint &pos, TButtonState state, bool transparent);
    void DrawButtonText(TCanvas &canvas, const QString &caption, const TRect &textBounds,
                        TButtonState state, unsigned biDiFlags);
    kit::ButtonLayoutResult CalcButtonLayout(TCanvas &canvas, const TRect &client,
                                             const TPoint &offset, const QString &caption,
                                             TButtonLayout layout, int margin, int spacing,
                                             unsigned biDiFlags) const;
    TRect Draw(TCanvas &canvas, const TRect &client, const TPoint &offset, const QString &caption,
               TButtonLayout layout, int margin, int spacing, TButtonState state,
               bool transparent, unsigned biDiFlags);

    // The glyph's image size (0 x 0 without a glyph).
    TSize ImageSize() const;
    // The image made for a state, or null.
    const QImage *StateImage(TButtonState state) const;

    std::function<void()> OnChange;

private:
    void GlyphChanged();

    TBitmap m_original;
    TColor m_transparentColor = clOlive;
    int m_numGlyphs = 1;
    std::array<int, 4> m_indexes{{-1, -1, -1, -1}};
    TGlyphList *m_glyphList = nullptr;
};

// ---------------------------------------------------------------------------------------

enum TLustrelButtonKind {
    bkCustom, bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose, bkAbort, bkRetry, bkIgnore, bkAll
};

namespace kit {
// The caption of a kind from the kit's string table ("OK", "Cancel", "&Help" ...).
LUSTRELKIT_EXPORT QString buttonKindCaption(TLustrelButtonKind kind);
// The kind's glyph (two images: normal, disabled), loaded once per process; may be empty.
LUSTRELKIT_EXPORT const TBitmap *buttonKindGlyph(TLustrelButtonKind kind);
// What shows a help topic for bkHelp; without one the help button clicks normally.
LUSTRELKIT_EXPORT void setHelpHandler(std::function<void(int helpContext)> handler);
// The help context of a control: its "HelpContext" property (0 when none).
LUSTRELKIT_EXPORT int helpContextOf(const TControl *control);
} // namespace kit

// The push button of every dialog: a focusable window with Default, Cancel and
// ModalResult, a gradient skin with normal, hot, pressed and focused frames, a rounded
// window region, a glyph and the predefined kinds (bkOK ... bkAll).
class LUSTRELKIT_EXPORT TLustrelButton : public TButtonControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelButton, TButtonControl)

    explicit TLustrelButton(TComponent *AOwner);
    ~TLustrelButton() override;

    TBitmap *Glyph() { return m_glyph.Glyph(); }
    void SetGlyph(const TBitmap *value);
    // bkCustom once Default, Cancel, ModalResult or the glyph no longer match the kind.
    TLustrelButtonKind Kind() const;
    void SetKind(TLustrelButtonKind value);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return m_margin; }
    void SetMargin(int value);
    int NumGlyphs() const { return m_glyph.NumGlyphs(); }
    void SetNumGlyphs(int value);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int value);
    bool IsCustomCaption() const;

    // bkHelp shows help, bkClose closes the form, others click normally.
    void Click() override;

    // For tests and the showcase: the skin set the next paint uses (0 normal, 1 hot,
    // 2 pressed, 3 focused) and the state.
    int FrameSet() const;
    TButtonState PaintState() const;
    bool Hot() const { return m_hot; }
    bool Pressed() const { return m_pressed; }

protected:
    void Paint() override;
    void Resize() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseMove(TShiftState shift, int X, int Y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int X, int Y) override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void KeyUp(quint16 &key, TShiftState shift) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void FontChanged() override;
    void DoEnter() override;
    void DoExit() override;
    void updateBackground() override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void MakeRgn();

    TButtonGlyph m_glyph;
    TLustrelButtonKind m_kind = bkCustom;
    TButtonLayout m_layout = blGlyphLeft;
    int m_margin = -1;
    int m_spacing = 4;
    bool m_hot = false;
    bool m_pressed = false;   // mouse held inside, or Space held
    bool m_tracking = false;  // left button went down on the button
    bool m_spaceDown = false;
    bool m_modifiedGlyph = false;
    bool m_settingKind = false;
};

// Shared state machine of the window-less speed and tool buttons.
class LUSTRELKIT_EXPORT TLustrelFlatButtonBase : public TGraphicControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelFlatButtonBase, TGraphicControl)

    explicit TLustrelFlatButtonBase(TComponent *AOwner);
    ~TLustrelFlatButtonBase() override;

    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int value);
    bool Down() const { return m_down; }
    void SetDown(bool value);
    TBitmap *Glyph() { return m_glyph.Glyph(); }
    void SetGlyph(const TBitmap *value);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout value);
    int Margin() const { return m_margin; }
    void SetMargin(int value);
    int NumGlyphs() const { return m_glyph.NumGlyphs(); }
    void SetNumGlyphs(int value);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int value);

    TButtonState State() const { return m_state; }
    bool Hot() const { return m_hot; }
    // Shown hot with a focus rectangle while a tool bar's keyboard focus rests on it
    // (the button itself never takes the focus).
    bool KeyboardFocus() const { return m_keyboardFocus; }
    void SetKeyboardFocus(bool value);
    void Click() override;
    bool DialogChar(QChar ch, TShiftState shift) override;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseMove(TShiftState shift, int X, int Y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseEnter() override;
    void MouseLeave() override;
    void EnabledChanged() override;
    void TextChanged() override;
    void FontChanged() override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void UpdateTracking();
    void UpdateExclusive();
    // Another button of the same group went down.
    void ButtonPressed(int groupIndex, TLustrelFlatButtonBase *sender);
    // The state at paint time (disabled and coming back from disabled).
    TButtonState paintState();
    virtual void glyphChanged() { Invalidate(); }

    TButtonGlyph m_glyph;
    TButtonState m_state = bsUp;
    bool m_hot = false;
    bool m_tracking = false;
    bool m_down = false;
    bool m_allowAllUp = false;
    int m_groupIndex = 0;
    TButtonLayout m_layout = blGlyphLeft;
    int m_margin = -1;
    int m_spacing = 4;
    bool m_transparentFlag = false;
    bool m_keyboardFocus = false;
};

class LUSTRELKIT_EXPORT TLustrelSpeedButton : public TLustrelFlatButtonBase
{
    Q_OBJECT
    QLN_CLASS(TLustrelSpeedButton, TLustrelFlatButtonBase)

    explicit TLustrelSpeedButton(TComponent *AOwner);
    ~TLustrelSpeedButton() override;

    // Published but without effect: the speed button always paints its skin.
    bool Transparent() const { return m_transparentProp; }
    void SetTransparent(bool value) { m_transparentProp = value; }

protected:
    void Paint() override;

private:
    bool m_transparentProp = false;
};


class LUSTRELKIT_EXPORT TLustrelToolButton : public TLustrelFlatButtonBase
{
    Q_OBJECT
    QLN_CLASS(TLustrelToolButton, TLustrelFlatButtonBase)

    explicit TLustrelToolButton(TComponent *AOwner);
    ~TLustrelToolButton() override;

    TCustomPopupMenu *DropDownMenu() const { return m_dropDownMenu; }
    void SetDropDownMenu(TCustomPopupMenu *value);
    // Images as a list of equal-size images (the image-list role).
    const std::vector<QImage> *Images() const { return m_images; }
    void SetImages(const std::vector<QImage> *value);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int value);
    bool AutoSizeButton() const { return AutoSize(); }

    void Click() override;
    // Computes the width for AutoSize: caption + glyph + Spacing + 20 (+ 8 with a menu).
    void AdjustBounds();

    std::function<void(TObject *Sender)> OnDropDown;
    // Where the menu would show and how wide it was estimated (for tests).
    TPoint LastDropDownPos() const { return m_lastDropDownPos; }
    int DropDownCount() const { return m_dropDownCount; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void Loaded() override;
    void TextChanged() override;
    void FontChanged() override;
    void Notification(TComponent *AComponent, TOperation Operation) override;
    bool event(QEvent *e) override;
    void glyphChanged() override;
    virtual void DoDropDown();
    void DropDown();

private:
    void dropDownPress();
    void updateImageGlyph();

    TCustomPopupMenu *m_dropDownMenu = nullptr;
    const std::vector<QImage> *m_images = nullptr;
    int m_imageIndex = -1;
    bool m_ignoreNextClick = false;
    qint64 m_lastDropDown = 0; // ms, 0 = none
    bool m_toggle = false;
    TPoint m_lastDropDownPos;
    int m_dropDownCount = 0;
};
