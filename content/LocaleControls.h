// The choice of a message locale (made by layouts under the class name
// "LocaleComboBox"): one row per locale, its id as the row's value, and, for a folder's
// or a message's properties, a last row without a value that stands for the locale
// the folder would use by default. The rows are rebuilt only when the manager's
// locales changed since they were built.
#pragma once

#include "content/FontMgr.h"
#include "ui/controls/Controls.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <optional>

class GroupPropsBase;
class wxWindow;

class LocaleComboBox : public FChoice {
public:
    // The manager is the given one or the live one; folder properties add the
    // default row for their locale.
    void Attach(FontMgrX* manager, const GroupPropsBase* folderProps);
    // Rebuilds the rows when the manager changed since; true when it did. The
    // selected locale stays selected.
    bool Fill();
    // The row of the locale the manager finds for the id (the default row's locale as
    // the fallback), else row 0. No id: the default row, else row 0.
    void Select(std::optional<uint32_t> id);
    // Only with a default row: it names the locale of the id now; the selection stays.
    void SetDefault(uint32_t id);
    // None for the default row and when nothing is selected.
    std::optional<uint32_t> GetSelectedLocale() const;

    bool HasDefault() const { return m_hasDefault; }
    uint32_t GetDefaultUid() const { return m_defaultUid; }
    int GetDefaultRow() const { return m_defaultRow; }

private:
    FontMgrX& Manager() const { return m_manager ? *m_manager : TheFontMgr(); }
    void AppendDefaultRow();

    FontMgrX* m_manager = nullptr;
    bool m_hasDefault = false;
    uint32_t m_folderLocaleId = 0;
    uint32_t m_defaultUid = 0;
    int m_defaultRow = -1;
    int m_shownCount = -1;
};

// The LocaleComboBox with the id below the window; null when the control there is of
// another class.
LocaleComboBox* FindLocaleComboBox(wxWindow* window, int id);
// Finds and attaches it; null when there is none.
LocaleComboBox* AttachLocaleComboBox(wxWindow* window, int id, FontMgrX* manager, const GroupPropsBase* folderProps);

// The choice of one message locale (layout "DLG_MESSAGELOCALE"): the manager's
// locales, and with folder properties the row of the folder's own.
class SelectLocaleDlg : public FDialog {
public:
    enum { ID_LOCALE = 7387 };
    // Preselects the id (0: the folder's row, else the first locale).
    SelectLocaleDlg(FontMgrX* manager, uint32_t id, const GroupPropsBase* folderProps);
    // After OK: the chosen id, 0 for the folder's row.
    uint32_t GetChosenLocale() const;
};

// Runs the dialog; true after OK, with the chosen id in id.
bool RunSelectLocaleDlg(FontMgrX* manager, uint32_t& id, const GroupPropsBase* folderProps);
