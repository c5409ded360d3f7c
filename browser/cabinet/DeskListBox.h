// The check list of desks that several dialogs use to tick desks, and the small dialog
// around one (tick all, none, or toggle the current desk), optionally remembering the
// choice in a program parameter.
#pragma once

#include "settings/Params.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <wx/checklst.h>

enum {
    ID_SELECTDESKS_LABEL = 8677,
    ID_SELECTDESKS_LIST = 8678,
    ID_SELECTDESKS_ALL = 8679,
    ID_SELECTDESKS_NONE = 8680,
    ID_SELECTDESKS_TOGGLE = 8681,
    MSG_SELECTDESKS_NONE = 11961,
};

class DeskListBox : public wxCheckListBox {
public:
    DeskListBox() = default;

    // The layout, not the names, sets the size.
    wxSize DoGetBestSize() const override { return wxSize(10, 10); }

    // Fills the list with the desks, each name as the user typed it.
    void Fill(bool includeAllFolders);
    // Appends the desk, makes it current and ticks it.
    void AddDesk(uint32_t uid);
    // Ticks exactly the desks of the set; the current item is the set's lowest desk
    // when the set has more than one, else the first item.
    void SetChecked(const std::set<uint32_t>& desks);
    void GetChecked(std::set<uint32_t>& desks) const;
    void CheckAll() { CheckEvery(true); }
    void UncheckAll() { CheckEvery(false); }
    void ToggleCurrent();
    const std::vector<uint32_t>& GetUids() const { return m_uids; }
    bool IncludesAllFolders() const { return m_includeAllFolders; }

private:
    void CheckEvery(bool check);

    std::vector<uint32_t> m_uids;
    bool m_includeAllFolders = false;
};

// Finds the list with that id among the window's children and fills it. With a label
// id the label's text is taken as a format of the all-folders desk's name (used only
// when it holds exactly one "%s" and no other conversion). Null when there is no such
// list.
DeskListBox* InitDeskListBox(wxWindow* window, int id, int labelId, bool includeAllFolders);

// The label text with the name put in, when the text is a format with exactly one
// "%s" and nothing else to convert; otherwise the text unchanged.
std::string FormatDeskLabel(const std::string& text, const std::string& name);

class SelectDesksDlg : public FDialog {
public:
    SelectDesksDlg(wxWindow* parent, uint32_t titleId, uint32_t labelId, bool includeAllFolders, bool allowNone,
                   ParamId paramId, std::set<uint32_t>& desks);

    bool TransferDataFromWindow() override;
    DeskListBox* GetList() const { return m_list; }

private:
    void OnAll(wxCommandEvent&);
    void OnNone(wxCommandEvent&);
    void OnToggle(wxCommandEvent&);

    DeskListBox* m_list = nullptr;
    bool m_allowNone;
    ParamId m_paramId;
    std::set<uint32_t>& m_desks;
};

// True when the dialog ended with OK; the set then holds the ticked desks. A parameter
// id of 0 remembers nothing.
bool RunSelectDesksDlg(wxWindow* parent, uint32_t titleId, uint32_t labelId, bool includeAllFolders, bool allowNone,
                       ParamId paramId, std::set<uint32_t>& desks);
