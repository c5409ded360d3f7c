/*
 * Puts item lists computed by the charsets into wx choice controls and turns the selection back
 * into pointers. Item data is mostly the address of a charset or outbound list, so those objects
 * have to outlive the items. On the locale page Create comes first, then Load and Save, with
 * Refill rebuilding the dependent choices from the local one.
 */
#include "content/CharsetControls.h"

#include "content/CharsetLocales.h"

#include <wx/choice.h>
#include <wx/window.h>

namespace charsetcontrols {

XmlRegistrar<CharsetComboBox, FChoiceXmlHandler> g_registrar("CharsetComboBox");

// The cast is unchecked, so T has to match what the items of that choice carry: Charset for local
// and message, CharsetList for news and mail.
template <class T>
T* DataOf(const wxChoice* choice)
{
    return reinterpret_cast<T*>(itemvalues::GetSelectedItemData(*choice));
}

} // namespace charsetcontrols

void ApplyChoiceItems(wxControlWithItems& control, const ChoiceItems& items, bool keepSelection)
{
    // Read before Clear, which drops the selection. Data 0 counts as nothing to keep, so the
    // items' own selection applies then.
    ItemValue selected = keepSelection ? itemvalues::GetSelectedItemData(control) : 0;
    control.Freeze();
    control.Clear();
    for (const ChoiceItem& item : items.items)
        itemvalues::AppendWithData(control, item.text, item.data);
    if (keepSelection && selected)
        itemvalues::SelectItemData(control, selected);
    else
        itemvalues::SelectClamped(control, items.selection);
    control.Thaw();
}

void CharsetComboBox::Setup(uint32_t localeId, uint32_t fallbackId, const Charset* current, bool keep)
{
    m_current = current;
    ChoiceItems items;
    GetCharsetLocales().FillLocaleCharsetChoice(localeId, fallbackId, items, current, keep);
    ApplyChoiceItems(*this, items, false);
}

void CharsetComboBox::GetSelection(const Charset*& charset, bool& keep) const
{
    ItemValue data = GetSelectedItemData();
    // The marker value 1 is tested before the cast, so it never gets out as a pointer; data 0
    // casts to null, meaning no charset.
    keep = data == kKeepCurrentItem;
    charset = keep ? m_current : reinterpret_cast<const Charset*>(data);
}

CharsetComboBox* FindCharsetComboBox(wxWindow* window, int id)
{
    return window ? dynamic_cast<CharsetComboBox*>(window->FindWindow(id)) : nullptr;
}

void SetupCharsetComboBox(wxWindow* window, int id, uint32_t localeId, uint32_t fallbackId, const Charset* current,
                          bool keep)
{
    if (CharsetComboBox* box = FindCharsetComboBox(window, id))
        box->Setup(localeId, fallbackId, current, keep);
}

// False when an id is not found or is not a wxChoice. The other methods dereference the four
// pointers unchecked, so they need a true result first.
bool LocaleCharsetControls::Create(wxWindow* window, int localId, int newsListId, int mailListId, int messageId)
{
    m_local = dynamic_cast<wxChoice*>(window->FindWindow(localId));
    m_news = dynamic_cast<wxChoice*>(window->FindWindow(newsListId));
    m_mail = dynamic_cast<wxChoice*>(window->FindWindow(mailListId));
    m_message = dynamic_cast<wxChoice*>(window->FindWindow(messageId));
    if (!m_local || !m_news || !m_mail || !m_message)
        return false;
    ChoiceItems items;
    GetCharsetMgr().FillCodePageCharsets(items);
    ApplyChoiceItems(*m_local, items, false);
    return true;
}

void LocaleCharsetControls::Load(const LocaleCharset& value)
{
    // The local charset goes first because Refill reads it to build the items that the next three
    // selections look for.
    itemvalues::SelectItemData(*m_local, ItemData(value.local));
    Refill();
    itemvalues::SelectItemData(*m_news, ItemData(value.newsList));
    itemvalues::SelectItemData(*m_mail, ItemData(value.mailList));
    itemvalues::SelectItemData(*m_message, ItemData(value.message));
}

LocaleCharset LocaleCharsetControls::Save() const
{
    LocaleCharset value;
    value.local = charsetcontrols::DataOf<Charset>(m_local);
    value.message = charsetcontrols::DataOf<Charset>(m_message);
    value.newsList = charsetcontrols::DataOf<const CharsetList>(m_news);
    value.mailList = charsetcontrols::DataOf<const CharsetList>(m_mail);
    return value;
}

void LocaleCharsetControls::Refill()
{
    Charset* local = charsetcontrols::DataOf<Charset>(m_local);
    if (!local)
        return;
    ChoiceItems news, mail, message;
    local->FillListControls(news, mail, message);
    ApplyChoiceItems(*m_news, news, true);
    ApplyChoiceItems(*m_mail, mail, true);
    ApplyChoiceItems(*m_message, message, true);
}
