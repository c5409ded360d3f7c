/*
 * Walks the rows of the list's GTK tree model and, for each one, has the columns load that row
 * into their cell renderers before reading the text back.
 */
#include "tests/ui/ShownText.h"

#include <gtk/gtk.h>
#include <wx/listbox.h>

namespace uitest {

std::vector<std::string> ShownRows(wxListBox* list)
{
    std::vector<std::string> rows;
    GtkTreeView* view = list->m_treeview;
    GtkTreeModel* model = gtk_tree_view_get_model(view);
    GtkTreeIter iter;
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        std::string shown;
        // The text cells of every column, given the row as the view gives it before drawing.
        for (guint c = 0; c < gtk_tree_view_get_n_columns(view); ++c) {
            GtkTreeViewColumn* column = gtk_tree_view_get_column(view, int(c));
            // Without this the renderers would still hold the values of whichever row they were
            // last given.
            gtk_tree_view_column_cell_set_cell_data(column, model, &iter, FALSE, FALSE);
            GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
            for (GList* cell = cells; cell; cell = cell->next) {
                if (!GTK_IS_CELL_RENDERER_TEXT(cell->data))
                    continue;
                gchar* text = nullptr;
                g_object_get(cell->data, "text", &text, nullptr);
                if (text)
                    shown += text;
                // g_object_get hands out a copy of the string, which has to be freed for each
                // cell.
                g_free(text);
            }
            // Only the list itself belongs to the caller; the renderers stay with the column.
            g_list_free(cells);
        }
        rows.push_back(shown);
    }
    return rows;
}

} // namespace uitest
