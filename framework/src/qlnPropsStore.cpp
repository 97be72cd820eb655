#include "qlnlib/qlnPropsStore.h"

#include "qlnplatform/Forms.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QObject>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <optional>

namespace qln {

// The store's watch on its form: an event filter that lets the form handle the events the
// store acts on first, then hands them to the store.
class PropsStoreFilter : public QObject
{
public:
    explicit PropsStoreFilter(TqlnPropsStore *store) : m_store(store) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!m_store->m_form || watched != static_cast<QWidget *>(m_store->m_form))
            return false;
        return m_store->formEvent(event);
    }

private:
    TqlnPropsStore *m_store;
};

} // namespace qln

namespace {

// Hands an event to a widget's own handling (its virtual event()), bypassing the filters.
struct EventAccess : QWidget
{
    static bool deliver(QWidget *w, QEvent *e)
    {
        auto handler = &EventAccess::event; // QWidget::event, called virtually
        return (w->*handler)(e);
    }
};

// The frame around the client area: the form's own margins and the window system's
// decorations (known once the window is mapped).
QMargins frameExtents(TForm *form)
{
    const QRect inner = form->geometry();
    const QRect outer = form->frameGeometry();
    const QMargins client = form->contentsMargins();
    return QMargins(inner.left() - outer.left() + client.left(),
                    inner.top() - outer.top() + client.top(),
                    outer.right() - inner.right() + client.right(),
                    outer.bottom() - inner.bottom() + client.bottom());
}

// How much of a title bar must show to take hold of the window.
constexpr int kTitleGrip = 32;

bool titleBarVisible(qint64 left, qint64 top, qint64 frameWidth, int titleHeight)
{
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        const qint64 overlap = std::min<qint64>(left + frameWidth, qint64(a.x()) + a.width()) -
                               std::max<qint64>(left, a.x());
        if (top >= a.y() && top + titleHeight <= qint64(a.y()) + a.height() &&
            overlap >= std::min<qint64>(frameWidth, kTitleGrip))
            return true;
    }
    return false;
}

// The work area nearest to a point of the virtual desktop.
QRect nearestWorkArea(qint64 x, qint64 y)
{
    QRect best = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                  : QRect(0, 0, 800, 600);
    qint64 bestDistance = -1;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect a = screen->availableGeometry();
        const qint64 dx = std::max<qint64>({qint64(a.x()) - x, 0, x - (qint64(a.x()) + a.width())});
        const qint64 dy = std::max<qint64>({qint64(a.y()) - y, 0, y - (qint64(a.y()) + a.height())});
        // Squares of up to 2^33 fit in 64 bits.
        const qint64 d = dx * dx + dy * dy;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = a;
        }
    }
    return best;
}

int stateValue(TForm *form)
{
    switch (form->WindowState()) {
    case wsMinimized: return 1;
    case wsMaximized: return 2;
    default: return 0;
    }
}

} // namespace

namespace qln {

void applyPlacement(TForm *form, const Placement &wanted, bool positioned)
{
    const QMargins frame = frameExtents(form);
    const int extraW = frame.left() + frame.right();
    const int extraH = frame.top() + frame.bottom();
    const int titleHeight = std::max(frame.top(), 1);
    // Values from the registry are anything 32 bits hold; sums are done in 64 bits.
    qint64 left = wanted.left, top = wanted.top;
    const QRect area = nearestWorkArea(left + std::min<qint64>(wanted.clientWidth, kTitleGrip), top);
    // The client size: at least 1, at most what the work area leaves, within the form's
    // own limits (which win over the work area).
    const QMargins client = form->contentsMargins();
    const int marginW = client.left() + client.right(), marginH = client.top() + client.bottom();
    const qint64 maxClientW = std::max<qint64>(1, qint64(area.width()) - extraW);
    const qint64 maxClientH = std::max<qint64>(1, qint64(area.height()) - extraH);
    qint64 cw = std::clamp<qint64>(wanted.clientWidth, 1, maxClientW);
    qint64 ch = std::clamp<qint64>(wanted.clientHeight, 1, maxClientH);
    cw = std::clamp<qint64>(cw + marginW, form->minimumWidth(), form->maximumWidth()) - marginW;
    ch = std::clamp<qint64>(ch + marginH, form->minimumHeight(), form->maximumHeight()) - marginH;
    const qint64 frameW = cw + extraW, frameH = ch + extraH;
    if (positioned && !titleBarVisible(left, top, frameW, titleHeight)) {
        // Off every screen: into the work area it is nearest to, as much of it as fits.
        left = std::max<qint64>(area.x(), std::min<qint64>(left, qint64(area.x()) + area.width() - frameW));
        top = std::max<qint64>(area.y(), std::min<qint64>(top, qint64(area.y()) + area.height() - frameH));
    }
    form->SetBounds(int(left), int(top), int(cw + marginW), int(ch + marginH));
}

} // namespace qln

TqlnPropsStore::TqlnPropsStore(TComponent *AOwner)
    : TComponent(AOwner), m_filter(std::make_unique<qln::PropsStoreFilter>(this))
{
    if (auto *form = dynamic_cast<TForm *>(AOwner))
        SetForm(form);
}

TqlnPropsStore::~TqlnPropsStore()
{
    // Freed because the watched form (its owner) is being destroyed: the last moment to
    // see the form go.
    if (m_form && (m_form->ComponentState() & csDestroying))
        formDestroyed();
    SetForm(nullptr);
}

void TqlnPropsStore::SetForm(TForm *Form)
{
    if (m_form) {
        m_form->removeEventFilter(m_filter.get());
        m_form->RemoveFreeNotification(this);
    }
    m_form = Form;
    if (Form) {
        Form->installEventFilter(m_filter.get());
        Form->FreeNotification(this);
        m_lastState = stateValue(Form);
    }
}

void TqlnPropsStore::Notification(TComponent *AComponent, TOperation Operation)
{
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == m_form && m_form)
        formDestroyed();
}

void TqlnPropsStore::rememberPlacement(bool position, bool size)
{
    if (m_form->WindowState() != wsNormal)
        return;
    if (position) {
        m_left = m_form->Left();
        m_top = m_form->Top();
    }
    if (size) {
        m_clientWidth = m_form->ClientWidth();
        m_clientHeight = m_form->ClientHeight();
    }
}

bool TqlnPropsStore::formEvent(QEvent *event)
{
    if (m_busy)
        return false;
    switch (event->type()) {
    case QEvent::Move:
        // Qt has moved the window when it tells: reading now is reading after the form.
        rememberPlacement(true, false);
        m_savedAtClose = false;
        return false;
    case QEvent::Resize:
        rememberPlacement(false, true);
        m_savedAtClose = false;
        return false;
    case QEvent::WindowStateChange:
        m_lastState = stateValue(m_form);
        return false;
    case QEvent::Show:
    case QEvent::Close: {
        // The form sees the event first and behaves as before; then the store acts on it.
        TForm *form = m_form;
        QPointer<QWidget> alive(form);
        EventAccess::deliver(form, event);
        if (!alive || m_form != form)
            return true;
        if (event->type() == QEvent::Show) {
            DoLoad();
        } else {
            DoSave();
            m_savedAtClose = true;
        }
        return true;
    }
    default:
        return false;
    }
}

void TqlnPropsStore::formDestroyed()
{
    // The form is going away and its own parts may be gone: save what was remembered and
    // read nothing of it.
    // Runs inside the form's destruction: nothing may be raised from here.
    if (!m_savedAtClose) {
        try {
            writePlacement(m_lastState);
        } catch (...) {
            platform::handleCurrentException(Object());
        }
    }
    SetForm(nullptr);
}

void TqlnPropsStore::DoLoad()
{
    if (m_loaded || !m_form)
        return;
    m_busy = true;
    auto done = qScopeGuard([this] { m_busy = false; });
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(m_registryKey, true)) {
        auto stored = [&](const char *name) -> std::optional<qint64> {
            const QString value = QString::fromLatin1(name);
            if (!reg.ValueExists(value))
                return std::nullopt;
            return reg.ReadInteger(value);
        };
        qln::Placement p{m_form->Left(), m_form->Top(), m_form->ClientWidth(),
                         m_form->ClientHeight()};
        bool placed = false, sized = false;
        if (m_form->Position() == poDesigned) {
            if (const auto left = stored("WindowLeft"))
                p.left = *left, placed = true;
            if (const auto top = stored("WindowTop"))
                p.top = *top, placed = true;
        }
        if (m_form->BorderStyle() == bsSizeable || m_form->BorderStyle() == bsSizeToolWin) {
            // A size of zero or less is no size: the designed one stays.
            if (const auto width = stored("WindowWidth"); width && *width > 0)
                p.clientWidth = *width, sized = true;
            if (const auto height = stored("WindowHeight"); height && *height > 0)
                p.clientHeight = *height, sized = true;
        }
        if (placed || sized) {
            qln::applyPlacement(m_form, p, placed);
            m_left = m_form->Left();
            m_top = m_form->Top();
            m_clientWidth = m_form->ClientWidth();
            m_clientHeight = m_form->ClientHeight();
        }
        if (reg.ValueExists(QStringLiteral("WindowState"))) {
            // A window stored minimised comes back in the normal state.
            const int state = reg.ReadInteger(QStringLiteral("WindowState"));
            if (state == 2)
                m_form->SetWindowState(wsMaximized);
            else if (state == 0)
                m_form->SetWindowState(wsNormal);
            m_lastState = stateValue(m_form);
        }
        reg.CloseKey();
    }
    if (OnLoadProps)
        OnLoadProps(this, &reg, m_registryKey);
    m_loaded = true;
}

void TqlnPropsStore::writePlacement(int state)
{
    if (!m_form || !m_loaded || m_busy)
        return;
    m_busy = true;
    auto done = qScopeGuard([this] { m_busy = false; });
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (reg.OpenKey(m_registryKey, true)) {
        try {
            reg.WriteInteger(QStringLiteral("WindowState"), state);
            reg.WriteInteger(QStringLiteral("WindowTop"), m_top);
            reg.WriteInteger(QStringLiteral("WindowLeft"), m_left);
            reg.WriteInteger(QStringLiteral("WindowHeight"), m_clientHeight);
            reg.WriteInteger(QStringLiteral("WindowWidth"), m_clientWidth);
        } catch (const ERegistryException &) {
            // A key that opens but cannot be written (a read-only registry) is skipped like
            // one that cannot be opened.
        }
        reg.CloseKey();
    }
    if (OnSaveProps)
        OnSaveProps(this, &reg, m_registryKey);
}

void TqlnPropsStore::DoSave()
{
    if (m_form)
        writePlacement(stateValue(m_form));
}
