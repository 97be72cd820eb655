#pragma once

// TLustrelAutoCompleteEdit: the kit's single-line edit with auto-completion. The text is
// typed into a frameless QLineEdit that fills the control's client area; the suggestions
// come from the edit's own AutoCompleteItems through a TAutoCompleteSource (the string
// enumeration the system's auto-complete object asks) and show in a QCompleter list.
// Enter while that list is open closes it instead of pressing the form's default button.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Classes.h"
#include "qlnplatform/Controls.h"

#include <QFlags>
#include <QPointer>
#include <QStringList>

#include <memory>

class QCompleter;
class QLineEdit;
class QStringListModel;
class TLustrelAutoCompleteEdit;

enum TAutoCompleteOption : unsigned {
    acoAutoSuggest = 0x01,
    acoAutoAppend = 0x02,
    acoSearch = 0x04,
    acoFilterPrefixes = 0x08,
    acoUseTab = 0x10,
    acoUpDownKeyDropsList = 0x20,
    acoRTLReading = 0x40,
};
Q_DECLARE_FLAGS(TAutoCompleteOptions, TAutoCompleteOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAutoCompleteOptions)

// Result codes of the string enumeration.
constexpr int AC_S_OK = 0;
constexpr int AC_S_FALSE = 1;
constexpr int AC_E_OUTOFMEMORY = int(0x8007000E);
constexpr int AC_E_INVALIDARG = int(0x80070057);

// The edit's strings as an enumeration: Next hands out up to n strings from the current
// index on, Skip moves on, Reset starts over, Clone copies the position.
class LUSTRELKIT_EXPORT TAutoCompleteSource
{
public:
    explicit TAutoCompleteSource(TLustrelAutoCompleteEdit *edit, int index = 0);
    virtual ~TAutoCompleteSource();

    // S_OK when all n strings were delivered, S_FALSE when fewer; a negative count is
    // refused (E_INVALIDARG) and leaves the index where it was, for Skip too.
    int Next(int n, QStringList &out, int *fetched = nullptr);
    int Skip(int n);
    int Reset();
    std::unique_ptr<TAutoCompleteSource> Clone() const;
    int Index() const { return m_index; }

private:
    QPointer<TLustrelAutoCompleteEdit> m_edit;
    int m_index = 0;
};

class LUSTRELKIT_EXPORT TLustrelAutoCompleteEdit : public TWinControl
{
    Q_OBJECT
    QLN_CLASS(TLustrelAutoCompleteEdit, TWinControl)

    explicit TLustrelAutoCompleteEdit(TComponent *AOwner);
    ~TLustrelAutoCompleteEdit() override;

    TStringList *AutoCompleteItems() { return &m_items; }
    const TStringList *AutoCompleteItems() const { return &m_items; }
    // Copies the strings.
    void SetAutoCompleteItems(const TStringList *value);
    void SetAutoCompleteItems(const QStringList &value);
    TAutoCompleteOptions AutoCompleteOptions() const { return m_options; }
    void SetAutoCompleteOptions(TAutoCompleteOptions value);
    bool AutoCompleteEnabled() const { return m_enabled; }
    void SetAutoCompleteEnabled(bool value);

    // The edit part.
    QLineEdit *Editor() const { return m_editor; }
    int MaxLength() const;
    void SetMaxLength(int value);
    QChar PasswordChar() const { return m_passwordChar; }
    void SetPasswordChar(QChar value);
    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    QString SelText() const;
    void SelectAll();
    // Removes the selected text (the masked edit blanks its positions instead).
    virtual void ClearSelection();
    bool Modified() const { return m_modified; }
    void SetModified(bool value) { m_modified = value; }
    void CopyToClipboard();
    void CutToClipboard();
    void PasteFromClipboard();

    // The completion list (nullptr before the object is connected).
    QCompleter *Completer() const { return m_completer; }
    // Re-reads the strings from the source into the list. Changes to AutoCompleteItems
    // are taken over once per batch: when events are next processed, or at the next key.
    void RefreshSuggestions();

    TNotifyEvent OnChange;

protected:
    void CreateAutoComplete();
    virtual std::unique_ptr<TAutoCompleteSource> GetAutoCompleteSource();
    void UpdateAutoComplete();
    // The edit's key filter: Enter while the list is open closes the list.
    virtual bool EditExWndProc(QObject *watched, QEvent *event);
    virtual void Change();
    void TextChanged() override;
    void FontChanged() override;
    void ColorChanged() override;
    void EnabledChanged() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void Resize() override;
    // Places the edit part on the client area (after the frame margins change).
    void layoutEditor();
    // Text colour of the edit part.
    void setEditorTextColor(TColor color);

    QLineEdit *m_editor = nullptr;

private:
    void editorTextEdited(const QString &text);
    void suggestionsChanged();
    void flushSuggestions();

    TStringList m_items;
    TAutoCompleteOptions m_options;
    bool m_enabled = true;
    QCompleter *m_completer = nullptr;
    QStringListModel *m_model = nullptr;
    QChar m_passwordChar;
    bool m_modified = false;
    bool m_syncing = false;
    bool m_refreshPending = false;
};
