#include "ui/FocusKeepingDisabler.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

// One window's focused child, held by the toolkit's own object: the child may be
// a part of a control that has no window of the program's own.
struct FocusKeepingDisabler::Kept {
    wxWeakRef<wxWindow> top;
    GtkWidget* child = nullptr;

    ~Kept()
    {
        if (child)
            g_object_unref(child);
    }
};

FocusKeepingDisabler::FocusKeepingDisabler(wxWindow* skip)
{
    for (wxWindow* top : wxTopLevelWindows) {
        if (top == skip || !top->IsShown() || !top->IsEnabled())
            continue;
        GtkWidget* widget = top->GetHandle();
        if (!widget || !GTK_IS_WINDOW(widget))
            continue;
        GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(widget));
        if (!focused)
            continue;
        auto kept = std::make_unique<Kept>();
        kept->top = top;
        kept->child = GTK_WIDGET(g_object_ref(focused));
        m_kept.push_back(std::move(kept));
    }
    m_disabler = std::make_unique<wxWindowDisabler>(skip);
}

FocusKeepingDisabler::~FocusKeepingDisabler()
{
    m_disabler.reset();
    for (const auto& kept : m_kept) {
        wxWindow* top = kept->top;
        if (!top || top->IsBeingDeleted() || !top->IsEnabled())
            continue;
        GtkWidget* widget = top->GetHandle();
        // Moved on meanwhile (or given the focus elsewhere): nothing to give back.
        if (!widget || !GTK_IS_WINDOW(widget) || gtk_window_get_focus(GTK_WINDOW(widget)))
            continue;
        GtkWidget* child = kept->child;
        if (gtk_widget_get_toplevel(child) != widget || !gtk_widget_is_sensitive(child) ||
            !gtk_widget_get_can_focus(child))
            continue;
        gtk_widget_grab_focus(child);
    }
}
