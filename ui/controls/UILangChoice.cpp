/*
 * Keeps the shown items and m_codes in step, one code per item, so that a selection index reads
 * straight into the codes. FillFrom rebuilds both, SelectLanguage turns a code into a selection
 * and GetSelectedLanguage turns the selection back into a code.
 */
#include "ui/controls/UILangChoice.h"

#include "base/Format.h"
#include "base/UiStrings.h"
#include "ui/WxText.h"
#include "ui/XmlRegistrar.h"

#include <wx/window.h>

namespace uilangchoice {

XmlRegistrar<UILangChoice, FChoiceXmlHandler> g_registrar("UILangChoice");

bool IsBase(const ArchiveInfo& archive) { return StrICmp(archive.language.c_str(), "exe") == 0; }

} // namespace uilangchoice

void UILangChoice::FillFrom(const std::vector<ArchiveInfo>& archives)
{
    Clear();
    m_codes.clear();
    // The choice of the default's name below needs at least one archive.
    if (archives.empty())
        return;
    for (const auto& archive : archives) {
        Append(AnsiToWx(archive.description));
        m_codes.push_back(archive.language);
    }
    // The default item names the language the start would choose without a code:
    // the first archive that is not the (first) base archive, else the base.
    const ArchiveInfo* base = nullptr;
    const ArchiveInfo* named = nullptr;
    // For the codes "exe", "de", "fr" the base is "exe" and the named one "de"; for "exe", "exe"
    // the second entry becomes the named one, since the base is already taken.
    for (const auto& archive : archives) {
        if (!base && uilangchoice::IsBase(archive))
            base = &archive;
        else if (!named)
            named = &archive;
    }
    if (!named)
        named = base ? base : &archives.front();
    Append(AnsiToWx(FormatMsg(10639, named->description.c_str())));
    m_codes.push_back(std::string());
}

void UILangChoice::SelectLanguage(const std::string& code)
{
    int lastEmpty = wxNOT_FOUND;
    for (size_t i = 0; i < m_codes.size(); ++i) {
        if (StrICmp(m_codes[i].c_str(), code.c_str()) == 0) {
            SetSelection(int(i));
            return;
        }
        if (m_codes[i].empty())
            lastEmpty = int(i);
    }
    SetSelection(lastEmpty);
}

std::string UILangChoice::GetSelectedLanguage() const
{
    int n = GetSelection();
    // With no selection the index is negative, which the range test turns into an empty code.
    return n >= 0 && size_t(n) < m_codes.size() ? m_codes[size_t(n)] : std::string();
}

UILangChoice* UILangChoice::Find(wxWindow* window, int id)
{
    return window ? dynamic_cast<UILangChoice*>(window->FindWindow(id)) : nullptr;
}
