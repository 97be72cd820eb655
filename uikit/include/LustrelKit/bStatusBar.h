#pragma once

// Status bars. TCustomStatusBar is the system status bar: panels laid out from the left
// (the last one takes the rest), text, owner-drawn or a single simple panel, and the size
// grip of a sizeable window. TLustrelStatusBar draws it over a copy of the window
// background with dotted separators between panels and the kit's own size grip.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bLabel.h"

#include "qlnplatform/Controls.h"

#include <QImage>

#include <functional>
#include <memory>
#include <vector>

class TCustomStatusBar;
class TStatusPanels;

enum TStatusPanelStyle { psText, psOwnerDraw };
enum TStatusPanelBevel { pbNone, pbLowered, pbRaised };
enum TStatusBarImages { sbiBackground, sbiSizeGrip };

class LUSTRELKIT_EXPORT TStatusPanel
{
public:
    explicit TStatusPanel(TStatusPanels *collection);
    virtual ~TStatusPanel();

    QString Text() const { return m_text; }
    void SetText(const QString &value);
    int Width() const { return m_width; }
    void SetWidth(int value);
    TStatusPanelStyle Style() const { return m_style; }
    void SetStyle(TStatusPanelStyle value);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    TStatusPanelBevel Bevel() const { return m_bevel; }
    void SetBevel(TStatusPanelBevel value);
    int Index() const;
    TStatusPanels *Collection() const { return m_collection; }

private:
    void changed();

    TStatusPanels *m_collection;
    QString m_text;
    int m_width = 50;
    TStatusPanelStyle m_style = psText;
    TAlignment m_alignment = taLeftJustify;
    TStatusPanelBevel m_bevel = pbLowered;
};

// The kit's panel: owner-drawn from creation.
class LUSTRELKIT_EXPORT TLustrelStatusPanel : public TStatusPanel
{
public:
    explicit TLustrelStatusPanel(TStatusPanels *collection);
};

class LUSTRELKIT_EXPORT TStatusPanels
{
public:
    explicit TStatusPanels(TCustomStatusBar *owner);
    ~TStatusPanels();
    TStatusPanels(const TStatusPanels &) = delete;
    TStatusPanels &operator=(const TStatusPanels &) = delete;

    TCustomStatusBar *Owner() const { return m_owner; }
    int Count() const { return int(m_items.size()); }
    // nullptr outside the list.
    TStatusPanel *Items(int index) const;
    TStatusPanel *operator[](int index) const { return Items(index); }
    // A panel of the status bar's panel class.
    TStatusPanel *Add();
    void Delete(int index);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int IndexOf(const TStatusPanel *panel) const;

private:
    friend class TStatusPanel;
    void changed();

    TCustomStatusBar *m_owner;
    std::vector<std::unique_ptr<TStatusPanel>> m_items;
    int m_updateCount = 0;
};

using TDrawPanelEvent = std::function<void(TCustomStatusBar *StatusBar, TStatusPanel *Panel, const TRect &Rect)>;

class LUSTRELKIT_EXPORT TCustomStatusBar : public TCustomControl
{
    Q_OBJECT
    QLN_CLASS(TCustomStatusBar, TCustomControl)

    explicit TCustomStatusBar(TComponent *AOwner);
    ~TCustomStatusBar() override;

    TStatusPanels *Panels() { return m_panels.get(); }
    const TStatusPanels *Panels() const { return m_panels.get(); }
    bool SimplePanel() const { return m_simplePanel; }
    void SetSimplePanel(bool value);
    QString SimpleText() const { return m_simpleText; }
    void SetSimpleText(const QString &value);
    // The system's size grip in the corner of a sizeable window.
    bool SizeGrip() const { return m_sizeGrip; }
    void SetSizeGrip(bool value);

    // The panel's rectangle in client coordinates (what the system hands owner drawing):
    // panels follow each other with a 2-pixel gap, the last one reaches the right edge.
    TRect PanelRect(int index) const;
    // True on a window the user can resize (sizeable or sizeable tool window).
    bool ParentSizeable() const;

    TDrawPanelEvent OnDrawPanel;

protected:
    // Owner drawing of a panel; raises OnDrawPanel.
    virtual void DrawPanel(TStatusPanel *panel, const TRect &rect);
    // The class of a new panel.
    virtual std::unique_ptr<TStatusPanel> CreatePanel(TStatusPanels *collection);
    // The rectangle of the size grip the user drags (empty when there is none).
    virtual TRect sizeGripRect() const;
    void panelsChanged();

    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseMove(TShiftState shift, int X, int Y) override;
    void MouseLeave() override;

private:
    friend class TStatusPanels;
    std::unique_ptr<TStatusPanels> m_panels;
    bool m_simplePanel = false;
    QString m_simpleText;
    bool m_sizeGrip = true;
    bool m_gripCursor = false;
};

class LUSTRELKIT_EXPORT TLustrelStatusBar : public TCustomStatusBar
{
    Q_OBJECT
    QLN_CLASS(TLustrelStatusBar, TCustomStatusBar)

    explicit TLustrelStatusBar(TComponent *AOwner);
    ~TLustrelStatusBar() override;

    // The parent image under the bar, built on first paint and dropped on resize.
    const QImage &Cache() const { return m_cache; }

protected:
    void DrawPanel(TStatusPanel *panel, const TRect &rect) override;
    // The 10 x 10 grip at (right - 11, bottom - 11), only for the last panel of a
    // sizeable window.
    virtual void DrawSizeGrip(const TRect &rect, bool isLast);
    void CheckCache();
    std::unique_ptr<TStatusPanel> CreatePanel(TStatusPanels *collection) override;
    TRect sizeGripRect() const override;

    void Paint() override;
    void Resize() override;
    void updateBackground() override;
    void moveEvent(QMoveEvent *e) override;

private:
    QImage m_images[2];
    QImage m_cache;
};
