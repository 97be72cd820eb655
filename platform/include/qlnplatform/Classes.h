#pragma once

// The component model and the class registry.
//
// TComponent is not itself a QObject but always has one (Object()): a control is a QWidget
// and a TComponent at once (TControl : QWidget, TComponent), a non-visual component gets a
// small private QObject of its own. Ownership is kept by TComponent in its own list, in
// creation order, independent of the Qt parent (a control's Qt parent is its Parent, as the
// original keeps Owner and Parent apart); an owner frees what it owns, last first.
//
// Every class declares its product name in one line with QLN_CLASS(Name, Base), which gives
// ClassName(), InheritsFrom() and the `inherited` alias.

#include "qlnplatform/SysUtils.h"
#include "qlnplatform/qlnplatform_export.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <functional>
#include <typeinfo>
#include <vector>

// <windows.h> turns these names into macros; here they are ours.
#ifdef RegisterClass
#undef RegisterClass
#endif
#ifdef UnregisterClass
#undef UnregisterClass
#endif

class QObject;
class TObject;
class TComponent;
struct TMessage;

namespace platform {
// Compares two names without regard to case, as class and component names are compared.
QLNPLATFORM_EXPORT bool sameName(const QString &a, const QString &b);
QLNPLATFORM_EXPORT bool sameName(const QString &a, const char *b);
} // namespace platform

#define QLN_CLASS(Name, Base)                                                                      \
public:                                                                                            \
    using inherited = Base;                                                                        \
    static const char *StaticClassName() { return #Name; }                                         \
    static bool StaticInheritsFrom(const QString &name)                                            \
    {                                                                                              \
        return platform::sameName(name, #Name) || Base::StaticInheritsFrom(name);                  \
    }                                                                                              \
    const char *ClassName() const override { return #Name; }                                       \
    bool InheritsFrom(const QString &name) const override { return StaticInheritsFrom(name); }     \
                                                                                                   \
public:

using TNotifyEvent = std::function<void(TObject *Sender)>;

class QLNPLATFORM_EXPORT TObject
{
public:
    TObject() = default;
    TObject(const TObject &) = delete;
    TObject &operator=(const TObject &) = delete;
    virtual ~TObject();

    static const char *StaticClassName() { return "TObject"; }
    static bool StaticInheritsFrom(const QString &name) { return platform::sameName(name, "TObject"); }
    virtual const char *ClassName() const { return "TObject"; }
    // True for the class itself and every class it derives from, by product name.
    virtual bool InheritsFrom(const QString &name) const { return StaticInheritsFrom(name); }
    bool ClassNameIs(const QString &name) const { return platform::sameName(name, ClassName()); }

    // Runs once the object is fully constructed (the factories of the class registry and
    // TApplication::CreateForm call it); forms fire OnCreate here.
    virtual void AfterConstruction() {}
    // Runs before any destructor, while the whole object still exists: Free(), an owner
    // freeing its components and a parent freeing its children call it; forms fire
    // OnDestroy here.
    virtual void BeforeDestruction() {}
    // BeforeDestruction, then delete (for objects made with new).
    void Free()
    {
        BeforeDestruction();
        delete this;
    }
};

class QLNPLATFORM_EXPORT TPersistent : public TObject
{
    QLN_CLASS(TPersistent, TObject)

    // Copies source into this object; EConvertError "Cannot assign a X to a Y" when the
    // classes do not know each other.
    virtual void Assign(TPersistent *source);

protected:
    virtual void AssignTo(TPersistent *dest);
};

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag : unsigned {
    csLoading = 0x1,
    csReading = 0x2,
    csWriting = 0x4,
    csDestroying = 0x8,
    csDesigning = 0x10, // never set at run time
    csAncestor = 0x20,
    csUpdating = 0x40,
    csFixups = 0x80,
    csFreeNotification = 0x100,
    csInline = 0x200,
    csDesignInstance = 0x400,
};
Q_DECLARE_FLAGS(TComponentState, TComponentStateFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TComponentState)

class QLNPLATFORM_EXPORT TComponent : public TPersistent
{
    QLN_CLASS(TComponent, TPersistent)

    // A non-visual component: gets a private QObject (child of the owner's QObject).
    explicit TComponent(TComponent *AOwner);
    ~TComponent() override;

    // The QObject behind the component: the widget of a control, else the private one.
    // Posted messages to it arrive in Dispatch().
    QObject *Object() const { return m_object; }
    // The component a QObject stands for (a control, or a component's private QObject).
    static TComponent *FromObject(QObject *object);

    TComponent *Owner() const { return m_owner; }
    QString Name() const { return m_name; }
    // Empty or an identifier, unique (ignoring case) among the owner's components;
    // EComponentError otherwise.
    virtual void SetName(const QString &name);

    int ComponentCount() const { return int(m_components.size()); }
    // The owned components in creation order; index out of range -> EComponentError.
    TComponent *Components(int index) const;
    int ComponentIndex() const;
    TComponent *FindComponent(const QString &name) const;
    void InsertComponent(TComponent *component);
    void RemoveComponent(TComponent *component);
    // Frees every owned component, last first.
    void DestroyComponents();

    TComponentState ComponentState() const { return m_state; }
    // Loading brackets property set-up (a designed window building itself): csLoading is
    // set on the component and what it owns; EndLoading clears it and calls Loaded().
    void BeginLoading();
    void EndLoading();

    // Asks to be told (Notification opRemove) when `component` goes away, whoever owns it.
    void FreeNotification(TComponent *component);
    void RemoveFreeNotification(TComponent *component);

    qintptr Tag() const { return m_tag; }
    void SetTag(qintptr tag) { m_tag = tag; }

    // Handles a message posted or sent to Object() (Messages.h); the default ignores it.
    virtual void Dispatch(TMessage &message);
    // Sets csDestroying here and on the owned components.
    void BeforeDestruction() override;

protected:
    // For classes that are a QObject themselves: `self` becomes Object().
    TComponent(TComponent *AOwner, QObject *self);

    // Told when a component is inserted into or removed from this owner, or when a
    // component this one asked about goes away. The default passes owner notifications on
    // to every owned component.
    virtual void Notification(TComponent *AComponent, TOperation Operation);
    virtual void Loaded();
    // Sets csDestroying here and on the owned components; the destructors of the control
    // classes call it first.
    void Destroying();
    void SetComponentState(TComponentState state) { m_state = state; }

private:
    void init(TComponent *owner);
    void validateName(const QString &name) const;
    void removeFreeLinks();

    QObject *m_object = nullptr;
    bool m_ownsObject = false;
    TComponent *m_owner = nullptr;
    std::vector<TComponent *> m_components;
    std::vector<TComponent *> m_freeNotifies;
    TComponentState m_state;
    qintptr m_tag = 0;
    QString m_name;
};

// A list of strings with the few TStrings members the product uses; QStringList elsewhere.
class QLNPLATFORM_EXPORT TStringList : public TPersistent
{
    QLN_CLASS(TStringList, TPersistent)

    TStringList() = default;

    int Count() const { return int(m_items.size()); }
    QString Strings(int index) const;
    void SetStrings(int index, const QString &value);
    int Add(const QString &value);
    void Insert(int index, const QString &value);
    void Delete(int index);
    void Clear();
    // The object kept beside each string (not owned; nullptr by default).
    TObject *Objects(int index) const;
    void SetObjects(int index, TObject *object);
    int AddObject(const QString &value, TObject *object);
    void InsertObject(int index, const QString &value, TObject *object);
    int IndexOfObject(const TObject *object) const;
    // Changes between the two raise OnChange once, at the outermost EndUpdate.
    void BeginUpdate() { ++m_updating; }
    void EndUpdate();
    // Index of the first string equal to value ignoring case, -1 when none.
    int IndexOf(const QString &value) const;
    // "name=value" lines.
    QString Values(const QString &name) const;
    void SetValues(const QString &name, const QString &value);
    int IndexOfName(const QString &name) const;
    QString Names(int index) const;
    // Lines joined with "\r\n", as the original's Text.
    QString Text() const;
    void SetText(const QString &text);
    QString CommaText() const;
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    void Sort();

    const QStringList &toQStringList() const { return m_items; }
    void Assign(TPersistent *source) override;

    TNotifyEvent OnChange;

private:
    void changed();
    int sortedPosition(const QString &value) const;

    QStringList m_items;
    QList<TObject *> m_objects; // parallel to m_items
    bool m_sorted = false;
    int m_updating = 0;
    bool m_changedWhileUpdating = false;
};
using TStrings = TStringList;

// ---------------------------------------------------------------------------------------
// Class registry and run-time packages.

// A loaded package; MainInstance stands for the program and the libraries it links.
using TPackageHandle = quintptr;
constexpr TPackageHandle MainInstance = 0;

using TComponentFactory = std::function<TComponent *(TComponent *AOwner)>;

// One registered class: its product name, where it came from and how to make one.
class QLNPLATFORM_EXPORT TClassInfo
{
public:
    QString ClassName;
    TPackageHandle Package = MainInstance;
    TComponentFactory Factory;
    bool (*InheritsFromFn)(const QString &) = nullptr;
    QString TypeKey; // tells a second registration of the same class from a name clash

    // Creates an instance owned by AOwner and runs its AfterConstruction.
    TComponent *Create(TComponent *AOwner) const;
    bool InheritsFrom(const QString &name) const;
};
using TComponentClass = const TClassInfo *;
using TPersistentClass = TComponentClass;

// Registers a class under its name (compared without regard to case), tagged with the
// package being loaded, if any. Registering the same class again does nothing; another
// class under a taken name raises EFilerError "A class named %s already exists".
QLNPLATFORM_EXPORT void RegisterClass(const QString &name, TComponentFactory factory,
                                      bool (*inheritsFrom)(const QString &) = nullptr,
                                      const QString &typeKey = QString());

template <typename T>
void RegisterClass()
{
    RegisterClass(QString::fromLatin1(T::StaticClassName()),
                  [](TComponent *owner) -> TComponent * { return new T(owner); },
                  &T::StaticInheritsFrom, QString::fromLatin1(typeid(T).name()));
}

template <typename... T>
void RegisterClasses()
{
    (RegisterClass<T>(), ...);
}

// EClassNotFound "Class %s not found" when the name is unknown.
QLNPLATFORM_EXPORT TComponentClass FindClass(const QString &name);
// nullptr when the name is unknown.
QLNPLATFORM_EXPORT TComponentClass GetClass(const QString &name);
QLNPLATFORM_EXPORT void UnRegisterClass(const QString &name);
// Drops every class the package registered.
QLNPLATFORM_EXPORT void UnRegisterModuleClasses(TPackageHandle module);
// Names of the classes a package (or the program) registered, in registration order.
QLNPLATFORM_EXPORT QStringList RegisteredClassNames(TPackageHandle module);

// Opens a package file (any extension; plug-ins use ".bpl") with local symbols. The
// classes its static registrations add while it loads are tagged with the handle it
// returns. Loading a file already loaded answers the same handle and counts the use. A file
// that cannot be loaded, or whose registrations fail, raises EPackageError naming the file
// and the reason, and leaves nothing registered.
QLNPLATFORM_EXPORT TPackageHandle LoadPackage(const QString &fileName);
// Unregisters the package's classes and closes it (after its last use). EPackageError for
// a handle that is not a loaded package.
QLNPLATFORM_EXPORT void UnloadPackage(TPackageHandle module);
// The full path of a loaded package, the program's for MainInstance.
QLNPLATFORM_EXPORT QString PackageFileName(TPackageHandle module);

namespace platform {
// Static-registration helper for QLN_REGISTER_CLASS: never throws (a failure during a
// package load makes LoadPackage fail; elsewhere it is reported with qWarning).
QLNPLATFORM_EXPORT bool registerAtLoad(const std::function<void()> &registration) noexcept;
} // namespace platform

#define QLN_REGISTER_CONCAT2(a, b) a##b
#define QLN_REGISTER_CONCAT(a, b) QLN_REGISTER_CONCAT2(a, b)
// Registers T when the program starts or when the package holding this line is loaded.
#define QLN_REGISTER_CLASS(T)                                                                      \
    static const bool QLN_REGISTER_CONCAT(qlnRegistered_, __LINE__) =                              \
        platform::registerAtLoad([] { RegisterClass<T>(); });
