#pragma once

// The open-file and save-file dialogs over Qt's file dialog, with two additions: the dialog
// window has a task-bar entry of its own (a top-level window without a transient parent),
// and while it is open, activating the form that owns the component brings the dialog
// back to the front instead.

#include "LustrelKit/LustrelKit_export.h"

#include "qlnplatform/Classes.h"

#include <QFlags>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QEvent;
class QFileDialog;
class QWidget;

enum TOpenOption : unsigned {
    ofReadOnly = 0x1,
    ofOverwritePrompt = 0x2,
    ofHideReadOnly = 0x4,
    ofNoChangeDir = 0x8,
    ofShowHelp = 0x10,
    ofNoValidate = 0x20,
    ofAllowMultiSelect = 0x40,
    ofExtensionDifferent = 0x80,
    ofPathMustExist = 0x100,
    ofFileMustExist = 0x200,
    ofCreatePrompt = 0x400,
    ofShareAware = 0x800,
    ofNoReadOnlyReturn = 0x1000,
    ofNoTestFileCreate = 0x2000,
    ofNoNetworkButton = 0x4000,
    ofNoLongNames = 0x8000,
    ofOldStyleDialog = 0x10000,
    ofNoDereferenceLinks = 0x20000,
    ofEnableIncludeNotify = 0x40000,
    ofEnableSizing = 0x80000,
    ofDontAddToRecent = 0x100000,
    ofForceShowHidden = 0x200000,
};
Q_DECLARE_FLAGS(TOpenOptions, TOpenOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TOpenOptions)

namespace kit {
class FileDialogOwnerHook;
// "Text files (*.txt)|*.txt|All files|*.*" as Qt's name filters.
LUSTRELKIT_EXPORT QStringList qtNameFilters(const QString &filter);
} // namespace kit

// The open dialog component: the class library's properties and Execute.
class LUSTRELKIT_EXPORT TLustrelOpenDialog : public TComponent
{
    QLN_CLASS(TLustrelOpenDialog, TComponent)

    explicit TLustrelOpenDialog(TComponent *AOwner);
    ~TLustrelOpenDialog() override;

    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &value) { m_fileName = value; }
    QStringList Files() const { return m_files; }
    QString Filter() const { return m_filter; }
    void SetFilter(const QString &value) { m_filter = value; }
    // 1-based, as the original counts.
    int FilterIndex() const { return m_filterIndex; }
    void SetFilterIndex(int value) { m_filterIndex = value; }
    QString InitialDir() const { return m_initialDir; }
    void SetInitialDir(const QString &value) { m_initialDir = value; }
    QString DefaultExt() const { return m_defaultExt; }
    void SetDefaultExt(const QString &value) { m_defaultExt = value; }
    QString Title() const { return m_title; }
    void SetTitle(const QString &value) { m_title = value; }
    TOpenOptions Options() const { return m_options; }
    void SetOptions(TOpenOptions value) { m_options = value; }

    // Shows the dialog modally; true when the user chose a file.
    virtual bool Execute();
    // The dialog window while it is open (nullptr otherwise).
    QWidget *GetDlgHandle() const;

    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

protected:
    virtual void DoShow();
    virtual void DoClose();
    // Runs for the owner form's events while the dialog is open: its activation brings
    // the dialog to the front and is not passed on.
    bool HookFormProc(QEvent *event);
    virtual bool isSaveDialog() const { return false; }

private:
    friend class kit::FileDialogOwnerHook;
    QString m_fileName;
    QStringList m_files;
    QString m_filter;
    int m_filterIndex = 1;
    QString m_initialDir;
    QString m_defaultExt;
    QString m_title;
    TOpenOptions m_options = TOpenOptions(ofHideReadOnly | ofEnableSizing);
    QPointer<QFileDialog> m_dialog;
    kit::FileDialogOwnerHook *m_hook = nullptr;
};

class LUSTRELKIT_EXPORT TLustrelSaveDialog : public TLustrelOpenDialog
{
    QLN_CLASS(TLustrelSaveDialog, TLustrelOpenDialog)

    explicit TLustrelSaveDialog(TComponent *AOwner);
    ~TLustrelSaveDialog() override;

protected:
    bool isSaveDialog() const override { return true; }
};
