// A report shown as an HTML page whose "contact:<id>" links open that contact in the
// contact editor; after an edit the page is rebuilt from its provider, so the report
// shows the changed contact at once. Reports carry text from messages: the view never
// loads a link itself; web, mail and news links go to the URL manager, any other is
// ignored.
#pragma once

#include "addressbook/windows/HtmlContentProvider.h"
#include "ui/resources/Dialog.h"

#include <wx/html/htmlwin.h>

class ZabMgr;

class ZabHtmlWindow : public wxHtmlWindow {
public:
    ZabHtmlWindow(wxWindow* parent, wxWindowID id, ZabMgr& book, IHtmlContentProvider& provider);
    // Sets the provider's current page.
    void Refresh();
    // What a followed link does (the toolkit's link handler calls it).
    void FollowLink(const std::string& target);

protected:
    void OnLinkClicked(const wxHtmlLinkInfo& link) override;

private:
    void EditContact(const std::string& id);

    ZabMgr& m_book;
    IHtmlContentProvider& m_provider;
};

class ContactHtmlDialog : public FDialog {
public:
    enum { ID_HELP_BUTTON = 5009 };
    // Builds the layout (with a placeholder panel "mpnlMain") with the help topic,
    // the view in the placeholder, filled from the provider.
    ContactHtmlDialog(wxWindow* parent, const char* layoutName, int helpTopic, ZabMgr& book,
                      IHtmlContentProvider& provider, const wxSize& size);

    ZabHtmlWindow* GetView() const { return m_view; }

private:
    void OnHelpButton(wxCommandEvent& event);
    void OnClose(wxCommandEvent& event);

    int m_helpTopic;
    ZabHtmlWindow* m_view = nullptr;
};
