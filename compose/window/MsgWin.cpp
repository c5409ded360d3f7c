/*
 * Turns an outgoing message into a composition window, whether it begins as fields and text, a
 * bare message, a ready view or a stored row. These ways in meet in OpenView, which settles the
 * Message-ID, may hand mail to the system's client, and otherwise has the window class open the
 * frame. A window restored from saved state skips that path: the factory at the end rebuilds its
 * view from the saved target. The frame shares ownership of the view and passes the client
 * references into it, so the view must last as long as the client.
 */
#include "compose/window/MsgWin.h"

#include "articles/ArticleList.h"
#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "base/XError.h"
#include "compose/send/MsgView.h"
#include "compose/send/UniqueId.h"
#include "compose/window/MsgEdit.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/MsgWinLayout.h"
#include "compose/window/MsgWinMap.h"
#include "compose/window/MsgWinRegistry.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "content/MsgProps.h"
#include "settings/XmlTree.h"
#include "shell/app/MapiMgr.h"
#include "shell/app/ProductTexts.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "store/FolderMgr.h"
#include "ui/dialogs/TipDlg.h"

#include <ctime>

namespace msgwinframe {

constexpr uint32_t kTitle = 10643;
constexpr int kSecondId = 10812;
constexpr int kEditFailureTip = 20533;
constexpr uint32_t kEditFailureText = 12185;

// A saved window's element: the view over its stored message, or null.
std::shared_ptr<MsgView> ViewFromTarget(XmlElement* element)
{
    if (!element)
        return nullptr;
    // These starting values stand for no target: if ParseTarget leaves either one as it is, the
    // test below turns the window down.
    uint32_t folder = 0;
    int32_t number = -1;
    msgwin::ParseTarget(element->GetAttr("Target"), folder, number);
    FolderMgrX* folders = GetFolderMgr();
    if (folder == 0 || number < 0 || !folders || !folders->FolderExists(folder))
        return nullptr;
    ArticleListView listView(ArticleList::MakeKey(folder), true, false);
    std::shared_ptr<MsgView> view;
    // Restoring passes false for the tip, so a message that has gone since the last session just
    // yields no window.
    if (!listView.GetArticleList() || !MsgWin::MakeStoredView(listView.GetArticleList(), number, false, view))
        return nullptr;
    return view;
}

// A stored message's text ends with the posting tag line when one was written; the
// store writes it again whenever the message is stored, so the text opened for editing
// goes without it.
void DropPostingTagline(std::string& text)
{
    auto lineEnd = [](char c) { return c == '\r' || c == '\n'; };
    std::string tagline = MakePostingTagline();
    // The tag line and the text are compared without their trailing line ends, so extra blank
    // lines after the tag line do not hide it.
    while (!tagline.empty() && lineEnd(tagline.back()))
        tagline.pop_back();
    size_t end = text.size();
    while (end > 0 && lineEnd(text[end - 1]))
        --end;
    // The size test comes first because the subtraction is unsigned and would wrap on a short
    // text. With the tag line "TAG" and the text "Hi\r\nTAG\r\n", end is 7 and the erase starts at
    // 4, leaving "Hi\r\n"; line ends after the tag line go with it. A text without the tag line
    // keeps its own trailing line ends.
    if (!tagline.empty() && end >= tagline.size() && text.compare(end - tagline.size(), tagline.size(), tagline) == 0)
        text.erase(end - tagline.size());
}

} // namespace msgwinframe

// ---- opening ----------------------------------------------------------------------

MsgWin* MsgWin::Open(bool mail, Ptr<MsgFields> fields, Ptr<std::string> body, uint32_t locale)
{
    // Missing fields or text become empty objects, so the message is built over real ones in
    // either case.
    if (!fields)
        fields = Ptr<MsgFields>(new MsgFields);
    if (!body)
        body = Ptr<std::string>(new std::string);
    auto message = std::make_unique<Message>(mail, fields, body, locale);
    return OpenMessage(std::move(message));
}

MsgWin* MsgWin::OpenMessage(std::unique_ptr<Message> message)
{
    if (!message)
        return nullptr;
    // A null list and row number -1 mark a message that has no stored row; IsSavable reads both.
    return OpenView(std::make_shared<MsgView>(std::move(message), nullptr, -1));
}

MsgWin* MsgWin::OpenView(std::shared_ptr<MsgView> view)
{
    if (!view || !view->GetMessage())
        return nullptr;
    Message& message = *view->GetMessage();
    MsgFields& fields = message.GetFields();
    // Decided before the mail client branch, so a message handed over there follows the same rule.
    // Stored messages opened again pass here too and lose an ID the rule does not want.
    if (ShouldWriteMessageId(message.IsMail()))
        GenerateMessageId(fields, uint32_t(std::time(nullptr)));
    else
        fields.Remove(MsgField::MessageId);
    // Mail that the system's mail client carries goes there and opens no window.
    if (message.IsMail() && MapiMgrX::IsMapiEnabled()) {
        MapiMgrX::SendMessage(message);
        return nullptr;
    }
    // Null when no window opened, as when CreateMsgWin turned the view down.
    return dynamic_cast<MsgWin*>(MsgWinClass().OpenWindow(view));
}

bool MsgWin::MakeStoredView(ArticleList* list, int32_t number, bool showFailure, std::shared_ptr<MsgView>& view)
{
    // Cleared first, so the caller holds null after each failing return.
    view.reset();
    std::unique_ptr<Message> stored;
    bool flags[4] = {false, false, false, false};
    if (list && number >= 0 && list->GetOutgoingInfo(number, stored, flags) && stored && stored->IsStored()) {
        uint8_t cancelled = 0;
        auto copy = std::make_unique<Message>(*stored, &cancelled);
        // A cancelled copy returns at once without the tip, even when showFailure is set; the tip
        // is kept for a message the list could not give.
        if (cancelled)
            return false;
        // The stored text ends with the signature chosen when it was stored: storing
        // or sending it again must not add one more.
        if (copy->IsTextComplete()) {
            // The signature choice is part of the properties line held in the fields, so it has to
            // be parsed, cleared and formatted back; changing the parsed line alone would leave
            // the copy as it was.
            MsgPropsLine line;
            line.Parse(copy->GetFields(), true);
            if (line.signatureId != 0) {
                line.signatureId = 0;
                line.Format(copy->GetFields());
            }
            if (std::string* text = copy->GetText())
                msgwinframe::DropPostingTagline(*text);
        }
        view = std::make_shared<MsgView>(std::move(copy), list, number, flags);
        return true;
    }
    if (showFailure)
        ShowTipDlg(nullptr, TIP_KIND_INFO, msgwinframe::kEditFailureTip, msgwinframe::kEditFailureTip,
                   msgwinframe::kEditFailureText);
    return false;
}

MsgWin* MsgWin::EditStored(ArticleList* list, int32_t number)
{
    if (!list)
        return nullptr;
    // Looked up before a copy is made, so a message that is already being edited does not get a
    // second window with its own diverging copy.
    if (MsgWin* window = MsgWinMap::Get().FindWindow(list->GetFolder(), number)) {
        window->Activate();
        return window;
    }
    std::shared_ptr<MsgView> view;
    if (!MakeStoredView(list, number, true, view))
        return nullptr;
    return OpenView(view);
}

MsgWin* MsgWin::ComposeTo(int field, const std::string& text, bool focus)
{
    if (field == MsgField::Unknown)
        field = MsgField::To;
    if (PelboMainWinX* main = PelboMainWinX::Get(); main && main->GetDocHost()) {
        for (NewsMDIChild* child : main->GetDocHost()->GetWindows()) {
            if (auto* window = dynamic_cast<MsgWin*>(child)) {
                // The search stops at the first composition window, be it mail or news, and the
                // address goes there instead of into a new e-mail.
                window->AddToField(field, text, focus);
                return window;
            }
        }
    }
    Ptr<MsgFields> fields(new MsgFields);
    fields->Set(field, text, 2);
    // The locale a new e-mail without a folder gets from its properties.
    MessageProps props(3, 0, 0, 0, 0, 0, *fields);
    MsgWin* window = Open(true, fields, Ptr<std::string>(new std::string), props.Locale());
    // Null when the system's mail client took the message, so there may be no field to focus.
    if (window)
        window->FocusField(field);
    return window;
}

// ---- the frame --------------------------------------------------------------------

MsgWin::MsgWin(std::shared_ptr<MsgView> view) : m_view(std::move(view)) { MsgWinMap::Get().Register(this); }

// Undoes the registration made in the constructor; otherwise EditStored could find and activate a
// frame that is gone.
MsgWin::~MsgWin() { MsgWinMap::Get().Unregister(this); }

bool MsgWin::Create(const wxPoint& position, const wxSize& size, bool maximised)
{
    const bool mail = IsMail();
    if (!NewsMDIChild::Create(msgwinframe::kTitle, msgwinframe::kSecondId, mail ? "ICON_NEWMAIL" : "ICON_NEWART",
                              MsgWinMenuBar(), kMsgWinAccelerators, maximised, position, size))
        return false;
    // The client follows the frame's size through this handler, as PlaceClient stretches it over
    // the whole client area.
    Bind(wxEVT_SIZE, &MsgWin::OnSize, this);
    return true;
}

bool MsgWin::IsMail() const { return m_view && m_view->GetMessage() && m_view->GetMessage()->IsMail(); }

void MsgWin::CreateClient()
{
    // The client's constructor builds and binds the controls. It is placed at its real size before
    // FinishOpening loads the header text, sets the focus and lets the advice run.
    m_msgClient = new MsgWinClient(this, msgwin::LayoutFor(IsMail()), *m_view, *m_view->GetMessage());
    SetClient(m_msgClient);
    PlaceClient();
    m_msgClient->FinishOpening();
}

void MsgWin::OnSize(wxSizeEvent& event)
{
    PlaceClient();
    event.Skip();
}

void MsgWin::PlaceClient()
{
    // Size events can arrive before CreateClient has made the client.
    if (!m_msgClient)
        return;
    const wxSize size = GetClientSize();
    m_msgClient->SetSize(0, 0, size.x, size.y);
}

MDIWinClass* MsgWin::GetMDIWinClass() const { return &MsgWinClass(); }

bool MsgWin::IsSavable() const { return m_view && m_view->GetRowNumber() >= 0 && m_view->GetArticleList(); }

void MsgWin::SaveState(XmlElement& element)
{
    ArticleList* list = m_view ? m_view->GetArticleList() : nullptr;
    // Without a list or view this writes folder 0 and number -1, the pair that ViewFromTarget
    // refuses.
    element.SetAttr("Target", msgwin::FormatTarget(list ? list->GetFolder() : 0, m_view ? m_view->GetRowNumber() : -1));
}

void MsgWin::GetEditMenuLabels(std::string& first, std::string& second)
{
    // The values stay at 7, nothing to undo or redo, when there is no editor, so both labels still
    // come from the table.
    int undo = 7, redo = 7;
    if (m_msgClient && m_msgClient->GetEditor())
        m_msgClient->GetEditor()->GetStatusCodes(undo, redo);
    first = Resources::GetString(msgwin::StatusTextIds(undo).first);
    second = Resources::GetString(msgwin::StatusTextIds(redo).second);
}

bool MsgWin::PrepareToClose()
{
    // A message never stored is kept without a question; a changed one is asked about.
    return !m_msgClient || (m_msgClient->CanClose() && TransferDataFromWindow());
}

bool MsgWin::SaveDraft()
{
    return m_msgClient && m_msgClient->SubmitMessage(StoreMode::Save, false, false, false, false);
}

int MsgWin::FocusField(int field) { return m_msgClient ? m_msgClient->FocusField(field) : 0; }

void MsgWin::AddToField(int field, const std::string& text, bool focus)
{
    if (m_msgClient)
        m_msgClient->AddToField(field, text, focus);
}

// ---- the window class's factory ----------------------------------------------------

MDIDocWindow* CreateMsgWin(const wxPoint& position, const wxSize& size, bool maximised, XmlElement* element, bool isNew,
                           std::shared_ptr<void> argument)
{
    // The argument arrives as a void pointer and is cast back without a check, so whoever opens a
    // new window must pass a shared MsgView and nothing else.
    std::shared_ptr<MsgView> view =
        isNew ? std::static_pointer_cast<MsgView>(argument) : msgwinframe::ViewFromTarget(element);
    if (!view || !view->GetMessage())
        return nullptr;
    auto* window = new MsgWin(view);
    if (!window->Create(position, size, maximised)) {
        // Deleting the frame also takes it out of MsgWinMap, where its constructor had put it.
        delete window;
        return nullptr;
    }
    return window;
}
