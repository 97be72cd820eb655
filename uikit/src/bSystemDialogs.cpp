// Open and save dialogs with their own task-bar entry that stay in front of their owner.

#include "LustrelKit/bSystemDialogs.h"

#include "qlnplatform/Controls.h"
#include "qlnplatform/Forms.h"

#include <QEvent>
#include <QFileDialog>

namespace kit {

QStringList qtNameFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(u'|');
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << parts[i] + QStringLiteral(" (") + patterns.simplified() + u')';
    }
    return out;
}

// Watches the owner form (activation) and the dialog (its show) for the component.
class FileDialogOwnerHook : public QObject
{
public:
    explicit FileDialogOwnerHook(TLustrelOpenDialog *component) : m_component(component) {}

    // Guarded pointers: they turn null when the form or dialog is destroyed, which the component
    // checks before removing its filter.
    QPointer<QWidget> owner;
    QPointer<QWidget> dialog;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == dialog && event->type() == QEvent::Show) {
            // An exception from an OnShow handler must not travel through Qt's event delivery, so
            // it is reported here and the dialog goes on showing.
            try {
                m_component->DoShow();
            } catch (...) {
                platform::handleCurrentException(watched);
            }
            return false;
        }
        if (watched == owner)
            return m_component->HookFormProc(event);
        return false;
    }

private:
    TLustrelOpenDialog *m_component;
};

} // namespace kit

TLustrelOpenDialog::TLustrelOpenDialog(TComponent *AOwner) : TComponent(AOwner) {}

TLustrelOpenDialog::~TLustrelOpenDialog()
{
    if (m_hook && m_hook->owner)
        m_hook->owner->removeEventFilter(m_hook);
    delete m_hook;
    delete m_dialog.data();
}

QWidget *TLustrelOpenDialog::GetDlgHandle() const { return m_dialog.data(); }

// Runs the dialog modally and returns true if the user accepted. On cancel the file names and
// filter index keep their earlier values. The dialog has no parent to delete it, so both the
// normal and the exception path do so, after DoClose() so that it still exists during OnClose.
bool TLustrelOpenDialog::Execute()
{
    auto *dlg = new QFileDialog(nullptr, m_title, m_initialDir);
    m_dialog = dlg;
    // A window of its own: no transient parent, so it gets its task-bar entry.
    dlg->setOption(QFileDialog::DontUseNativeDialog, true);
    dlg->setWindowModality(Qt::ApplicationModal);
    const bool save = isSaveDialog();
    dlg->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (save)
        dlg->setFileMode(QFileDialog::AnyFile);
    else if (m_options & ofAllowMultiSelect)
        dlg->setFileMode(QFileDialog::ExistingFiles);
    else
        dlg->setFileMode((m_options & ofFileMustExist) ? QFileDialog::ExistingFile
                                                        : QFileDialog::AnyFile);
    if (save && !(m_options & ofOverwritePrompt))
        dlg->setOption(QFileDialog::DontConfirmOverwrite, true);
    if (m_options & ofForceShowHidden)
        dlg->setFilter(dlg->filter() | QDir::Hidden);
    const QStringList filters = kit::qtNameFilters(m_filter);
    if (!filters.isEmpty()) {
        dlg->setNameFilters(filters);
        // The filter index counts from 1; a value out of range leaves the dialog's own choice.
        if (m_filterIndex >= 1 && m_filterIndex <= filters.size())
            dlg->selectNameFilter(filters[m_filterIndex - 1]);
    }
    QString ext = m_defaultExt;
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    dlg->setDefaultSuffix(ext);
    if (!m_fileName.isEmpty())
        dlg->selectFile(m_fileName);

    // The hook is made once and reused by later runs.
    if (!m_hook)
        m_hook = new kit::FileDialogOwnerHook(this);
    m_hook->dialog = dlg;
    dlg->installEventFilter(m_hook);

    bool accepted = false;
    try {
        accepted = dlg->exec() == QDialog::Accepted;
    } catch (...) {
        DoClose();
        delete dlg;
        throw;
    }
    if (accepted) {
        m_files = dlg->selectedFiles();
        if (!m_files.isEmpty())
            m_fileName = m_files.first();
        // Gives -1 when no filter was set, and the stored index then stays as it was.
        const int index = int(filters.indexOf(dlg->selectedNameFilter()));
        if (index >= 0)
            m_filterIndex = index + 1;
    }
    DoClose();
    delete dlg;
    return accepted;
}

void TLustrelOpenDialog::DoShow()
{
    auto *owner = dynamic_cast<TCustomForm *>(Owner());
    // Hooks the owner only if it is a form, and just once even if the dialog is shown again during
    // the same run.
    if (owner && m_hook && m_hook->owner != owner) {
        m_hook->owner = owner;
        owner->installEventFilter(m_hook);
    }
    if (OnShow)
        OnShow(this);
}

void TLustrelOpenDialog::DoClose()
{
    if (m_hook && m_hook->owner) {
        // Removing our filter leaves any installed after it in place.
        m_hook->owner->removeEventFilter(m_hook);
        // DoShow() compares against this pointer, so if it were kept, the next run would take the
        // form for hooked and install no filter.
        m_hook->owner = nullptr;
    }
    if (OnClose)
        OnClose(this);
}

// While the dialog is visible, activating the owner form brings the dialog forward instead.
// Returning true keeps that activation event from the form.
bool TLustrelOpenDialog::HookFormProc(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && m_dialog && m_dialog->isVisible()) {
        platform::raiseWindow(m_dialog);
        m_dialog->activateWindow();
        return true;
    }
    return false;
}

TLustrelSaveDialog::TLustrelSaveDialog(TComponent *AOwner) : TLustrelOpenDialog(AOwner) {}
TLustrelSaveDialog::~TLustrelSaveDialog() = default;
