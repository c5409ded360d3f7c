/*
 * Adapts the general BigEdit editor to the body of a message being composed. The constructor turns
 * the user's settings into BigEdit's arguments and attaches the text buffer; afterwards the editor
 * hands spelling results, dropped data, files to attach and Shift+Tab to the MsgWinClient in
 * m_client, which it calls without a null test.
 */
#include "compose/window/MsgEdit.h"

#include "compose/window/MsgWinClient.h"
#include "ui/Menus.h"

#include <wx/menu.h>

namespace msgedit {
// Without a border: the client draws the line above the editor itself.
constexpr long kStyle = wxBORDER_NONE;
} // namespace msgedit

MsgEdit::MsgEdit(MsgWinClient* client, int id, bool wordWrap, int wrapLength, const FontSpec& font, TextBuf* text,
                 const std::string& spellLanguage)
    : BigEdit(client, id, msgedit::kStyle, false, wordWrap, false,
              GetParamBool(PRM_URL_Highlight) && GetParamBool(PRM_URL_HighlightComposition),
              GetParamBool(PRM_URL_Underline) && GetParamBool(PRM_URL_HighlightComposition),
              GetParamBool(PRM_Message_URLHandCursor), wrapLength, GetParamInt(PRM_Article_TabSpacing),
              GetParamInt(PRM_Article_Margins), font, kEditorColourIds, GetParamString(PRM_Article_QuotedTextMarkers),
              spellLanguage.c_str(), PRM_Message_ScrollLock),
      m_client(client)
{
    // Bound handlers run before the editor's own table: Shift+Tab leaves the body.
    Bind(wxEVT_KEY_DOWN, &MsgEdit::OnKeyDown, this);
    SetBuffer(text);
}

MsgEdit::~MsgEdit() = default;

void MsgEdit::OnCheckFinished() { m_client->OnSpellCheckDone(); }

void MsgEdit::OnKeyDown(wxKeyEvent& event)
{
    if (event.GetKeyCode() == WXK_TAB && event.ShiftDown() && !event.ControlDown() && !event.AltDown()) {
        m_client->FocusBeforeBody();
        return;
    }
    // Skip passes other keys on to BigEdit; without it typing would stop.
    event.Skip();
}

void MsgEdit::GetStatusCodes(int& undoCode, int& redoCode) const
{
    // The cast is needed because GetUndoKinds is called from a const method.
    const_cast<MsgEdit*>(this)->GetUndoKinds(undoCode, redoCode);
}

std::unique_ptr<wxMenu> MsgEdit::GetSpeedMenu()
{
    return std::unique_ptr<wxMenu>(Resources::LoadMenu("SPEEDMENU_COMPOSE"));
}

bool MsgEdit::DropOnOwner(const DropData& data)
{
    int effect = DROPEFFECT_COPY;
    // Only the client's result is returned; the position is a placeholder and the effect is
    // dropped.
    return m_client->OnDrop(data, 0, wxPoint(0, 0), effect);
}

void MsgEdit::AttachFile(const std::string& path) { m_client->AddAttachmentFile(path); }
