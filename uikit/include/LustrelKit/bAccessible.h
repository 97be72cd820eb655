#pragma once

// What the kit's custom-painted controls tell the desktop's accessibility bus. Qt knows its
// own widgets; a kit control paints itself, so it says here which role it plays, what its
// name, value and state are and what pressing it does. A control class registers an
// AccessibleInfo once (usually from a static in its own .cpp, see KIT_ACCESSIBLE); the kit
// installs one Qt accessibility factory that answers for every registered class and its
// descendants. Controls that change state on their own call notifyAccessibleState so a
// screen reader hears it.

#include "LustrelKit/LustrelKit_export.h"

#include <QAccessible>
#include <QString>
#include <QStringList>

#include <functional>

class TCanvas;
class TControl;
struct TRect;

namespace kit {

struct AccessibleInfo
{
    QAccessible::Role role = QAccessible::Client;
    // The name a reader says. Unset or empty: the widget's accessibleName, else the caption
    // without its accelerator mark, else the hint, else the label standing left of or above
    // the control (as the system names an edit after its label).
    std::function<QString(TControl *)> name;
    // The text of a value (an edit's text, a progress bar's per cent ...).
    std::function<QString(TControl *)> value;
    // Adds to the state Qt already knows (focusable, focused, disabled, invisible).
    std::function<void(TControl *, QAccessible::State &)> state;
    // The default action: "Press" for buttons and links, "Toggle" for check boxes.
    QString actionName;
    std::function<void(TControl *)> action;
    // A numeric value (progress bar): current, minimum, maximum.
    std::function<bool(TControl *, double &current, double &minimum, double &maximum)> range;
    // The caption is not the name (edits: the caption is the text, the value).
    bool captionIsName = true;
};

// Registers info for a product class name ("TLustrelButton"); a later registration for the
// same name replaces the earlier one. Descendants without their own entry use the nearest
// registered ancestor's. Answers true so it can initialise a static.
LUSTRELKIT_EXPORT bool registerAccessible(const char *className, const AccessibleInfo &info);
// The registered info for the control's class or its nearest registered ancestor.
LUSTRELKIT_EXPORT const AccessibleInfo *accessibleInfo(const TControl *control);
// Caption text as read aloud: "&Save" -> "Save", "&&" -> "&".
LUSTRELKIT_EXPORT QString stripAccelerator(const QString &caption);
// The name the accessible interface reports for control.
LUSTRELKIT_EXPORT QString accessibleName(TControl *control);
// Tells the bus that the named state bits of control changed (checked, pressed ...).
LUSTRELKIT_EXPORT void notifyAccessibleState(TControl *control, QAccessible::State changed);
LUSTRELKIT_EXPORT void notifyAccessibleName(TControl *control);
LUSTRELKIT_EXPORT void notifyAccessibleValue(TControl *control);
// The dotted focus rectangle, 2 pixels inside rect, on a custom-painted control the keys
// act on (a tool button reached with the arrow keys, a focused link).
LUSTRELKIT_EXPORT void drawKeyboardFocus(TCanvas &canvas, const TRect &rect);
// Installs the factory (done once when the application object is created; calling again
// does nothing).
LUSTRELKIT_EXPORT void installAccessibility();

} // namespace kit

// One registration per class at static initialisation: KIT_ACCESSIBLE(TLustrelMemo, info).
#define KIT_ACCESSIBLE_CAT2(a, b) a##b
#define KIT_ACCESSIBLE_CAT(a, b) KIT_ACCESSIBLE_CAT2(a, b)
#define KIT_ACCESSIBLE(ClassName, ...)                                                             \
    static const bool KIT_ACCESSIBLE_CAT(kitAccessible_, __LINE__) =                               \
        ::kit::registerAccessible(#ClassName, __VA_ARGS__)
