/*
 * Implements the component tree, the string list and the class registry with its packages. A
 * component may have an owner that keeps it in a list and destroys it, plus free-notification
 * links that let components outside that tree drop their pointers when a partner goes. String
 * lists hold texts and object pointers in two parallel arrays and report edits through one change
 * hook. The registry maps class names to factories; loading a package runs that library's
 * registrations, tagged with the package's handle so that unloading can withdraw them.
 */
#include "qlnplatform/Classes.h"
#include "qlnplatform/Logging.h"
#include "qlnplatform/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QLibrary>
#include <QObject>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

namespace platform {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool sameName(const QString &a, const char *b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

namespace {

// The QObject of a non-visual component: carries its name and takes its messages.
class ComponentObject final : public QObject
{
public:
    ComponentObject(TComponent *component, QObject *parent) : QObject(parent), m_component(component) {}
    TComponent *component() const { return m_component; }

protected:
    // A TMessageEvent goes to the component's Dispatch and is reported as consumed; other types
    // keep QObject's handling. The static_cast relies on the event type having been checked first.
    bool event(QEvent *e) override
    {
        if (e->type() == TMessageEvent::EventType()) {
            m_component->Dispatch(static_cast<TMessageEvent *>(e)->Message);
            return true;
        }
        return QObject::event(e);
    }

private:
    TComponent *m_component;
};

} // namespace
} // namespace platform

TObject::~TObject() = default;

// Double dispatch: a class that does not recognise the source falls back to here, and the source
// then gets its chance to write itself into this object through AssignTo. A null source has nobody
// to ask and raises EConvertError.
void TPersistent::Assign(TPersistent *source)
{
    if (source) {
        source->AssignTo(this);
        return;
    }
    throw EConvertError(Format("Cannot assign a %s to a %s", "nil", ClassName()));
}

// End of the chain: it is reached when neither side knows the other, so it throws instead of
// leaving the target silently unchanged.
void TPersistent::AssignTo(TPersistent *dest)
{
    throw EConvertError(Format("Cannot assign a %s to a %s", ClassName(), dest ? dest->ClassName() : "nil"));
}

// ---------------------------------------------------------------------------------------

TComponent::TComponent(TComponent *AOwner)
{
    // The object and the ownership flag must be in place before init, because InsertComponent
    // reads both to put this object under the owner's.
    m_object = new platform::ComponentObject(this, AOwner ? AOwner->Object() : nullptr);
    m_ownsObject = true;
    init(AOwner);
}

// For a component that is itself a QObject, as a control is. m_ownsObject is not set here, so the
// destructor does not delete the object and insertion leaves its Qt parent alone.
TComponent::TComponent(TComponent *AOwner, QObject *self) : m_object(self)
{
    init(AOwner);
}

void TComponent::init(TComponent *owner)
{
    if (owner)
        owner->InsertComponent(this);
}

// The order matters: the whole subtree is flagged, linked components drop their pointers, owned
// components die, and then the owner forgets this one. Derived destructors have already run, so
// those notified may compare the pointer they get but must not use it as its former class.
TComponent::~TComponent()
{
    Destroying();
    removeFreeLinks();
    DestroyComponents();
    if (m_owner)
        m_owner->RemoveComponent(this);
    if (m_ownsObject) {
        QObject *object = m_object;
        // Cleared before the delete so that nothing running during the object's destruction
        // reaches it through this component.
        m_object = nullptr;
        delete object;
    }
}

// Covers both ways a component relates to a QObject: a separate ComponentObject that points back
// to it, or an object that is the component itself. Any other object gives null.
TComponent *TComponent::FromObject(QObject *object)
{
    if (!object)
        return nullptr;
    if (auto *own = dynamic_cast<platform::ComponentObject *>(object))
        return own->component();
    return dynamic_cast<TComponent *>(object);
}

// An empty name is allowed and may be shared by several components. Otherwise ASCII letters,
// digits and underscores are accepted with no leading digit: Edit1 passes, 1Edit throws.
void TComponent::validateName(const QString &name) const
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!name.isEmpty() && !identifier.match(name).hasMatch())
        throw EComponentError(Format("'%s' is not a valid component name", name));
    if (m_owner && !name.isEmpty()) {
        TComponent *other = m_owner->FindComponent(name);
        // Finding itself is no clash. The lookup ignores case, so renaming button1 to Button1
        // meets the component's own entry and must pass.
        if (other && other != this)
            throw EComponentError(Format("A component named %s already exists", name));
    }
}

void TComponent::SetName(const QString &name)
{
    // This comparison is case-sensitive, so a change of case alone still goes through and reaches
    // the QObject's name.
    if (name == m_name)
        return;
    validateName(name);
    m_name = name;
    if (m_object)
        m_object->setObjectName(name);
}

TComponent *TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EComponentError(Format("List index out of bounds (%d)", index));
    return m_components[size_t(index)];
}

int TComponent::ComponentIndex() const
{
    if (!m_owner)
        return -1;
    auto it = std::find(m_owner->m_components.begin(), m_owner->m_components.end(), this);
    return it == m_owner->m_components.end() ? -1 : int(it - m_owner->m_components.begin());
}

TComponent *TComponent::FindComponent(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    for (TComponent *c : m_components)
        if (platform::sameName(c->m_name, name))
            return c;
    return nullptr;
}

// Takes ownership, first leaving any previous owner. The list entry and the back pointer are both
// set before Notification runs, so handlers see the finished relation.
void TComponent::InsertComponent(TComponent *component)
{
    if (!component || component->m_owner == this)
        return;
    if (component->m_owner)
        component->m_owner->RemoveComponent(component);
    if (!component->m_name.isEmpty() && FindComponent(component->m_name))
        throw EComponentError(Format("A component named %s already exists", component->m_name));
    m_components.push_back(component);
    component->m_owner = this;
    if (component->m_ownsObject && component->m_object)
        component->m_object->setParent(m_object);
    // A component created while its owner is loading joins the load, which is what makes
    // EndLoading call its Loaded later.
    if (m_state & csLoading)
        component->m_state |= csLoading;
    Notification(component, opInsert);
}

// Gives up ownership without deleting. The notification goes out while the component is still
// listed and still has its owner; the Qt parent is cleared last so that the former owner's QObject
// no longer deletes the object as a child.
void TComponent::RemoveComponent(TComponent *component)
{
    if (!component || component->m_owner != this)
        return;
    Notification(component, opRemove);
    auto it = std::find(m_components.begin(), m_components.end(), component);
    if (it != m_components.end())
        m_components.erase(it);
    component->m_owner = nullptr;
    if (component->m_ownsObject && component->m_object)
        component->m_object->setParent(nullptr);
}

// Destroys the newest component first and rereads the list on each pass, so a handler may free
// siblings meanwhile. The entry is popped and the owner cleared beforehand; otherwise the
// component's destructor would call RemoveComponent on this owner.
void TComponent::DestroyComponents()
{
    while (!m_components.empty()) {
        TComponent *c = m_components.back();
        m_components.pop_back();
        c->m_owner = nullptr;
        if (c->m_ownsObject && c->m_object)
            c->m_object->setParent(nullptr);
        try {
            c->BeforeDestruction();
        } catch (...) {
            // a destroy handler's failure must not keep the rest alive
        }
        delete c;
    }
}

// Flags the whole subtree before anything in it is deleted, so code running during the teardown
// can test csDestroying. The early return also makes repeated calls harmless, and both
// BeforeDestruction and the destructor make one.
void TComponent::Destroying()
{
    if (m_state & csDestroying)
        return;
    m_state |= csDestroying;
    for (TComponent *c : m_components)
        c->Destroying();
}

void TComponent::BeginLoading()
{
    m_state |= csLoading;
    for (TComponent *c : m_components)
        c->BeginLoading();
}

void TComponent::EndLoading()
{
    // Loaded handlers may add or free components: walk a copy, skip the ones gone.
    const std::vector<TComponent *> owned = m_components;
    for (TComponent *c : owned)
        if (std::find(m_components.begin(), m_components.end(), c) != m_components.end()
            && (c->m_state & csLoading))
            c->EndLoading();
    // Owned components have finished by now, so Loaded here can rely on them. The flag is cleared
    // before the call, which keeps a nested EndLoading from running Loaded twice.
    if (m_state & csLoading) {
        m_state &= ~TComponentState(csLoading);
        Loaded();
    }
}

void TComponent::Loaded() {}

void TComponent::Notification(TComponent *AComponent, TOperation Operation)
{
    if (Operation == opRemove && AComponent)
        RemoveFreeNotification(AComponent);
    // Owned components may hold references to their siblings (a control's pop-up menu).
    // Iterate over a copy: a handler may free components.
    const std::vector<TComponent *> owned = m_components;
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        TComponent *c = *it;
        if (c == AComponent)
            continue;
        // Membership in the live list is checked again for each entry of the copy, since an
        // earlier handler may have freed this one and its pointer would dangle.
        if (std::find(m_components.begin(), m_components.end(), c) != m_components.end())
            c->Notification(AComponent, Operation);
    }
}

// The link is recorded on both sides, so whichever component dies first can find the other and
// remove itself there. Null, self and repeated requests add nothing.
void TComponent::FreeNotification(TComponent *component)
{
    if (!component || component == this)
        return;
    if (std::find(m_freeNotifies.begin(), m_freeNotifies.end(), component) == m_freeNotifies.end())
        m_freeNotifies.push_back(component);
    if (std::find(component->m_freeNotifies.begin(), component->m_freeNotifies.end(), this)
        == component->m_freeNotifies.end())
        component->m_freeNotifies.push_back(this);
    m_state |= csFreeNotification;
}

void TComponent::RemoveFreeNotification(TComponent *component)
{
    if (!component)
        return;
    auto drop = [](std::vector<TComponent *> &list, TComponent *c) {
        list.erase(std::remove(list.begin(), list.end(), c), list.end());
    };
    drop(m_freeNotifies, component);
    drop(component->m_freeNotifies, this);
}

// Each link is cut on both sides before the partner is told. The partner therefore keeps no
// pointer to this component, and a handler that changes links does not disturb the loop, which
// takes the last entry afresh every time.
void TComponent::removeFreeLinks()
{
    while (!m_freeNotifies.empty()) {
        TComponent *other = m_freeNotifies.back();
        m_freeNotifies.pop_back();
        auto &back = other->m_freeNotifies;
        back.erase(std::remove(back.begin(), back.end(), this), back.end());
        other->Notification(this, opRemove);
    }
}

void TComponent::Dispatch(TMessage &) {}

void TComponent::BeforeDestruction()
{
    Destroying();
}

// ---------------------------------------------------------------------------------------

QString TStringList::Strings(int index) const
{
    if (index < 0 || index >= Count())
        throw EComponentError(Format("List index out of bounds (%d)", index));
    return m_items[index];
}

void TStringList::SetStrings(int index, const QString &value)
{
    if (index < 0 || index >= Count())
        throw EComponentError(Format("List index out of bounds (%d)", index));
    m_items[index] = value;
    changed();
}

int TStringList::Add(const QString &value) { return AddObject(value, nullptr); }

// Gives the insertion index: the end for an unsorted list, otherwise the first place whose text is
// not less, ignoring case. With apple and Pear stored, banana gets 1, and pear also gets 1, ahead
// of its equal. The binary search needs the same ordering that Sort uses.
int TStringList::sortedPosition(const QString &value) const
{
    if (!m_sorted)
        return Count();
    return int(std::lower_bound(m_items.begin(), m_items.end(), value,
                                [](const QString &a, const QString &b) {
                                    return a.compare(b, Qt::CaseInsensitive) < 0;
                                })
               - m_items.begin());
}

int TStringList::AddObject(const QString &value, TObject *object)
{
    // The position is computed once and used for both arrays; they must stay the same length, with
    // entry i of one belonging to entry i of the other.
    const int at = sortedPosition(value);
    m_items.insert(at, value);
    m_objects.insert(at, object);
    changed();
    return at;
}

void TStringList::Insert(int index, const QString &value) { InsertObject(index, value, nullptr); }

void TStringList::InsertObject(int index, const QString &value, TObject *object)
{
    // Unlike the other index checks, this one accepts index == Count(), which appends.
    if (index < 0 || index > Count())
        throw EComponentError(Format("List index out of bounds (%d)", index));
    m_items.insert(index, value);
    m_objects.insert(index, object);
    changed();
}

TObject *TStringList::Objects(int index) const
{
    if (index < 0 || index >= Count())
        throw EComponentError(Format("List index out of bounds (%d)", index));
    return m_objects[index];
}

void TStringList::SetObjects(int index, TObject *object)
{
    if (index < 0 || index >= Count())
        throw EComponentError(Format("List index out of bounds (%d)", index));
    m_objects[index] = object;
    changed();
}

int TStringList::IndexOfObject(const TObject *object) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_objects[i] == object)
            return i;
    return -1;
}

// Updates nest through a counter. The outermost EndUpdate fires a single change if something was
// edited meanwhile, and an unmatched call does nothing because the counter is tested first.
void TStringList::EndUpdate()
{
    if (m_updating > 0 && --m_updating == 0 && m_changedWhileUpdating) {
        m_changedWhileUpdating = false;
        changed();
    }
}

void TStringList::Delete(int index)
{
    if (index < 0 || index >= Count())
        throw EComponentError(Format("List index out of bounds (%d)", index));
    m_items.removeAt(index);
    m_objects.removeAt(index);
    changed();
}

void TStringList::Clear()
{
    // Clearing an empty list is no change, so OnChange stays quiet.
    if (m_items.isEmpty())
        return;
    m_items.clear();
    m_objects.clear();
    changed();
}

int TStringList::IndexOf(const QString &value) const
{
    for (int i = 0; i < Count(); ++i)
        if (platform::sameName(m_items[i], value))
            return i;
    return -1;
}

int TStringList::IndexOfName(const QString &name) const
{
    for (int i = 0; i < Count(); ++i) {
        int eq = int(m_items[i].indexOf(u'='));
        // Entries without an equals sign cannot match. A sign at position 0 gives an empty name,
        // which does match an empty search name.
        if (eq >= 0 && platform::sameName(m_items[i].left(eq), name))
            return i;
    }
    return -1;
}

QString TStringList::Names(int index) const
{
    const QString s = Strings(index);
    int eq = int(s.indexOf(u'='));
    return eq < 0 ? QString() : s.left(eq);
}

// The split is at the first equals sign, so Path=a=b yields a=b. A missing name and an empty value
// both return an empty string.
QString TStringList::Values(const QString &name) const
{
    int i = IndexOfName(name);
    return i < 0 ? QString() : m_items[i].mid(m_items[i].indexOf(u'=') + 1);
}

// An empty value deletes the entry, so a name with nothing after the sign is not stored through
// here. An existing entry is replaced in place and takes the spelling of the name passed in.
void TStringList::SetValues(const QString &name, const QString &value)
{
    int i = IndexOfName(name);
    if (value.isEmpty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    if (i < 0)
        Add(name + u'=' + value);
    else
        SetStrings(i, name + u'=' + value);
}

// Every line gets a terminator, the last included: a and b become a\r\nb\r\n. SetText drops
// exactly that final empty piece when reading it back.
QString TStringList::Text() const
{
    QString out;
    for (const QString &s : m_items)
        out += s + QStringLiteral("\r\n");
    return out;
}

void TStringList::SetText(const QString &text)
{
    QString t = text;
    // The pair must be replaced before the lone carriage return, or each \r\n would turn into two
    // line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = t.split(u'\n');
    // One trailing empty piece is dropped. Thus a\n gives one line, a\n\n gives a plus an empty
    // line, and an empty text gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    m_items = lines;
    // The old object pointers belong to the old lines, so the array is rebuilt with nulls at the
    // new length.
    m_objects = QList<TObject *>(m_items.size(), nullptr);
    if (m_sorted)
        Sort();
    changed();
}

QString TStringList::CommaText() const
{
    QStringList parts;
    for (const QString &s : m_items) {
        // Quotes entries that a comma-separated reader would otherwise split or lose. Inner quotes
        // are doubled: say "hi" becomes "say ""hi""", and an empty entry becomes "".
        bool quote = s.isEmpty() || s.contains(u' ') || s.contains(u',') || s.contains(u'"');
        if (quote) {
            QString q = s;
            q.replace(u'"', QStringLiteral("\"\""));
            parts << u'"' + q + u'"';
        } else {
            parts << s;
        }
    }
    return parts.join(u',');
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted == m_sorted)
        return;
    m_sorted = sorted;
    if (sorted)
        Sort();
}

void TStringList::Sort()
{
    // Objects travel with their strings.
    std::vector<int> order(size_t(m_items.size()));
    // Sorts a list of indices instead of the strings, then builds both arrays from it. For b, a
    // the order becomes 1, 0. The stable sort keeps texts that differ only in case in their former
    // order.
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
        return m_items[a].compare(m_items[b], Qt::CaseInsensitive) < 0;
    });
    QStringList items;
    QList<TObject *> objects;
    items.reserve(m_items.size());
    objects.reserve(m_items.size());
    for (int i : order) {
        items << m_items[i];
        objects << m_objects[i];
    }
    m_items = items;
    m_objects = objects;
    changed();
}

// Copies the texts and the object pointers; the objects themselves are not duplicated, so both
// lists refer to the same ones afterwards.
void TStringList::Assign(TPersistent *source)
{
    if (auto *other = dynamic_cast<TStringList *>(source)) {
        m_items = other->m_items;
        m_objects = other->m_objects;
        if (m_sorted)
            Sort();
        changed();
        return;
    }
    TPersistent::Assign(source);
}

// Common end of the editing methods. Inside an update it just remembers that something changed,
// and EndUpdate reports it later.
void TStringList::changed()
{
    if (m_updating > 0) {
        m_changedWhileUpdating = true;
        return;
    }
    if (OnChange)
        OnChange(this);
}

// ---------------------------------------------------------------------------------------
// Class registry

namespace {

// One loaded library. uses starts at 1 for the LoadPackage call that created the entry; further
// loads of the same path add to it.
struct PackageState
{
    std::unique_ptr<QLibrary> library;
    QString fileName;
    int uses = 1;
};

// Collects the registration errors of one library load, since exceptions from its static
// initialisers are not let through to LoadPackage.
struct LoadFrame
{
    TPackageHandle handle;
    QStringList errors;
};

struct Registry
{
    // Recursive because LoadPackage holds the lock while the library's initialisers call
    // RegisterClass on the same thread.
    std::recursive_mutex mutex;
    // lower-case name -> entry; order keeps registration order for listings
    std::map<QString, std::unique_ptr<TClassInfo>> classes;
    std::vector<QString> order;
    std::map<TPackageHandle, PackageState> packages;
    TPackageHandle nextHandle = 1;
};

// Built on first use, so registrations made by static initialisers elsewhere find it ready
// whatever order those run in.
Registry &registry()
{
    static Registry r;
    return r;
}

// The packages being loaded on this thread, innermost last; their static registrations
// are tagged with the innermost one.
thread_local std::vector<LoadFrame> t_loading;

QString key(const QString &name)
{
    return name.toLower();
}

} // namespace

TComponent *TClassInfo::Create(TComponent *AOwner) const
{
    TComponent *c = Factory(AOwner);
    if (c) {
        // A component whose construction fails to complete (OnCreate raising) is freed, not
        // left half made with its owner; the error goes on to the caller.
        try {
            c->AfterConstruction();
        } catch (...) {
            delete c;
            throw;
        }
    }
    return c;
}

// The class's own name is checked here; ancestors are left to InheritsFromFn. Without that
// function a class matches its own name alone.
bool TClassInfo::InheritsFrom(const QString &name) const
{
    if (platform::sameName(ClassName, name))
        return true;
    return InheritsFromFn && InheritsFromFn(name);
}

void RegisterClass(const QString &name, TComponentFactory factory, bool (*inheritsFrom)(const QString &),
                   const QString &typeKey)
{
    if (name.isEmpty() || !factory)
        throw EFilerError(QStringLiteral("A class needs a name and a factory"));
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    const TPackageHandle package = t_loading.empty() ? MainInstance : t_loading.back().handle;
    auto it = r.classes.find(key(name));
    if (it != r.classes.end()) {
        const TClassInfo &existing = *it->second;
        // The type key tells a harmless repeat from a real clash. It has to be non-empty and come
        // from the same package; a second class under the same name throws even if the names
        // differ in case.
        if (!typeKey.isEmpty() && existing.TypeKey == typeKey && existing.Package == package)
            return; // the same class registered twice
        throw EFilerError(Format("A class named %s already exists", name));
    }
    auto info = std::make_unique<TClassInfo>();
    info->ClassName = name;
    info->Package = package;
    info->Factory = std::move(factory);
    info->InheritsFromFn = inheritsFrom;
    info->TypeKey = typeKey;
    r.classes.emplace(key(name), std::move(info));
    r.order.push_back(key(name));
}

// The returned pointer refers to the registry's own entry. Adding other classes does not move it,
// but unregistering the class or unloading its package ends its life.
TComponentClass GetClass(const QString &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.classes.find(key(name));
    return it == r.classes.end() ? nullptr : it->second.get();
}

TComponentClass FindClass(const QString &name)
{
    TComponentClass c = GetClass(name);
    if (!c)
        throw EClassNotFound(Format("Class %s not found", name));
    return c;
}

void UnRegisterClass(const QString &name)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    r.classes.erase(key(name));
    r.order.erase(std::remove(r.order.begin(), r.order.end(), key(name)), r.order.end());
}

void UnRegisterModuleClasses(TPackageHandle module)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    for (auto it = r.classes.begin(); it != r.classes.end();) {
        if (it->second->Package == module) {
            // The key is copied because erasing the map entry destroys it, and the order list
            // still has to be searched for it.
            const QString k = it->first;
            it = r.classes.erase(it);
            r.order.erase(std::remove(r.order.begin(), r.order.end(), k), r.order.end());
        } else {
            ++it;
        }
    }
}

QStringList RegisteredClassNames(TPackageHandle module)
{
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    QStringList names;
    for (const QString &k : r.order) {
        auto it = r.classes.find(k);
        if (it != r.classes.end() && it->second->Package == module)
            names << it->second->ClassName;
    }
    return names;
}

// Meant for static initialisers, where an escaping exception would end the process, so it turns
// failures into false. During a package load the message goes to the innermost frame, and
// LoadPackage then rejects the library.
bool platform::registerAtLoad(const std::function<void()> &registration) noexcept
{
    try {
        registration();
        return true;
    } catch (const Exception &e) {
        if (!t_loading.empty())
            t_loading.back().errors << e.Message();
        else
            qWarning("Class registration failed: %s", qPrintable(e.Message()));
    } catch (const std::exception &e) {
        if (!t_loading.empty())
            t_loading.back().errors << QString::fromLocal8Bit(e.what());
        else
            qWarning("Class registration failed: %s", e.what());
    } catch (...) {
        if (!t_loading.empty())
            t_loading.back().errors << QStringLiteral("unknown error");
    }
    return false;
}

namespace {

[[noreturn]] void packageError(const QString &fileName, const QString &reason)
{
    qCInfo(lcQlnPlugins).noquote() << "the package" << fileName << "was not loaded:" << reason;
    throw EPackageError(Format("Can't load package %s.\n%s", fileName, reason));
}

} // namespace

TPackageHandle LoadPackage(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString path = info.absoluteFilePath();
    if (!info.exists() || !info.isFile())
        packageError(fileName, QStringLiteral("The file does not exist."));

    Registry &r = registry();
    std::unique_lock lock(r.mutex);
    // The same absolute path is not loaded twice: the existing handle comes back with one more
    // use, to be matched by one more UnloadPackage.
    for (auto &[handle, state] : r.packages) {
        if (state.fileName == path) {
            ++state.uses;
            return handle;
        }
    }
    const TPackageHandle handle = r.nextHandle++;
    auto library = std::make_unique<QLibrary>();
    library->setFileName(path);

    // The frame must be on the stack during load(), because that is when RegisterClass asks for
    // the current package's handle. It is popped before the result is examined, so the error paths
    // leave the stack balanced.
    t_loading.push_back(LoadFrame{handle, {}});
    const bool loaded = library->load();
    LoadFrame frame = std::move(t_loading.back());
    t_loading.pop_back();

    if (!loaded) {
        UnRegisterModuleClasses(handle);
        packageError(fileName, library->errorString());
    }
    if (!frame.errors.isEmpty()) {
        // Classes go before the library is unloaded, as their factories refer to code inside it.
        UnRegisterModuleClasses(handle);
        library->unload();
        packageError(fileName, frame.errors.join(u'\n'));
    }
    PackageState state;
    state.library = std::move(library);
    state.fileName = path;
    r.packages.emplace(handle, std::move(state));
    qCInfo(lcQlnPlugins).noquote() << "loaded the package" << path;
    return handle;
}

void UnloadPackage(TPackageHandle module)
{
    Registry &r = registry();
    std::unique_lock lock(r.mutex);
    auto it = r.packages.find(module);
    if (it == r.packages.end())
        throw EPackageError(Format("Invalid package handle %d", qint64(module)));
    // Two loads need two unloads: the first takes uses from 2 to 1 and returns, the second reaches
    // 0 and continues.
    if (--it->second.uses > 0)
        return;
    UnRegisterModuleClasses(module);
    // The library is moved out so that the registry entry can go first while unload() and the log
    // lines still have the object. If unloading fails, the package is gone from the registry all
    // the same.
    std::unique_ptr<QLibrary> library = std::move(it->second.library);
    r.packages.erase(it);
    const QString file = library->fileName();
    if (library->unload())
        qCInfo(lcQlnPlugins).noquote() << "unloaded the package" << file;
    else
        qCInfo(lcQlnPlugins).noquote()
            << "the package" << file << "stays mapped:" << library->errorString();
}

QString PackageFileName(TPackageHandle module)
{
    if (module == MainInstance)
        return QCoreApplication::applicationFilePath();
    Registry &r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.packages.find(module);
    return it == r.packages.end() ? QString() : it->second.fileName;
}
