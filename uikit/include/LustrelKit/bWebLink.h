#pragma once

// A blue underlined label that opens its URL in the browser: a click opens it, Shift+click
// opens it in a new browser window, and its context menu offers both and "Copy Shortcut".
// The link reaches the browser as one argument, never through a shell.

#include "LustrelKit/LustrelKit_export.h"

#include "LustrelKit/bLabel.h"

#include <QStringList>

#include <functional>

class QMenu;

using TOpenLinkEvent =
    std::function<void(TObject *Sender, const QString &Link, bool NewWindow, bool &Allow)>;

namespace kit {
// How links leave the program; tests put fakes here. openUrl gets the link for the
// shell's "open"; startProgram a program and its arguments (never a shell command line).
struct LinkLaunchers
{
    std::function<bool(const QString &link)> openUrl;
    std::function<bool(const QString &program, const QStringList &arguments)> startProgram;
};
LUSTRELKIT_EXPORT void setLinkLaunchers(LinkLaunchers launchers); // empty members: defaults
// The browser command of the HTML file type from the registry (HKEY_CLASSES_ROOT\.htm and
// its shell\open\command), split into program and arguments with the link put in for
// "%1" (or appended); empty when there is no such association.
LUSTRELKIT_EXPORT QStringList browserCommand(const QString &link);
} // namespace kit

class LUSTRELKIT_EXPORT TLustrelWebLink : public TCustomLabel
{
    Q_OBJECT
    QLN_CLASS(TLustrelWebLink, TCustomLabel)

    explicit TLustrelWebLink(TComponent *AOwner);
    ~TLustrelWebLink() override;

    QString URL() const { return m_url; }
    void SetURL(const QString &value) { m_url = value; }

    TOpenLinkEvent OnOpenLink;

    void OpenLink(const QString &link, bool newWindow);
    void CopyShortcut();
    // The context menu: "&Open" (default), "Open in &New Window", separator, "Copy Shor&tcut".
    QMenu *LinkMenu() const { return m_menu; }

protected:
    void MouseUp(TMouseButton button, TShiftState shift, int X, int Y) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    // Reached by Tab: Enter or Space opens the link (Shift: in a new window), the menu key
    // shows the link's menu; the focus rectangle shows where the keys act.
    void Paint() override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    QString m_url;
    QMenu *m_menu = nullptr;
};
