#pragma once

// The question before a single-file download: open the file after fetching it, save it where
// the user chooses, or fetch nothing (Cancel).

#include "qlnlib/modForm.h"
#include "qlnlib/qlnlib_export.h"

class TDottedDivider;
class TLabel;
class TLustrelButton;
namespace kit {
class MessagePicture;
}

class QLNLIB_EXPORT TffConfirmDownload : public TModForm2
{
    Q_OBJECT
    QLN_CLASS(TffConfirmDownload, TModForm2)

    explicit TffConfirmDownload(TComponent *AOwner);
    ~TffConfirmDownload() override;

    kit::MessagePicture *Image1 = nullptr;
    TLabel *lbInfo = nullptr;
    TDottedDivider *DottedDivider1 = nullptr;
    TLustrelButton *btnOpen = nullptr;
    TLustrelButton *btnSave = nullptr;
    TLustrelButton *btnCancel = nullptr;

    void InitInfo(const QString &FileName);
    void FormCreate(TObject *Sender);
    void btnOpenClick(TObject *Sender);
    void btnSaveClick(TObject *Sender);

    bool SaveChosen() const { return m_saveChosen; }

private:
    bool m_saveChosen = false;
};
