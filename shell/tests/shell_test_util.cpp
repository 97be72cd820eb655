/*
 * Lets tests answer modal windows, stand in for the main window and work on a registry folder of
 * their own. ModalDriver polls with a timer, which keeps firing inside a modal form's own event
 * loop, and passes each new form to the test's handler. FakeMain and ShellState change
 * process-wide globals and environment variables in their constructors and clear or restore them
 * in their destructors, so they must outlive the code under test that relies on them. The other
 * functions read form texts and single registry values.
 */
#include "shell_test_util.h"

#include "qlnwin/login_app.h"
#include "qlnwin/login_scr.h"
#include "qlnwin/main.h"

#include "LustrelKit/bLabel.h"

#include "qlnlib/qlnintf.h"

#include "qlnplatform/Wire.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

namespace shelltest {

QString formText(TCustomForm *form)
{
    QStringList parts;
    for (TCustomLabel *label : form->findChildren<TCustomLabel *>())
        if (!label->Caption().isEmpty())
            parts << label->Caption();
    return parts.join(QLatin1Char('|'));
}

ModalDriver::ModalDriver(Handler handler) : m_handler(std::move(handler))
{
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
    m_timer.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::poll()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *form = dynamic_cast<TCustomForm *>(w);
        // A form stays in m_handled while it lives, so one that remains open is not given to the
        // handler again at the next tick.
        if (!form || !form->Modal() || !form->isVisible() || m_handled.contains(form))
            continue;
        // The innermost modal form is the one that runs now.
        m_handled.insert(form);
        // A later form may be made at the same address.
        QObject::connect(form, &QObject::destroyed, this, [this, form] { m_handled.remove(form); });
        seen << QString::fromLatin1(form->ClassName());
        texts << formText(form);
        m_pending = form;
        m_pendingTicks = 0;
        // The number is fixed now, because another form may have been added to the list by the
        // time the handler runs.
        const int index = int(seen.size()) - 1;
        // Run the handler outside the timer's own call, as a user's input would come.
        QTimer::singleShot(0, form, [this, form, index] {
            if (m_handler)
                m_handler(form, index);
        });
        return;
    }
    // Ticks are counted while the latest form has no result. At 5 ms each, more than 400 of them
    // make a wait of about two seconds.
    if (m_pending && m_pending->Modal() && m_pending->ModalResult() == mrNone &&
        ++m_pendingTicks > 400) {
        m_pending->SetModalResult(mrOk); // nobody answered: do not hang
    }
}

FakeMain::FakeMain()
{
    MainForm = this;
    MainLocalization = this;
}

FakeMain::~FakeMain()
{
    // Cleared only while it still points here, so that a main window set later is left in place.
    if (MainForm == this)
        MainForm = nullptr;
    if (MainLocalization == this)
        MainLocalization = nullptr;
}

void FakeMain::SetPassword(const QString &Password)
{
    // CurrentPass gets the Base64 text of the MD5 hex digest of the password's wire form, not the
    // password as typed.
    CurrentPass = Base64Encode(MD5Hex(ToWire(Password)));
}

ShellState::ShellState()
{
    m_oldDir = qgetenv("QLN_REGISTRY_DIR");
    // The random part of the name keeps test processes that run at the same time out of each
    // other's settings.
    m_dir = QDir::temp().filePath(QStringLiteral("qln-shell-test-") +
                                  QUuid::createUuid().toString(QUuid::WithoutBraces));
    QDir().mkpath(m_dir);
    qputenv("QLN_REGISTRY_DIR", QFile::encodeName(m_dir));
    qunsetenv("QLN_REGISTRY_READONLY");
    qunsetenv("QLN_DEFAULT_HOST_NAME");
    qunsetenv("QLN_DEFAULT_HOST_URL");
    platform::resetTerminated();
    qln::resetGlobals();
    CurrentLang = QStringLiteral("eng");
}

ShellState::~ShellState()
{
    qln::resetGlobals();
    LoginApp = nullptr;
    LoginScreen = nullptr;
    platform::resetTerminated();
    qputenv("QLN_REGISTRY_DIR", m_oldDir);
    qunsetenv("QLN_REGISTRY_READONLY");
    // The folder is removed last, when the variable no longer points to it.
    QDir(m_dir).removeRecursively();
}

// A missing key is created. If the key cannot be opened, nothing is written and nothing is
// reported, so a test that depends on the value has to read it back.
void writeString(HKEY root, const QString &key, const QString &name, const QString &value)
{
    TRegistry reg;
    reg.SetRootKey(root);
    if (reg.OpenKey(key, true))
        reg.WriteString(name, value);
}

void writeInteger(HKEY root, const QString &key, const QString &name, int value)
{
    TRegistry reg;
    reg.SetRootKey(root);
    if (reg.OpenKey(key, true))
        reg.WriteInteger(name, value);
}

// A missing key, a missing value and a stored empty text all give an empty string; exists tells
// the last one from the others.
QString readString(HKEY root, const QString &key, const QString &name, bool *exists)
{
    TRegistry reg;
    reg.SetRootKey(root);
    const bool open = reg.OpenKeyReadOnly(key);
    const bool has = open && reg.ValueExists(name);
    if (exists)
        *exists = has;
    return has ? reg.ReadString(name) : QString();
}

} // namespace shelltest
