// The controls that show charsets: the charset choice of the message properties
// (CharsetComboBox, made by layouts under the class name "CharsetComboBox") and the
// four charset choices of the locale page. The charsets decide the items
// (ChoiceItems); these classes put them into the controls.
#pragma once

#include "content/CharsetMgr.h"
#include "ui/controls/Controls.h"

class wxWindow;

// Replaces the items by the given ones, redrawing frozen meanwhile. With
// `keepSelection` the item carrying the data selected before is selected again;
// otherwise the items' own selection.
void ApplyChoiceItems(wxControlWithItems& control, const ChoiceItems& items, bool keepSelection);

class CharsetComboBox : public FChoice {
public:
    // The message locale's local charset fills the choice.
    void Setup(uint32_t localeId, uint32_t fallbackId, const Charset* current, bool keep);
    using FChoice::GetSelection;
    // The chosen charset (none for the first item); the keep-current item gives the
    // current charset with keep set.
    void GetSelection(const Charset*& charset, bool& keep) const;

private:
    const Charset* m_current = nullptr;
};

CharsetComboBox* FindCharsetComboBox(wxWindow* window, int id);
void SetupCharsetComboBox(wxWindow* window, int id, uint32_t localeId, uint32_t fallbackId, const Charset* current,
                          bool keep);

class LocaleCharsetControls {
public:
    bool Create(wxWindow* window, int localId, int newsListId, int mailListId, int messageId);
    void Load(const LocaleCharset& value);
    LocaleCharset Save() const;
    // The selected local charset fills the other three.
    void Refill();

private:
    wxChoice* m_local = nullptr;
    wxChoice* m_news = nullptr;
    wxChoice* m_mail = nullptr;
    wxChoice* m_message = nullptr;
};
