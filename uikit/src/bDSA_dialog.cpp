// TLustrelDSADialog: the don't-show-again behaviour for any form.
//
// The form classes' modal show cannot be replaced in place, so the component watches the
// show and hide of forms of its class through one application-wide event filter: a
// suppressed form is never put on screen and its modal loop ends at once with the stored
// answer; any other form shows as usual and its answer is stored when the modal loop ends.

#include "LustrelKit/bDSA.h"

#include "LustrelKit/bSpecialButtons.h"

#include "qlnplatform/Forms.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariant>

namespace kit {

// Decides, at the moment a modal form is shown, whether the user sees it. Each TLustrelDSADialog
// registers its form's class name in Loaded and withdraws it in its destructor; the filter is
// installed while names are registered. On Show, beforeModalShow either supplies a stored result,
// and the form is suppressed, or lets it appear and starts the countdown. On Hide, afterModalShow
// hands the answer and the check state to storage. The sets of shown and suppressed forms tie each
// Hide to the decision taken at its Show.
class DSAModalInterceptor : public QObject
{
public:
    // Allocated once and not deleted here, so a component destroyed late in the program can still
    // call unpatch.
    static DSAModalInterceptor &instance()
    {
        static DSAModalInterceptor *self = new DSAModalInterceptor;
        return *self;
    }

    void patch(const QString &className)
    {
        // The count lets several live forms share a class name: with two of them it is 2, and the
        // first unpatch leaves 1, so the class stays watched.
        if (m_classes[className]++ == 0 && m_classes.size() >= 1 && !m_installed && qApp) {
            qApp->installEventFilter(this);
            m_installed = true;
        }
    }

    void unpatch(const QString &className)
    {
        auto it = m_classes.find(className);
        if (it == m_classes.end())
            return;
        if (--it->second <= 0)
            m_classes.erase(it);
        // The filter sees the events of the whole application, so it is taken out as soon as no
        // class is registered.
        if (m_classes.empty() && m_installed && qApp) {
            qApp->removeEventFilter(this);
            m_installed = false;
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        // This runs for each event the application delivers, so the cheap type test comes before
        // the casts and lookups.
        if (type != QEvent::Show && type != QEvent::Hide)
            return false;
        if (!watched->isWidgetType())
            return false;
        auto *form = dynamic_cast<TCustomForm *>(static_cast<QWidget *>(watched));
        if (!form)
            return false;
        // Hide is handled before the class lookup: a form recorded at its Show must be cleared
        // even if its class has been unregistered since.
        if (type == QEvent::Hide)
            return formHidden(form);
        // A form already in one of the sets had its decision in this modal run; a further Show
        // must not ask again or restart the countdown.
        if (!form->Modal() || m_shown.contains(form) || m_suppressed.contains(form) ||
            !m_classes.count(QString::fromLatin1(form->ClassName())))
            return false;
        TLustrelDSADialog *dialog = nullptr;
        for (int i = 0; i < form->ComponentCount() && !dialog; ++i)
            dialog = dynamic_cast<TLustrelDSADialog *>(form->Components(i));
        int result = mrCancel;
        bool suppress = true;
        try {
            // Thrown inside the try so that a missing component ends the same way as a failing
            // beforeModalShow: suppressed, with Cancel.
            if (!dialog)
                throw EbDSADialog(QStringLiteral(
                    "LustrelDSADialog patch error: LustrelDSADialog component not found."));
            suppress = dialog->beforeModalShow(result);
        } catch (...) {
            // The modal show cannot fail towards its caller from here: the form stays off
            // the screen, answers Cancel and the error goes to the application.
            suppress = true;
            result = mrCancel;
            platform::handleCurrentException(form);
        }
        QObject *key = form;
        // One connection per form, however often it is shown. By the time destroyed is emitted the
        // form part is gone, so the pointer serves purely as a key; removing it keeps a new form
        // at the same address from inheriting old state.
        if (!m_watched.contains(key)) {
            m_watched.insert(key);
            QObject::connect(form, &QObject::destroyed, this, [this, key] {
                m_shown.remove(key);
                m_suppressed.remove(key);
                m_watched.remove(key);
            });
        }
        if (suppress) {
            m_suppressed.insert(form);
            form->setAttribute(Qt::WA_DontShowOnScreen, true);
            // A set modal result is what ends the modal loop of the form that was not shown.
            form->SetModalResult(result);
            return true; // the form does not see its show
        }
        m_shown.insert(form);
        return false;
    }

private:
    bool formHidden(TCustomForm *form)
    {
        // Removal doubles as the test. The attribute is undone so that the same form can really
        // appear next time, and the form does not see this Hide, just as it did not see its Show.
        if (m_suppressed.remove(form)) {
            form->setAttribute(Qt::WA_DontShowOnScreen, false);
            return true;
        }
        // A form hidden while still modal has not been answered yet: it stays in m_shown, and
        // nothing is stored until a Hide after the modal state has ended.
        if (!form->Modal() && m_shown.remove(form)) {
            for (int i = 0; i < form->ComponentCount(); ++i)
                if (auto *dialog = dynamic_cast<TLustrelDSADialog *>(form->Components(i))) {
                    // Qt does not support exceptions that leave an event handler, so an error
                    // while storing is reported here.
                    try {
                        dialog->afterModalShow(form->ModalResult());
                    } catch (...) {
                        platform::handleCurrentException(form);
                    }
                    break;
                }
        }
        return false;
    }

    std::map<QString, int> m_classes;
    QSet<QObject *> m_shown;
    QSet<QObject *> m_suppressed;
    QSet<QObject *> m_watched;
    bool m_installed = false;
};

} // namespace kit

namespace {

bool hasChecked(TWinControl *control)
{
    // The two known classes are recognised by type; for others a declared Qt property or a dynamic
    // one of that name will do.
    if (dynamic_cast<TLustrelCheckBox *>(control) || dynamic_cast<TLustrelRadio *>(control))
        return true;
    return control->metaObject()->indexOfProperty("Checked") >= 0 ||
           control->property("Checked").isValid();
}

} // namespace

TLustrelDSADialog::TLustrelDSADialog(TComponent *AOwner) : TComponent(AOwner)
{
    m_form = dynamic_cast<TCustomForm *>(AOwner);
    if (!m_form)
        throw EbDSADialog(QStringLiteral("TLustrelDSADialog is only allowed on forms."));
    for (int i = 0; i < m_form->ComponentCount(); ++i) {
        TComponent *c = m_form->Components(i);
        // The component may already be in its owner's list here, so it must not count itself as
        // the second one.
        if (c != this && dynamic_cast<TLustrelDSADialog *>(c))
            throw EbDSADialog(QStringLiteral("The form already has a TLustrelDSADialog component."));
    }
}

TLustrelDSADialog::~TLustrelDSADialog()
{
    CancelCountdown();
    // By now the form may be half destroyed: its class is the one remembered at patch time.
    if (m_patched)
        kit::DSAModalInterceptor::instance().unpatch(m_patchedClass);
    m_patched = false;
}

void TLustrelDSADialog::SetCheckControl(TWinControl *value)
{
    // Every control of this class library carries a caption, so only "Checked" can be
    // missing.
    if (value && !hasChecked(value))
        throw EbDSADialog(QStringLiteral("The specified control has no \"Checked\" property."));
    // The free notification moves from the old control to the new one; a null value just clears
    // the link.
    if (m_checkControl)
        m_checkControl->RemoveFreeNotification(this);
    m_checkControl = value;
    if (value)
        value->FreeNotification(this);
}

void TLustrelDSADialog::SetDialogID(int value)
{
    // Accepted while the component or its form is being loaded, or in the designer. Afterwards the
    // ID is fixed, since it is the key under which the answer is read and stored.
    const bool loading = (ComponentState() & csLoading) ||
                         (m_form && (m_form->ComponentState() & csLoading)) ||
                         (ComponentState() & csDesigning);
    if (!loading)
        throw EbDSADialog(QStringLiteral("The dialog ID can only be changed at design time."));
    m_dialogID = value;
}

void TLustrelDSADialog::Loaded()
{
    TComponent::Loaded();
    // m_patched keeps a repeated Loaded from raising the class count twice, which a single unpatch
    // in the destructor could not balance.
    if (!(ComponentState() & csDesigning) && m_form && !m_patched) {
        m_patchedClass = QString::fromLatin1(m_form->ClassName());
        kit::DSAModalInterceptor::instance().patch(m_patchedClass);
        m_patched = true;
    }
}

void TLustrelDSADialog::Notification(TComponent *AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && m_checkControl &&
        AComponent == static_cast<TComponent *>(m_checkControl.data()))
        m_checkControl = nullptr;
}

int TLustrelDSADialog::SecondsLeft() const { return m_timeout > 0 ? m_secondsLeft : 0; }

void TLustrelDSADialog::CancelCountdown()
{
    if (m_timer) {
        m_timer->stop();
        m_timer.reset();
    }
}

void TLustrelDSADialog::TimerEvent()
{
    // With a timeout of 3 the ticks go 3 to 2 and 2 to 1, each calling DoCountdown, then 1 to 0,
    // which skips it and goes straight to closing.
    const int before = m_secondsLeft;
    --m_secondsLeft;
    if (before != 1)
        DoCountdown();
    if (m_secondsLeft <= 0) {
        CancelCountdown();
        // Without an OnAutoClose handler DoAutoClose returns false and the form closes; a handler
        // that sets handled keeps it open, with the countdown already stopped.
        if (!DoAutoClose() && m_form)
            m_form->Close();
    }
}

void TLustrelDSADialog::DoApplyKeys(TDSAStorage *Storage, const TDSARegItem &DSAInfo)
{
    if (OnApplyKeys)
        OnApplyKeys(this, DSAInfo, Storage);
}

void TLustrelDSADialog::DoUpdateKeys(TDSAStorage *Storage, const TDSARegItem &DSAInfo)
{
    if (OnUpdateKeys)
        OnUpdateKeys(this, DSAInfo, Storage);
}

bool TLustrelDSADialog::DoAutoClose()
{
    bool handled = false;
    if (OnAutoClose)
        OnAutoClose(this, handled);
    return handled;
}

void TLustrelDSADialog::DoCountdown()
{
    if (OnCountdown)
        OnCountdown(this);
}

bool TLustrelDSADialog::checkedOfControl() const
{
    TWinControl *c = m_checkControl.data();
    // With no check control the answer is passed on as not checked.
    if (!c)
        return false;
    if (auto *box = dynamic_cast<TLustrelCheckBox *>(c))
        return box->Checked();
    if (auto *radio = dynamic_cast<TLustrelRadio *>(c))
        return radio->Checked();
    return c->property("Checked").toBool();
}

bool TLustrelDSADialog::beforeModalShow(int &result)
{
    // Asked first without touching result: the caller's value is replaced only when a stored
    // answer exists, and that second call also runs DoApplyKeys.
    if (bGetDSAState(m_dialogID)) {
        bGetDSAState(m_dialogID, result,
                     [this](TDSAStorage *s, const TDSARegItem &item) { DoApplyKeys(s, item); });
        m_form->SetModalResult(result);
        return true;
    }
    if (m_checkControl && !m_ignoreText)
        m_checkControl->SetCaption(bDSACheckBoxCaption(bLocateDSAReg(m_dialogID)));
    if (m_timeout > 0) {
        // Reached only for a form that will be shown. One tick a second makes m_timeout a number
        // of seconds, and m_form as context ends the connection with the form.
        m_secondsLeft = m_timeout;
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(1000);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_form, [this] {
            try {
                TimerEvent();
            } catch (...) {
                platform::handleCurrentException(m_form);
            }
        });
        m_timer->start();
    }
    return false;
}

void TLustrelDSADialog::afterModalShow(int result)
{
    // The user may have answered before the time ran out; the timer must not close a form that is
    // already done.
    CancelCountdown();
    kit::storeDSAAnswer(m_dialogID, checkedOfControl(), result,
                        [this](TDSAStorage *s, const TDSARegItem &item) { DoUpdateKeys(s, item); });
}
