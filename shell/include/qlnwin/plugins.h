#pragma once

// The catalogue of installed plug-in packages: one TPluginItem per ".bpl" file in a subfolder
// of the user's Plugins/ folder. A package is loaded on first use of its application id
// (FindPluginApp), which creates its module "T<ID>App"; unloading frees everything the
// package's classes made that the application object owns, then the module and the library.

#include <QString>

#include <memory>
#include <vector>

class TQLNApp;
class TPluginList;

class TPluginItem
{
public:
    explicit TPluginItem(TPluginList *list);
    ~TPluginItem();
    TPluginItem(const TPluginItem &) = delete;
    TPluginItem &operator=(const TPluginItem &) = delete;

    quintptr Handle = 0;    // the loaded package; 0 while not loaded
    TQLNApp *App = nullptr; // the package's module once created
    QString PackageFile;    // full path of the package file
    QString AppName;        // the file name up to its first ".", upper case

private:
    TPluginList *m_list;
};

class TPluginList
{
public:
    // PluginFolder: the user's data folder + "/Plugins/".
    TPluginList();
    explicit TPluginList(const QString &pluginFolder);
    ~TPluginList();
    TPluginList(const TPluginList &) = delete;
    TPluginList &operator=(const TPluginList &) = delete;

    QString PluginFolder() const { return m_pluginFolder; }
    int Count() const { return int(m_items.size()); }
    TPluginItem *Items(int index) const { return m_items.at(size_t(index)).get(); }

    // Adds every package of every plain subfolder (not hidden, not read-only, not a link).
    void ScanPlugins();
    // Adds the packages of one subfolder, by name.
    void ScanPluginFolder(const QString &name);
    // The module of the first package whose id matches (ignoring case), loaded on first use;
    // nullptr when no package has the id. Raises when the package cannot be loaded.
    TQLNApp *FindPluginApp(const QString &id);
    // For building the screens tree, where one broken package must not stop the rest: the
    // module, or nullptr. When the package is installed but cannot be loaded, *error says which
    // package and why (the caller reports it once, keeps the application's screens, and
    // opening one of them raises the error again through FindPluginApp).
    TQLNApp *TryFindPluginApp(const QString &id, QString *error);
    // The first item with the id, loaded or not; nullptr when none.
    TPluginItem *FindItem(const QString &id) const;
    // True, or raises: EPackageError, "Не удалось загрузить плагин <ID> [loc]", EAbort.
    bool LoadPlugin(TPluginItem *item);
    void UnloadPlugin(TPluginItem *item);
    // Unloads every loaded package, last loaded first (a later package may use what an
    // earlier one made), and empties the list.
    void Clear();

private:
    QString m_pluginFolder;
    std::vector<std::unique_ptr<TPluginItem>> m_items;
    std::vector<TPluginItem *> m_loadOrder;
};
