#pragma once

// TLustrelModalForm: the base of modal dialogs. It has a task-bar button of its own and,
// while it exists, activating its owner window brings the dialog to the front instead, so
// a dialog can never hide behind the window that opened it.

#include "LustrelKit/LustrelKit_export.h"

#include "LustrelKit/bForm.h"

#include <QPointer>

class LUSTRELKIT_EXPORT TLustrelModalForm : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TLustrelModalForm, TLustrelForm)

    explicit TLustrelModalForm(TComponent *AOwner);
    ~TLustrelModalForm() override;

    // True while the owner's activation is redirected to this form.
    bool Hooked() const { return m_hooked; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void HookFormProc();

    QPointer<QWidget> m_ownerWindow;
    bool m_hooked = false;
};
