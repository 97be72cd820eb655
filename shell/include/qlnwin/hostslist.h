#pragma once

// TffHostList: the host records in alphabetical order, with New, Modify and Delete (also
// in the list's context menu). Records live machine-wide (HKEY_LOCAL_MACHINE); the list is
// reloaded from there after every change.

#include "qlnlib/modForm.h"

#include "LustrelKit/bButtons.h"
#include "LustrelKit/bComboBox.h"
#include "LustrelKit/bControlFrame.h"
#include "LustrelKit/bLabel.h"


#include <QIcon>

class QAction;
class QMenu;
class THostInfo;
class TListBox;

class TffHostList : public TModFrm
{
    Q_OBJECT
    QLN_CLASS(TffHostList, TModFrm)

    explicit TffHostList(TComponent *AOwner);
    ~TffHostList() override;

    TLabel *lbHeader;
    TLustrelControlFrame *frHosts;
    TListBox *lbHosts;
    TLustrelButton *btnNew;
    TLustrelButton *btnEdit;
    TLustrelButton *btnDelete;
    TLustrelButton *btnCancel;
    QMenu *PopupMenu1;
    QAction *New1;
    QAction *Modify1;
    QAction *Delete1;
    QIcon HostImage;

    void FormCreate(TObject *Sender);
    void btnNewClick(TObject *Sender);
    void btnEditClick(TObject *Sender);
    void btnDeleteClick(TObject *Sender);
    void lbHostsMeasureItem(TWinControl *Control, int Index, int &Height);
    void lbHostsDrawItem(TWinControl *Control, int Index, const TRect &Rect, TOwnerDrawState State);

    // Fills the list box from the login module's records.
    void FillList();
    THostInfo *SelectedHost() const;
};

namespace shell {
// The subkey name for a new record: "Host" and the smallest free number below the count of
// existing subkeys, else that count.
QString newHostKeyName(const QStringList &existing);
} // namespace shell
