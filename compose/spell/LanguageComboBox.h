// The choice of an installed spelling language: one item per language (its display
// name, carrying the language), and on request a last "(none)" item without one.
// Layouts create it under the class name "LanguageComboBox".
#pragma once

#include "ui/controls/Controls.h"

#include <string>

class SpellLanguage;
class wxWindow;

class LanguageComboBox : public FChoice {
public:
    void Fill(bool withDefault);
    // A code selects its language's row (row 0 when the language is not listed); an
    // empty code the default item when there is one, else row 0.
    void SelectCode(const std::string& code);
    // None when nothing or the default item is selected.
    SpellLanguage* GetSelectedLanguage() const;
    std::string GetSelectedCode() const;
    bool HasDefaultItem() const { return m_withDefault; }

private:
    bool m_withDefault = false;
};

// The choice with that id among the window's children, filled; null when none.
LanguageComboBox* FindLanguageComboBox(wxWindow* window, int id, bool withDefault);
