#pragma once

// TqlnPropsStore makes a window remember its position, size and state between runs: it
// restores the stored placement the first time the form is shown and writes it back when
// the form closes or goes away. Two events let the owner keep values of its own there.

#include "qlnlib/qlnlib_export.h"

#include "qlnplatform/Classes.h"
#include "qlnplatform/Registry.h"

#include <QString>

#include <functional>
#include <memory>

class QEvent;
class TForm;

// R has its root at HKEY_CURRENT_USER and no key open; the handler opens Key itself.
using TqlnPropsStoreEvent = std::function<void(TObject *Sender, TRegistry *R, const QString &Key)>;

namespace qln {
class PropsStoreFilter;

// A window placement as stored: frame position, client size.
struct Placement
{
    qint64 left = 0;
    qint64 top = 0;
    qint64 clientWidth = 0;
    qint64 clientHeight = 0;
};

// Applies a stored placement so that the form lands on a screen: the client size within
// the form's limits and the work area, and, when the position came from the store, the
// title bar on a visible screen (moved into the nearest work area when it is not).
QLNLIB_EXPORT void applyPlacement(TForm *form, const Placement &placement, bool positioned);
}

class QLNLIB_EXPORT TqlnPropsStore : public TComponent
{
    QLN_CLASS(TqlnPropsStore, TComponent)

    explicit TqlnPropsStore(TComponent *AOwner);
    ~TqlnPropsStore() override;

    // published
    QString RegistryKey() const { return m_registryKey; }
    void SetRegistryKey(const QString &v) { m_registryKey = v; }
    TqlnPropsStoreEvent OnSaveProps;
    TqlnPropsStoreEvent OnLoadProps;

    // Stops watching the previous form and starts watching Form (nil: none).
    void SetForm(TForm *Form);
    TForm *Form() const { return m_form; }
    void DoLoad();
    void DoSave();

    bool Loaded() const { return m_loaded; }

protected:
    void Notification(TComponent *AComponent, TOperation Operation) override;

private:
    friend class qln::PropsStoreFilter;
    // Sees the form's events after the form has handled them; true when it consumed one.
    bool formEvent(QEvent *event);
    void rememberPlacement(bool position, bool size);
    void formDestroyed();
    void writePlacement(int state);

    bool m_busy = false;
    bool m_loaded = false;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_left = 0;
    int m_top = 0;
    TForm *m_form = nullptr;
    bool m_savedAtClose = false;
    int m_lastState = 0; // the form's window state as last seen, for a save while it goes away
    QString m_registryKey;
    std::unique_ptr<qln::PropsStoreFilter> m_filter;
};
