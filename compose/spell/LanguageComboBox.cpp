/*
 * Fills a choice with the installed spelling languages and translates between its rows and
 * language codes. The items carry plain pointers to objects that SpellDir owns, so a choice must
 * be filled again after SpellDir::Reset.
 */
#include "compose/spell/LanguageComboBox.h"

#include "compose/spell/SpellDir.h"
#include "ui/WxText.h"
#include "ui/XmlRegistrar.h"

#include <wx/window.h>

namespace languagecombobox {
XmlRegistrar<LanguageComboBox, FChoiceXmlHandler> g_registrar("LanguageComboBox");
} // namespace languagecombobox

void LanguageComboBox::Fill(bool withDefault)
{
    Clear();
    m_withDefault = withDefault;
    SpellDir::Get().FillLanguageChoice(*this);
    if (withDefault)
        AppendNoneItem();
}

void LanguageComboBox::SelectCode(const std::string& code)
{
    if (GetCount() == 0)
        return;
    if (code.empty()) {
        // Fill appends the "(none)" item last, hence count minus one.
        SetSelection(m_withDefault ? int(GetCount()) - 1 : 0);
        return;
    }
    SpellLanguage* language = SpellDir::Get().FindLanguage(code);
    // FindLanguage answers an unknown code with the ENU language if that is installed, so such a
    // code selects ENU's row; row 0 is the last resort.
    int row = language ? FindItem(language->GetDisplayName()) : -1;
    SetSelection(row < 0 ? 0 : row);
}

SpellLanguage* LanguageComboBox::GetSelectedLanguage() const
{
    int row = GetSelection();
    if (row == wxNOT_FOUND)
        return nullptr;
    return reinterpret_cast<SpellLanguage*>(GetItemDataAt(row));
}

std::string LanguageComboBox::GetSelectedCode() const
{
    SpellLanguage* language = GetSelectedLanguage();
    return language ? language->GetCode() : std::string();
}

LanguageComboBox* FindLanguageComboBox(wxWindow* window, int id, bool withDefault)
{
    auto* choice = dynamic_cast<LanguageComboBox*>(window ? window->FindWindow(id) : nullptr);
    if (choice)
        choice->Fill(withDefault);
    return choice;
}
