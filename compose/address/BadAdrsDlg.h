// The dialog that puts one problem of an address field to the user: keep the item as
// written, take a corrected proposal or candidate, mark it as a local mailbox name
// (or edit the distribution list behind it), drop it, or cancel the whole check.
#pragma once

#include "addressbook/store/ContactRouteInfo.h"
#include "ui/resources/Dialog.h"

#include <cstdint>
#include <string>

class ZabMgr;

class BadAdrsDlg : public FDialog {
public:
    enum {
        ID_PROBLEM = 7894,
        ID_ITEM = 7895,
        ID_PROPOSAL_CAPTION = 7897,
        ID_PROPOSAL = 7898,
        ID_LIST_CAPTION = 7899,
        ID_LIST = 7900,
        ID_KEEP = 7901,
        ID_CHANGE = 7902,
        ID_LOCAL = 7903,
        ID_DROP = 7904,
    };
    static constexpr int kHelpId = 20228;

    // cancelLabel: the UI string the cancel button shows. book: the address book a
    // distribution list is edited in (null: none, the list cannot be edited).
    BadAdrsDlg(wxWindow* parent, uint32_t cancelLabel, ZabMgr* book);

    // Shows one problem (a ProblemKind) of the item of a field (MsgField id) and
    // appends what the user keeps of it to result. False only when cancelled.
    bool Run(int kind, int fieldId, const std::string& item, const ContactRouteInfoList* records,
             std::string& result, uint32_t mode);

    // The button Return presses now.
    int GetDefaultId() const { return m_defaultId; }

private:
    void SetDefault(int id);
    void OnKeep(wxCommandEvent& event);
    void OnChange(wxCommandEvent& event);
    void OnLocal(wxCommandEvent& event);
    void OnDrop(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnSelect(wxCommandEvent& event);
    void OnProposalText(wxCommandEvent& event);
    // Puts a text into the proposal as the program, not as a user edit.
    void SetProposal(const std::string& text);
    void UpdateChangeButton(bool userEdit);

    uint32_t m_cancelLabel;
    ZabMgr* m_book;
    std::string m_localLabel;
    std::string m_proposalCaption;
    // The problem being shown.
    int m_kind = 0;
    int m_fieldId = 0;
    uint32_t m_mode = 0;
    std::string m_item;
    std::string m_listId;
    std::string* m_result = nullptr;
    bool m_settingProposal = false;
    int m_defaultId = ID_KEEP;
};
