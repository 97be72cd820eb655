#pragma once

// TQLNScreen: the base of every screen (one window of a server application). A screen is
// created by id through its application module with CreateScreen, placed and shown by the
// shell, and uses its module's SOAP client. HighlightByHint points the user at a field.

#include "qlnlib/qlnPropsStore.h"
#include "qlnlib/qlnlib_export.h"

#include "LustrelKit/bForm.h"

#include "qlnplatform/Forms.h"

#include <QString>

class QAction;
class ILocalization;
class THTTPRIO;
class TQLNApp;

class QLNLIB_EXPORT TQLNScreen : public TLustrelForm
{
    Q_OBJECT
    QLN_CLASS(TQLNScreen, TLustrelForm)

    explicit TQLNScreen(TComponent *AOwner);
    ~TQLNScreen() override;

    // published, in this order
    bool AutoCheckScreenAccess() const { return m_autoCheckScreenAccess; }
    void SetAutoCheckScreenAccess(bool v) { m_autoCheckScreenAccess = v; }
    QString HelpTopic() const { return m_helpTopic; }
    void SetHelpTopic(const QString &v) { m_helpTopic = v; }
    bool isModal() const { return m_isModal; }
    void SetisModal(bool v) { m_isModal = v; }
    bool isFixedSize() const { return m_isFixedSize; }
    void SetisFixedSize(bool v) { m_isFixedSize = v; }
    bool DefaultToWindow() const { return m_defaultToWindow; }
    void SetDefaultToWindow(bool v) { m_defaultToWindow = v; }
    TNotifyEvent OnInit;
    TNotifyEvent OnAfterOpen;
    // OnDestroy is the form's; a screen fires it first thing in its destructor.
    TqlnPropsStoreEvent OnSaveSettings;
    TqlnPropsStoreEvent OnLoadSettings;

    ILocalization *Localization() const { return m_localization; }
    void SetLocalization(ILocalization *v) { m_localization = v; }
    int Margin() const { return m_margin; }
    void SetMargin(int Value);

    TQLNApp *App() const { return m_app; }
    // Stores the module, then fires OnInit.
    void SetApp(TQLNApp *App);
    // The module's SOAP client; nil before SetApp.
    THTTPRIO *GetSoapClient() const;
    // The shell's help for HelpTopic of the module's application.
    void CallHelp();
    void HelpActionExecute(TObject *Sender);
    // Called by the host once it has placed the screen; Parent is not used.
    void InsertToParent(TWinControl *Parent);
    void LoadSettings(TObject *Sender, TRegistry *R, const QString &Key) {}
    void SaveSettings(TObject *Sender, TRegistry *R, const QString &Key) {}

    QAction *HelpAction() const { return m_helpAction; }

    void AdjustClientRect(TRect &Rect) override;

protected:
    bool event(QEvent *e) override;

private:
    bool m_autoCheckScreenAccess = false;
    QString m_helpTopic;
    bool m_isModal = false;
    bool m_isFixedSize = false;
    bool m_defaultToWindow = false;
    ILocalization *m_localization = nullptr;
    TQLNApp *m_app = nullptr;
    int m_margin = 7;
    QAction *m_helpAction = nullptr;
};

// The screen registered for ScreenId in App's table, created with Owner and handed App;
// nil when the id or its class is unknown. A refused access check (AutoCheckScreenAccess)
// or an error while handing over the module frees the screen and passes the error on.
QLNLIB_EXPORT TQLNScreen *CreateScreen(TComponent *Owner, TQLNApp *App, const QString &ScreenId);

// Marks in red the labels whose hint is Hint and focuses their focus control (or the
// control whose hint it is); every other label gets its normal colour back.
QLNLIB_EXPORT void HighlightByHint(TWinControl *Control, const QString &Hint);

namespace qln {
// The control a label stands for (the kit's labels carry no FocusControl of their own).
QLNLIB_EXPORT void setLabelFocusControl(TControl *label, TWinControl *control);
QLNLIB_EXPORT TWinControl *labelFocusControl(TControl *label);
} // namespace qln
