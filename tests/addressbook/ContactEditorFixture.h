// What the contact editor's tests share: a book of their own with [Confirm]
// EditAddress on, an editor opened over a copy of a stored entry (or over a new
// element), OK pressed, and the editor closed and gone.
#pragma once

#include "addressbook/store/ContactMetaData.h"
#include "addressbook/windows/ContactGridDialog.h"
#include "settings/Params.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <wx/toplevel.h>

namespace bookwindows {

class ContactEditorFixture : public BookFixture {
protected:
    // The book's contacts and the personas the tests know.
    void StartBook(const std::string& contacts, std::vector<std::pair<std::string, std::string>> knownPersonas)
    {
        personas.personas = std::move(knownPersonas);
        LoadBook(contacts);
        metadata = book.GetMetaData();
        m_confirm = GetParamBool(PRM_Confirm_EditAddress);
        SetParamBool(PRM_Confirm_EditAddress, true);
    }
    void TearDown() override
    {
        CloseDialog();
        SetParamBool(PRM_Confirm_EditAddress, m_confirm);
        GetWindowLayoutManager().SetDocument(nullptr);
    }
    // An editor over the element (taken over when detached, copied otherwise), laid
    // out, filled and shown.
    ContactGridDialog& OpenOver(xmlNodePtr element, bool isNew)
    {
        CloseDialog();
        dialog = new ContactGridDialog(element, isNew, book, *metadata, nullptr);
        dialog->LoadLayout();
        dialog->TransferDataToWindow();
        dialog->Show();
        uitest::Pump(20);
        return *dialog;
    }
    virtual void CloseDialog()
    {
        if (!dialog)
            return;
        dialog->Destroy();
        dialog = nullptr;
        EXPECT_TRUE(uitest::PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }));
    }
    void Ok()
    {
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        dialog->OnOK(ok);
    }

    Ptr<ContactMetaData> metadata;
    ContactGridDialog* dialog = nullptr;

private:
    bool m_confirm = true;
};

} // namespace bookwindows
