#include "qlnwin/plugins.h"

#include "qlnlib/qln_app.h"

#include "qlnplatform/Classes.h"
#include "qlnplatform/Forms.h"
#include "qlnplatform/Logging.h"
#include "qlnplatform/Paths.h"
#include "qlnplatform/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>

#include <algorithm>

TPluginItem::TPluginItem(TPluginList *list) : m_list(list) {}

TPluginItem::~TPluginItem()
{
    if (Handle && m_list) {
        try {
            m_list->UnloadPlugin(this);
        } catch (...) {
            // A destructor must not throw; the package stays mapped then.
        }
    }
}

TPluginList::TPluginList() : TPluginList(platform::userDataDir() + QStringLiteral("/Plugins/")) {}

TPluginList::TPluginList(const QString &pluginFolder) : m_pluginFolder(pluginFolder)
{
    if (!m_pluginFolder.endsWith(QLatin1Char('/')))
        m_pluginFolder += QLatin1Char('/');
}

TPluginList::~TPluginList()
{
    Clear();
}

void TPluginList::Clear()
{
    while (!m_loadOrder.empty()) {
        try {
            UnloadPlugin(m_loadOrder.back());
        } catch (...) {
            // Unloading goes on with the others; this package stays mapped.
            m_loadOrder.pop_back();
        }
    }
    m_items.clear();
}

void TPluginList::ScanPlugins()
{
    const QDir dir(m_pluginFolder);
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // Only plain folders count: a hidden, read-only or linked one is left alone.
        if (entry.isHidden() || entry.isSymLink() ||
            !(entry.permissions() & QFileDevice::WriteOwner))
            continue;
        ScanPluginFolder(entry.fileName());
    }
    qCInfo(lcQlnPlugins).noquote() << "found" << m_items.size() << "packages in" << m_pluginFolder;
}

void TPluginList::ScanPluginFolder(const QString &name)
{
    QDir dir(m_pluginFolder + name);
    dir.setNameFilters({QStringLiteral("*.bpl")});
    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files) {
        auto item = std::make_unique<TPluginItem>(this);
        item->PackageFile = m_pluginFolder + name + QLatin1Char('/') + file.fileName();
        const QString fileName = file.fileName();
        const qsizetype dot = fileName.indexOf(QLatin1Char('.'));
        item->AppName = dot < 0 ? QString() : fileName.left(dot).toUpper();
        m_items.push_back(std::move(item));
    }
}

TPluginItem *TPluginList::FindItem(const QString &id) const
{
    for (const auto &item : m_items) {
        if (item->AppName.compare(id, Qt::CaseInsensitive) == 0)
            return item.get();
    }
    return nullptr;
}

TQLNApp *TPluginList::FindPluginApp(const QString &id)
{
    TPluginItem *item = FindItem(id);
    if (!item)
        return nullptr;
    LoadPlugin(item);
    return item->App;
}

TQLNApp *TPluginList::TryFindPluginApp(const QString &id, QString *error)
{
    if (error)
        error->clear();
    TPluginItem *item = FindItem(id);
    if (!item)
        return nullptr;
    QString reason;
    try {
        LoadPlugin(item);
        return item->App;
    } catch (const EAbort &) {
        reason = QStringLiteral("its module could not be prepared.");
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
    }
    if (error) {
        const QString file = QDir::toNativeSeparators(item->PackageFile);
        *error = reason.contains(file) ? reason : QStringLiteral("%1 (%2)").arg(reason, file);
    }
    return nullptr;
}

bool TPluginList::LoadPlugin(TPluginItem *item)
{
    if (item->Handle)
        return true;
    item->Handle = LoadPackage(item->PackageFile);
    try {
        const QString className = Format(QStringLiteral("T%SApp"), item->AppName);
        TComponentClass cls = GetClass(className);
        // Anything else under that name would be taken for a module it is not.
        if (!cls || !cls->InheritsFrom(QStringLiteral("TQLNApp")))
            throw Exception(
                Format(QStringLiteral("Не удалось загрузить плагин %s [loc]"), item->AppName));
        TComponent *made = cls->Create(Application);
        item->App = dynamic_cast<TQLNApp *>(made);
        if (!item->App) {
            delete made;
            throw Exception(
                Format(QStringLiteral("Не удалось загрузить плагин %s [loc]"), item->AppName));
        }
        if (!item->App->InitSoapClient())
            Abort();
    } catch (...) {
        // What the package raised may live in the package itself (its class, the text of its
        // message), which the unload below unmaps: pass on a copy made here.
        const std::exception_ptr error = std::current_exception();
        QString message;
        bool silent = false;
        try {
            std::rethrow_exception(error);
        } catch (const EAbort &) {
            silent = true;
        } catch (const Exception &e) {
            message = QString(e.Message().constData(), e.Message().size());
        } catch (const std::exception &e) {
            message = QString::fromUtf8(e.what());
        } catch (...) {
            message =
                QStringLiteral("The plug-in %1 failed while it was loaded.").arg(item->AppName);
        }
        UnloadPlugin(item);
        if (silent)
            Abort();
        throw Exception(message);
    }
    item->App->SetResourceModule(item->Handle);
    m_loadOrder.push_back(item);
    return true;
}

void TPluginList::UnloadPlugin(TPluginItem *item)
{
    if (!item->Handle)
        return;
    std::erase(m_loadOrder, item);
    const TPackageHandle handle = item->Handle;
    // Objects freed later than this would run code that is no longer mapped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (Application) {
        // Everything of the package's classes that the application object owns goes first,
        // last made first. Unlike the original walk this includes the first component: after
        // the unload nothing of the package may remain. The half-made module of a failed load
        // is freed here too.
        int i = Application->ComponentCount() - 1;
        while (i >= 0) {
            TComponent *c = Application->Components(i);
            if (c != item->App) {
                TComponentClass cls = GetClass(QString::fromLatin1(c->ClassName()));
                if (cls && cls->Package == handle)
                    c->Free();
            }
            i = std::min(i - 1, Application->ComponentCount() - 1);
        }
    }
    if (item->App) {
        TQLNApp *app = item->App;
        item->App = nullptr;
        // When the program ends, the application object frees what it owns, last made
        // first: the module can be gone before the main window frees the catalogue.
        bool alive = !Application;
        for (int i = 0; Application && !alive && i < Application->ComponentCount(); ++i)
            alive = Application->Components(i) == app;
        if (alive)
            app->Free();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    item->Handle = 0;
    UnloadPackage(handle);
}
