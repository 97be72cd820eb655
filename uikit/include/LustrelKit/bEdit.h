#pragma once

// TLustrelEdit: the kit's skinned single-line edit. An eight-piece frame around the text,
// an optional drop button at the right edge (DoDropDown; Alt+Down), a grey text while
// read-only, and an input history: what the user leaves in the edit is added to the
// suggestions (case-insensitively once, at most HistoryLimit entries, the oldest dropped)
// and, with SaveHistory, kept in the registry under RegPathPrefix + "\" + the edit's name.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bAutoCompleteEdit.h"
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bLabel.h"

#include <QImage>

#include <array>

enum TEditImages { eiTopLeft, eiTop, eiTopRight, eiRight, eiBotRight, eiBot, eiBotLeft, eiLeft };

class LUSTRELKIT_EXPORT TLustrelEdit : public TLustrelAutoCompleteEdit
{
    Q_OBJECT
    QLN_CLASS(TLustrelEdit, TLustrelAutoCompleteEdit)

    explicit TLustrelEdit(TComponent *AOwner);
    // Adds the text to the history a last time and, with SaveHistory, stores it.
    ~TLustrelEdit() override;

    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment value);
    bool ReadOnly() const { return GetReadOnly(); }
    void SetReadOnly(bool value);
    bool GetReadOnly() const;
    bool UseHistory() const { return m_useHistory; }
    void SetUseHistory(bool value);
    bool SaveHistory() const { return m_saveHistory; }
    void SetSaveHistory(bool value) { m_saveHistory = value; }
    QString RegPathPrefix() const { return m_regPathPrefix; }
    void SetRegPathPrefix(const QString &value) { m_regPathPrefix = value; }
    // -1: no limit.
    int HistoryLimit() const { return m_historyLimit; }
    void SetHistoryLimit(int value) { m_historyLimit = value; }
    bool DropButtonVisible() const { return m_buttonVisible; }
    void SetDropButtonVisible(bool value);
    TButtonState ButtonState() const { return m_buttonState; }

    // Adds the text as typed unless blank or already there (ignoring case), then drops the
    // oldest entry when the list is longer than HistoryLimit.
    void AddToHistory();
    // Fills the suggestions from the registry (Loaded does it with SaveHistory); for edits
    // built in code outside a loading bracket.
    void LoadHistory();
    // Presses the drop button: DropDown, then CloseUp.
    void DoDropDown();

    // The default key of the histories.
    static QString DefaultRegPathPrefix();

    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

protected:
    virtual void DropDown();
    virtual void CloseUp();
    void SetButtonState(TButtonState value);
    void DrawButton(TCanvas &canvas, const TRect &rect);
    void RepaintButton();
    void RepaintFrame();
    void UpdateFrame();
    void MouseCancel();
    QImage LoadImage(const QString &name) const;

    void Loaded() override;
    void KeyDown(quint16 &key, TShiftState shift) override;
    void DoExit() override;
    void MouseDown(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int X, int Y) override;
    void MouseMove(TShiftState shift, int X, int Y) override;
    void Resize() override;
    void EnabledChanged() override;
    void ColorChanged() override;
    void paintEvent(QPaintEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

    // The drop button's rectangle in widget coordinates.
    TRect buttonRect() const;

private:
    void updateMargins();
    void buildFrame();

    std::array<QImage, 8> m_images;
    QImage m_frameCache;
    bool m_frameDirty = true;
    TAlignment m_alignment = taLeftJustify;
    bool m_useHistory = false;
    bool m_saveHistory = false;
    QString m_regPathPrefix;
    int m_historyLimit = 5;
    bool m_buttonVisible = false;
    TButtonState m_buttonState = bsUp;
    bool m_mouseOverButton = false;
    bool m_droppingDown = false;
    bool m_historySaved = false;
};
