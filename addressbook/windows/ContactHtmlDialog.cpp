/*
 * Displays a provider's HTML report and routes its links itself. A clicked link loses its
 * surrounding quotes, then either opens the contact editor on a copy of the contact or goes to the
 * URL manager if its scheme is listed. An accepted edit stores the metadata and asks the provider
 * for the page again. The book and the provider are held by reference and must outlive the window.
 */
#include "addressbook/windows/ContactHtmlDialog.h"

#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ContactEditor.h"
#include "base/Format.h"
#include "base/ModalHook.h"
#include "base/Ptr.h"
#include "base/XError.h"
#include "settings/XmlNodeObj.h"
#include "display/text/UrlScan.h"
#include "ui/WxText.h"

#include <libxml/tree.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

namespace contacthtmldialog {

constexpr uint32_t kContactGone = 13474;
constexpr int kMargin = 10;

// The schemes a report's link may hand on, as a click in a message would.
bool IsHandedOnScheme(const std::string& target)
{
    for (const char* scheme : {"http:", "https:", "mailto:", "news:"})
        if (StrNICmp(target.c_str(), scheme, strlen(scheme)) == 0)
            return true;
    return false;
}

} // namespace contacthtmldialog

// The page is fetched during construction, so the provider must be ready to deliver before the
// window is created.
ZabHtmlWindow::ZabHtmlWindow(wxWindow* parent, wxWindowID id, ZabMgr& book, IHtmlContentProvider& provider)
    : wxHtmlWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO | wxSUNKEN_BORDER,
                   "htmlWindow"),
      m_book(book), m_provider(provider)
{
    SetBorders(contacthtmldialog::kMargin);
    Refresh();
}

void ZabHtmlWindow::Refresh()
{
    std::string html;
    m_provider.GetHtml(html);
    SetPage(AnsiToWx(html));
}

void ZabHtmlWindow::OnLinkClicked(const wxHtmlLinkInfo& link) { FollowLink(WxToAnsi(link.GetHref())); }

void ZabHtmlWindow::FollowLink(const std::string& href)
{
    std::string target = href;
    // Each end is tested separately and again for emptiness, since a lone quote leaves nothing
    // after the first step.
    if (!target.empty() && target.front() == '"')
        target.erase(0, 1);
    if (!target.empty() && target.back() == '"')
        target.pop_back();
    // The id starts after the seven letters and the separator: "contact:42" gives "42". The length
    // check keeps substr within the text.
    if (target.size() >= 8 && StrNICmp(target.c_str(), "contact", 7) == 0) {
        EditContact(target.substr(8));
        return;
    }
    if (contacthtmldialog::IsHandedOnScheme(target))
        HandUrlToManager(this, target, false, URLACTION_OPEN);
}

void ZabHtmlWindow::EditContact(const std::string& id)
{
    Ptr<ContactMetaData> metadata = m_book.GetMetaData();
    int answer = ContactEditorUnavailable;
    // A copy taken under the lock; the editor runs without it.
    xmlNodePtr contact = nullptr;
    {
        ZabMgr::Lock lock(m_book);
        contact = XmlCloneNode(m_book.FindContactNode(id));
    }
    // Noted before the copy is freed, so that a contact missing from the book can be told apart
    // from an editor that did not run.
    const bool found = contact != nullptr;
    if (contact && metadata)
        answer = RunContactEditor(this, m_book, contact, *metadata);
    // The copy belongs to this method and is freed whatever the answer; xmlFreeNode accepts null.
    xmlFreeNode(contact);
    if (!found) {
        // Without a parent or title the box carries the program's title.
        MessageBoxMsg(nullptr, wxOK | wxICON_EXCLAMATION, 0, contacthtmldialog::kContactGone);
        return;
    }
    // Without metadata the editor never ran and the answer is still "unavailable", so this return
    // also protects the dereference below.
    if (answer != ID_RESULT_OK)
        return;
    m_book.SetMetaData(*metadata);
    Refresh();
}

ContactHtmlDialog::ContactHtmlDialog(wxWindow* parent, const char* layoutName, int helpTopic, ZabMgr& book,
                                     IHtmlContentProvider& provider, const wxSize& size)
    : FDialog(parent, layoutName, helpTopic), m_helpTopic(helpTopic)
{
    wxWindow* placeholder = FindWindow("mpnlMain");
    const wxWindowID id = placeholder ? placeholder->GetId() : wxID_ANY;
    // Without the placeholder the dialog itself becomes the parent. Either way the parent window
    // deletes the view.
    m_view = new ZabHtmlWindow(placeholder ? placeholder : static_cast<wxWindow*>(this), id, book, provider);
    if (placeholder) {
        // The view fills its placeholder.
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(m_view, 1, wxEXPAND);
        placeholder->SetSizer(sizer);
    }
    Bind(wxEVT_BUTTON, &ContactHtmlDialog::OnHelpButton, this, ID_HELP_BUTTON);
    Bind(wxEVT_BUTTON, &ContactHtmlDialog::OnClose, this, ID_RESULT_OK);
    SetSize(size);
    // Laid out last, when the view is in its sizer and the final size is known.
    Layout();
}

void ContactHtmlDialog::OnHelpButton(wxCommandEvent&) { ShowHelpTopic(m_helpTopic); }

void ContactHtmlDialog::OnClose(wxCommandEvent&) { EndModal(ID_RESULT_OK); }
