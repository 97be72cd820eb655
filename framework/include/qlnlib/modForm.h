#pragma once

// Dialog bases that stay in front of the window they belong to: activating that window
// brings the dialog back to the front. TModFrm belongs to its owner form; TModForm2 to the
// window that was active when it was created.

#include "qlnlib/qlnlib_export.h"

#include "LustrelKit/bForm.h"

#include "qlnplatform/Forms.h"

#include <memory>

class QObject;
class QWidget;

namespace qln {
class ActivationHook;
// The hook in charge of a window's messages (nil: its own handling), and putting another in
// charge, as a component that subclasses the window does.
QLNLIB_EXPORT QObject *currentWindowHook(QWidget *window);
QLNLIB_EXPORT void setCurrentWindowHook(QWidget *window, QObject *hook);
} // namespace qln

class QLNLIB_EXPORT TModFrm : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TModFrm, TLustrelForm)

    explicit TModFrm(TComponent *AOwner);
    ~TModFrm() override;

    // The window this dialog keeps in front of, or nil.
    QWidget *AttachedWindow() const;

protected:
    TModFrm(TComponent *AOwner, bool attachToOwner);
    void attachTo(QWidget *window);
    bool event(QEvent *e) override;

private:
    std::unique_ptr<qln::ActivationHook> m_hook;
};

class QLNLIB_EXPORT TModForm2 : public TModFrm
{
    Q_OBJECT
    QLN_CLASS(TModForm2, TModFrm)

    explicit TModForm2(TComponent *AOwner);
    ~TModForm2() override;
};
