#pragma once

// TCustomLustrelMaskEdit: the skinned edit with an edit mask in the class library's syntax,
// "mask;save literals;blank" - for example "!99/99/9999;1; ". Mask characters: L l (letter,
// required/optional), A a (letter or digit), C c (any character), 0 9 (digit), # (digit or
// sign, optional), > < <> (upper, lower, no case from here on), \ (next character is a
// literal), ! (optional characters count as leading blanks), _ (a blank literal); anything
// else is a literal. The edit shows every position, literals fixed and unfilled positions
// as the blank character; the cursor steps over literals, typed characters are checked per
// position, cut and paste respect the mask, Esc restores the text from before editing, and
// leaving an edit whose modified text does not fill the mask puts the focus back and raises
// EDBEditError.

#include "LustrelKit/LustrelKit_export.h"
#include "LustrelKit/bEdit.h"

#include "qlnplatform/SysUtils.h"

#include <QChar>
#include <QString>

class QValidator;

#include <vector>

QLN_DECLARE_EXCEPTION_EXPORT(EDBEditError, Exception, LUSTRELKIT_EXPORT)

namespace kit {

// A parsed edit mask.
class LUSTRELKIT_EXPORT EditMask
{
public:
    struct Position
    {
        bool literal = true;
        QChar ch;      // the literal, or the mask character of an edit position
        int caseMode = 0; // 0 as typed, 1 upper, 2 lower
    };

    EditMask() = default;
    explicit EditMask(const QString &mask);

    bool IsEmpty() const { return m_positions.empty(); }
    int Length() const { return int(m_positions.size()); }
    const Position &At(int i) const { return m_positions[size_t(i)]; }
    bool IsEditPos(int i) const { return i >= 0 && i < Length() && !At(i).literal; }
    bool IsRequired(int i) const;
    bool SaveLiterals() const { return m_save; }
    QChar Blank() const { return m_blank; }
    bool LeadingBlanks() const { return m_leading; }

    // The character as it is stored at position i (case applied), or a null QChar when it
    // does not fit the position.
    QChar Accept(int i, QChar c) const;
    // The shown text with nothing typed.
    QString EmptyText() const;
    // A shown text from a value: with saved literals character by character, else the
    // value's characters fill the edit positions in order.
    QString Format(const QString &value) const;
    // The value of a shown text: literals kept when saved, blanks as spaces, and the
    // optional blanks trimmed at the end (or at the start with "!") when literals are not.
    QString Value(const QString &shown) const;
    // Whether a shown text has the mask's shape: every position there, literals in place,
    // edit positions blank or holding what they accept.
    bool Fits(const QString &shown) const;
    // The first position that keeps the text from satisfying the mask, or -1.
    int FirstInvalid(const QString &shown) const;

private:
    std::vector<Position> m_positions;
    bool m_save = true;
    QChar m_blank = u'_';
    bool m_leading = false;
};

} // namespace kit

class LUSTRELKIT_EXPORT TCustomLustrelMaskEdit : public TLustrelEdit
{
    Q_OBJECT
    QLN_CLASS(TCustomLustrelMaskEdit, TLustrelEdit)

    explicit TCustomLustrelMaskEdit(TComponent *AOwner);
    ~TCustomLustrelMaskEdit() override;

    QString EditMask() const { return m_maskText; }
    void SetEditMask(const QString &value);
    const kit::EditMask &Mask() const { return m_mask; }
    bool IsMasked() const { return !m_mask.IsEmpty(); }

    // The shown text with literals and blanks.
    QString EditText() const;
    void SetEditText(const QString &value);
    // The value (see kit::EditMask::Value); the shown text without a mask.
    QString Text() const;
    void SetText(const QString &value);
    int GetTextLen() const { return int(Text().size()); }
    int MaxLength() const;
    void SetMaxLength(int value);

    void Clear();
    // Back to the text from before editing.
    void Reset();
    // Raises EDBEditError when the modified text does not satisfy the mask.
    void ValidateEdit();
    virtual bool Validate(const QString &value, int &pos) const;
    // Types one character at the cursor as the mask allows; false when refused.
    bool InputChar(QChar &NewChar);
    // Types a string at the cursor; stops at the first refused character.
    void InputString(const QString &value);
    void DeleteSelection();
    // With a mask, the selection's positions become blanks.
    void ClearSelection() override;
    void CutToClipboard();
    void PasteFromClipboard();

    int GetFirstEditChar() const;
    int GetLastEditChar() const;
    int GetNextEditChar(int offset) const;
    int GetPriorEditChar(int offset) const;

protected:
    void KeyDown(quint16 &key, TShiftState shift) override;
    void KeyPress(QChar &key) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void DoEnter() override;
    void DoExit() override;
    virtual void ValidateError(int pos);
    virtual bool EditCanModify() const { return !ReadOnly(); }
    // The original names this SetCursor; here that name is the mouse cursor's.
    void SetEditCursor(int pos);
    void CheckCursor();

private:
    void placeCursor();
    void setShown(const QString &shown);
    bool ArrowKeys(quint16 key, TShiftState shift);
    // Ctrl with Backspace or Delete blanks the whole field on that side of the cursor.
    bool DeleteKeys(quint16 key, bool wholeField);

    QString m_maskText;
    kit::EditMask m_mask;
    QString m_oldText;
    int m_maxLength = 0;
    bool m_settingCursor = false;
    bool m_reentering = false;
    QValidator *m_shapeValidator = nullptr;
};
