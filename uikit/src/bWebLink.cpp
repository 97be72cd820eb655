/*
 * A label that works as a hyperlink: a left click, Return, Enter, Space and the two open entries
 * of its menu all end in OpenLink. OpenLink first lets the OnOpenLink handler veto, then hands the
 * link to a launcher. A request for a new window looks up the command registered for .htm files
 * and starts it as a program; without one it takes the same route as a plain open. The launchers
 * are one set shared by the whole process, so replacing them affects every label at its next open.
 */
#include "LustrelKit/bWebLink.h"

#include "qlnplatform/Registry.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProcess>
#include <QUrl>

namespace {

// Built on first use, so setLinkLaunchers works even during static initialisation.
kit::LinkLaunchers &launchers()
{
    static kit::LinkLaunchers l;
    return l;
}

bool defaultOpen(const QString &link)
{
    // fromUserInput also takes text without a scheme and adds one.
    QUrl url = QUrl::fromUserInput(link);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool defaultStart(const QString &program, const QStringList &args)
{
    return QProcess::startDetached(program, args);
}

QString readDefault(const QString &key)
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        if (!reg.OpenKeyReadOnly(key))
            return QString();
        // The empty name stands for the key's default value. A value of another type counts as
        // blank too.
        if (!reg.ValueExists(QString()) || reg.GetDataType(QString()) != rdString)
            return QString();
        return reg.ReadString(QString());
    } catch (const std::exception &) {
        return QString(); // missing or unreadable counts as blank
    }
}

} // namespace

namespace kit {

// Replaces the whole set. A member left empty makes OpenLink use the built-in default for that
// step.
void setLinkLaunchers(LinkLaunchers l) { launchers() = std::move(l); }

QStringList browserCommand(const QString &link)
{
    // Two lookups: the default value of .htm names a file type, and that type's open command is
    // the browser's command line.
    const QString fileType = readDefault(QStringLiteral(".htm")).trimmed();
    if (fileType.isEmpty())
        return {};
    const QString command =
        readDefault(fileType + QStringLiteral("\\shell\\open\\command")).trimmed();
    if (command.isEmpty())
        return {};
    // A double quote in the link could end its argument early: write it as %22.
    QString safe = link;
    safe.replace(QLatin1Char('"'), QStringLiteral("%22"));
    // The command is split before the link goes in, so a space in the link cannot break it into
    // two arguments. For example, prog.exe -url "%1" gives three parts, and the link replaces only
    // the last.
    QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty())
        return {};
    bool substituted = false;
    for (QString &p : parts) {
        const int at = p.indexOf(QStringLiteral("%1"), 0, Qt::CaseInsensitive);
        if (at >= 0) {
            p.replace(at, 2, safe);
            substituted = true;
            // Only the first placeholder is filled.
            break;
        }
    }
    // A command without a placeholder gets the link as its last argument.
    if (!substituted)
        parts << safe;
    return parts;
}

} // namespace kit

TLustrelWebLink::TLustrelWebLink(TComponent *AOwner) : TCustomLabel(AOwner)
{
    SetCursor(crHandPoint);
    SetHint(QStringLiteral("Click to open in browser"));
    SetShowHint(true);
    setFocusPolicy(Qt::TabFocus);
    // TColor holds blue in its high byte, so this is pure blue.
    Font()->SetColor(TColor(0xFF0000));
    Font()->SetStyle(Font()->Style() | fsUnderline);

    // The label owns the menu, so the destructor has nothing to delete. The actions read m_url
    // when triggered, not now.
    m_menu = new QMenu(this);
    QAction *open = m_menu->addAction(QStringLiteral("&Open"));
    QFont bold = open->font();
    bold.setBold(true);
    open->setFont(bold);
    m_menu->setDefaultAction(open);
    QAction *openNew = m_menu->addAction(QStringLiteral("Open in &New Window"));
    m_menu->addSeparator();
    QAction *copy = m_menu->addAction(QStringLiteral("Copy Shor&tcut"));
    QObject::connect(open, &QAction::triggered, this, [this] { guarded([&] { OpenLink(m_url, false); }); });
    QObject::connect(openNew, &QAction::triggered, this, [this] { guarded([&] { OpenLink(m_url, true); }); });
    QObject::connect(copy, &QAction::triggered, this, [this] { guarded([&] { CopyShortcut(); }); });
}

TLustrelWebLink::~TLustrelWebLink() = default;

void TLustrelWebLink::OpenLink(const QString &link, bool newWindow)
{
    // Without a handler, or with one that leaves allow alone, the link opens.
    bool allow = true;
    if (OnOpenLink)
        OnOpenLink(this, link, newWindow, allow);
    if (!allow)
        return;
    const auto &l = launchers();
    if (newWindow) {
        const QStringList cmd = kit::browserCommand(link);
        // A non-empty command has the program first and its arguments after it.
        if (!cmd.isEmpty()) {
            (l.startProgram ? l.startProgram : defaultStart)(cmd.front(), cmd.mid(1));
            return;
        }
        // No browser association in the registry (the usual case off Windows): the
        // desktop's own browser opens it.
    }
    (l.openUrl ? l.openUrl : defaultOpen)(link);
}

void TLustrelWebLink::CopyShortcut()
{
    if (QClipboard *cb = QGuiApplication::clipboard())
        cb->setText(m_url);
}

void TLustrelWebLink::MouseUp(TMouseButton button, TShiftState shift, int X, int Y)
{
    TCustomLabel::MouseUp(button, shift, X, Y);
    if (button == mbLeft)
        OpenLink(m_url, bool(shift & ssShift));
}

void TLustrelWebLink::Paint()
{
    TCustomLabel::Paint();
    if (hasFocus()) {
        TCanvas &c = *Canvas();
        c.Brush()->SetStyle(bsSolid);
        c.DrawFocusRect(ClientRect());
    }
}

void TLustrelWebLink::keyPressEvent(QKeyEvent *e)
{
    const int k = e->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space) {
        e->accept();
        guarded([&] { OpenLink(m_url, bool(e->modifiers() & Qt::ShiftModifier)); });
        return;
    }
    if (k == Qt::Key_Menu || (k == Qt::Key_F10 && (e->modifiers() & Qt::ShiftModifier))) {
        e->accept();
        // Opened from the keyboard, the menu has no pointer position to use, so it drops from the
        // label's bottom left corner.
        m_menu->popup(mapToGlobal(QPoint(0, height())));
        return;
    }
    TCustomLabel::keyPressEvent(e);
}

void TLustrelWebLink::focusInEvent(QFocusEvent *e)
{
    TCustomLabel::focusInEvent(e);
    // Paint draws the focus rectangle only while focused, so both focus changes must repaint.
    Invalidate();
}

void TLustrelWebLink::focusOutEvent(QFocusEvent *e)
{
    TCustomLabel::focusOutEvent(e);
    Invalidate();
}

void TLustrelWebLink::contextMenuEvent(QContextMenuEvent *e)
{
    e->accept();
    m_menu->popup(e->globalPos());
}
