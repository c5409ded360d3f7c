// The address fields complete from the registered book: only the comma-separated
// item under the caret is completed and replaced, a comma starts a new item, and
// names beyond ASCII are typed, offered and inserted whole.
#include "addressbook/store/ZContact.h"
#include "dialogs/xmlctrl/CompletingCtrls.h"
#include "settings/AddressBookServices.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "ui/WxText.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

using namespace bookwindows;

namespace {

class MultiAddressCompletionTest : public BookFixture {
protected:
    void SetUp() override
    {
        LoadBook("<contact id='ann'><fn>Ann Lee</fn><email>ann@example.com</email></contact>"
                 "<contact id='bob'><fn>Bob Stone</fn><email>bob@example.com</email></contact>"
                 "<contact id='roy'><fn>Roy</fn><email>roy@example.com</email></contact>"
                 "<contact id='anna'><fn>Анна Каренина</fn><email>anna@example.ru</email></contact>"
                 "<contact id='li'><fn>李小龙</fn><email>li@example.cn</email></contact>"
                 "<contact id='jose'><fn>José Müller</fn><email>jose@example.es</email></contact>");
        m_previousBook = SetZabMgr(&book);
        frame = new wxFrame(nullptr, wxID_ANY, "addresses", wxPoint(80, 80), wxSize(420, 200));
        field = new MultiAddressAutoCompleteTextCtrl;
        field->Create(frame, wxID_ANY, "", wxDefaultPosition, wxSize(400, 80));
        frame->Show();
        field->SetFocus();
        uitest::Pump(20);
    }
    void TearDown() override
    {
        field->HidePopup();
        frame->Destroy();
        uitest::Pump(10);
        SetZabMgr(m_previousBook);
    }

    // A key as the toolkit delivers it: key down, then the character unless taken.
    void Press(int code, wxChar character = 0)
    {
        wxKeyEvent down(wxEVT_KEY_DOWN);
        down.m_keyCode = code;
        down.m_uniChar = character ? character : wxChar(code);
        down.SetEventObject(field);
        if (field->GetEventHandler()->ProcessEvent(down))
            return;
        wxKeyEvent typed(wxEVT_CHAR);
        typed.m_keyCode = code;
        typed.m_uniChar = character ? character : wxChar(code);
        typed.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(typed);
    }
    // Types the text, each character beyond ASCII as the toolkit gives it: no key code.
    void Type(const wxString& text)
    {
        for (wxUniChar c : text)
            c.IsAscii() ? Press(int(c.GetValue())) : Press(WXK_NONE, wxChar(c.GetValue()));
    }
    std::vector<std::string> Offered()
    {
        std::vector<std::string> entries;
        AcListCtrlWindow* popup = field->GetAutoCompleteHandler().GetListWindow();
        if (popup && popup->IsListShown())
            for (unsigned i = 0; i < popup->GetListCtrl()->GetCount(); ++i)
                entries.push_back(WxToAnsi(popup->GetListCtrl()->GetString(i)));
        return entries;
    }

    wxFrame* frame = nullptr;
    MultiAddressAutoCompleteTextCtrl* field = nullptr;

private:
    ZabMgrInterface* m_previousBook = nullptr;
};

TEST_F(MultiAddressCompletionTest, OnlyTheItemUnderTheCaretIsCompletedAndReplaced)
{
    struct Case {
        const char* text;   // before typing
        long caret;         // characters
        const char* typed;
        std::vector<std::string> offered;
        const char* taken;  // after Down and Enter
    } cases[] = {
        // The last item, after a finished one.
        {"Ann Lee <ann@example.com>, ", 27, "bo", {"Bob Stone <bob@example.com>"},
         "Ann Lee <ann@example.com>, Bob Stone <bob@example.com>"},
        // The first item, the one after it left alone.
        {"a, roy@example.com", 1, "n", {"Ann Lee <ann@example.com>", "Анна Каренина <anna@example.ru>"},
         "Ann Lee <ann@example.com>, roy@example.com"},
        // A middle item between line breaks.
        {"bob@example.com,\nr\n, ann@example.com", 18, "o", {"Roy <roy@example.com>"},
         "bob@example.com,\nRoy <roy@example.com>\n, ann@example.com"},
        // Names beyond ASCII: typed, offered and inserted whole, the items around kept.
        {"Борис <b@example.ru>, ", 22, "Ан", {"Анна Каренина <anna@example.ru>"},
         "Борис <b@example.ru>, Анна Каренина <anna@example.ru>"},
        {"李 <x@example.cn>, , Ann", 18, "李", {"李小龙 <li@example.cn>"},
         "李 <x@example.cn>, 李小龙 <li@example.cn>, Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const wxString start = wxString::FromUTF8(c.text);
        field->ChangeValue(start);
        field->SetCaret(c.caret);
        Type(wxString::FromUTF8(c.typed));
        EXPECT_EQ(Offered(), c.offered);
        Press(WXK_DOWN);
        Press(WXK_RETURN);
        EXPECT_EQ(field->GetText(), c.taken);
        field->HidePopup();
    }
}

TEST_F(MultiAddressCompletionTest, ACommaStartsANewItem)
{
    Type("ro");
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Roy <roy@example.com>"}));
    // The comma takes the highlighted candidate, or ends the typed item as it is.
    Press(WXK_DOWN);
    Press(',');
    EXPECT_EQ(field->GetText(), "Roy <roy@example.com>,");
    EXPECT_TRUE(Offered().empty());
    Type(" b");
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Bob Stone <bob@example.com>"}));
    field->HidePopup();

    field->ChangeValue("zed");
    field->SetCaret(3);
    Type(",a");
    EXPECT_EQ(field->GetText(), "zed,a");
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Ann Lee <ann@example.com>", "Анна Каренина <anna@example.ru>"}));
}

// Letters beyond ASCII complete ignoring their case too, and a Latin-1 letter, which
// the toolkit gives with its own key code, is typed and completed like any other.
TEST_F(MultiAddressCompletionTest, LettersBeyondAsciiIgnoreCaseAndLatin1KeysComplete)
{
    const std::vector<std::string> anna{"Анна Каренина <anna@example.ru>"};
    const std::vector<std::string> jose{"José Müller <jose@example.es>"};
    struct Case {
        const char* typed;
        std::vector<std::string> offered;
    } cases[] = {
        {"ан", anna},
        {"АННА К", anna},
        {"анна к", anna},
        {"JOSÉ", jose},
        {"josé m", jose},
        {"Jé", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        field->ChangeValue("");
        for (wxUniChar letter : wxString::FromUTF8(c.typed)) {
            const int code = int(letter.GetValue());
            if (code < 0x80)
                Press(code);
            else if (code < 0x100)
                Press(code, wxChar(code));
            else
                Press(WXK_NONE, wxChar(code));
        }
        EXPECT_EQ(field->GetText(), c.typed);
        EXPECT_EQ(Offered(), c.offered);
        field->HidePopup();
    }
}

TEST_F(MultiAddressCompletionTest, ABookReloadedSinceIsTheOneAsked)
{
    Type("Ro");
    EXPECT_EQ(Offered().size(), 1u);
    field->HidePopup();
    {
        ZabMgr::Lock lock(book);
        xmlNodePtr roy = book.FindContactNode("roy");
        ASSERT_NE(roy, nullptr);
        ZContact copy(xmlCopyNode(roy, 1));
        copy.SetFullName("Rosa");
        book.UpdateContact(copy.GetNode());
    }
    field->ChangeValue("");
    Type("Ros");
    EXPECT_EQ(Offered(), (std::vector<std::string>{"Rosa <roy@example.com>"}));
}

} // namespace
