#include "shell/frame/ToolbarAccessibility.h"

#include <wx/toolbar.h>

// Only this file talks to the toolkit underneath wxWidgets.
#include <gtk/gtk.h>

namespace toolbaraccess {

// The accessible of the tool's clickable button (the tool item holds the button).
AtkObject* ButtonAccessible(GtkToolItem* item)
{
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    return gtk_widget_get_accessible(child ? child : GTK_WIDGET(item));
}

GtkToolItem* ItemOf(wxToolBar* bar, int position)
{
    GtkToolbar* toolbar = bar ? bar->GTKGetToolbar() : nullptr;
    if (!toolbar || position < 0 || position >= gtk_toolbar_get_n_items(toolbar))
        return nullptr;
    return gtk_toolbar_get_nth_item(toolbar, position);
}

} // namespace toolbaraccess

void NameToolbarButtons(wxToolBar* bar)
{
    if (!bar)
        return;
    // wxWidgets puts one tool item into the toolbar for each tool, separators too, in
    // the order of its tools.
    for (size_t i = 0; i < bar->GetToolsCount(); ++i) {
        const wxToolBarToolBase* tool = bar->GetToolByPos(int(i));
        if (!tool || tool->IsSeparator() || tool->GetShortHelp().empty())
            continue;
        GtkToolItem* item = toolbaraccess::ItemOf(bar, int(i));
        if (!item)
            continue;
        const wxScopedCharBuffer name = tool->GetShortHelp().utf8_str();
        atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(item)), name.data());
        atk_object_set_name(toolbaraccess::ButtonAccessible(item), name.data());
    }
}

std::string GetToolbarButtonAccessibleName(wxToolBar* bar, int id)
{
    const int position = bar ? bar->GetToolPos(id) : wxNOT_FOUND;
    GtkToolItem* item = toolbaraccess::ItemOf(bar, position);
    if (!item)
        return std::string();
    const char* name = atk_object_get_name(toolbaraccess::ButtonAccessible(item));
    return name ? std::string(name) : std::string();
}
