/*
 * Tells ATK the role, name and description of a window through function pointers that dlsym finds
 * in the running process. Both setters get the window's ATK object from AccessibleOf and do
 * nothing when it answers null. The pointers are looked up together on first use and shared by
 * later calls. Without GTK the setters are empty and HasAccessibility answers false.
 */
#include "ui/Accessible.h"

#include <wx/window.h>

#ifdef __WXGTK__
#include <dlfcn.h>
#endif

namespace accessible {

#ifdef __WXGTK__
// GTK's accessibility layer (ATK) is loaded with the toolkit; its few entry points are
// looked up at run time, so the build needs no toolkit headers of its own.
struct Atk {
    using GetAccessible = void* (*)(void* widget);
    using SetName = void (*)(void* object, const char* name);
    using SetDescription = void (*)(void* object, const char* description);
    using SetRole = void (*)(void* object, int role);
    using RoleForName = int (*)(const char* name);
    GetAccessible getAccessible = nullptr;
    SetName setName = nullptr;
    SetDescription setDescription = nullptr;
    SetRole setRole = nullptr;
    RoleForName roleForName = nullptr;

    Atk()
    {
        getAccessible = reinterpret_cast<GetAccessible>(dlsym(RTLD_DEFAULT, "gtk_widget_get_accessible"));
        setName = reinterpret_cast<SetName>(dlsym(RTLD_DEFAULT, "atk_object_set_name"));
        setDescription = reinterpret_cast<SetDescription>(dlsym(RTLD_DEFAULT, "atk_object_set_description"));
        setRole = reinterpret_cast<SetRole>(dlsym(RTLD_DEFAULT, "atk_object_set_role"));
        roleForName = reinterpret_cast<RoleForName>(dlsym(RTLD_DEFAULT, "atk_role_for_name"));
    }
    // One missing symbol, left null by dlsym, turns the whole layer off, so code past this check
    // need not test single pointers.
    bool Usable() const { return getAccessible && setName && setDescription && setRole && roleForName; }
};

const Atk& GetAtk()
{
    // Looked up once: a failed lookup also stays for the life of the process.
    static const Atk atk;
    return atk;
}
#endif

// The strings must match ATK's own role names, since atk_role_for_name turns them into numbers:
// StatusBar goes as "statusbar", one word, but InfoBar as "info bar", two.
const char* RoleName(AccessibleRole role)
{
    switch (role) {
    case AccessibleRole::StatusBar:
        return "statusbar";
    case AccessibleRole::List:
        return "list";
    case AccessibleRole::Header:
        return "header";
    case AccessibleRole::InfoBar:
        return "info bar";
    }
    return "";
}

} // namespace accessible

#ifdef __WXGTK__
namespace accessible {

void* AccessibleOf(wxWindow* window)
{
    const Atk& atk = GetAtk();
    // A window has no handle until its native widget is created.
    if (!window || !atk.Usable() || !window->GetHandle())
        return nullptr;
    return atk.getAccessible(window->GetHandle());
}

} // namespace accessible
#endif

bool HasAccessibility()
{
#ifdef __WXGTK__
    return accessible::GetAtk().Usable();
#else
    return false;
#endif
}

void SetAccessibleDescription(wxWindow* window, const wxString& description)
{
#ifdef __WXGTK__
    if (void* object = accessible::AccessibleOf(window))
        accessible::GetAtk().setDescription(object, description.utf8_str());
#else
    (void)window;
    (void)description;
#endif
}

void SetAccessibleText(wxWindow* window, AccessibleRole role, const wxString& name)
{
#ifdef __WXGTK__
    const accessible::Atk& atk = accessible::GetAtk();
    void* object = accessible::AccessibleOf(window);
    if (!object)
        return;
    int atkRole = atk.roleForName(accessible::RoleName(role));
    // ATK answers 0 for a role name it does not know; the object then keeps its role but still
    // gets the name.
    if (atkRole > 0)
        atk.setRole(object, atkRole);
    atk.setName(object, name.utf8_str());
#else
    (void)window;
    (void)role;
    (void)name;
#endif
}
