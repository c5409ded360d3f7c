// The questions a follow-up or reply asks before its composition window opens: what
// to do with an article that asks for replies by mail, whether a follow-up to a
// cross-post keeps every group, which persona answers a message several of the user's
// personas received, and whether to use an address like the user's that no persona
// has. Each runs modally through the message-box hook; the command reads the answer
// afterwards.
#pragma once

#include "ui/resources/Dialog.h"

#include "compose/identity/Personas.h"

#include <cstdint>
#include <set>
#include <string>
#include <wx/listctrl.h>

struct ReplyServices;

// What the follow-up does when the article names its poster in Followup-To.
class FollowupPosterDlg : public FDialog {
public:
    enum { ID_MAIL_ONLY = 7842, ID_POST_ONLY = 7843, ID_POST_AND_MAIL = 7844 };

    explicit FollowupPosterDlg(wxWindow* parent);
    // A FollowupPosterAnswer: 0 when closed without a choice.
    int GetAnswer() const { return m_answer; }

private:
    void OnChoice(wxCommandEvent& event);

    int m_answer = 0;
};

// Whether a follow-up to an article posted to several groups keeps them all.
class XpostActionDlg : public FDialog {
public:
    // [Message] XpostAction: what follow-ups to cross-posts do from now on.
    enum XPOSTACTION : int { XPOST_KEEP_ALL = 0, XPOST_CURRENT_ONLY = 1, XPOST_ASK = 2 };
    enum { ID_TEXT = 8271, ID_ALL = 8272, ID_CURRENT = 8273, ID_ACTION = 8274 };
    static constexpr int kHelpId = 20326;

    XpostActionDlg(wxWindow* parent, int groupCount);
    // An XpostAnswer: 0 all groups, 1 the current one, 3 closed without a choice.
    int GetAnswer() const { return m_answer; }
    bool TransferDataToWindow() override;

private:
    void OnChoice(wxCommandEvent& event);

    int m_answer = 3;
};

// An address of the message looks like one of the user's but belongs to no persona:
// the persona to reply with, and whether to send from that address.
class ReplyNewPersonaQueryDlg : public FDialog {
public:
    // [Message] ReplyNewPersonaAction.
    enum REPLYNEWPERSONAACTION : int { REPLYNEW_NOTHING = 0, REPLYNEW_ASK = 1, REPLYNEW_USE = 2 };
    enum { ID_TEXT = 8957, ID_PERSONA = 8958, ID_CREATE = 8959, ID_USE_ADDRESS = 8960, ID_ACTION = 8961 };
    static constexpr int kHelpId = 20865;

    ReplyNewPersonaQueryDlg(wxWindow* parent, uint32_t persona, const std::string& address);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;
    void OnHidden() override;

    uint32_t GetPersona() const { return m_chosen; }
    bool GetUseAddress() const { return m_useAddress; }
    // The persona selected has the new address already (without case).
    bool IsSameAddress();

    // Makes the new persona (tests replace it): the new uid, 0 when none was made.
    using PersonaCreator = uint32_t (*)(wxWindow* parent, uint32_t model, uint32_t useBits, const std::string& address);
    static PersonaCreator SetPersonaCreator(PersonaCreator creator);

private:
    void OnPersonaChanged(wxCommandEvent& event);
    void OnCreate(wxCommandEvent& event);
    void FillChoice();

    uint32_t m_persona;
    std::string m_address;
    Personas m_personas;
    std::string m_textFormat, m_checkFormat;
    uint32_t m_chosen = 0;
    bool m_useAddress = false;
};

// Several of the user's personas received the message: the one to reply with.
class AmbiguousReplyPersonaDlg : public FDialog {
public:
    enum { ID_LIST = 8841, ID_SHOW_ALL = 8842, ID_LEAVE = 8843, ID_LEAVE_ALL = 8844, ID_LEAVE_CHOSEN = 8845 };
    static constexpr int kHelpId = 20711;
    static constexpr int kHelpIdAll = 20712;

    // The set is the caller's: a reply to all with the other personas' addresses left
    // in the recipients reduces it to the chosen persona.
    AmbiguousReplyPersonaDlg(wxWindow* parent, std::set<uint32_t>& matched, bool replyAll, uint32_t folderPersona);
    bool TransferDataToWindow() override;
    bool TransferDataFromWindow() override;

    uint32_t GetPersona() const { return m_chosen; }

private:
    void FillList();
    void OnShowAll(wxCommandEvent& event);
    void OnActivated(wxListEvent& event);

    std::set<uint32_t>& m_matched;
    bool m_replyAll;
    uint32_t m_folderPersona;
    Personas m_personas;
    bool m_shownAll = false;
    uint32_t m_chosen = 0;
};

// Registers the four questions as the reply operations' (articles/ReplyServices.h).
void InstallReplyDialogs(ReplyServices& services);
