// The Locales and Fonts pages of the Options dialog, the dialogs that add and rename a
// message locale, and the font dialog of the Fonts page.
//
// Both pages edit one working copy of the locale list, which the Locales page owns
// (the Fonts page shares it): nothing reaches the live manager before the Locales
// page's SaveControls hands the copy to FontMgrX::ReplaceLocales on OK or Apply, so
// Cancel drops every locale added, renamed or deleted and every locale font changed.
// The three interface fonts are the Fonts page's own and go to their parameters.
#pragma once

#include "content/CharsetControls.h"
#include "content/FontDialog.h"
#include "content/FontMgr.h"
#include "ui/controls/Controls.h"
#include "ui/dialogs/NameDlg.h"
#include "ui/options/OptionsPanel.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LocaleComboBox;
class wxWindow;

// The locales as a list (made by layouts under the class name "LocaleListBox"): one
// row per locale, its name as the text, its id as the row's value.
class LocaleListBox : public FListBox {
public:
    // None when no row is selected.
    std::optional<uint32_t> GetSelectedUid() const;
    // The row of the id, else row 0.
    void SelectUid(uint32_t uid);
    // Appended and selected.
    void AddLocale(const MsgLocale& locale);
    // The selected row goes and comes back at the end under the new name, selected:
    // the page's list shows renamed locales last while the stored order stays.
    void RenameSelected(const std::string& name);
};

// The LocaleListBox with the id below the window; null when the control there is of
// another class.
LocaleListBox* FindLocaleListBox(wxWindow* window, int id);

// A message locale's name is required, trimmed and at most this long.
constexpr int kMaxLocaleNameLength = 30;

class LocalesConfigPanel : public OptionsPanel {
public:
    enum {
        ID_LIST = 7362,
        ID_ADD = 7363,
        ID_RENAME = 7364,
        ID_DELETE = 7365,
        ID_LOCAL_CHARSET = 7367,
        ID_MAIL_LIST = 7369,
        ID_NEWS_LIST = 7371,
        ID_MESSAGE_CHARSET = 7373,
        ID_SPELL = 7375,
        ID_HEADING = 7376,
        ID_EMAIL_ENCODING = 7378,
        ID_USENET_MIME_HEADERS = 7381,
        ID_EMAIL_MIME_HEADERS = 7382,
        ID_USENET_ENCODING = 7380,
        PAGE_ID = 10398,
    };

    // The copy is the pages' working copy; currentUid the locale shown first.
    LocalesConfigPanel(std::shared_ptr<FontMgrX> copy, uint32_t currentUid);
    ~LocalesConfigPanel() override;

    // The copy replaces the live manager's locales (nothing when equal); 802 is
    // announced with the commit in every case.
    void SaveControls() override;
    void UpdateControls() override;
    // Stores the controls into the locale shown; always true.
    bool CheckData() override;
    void OnWindowCreated() override;
    void OnClosing() override;

    // The buttons' actions.
    void AddLocale();
    void RenameSelected();
    void DeleteSelected();

    FontMgrX& GetWorkingCopy() { return *m_copy; }
    uint32_t GetCurrentUid() const { return m_currentUid; }
    LocaleListBox* GetList() const { return FindControlOf<LocaleListBox>(ID_LIST); }

private:
    // The locale of the list's selection (the fallback locale without one) into the
    // controls; no change of the user's.
    void ShowLocale();
    MsgLocale& Current();
    void FillSpellChoice();
    void SelectSpell(const std::string& code);
    std::string ChosenSpell() const;

    void OnSelect(wxCommandEvent& event);
    void OnAdd(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    void OnChoice(wxCommandEvent& event);
    void OnChanged(wxCommandEvent& event);

    std::shared_ptr<FontMgrX> m_copy;
    uint32_t m_currentUid;
    // The four charset choices, made with the window and dropped when it closes.
    std::unique_ptr<LocaleCharsetControls> m_charsets;
    // The codes behind the spelling choice's rows (row value = index + 1).
    std::vector<std::string> m_spellCodes;
    bool m_showing = false;
};

class FontsConfigPanel : public OptionsPanel {
public:
    enum {
        ID_NORMAL_FONT = 7342,
        ID_NORMAL_TEXT = 7343,
        ID_LOCALE = 7344,
        ID_VARIABLE_FONT = 7345,
        ID_VARIABLE_TEXT = 7346,
        ID_FIXED_FONT = 7347,
        ID_FIXED_TEXT = 7348,
        ID_LIST_FONT = 7349,
        ID_LIST_USES_VARIABLE = 7350,
        ID_LIST_TEXT = 7351,
        ID_SUBJECT_FONT = 7352,
        ID_SUBJECT_USES_LIST = 7353,
        ID_SUBJECT_TEXT = 7354,
        ID_PRINTER_FONT = 7355,
        ID_PRINTER_TEXT = 7356,
        ID_HEADER_USES_VARIABLE = 7357,
        ID_HEADER_FONT = 7358,
        ID_HEADER_TEXT = 7359,
        ID_STATUSBAR_FONT = 7360,
        ID_STATUSBAR_TEXT = 7361,
        PAGE_ID = 10397,
    };
    // Fonts 0-4 are the shown locale's (by FontKind), 5-7 the interface fonts 0-2.
    static constexpr int kFontCount = 8;
    struct FontRow {
        uint32_t label; // also the font dialog's title and help
        int button;
        int text;
    };
    static const FontRow kRows[kFontCount];

    FontsConfigPanel(std::shared_ptr<FontMgrX> copy, uint32_t currentUid);

    void LoadControls() override;
    // The interface fonts into their parameters; 804 is announced in every case.
    void SaveControls() override;
    void UpdateControls() override;
    bool CheckData() override;
    void OnWindowCreated() override;
    void OnClosing() override { m_choice = nullptr; }

    // The font dialog of the row; true when a font was chosen.
    bool ChangeFont(int index);
    // What the dialog starts on: a locale font after substitution, an interface font
    // as the page keeps it.
    FontSpec GetFont(int index) const;
    // Stores a chosen font (locale fonts into the shown locale), marks the page
    // changed and shows the descriptions again.
    void StoreFont(int index, const FontSpec& font);
    uint32_t GetCurrentUid() const { return m_currentUid; }

private:
    void ShowLocale();
    MsgLocale& Shown();
    void OnLocaleChosen(wxCommandEvent& event);
    void OnFontButton(wxCommandEvent& event);
    void OnSwitch(wxCommandEvent& event);

    std::shared_ptr<FontMgrX> m_copy;
    uint32_t m_currentUid;
    FontSpec m_uiFonts[3];
    LocaleComboBox* m_choice = nullptr;
};

// The font dialog of one row of the Fonts page: titled and helped by the row's label,
// with Apply, which stores the font and applies the whole Options dialog at once.
class FontMgrFontDlg : public FFontDialog {
public:
    FontMgrFontDlg(FontsConfigPanel& page, int index, FontSpec& spec);
    void Apply(FontSpec& spec) override;

private:
    FontsConfigPanel& m_page;
    int m_index;
};

// The name of a new locale and the locale it starts as a copy of.
class AddLocaleDlg : public NameDlg {
public:
    enum { ID_NAME = 7383, ID_TEMPLATE = 7384, HELP_ID = 20281 };

    AddLocaleDlg(wxWindow* parent, FontMgrX& manager, uint32_t templateUid);
    // The locale added on OK; null before.
    const MsgLocale* GetAdded() const;

protected:
    // Adds the locale to the manager; a name or id that collides (or no free id) is
    // refused with message 11174.
    bool TakeName(const std::string& name) override;

private:
    FontMgrX& m_manager;
    uint32_t m_added = 0;
};

class RenameLocaleDlg : public NameDlg {
public:
    enum { ID_OLD_NAME = 7385, ID_NAME = 7386, HELP_ID = 20282 };

    RenameLocaleDlg(wxWindow* parent, FontMgrX& manager, const std::string& name);
    // The old name, and after OK the new one.
    const std::string& GetLocaleName() const { return m_name; }

protected:
    // Another locale's name is refused with message 11174.
    bool TakeName(const std::string& name) override;

private:
    FontMgrX& m_manager;
    std::string m_name;
};

// The two pages on one working copy of the live manager's locales, the Locales page
// showing the locale the default folder properties select.
struct LocalePages {
    LocalesConfigPanel* locales;
    FontsConfigPanel* fonts;
};
LocalePages CreateLocalePages();
