// The toolbar's buttons show only a picture; their tool tip is what names them. The
// desktop's accessibility layer takes a button's name from its label, so without this
// a screen reader (or a test that finds widgets through the accessibility tree) meets
// a row of nameless buttons.
#pragma once

#include <string>

class wxToolBar;

// Gives every button of the realised toolbar its tool tip text as accessible name.
void NameToolbarButtons(wxToolBar* bar);
// The accessible name of the tool with the command id; empty when it has none.
std::string GetToolbarButtonAccessibleName(wxToolBar* bar, int id);
