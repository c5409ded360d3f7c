// The contact editor's property grid under Xvfb, inside doubles of the editor's panel
// and dialog: column widths from the book's layout, the one-time tip, the Edit
// button, the clipboard commands and the context menu, the best height, the keys the
// panel takes, the completing cell editors and the e-mail helper run from a row.
#include "addressbook/windows/ContactGrid.h"
#include "addressbook/store/ContactMetaData.h"
#include "addressbook/windows/AutoCompleteGridCellEditor.h"
#include "addressbook/windows/ContactGridHost.h"
#include "addressbook/windows/ContactGridTable.h"
#include "addressbook/windows/EmailHelperDialog.h"
#include "settings/XmlNodeObj.h"
#include "tests/addressbook/BookWindowsFixture.h"
#include "tests/settings/XmlFixtures.h"
#include "ui/CommandIds.h"
#include "ui/WxText.h"
#include "ui/base/WindowFreezer.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <memory>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

using namespace bookwindows;

namespace {

// The editor dialog as the grid sees it: it records the height adjustments.
class DialogDouble : public wxFrame, public ContactGridDialogHost {
public:
    DialogDouble() : wxFrame(nullptr, wxID_ANY, "Contact", wxDefaultPosition, wxSize(520, 420)) {}
    void AdjustHeight(const wxSize& before) override { adjusted.push_back(before); }
    std::vector<wxSize> adjusted;
};

// The contact panel: records the Edit button's state and the keys it is handed.
class PanelDouble : public wxPanel, public ContactGridPanelHost {
public:
    explicit PanelDouble(wxWindow* parent) : wxPanel(parent) {}
    void EnableEditButton(bool enable) override { editButton.push_back(enable); }
    bool OnGridKey(wxKeyEvent& event) override
    {
        keys.push_back(event.GetKeyCode());
        return takeKeys;
    }
    ZabMgr* GetAddressBook() override { return nullptr; }

    std::vector<bool> editButton;
    std::vector<int> keys;
    bool takeKeys = true;
};

xmlNodePtr ParseGridElement(const std::string& text)
{
    xmltest::Doc doc(text);
    return XmlCloneNode(doc.Root());
}

const char kContact[] = "<contact id='c1'><fn>Ann Lee</fn><email>ann@example.org</email>"
                        "<email>lee@example.org</email><url>http://ann.example</url></contact>";

class ContactGridTest : public testing::Test {
protected:
    void SetUp() override
    {
        uitest::UseBuiltArchive();
        m_widths = ContactGrid::GetDefaultColumnWidths();
        ContactGrid::SetDefaultColumnWidths(ContactGrid::ColumnWidths());
        answers.modal = [this](const MessageBoxRequest& request) {
            modalRuns.push_back(request.helpId);
            return helper && dynamic_cast<EmailHelperDialog*>(request.parent)
                       ? helper(*dynamic_cast<EmailHelperDialog*>(request.parent))
                       : int(ID_RESULT_OK);
        };
        metadata = std::make_unique<ContactMetaData>();
    }
    void TearDown() override
    {
        Close();
        ContactGrid::SetDefaultColumnWidths(m_widths);
    }
    // The grid over the contact, in the panel double (or, withoutPanel, right in the
    // dialog double).
    ContactGrid& Open(const std::string& text = kContact, bool withoutPanel = false)
    {
        Close();
        contact = ParseGridElement(text);
        table = new ContactGridTable(contact, *metadata, layout);
        frame = new DialogDouble();
        wxWindow* parent = frame;
        if (!withoutPanel)
            parent = panel = new PanelDouble(frame);
        grid = new ContactGrid(table, parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS);
        if (panel) {
            auto* sizer = new wxBoxSizer(wxVERTICAL);
            sizer->Add(grid, 1, wxEXPAND | wxALL, 8);
            panel->SetSizer(sizer);
        }
        frame->Show();
        frame->Layout();
        uitest::Pump(30);
        return *grid;
    }
    // The grid and its windows are gone before the contact and the metadata go.
    void Close()
    {
        if (frame) {
            frame->Destroy();
            EXPECT_TRUE(uitest::PumpUntil([] { return wxTopLevelWindows.IsEmpty(); }));
        }
        frame = nullptr;
        panel = nullptr;
        grid = nullptr;
        table = nullptr;
        xmlFreeNode(contact);
        contact = nullptr;
    }
    int RowNamed(const char* name, int nth = 0)
    {
        for (int row = 0; row < table->GetNumberRows(); ++row)
            if (xmlNodePtr element = table->GetRowNode(row); element && XmlNameIs(element->name, name) && nth-- == 0)
                return row;
        return -1;
    }
    std::string Cell(int row, int col) { return WxToAnsi(grid->GetCellValue(row, col)); }
    std::string ColumnAttr(const char* name)
    {
        return XmlGetAttrString(XmlFindChild(XmlFindChild(metadata->GetNode(), "layout"), "column"), name);
    }
    void Edit(int row, int col)
    {
        // The hidden editor's loss of focus comes later and would end the next edit.
        grid->DisableCellEditControl();
        uitest::Pump(10);
        grid->SetGridCursor(row, col);
        grid->EnableCellEditControl();
        uitest::Pump(10);
    }
    // The completing control of a cell's editor (null for another editor).
    AutoCompleteTextCtrl* CompletingControl(int row, int col)
    {
        wxGridCellEditor* editor = grid->GetCellEditor(row, col);
        auto* completing = dynamic_cast<AutoCompleteGridCellEditor*>(editor);
        auto* control = completing ? dynamic_cast<AutoCompleteTextCtrl*>(completing->GetControl()) : nullptr;
        editor->DecRef();
        return control;
    }
    std::vector<std::string> Candidates(AutoCompleteTextCtrl* control)
    {
        std::vector<std::string> entries;
        AcListCtrlWindow* popup = control->GetAutoCompleteHandler().GetListWindow();
        for (unsigned i = 0; popup && i < popup->GetListCtrl()->GetCount(); ++i)
            entries.push_back(WxToAnsi(popup->GetListCtrl()->GetString(i)));
        return entries;
    }
    static void SendKey(wxEvtHandler* handler, wxEventType type, int code)
    {
        wxKeyEvent key(type);
        key.m_keyCode = code;
        key.m_uniChar = code < WXK_START ? wxChar(code) : wxChar(WXK_NONE);
        handler->ProcessEvent(key);
    }
    static void ClearClipboard()
    {
        if (wxTheClipboard->Open()) {
            wxTheClipboard->Clear();
            wxTheClipboard->Close();
        }
    }

    OrderedAnswers answers;
    std::vector<int> modalRuns;
    std::function<int(EmailHelperDialog&)> helper;
    std::unique_ptr<ContactMetaData> metadata;
    ContactLayout layout;
    xmlNodePtr contact = nullptr;
    ContactGridTable* table = nullptr;
    DialogDouble* frame = nullptr;
    PanelDouble* panel = nullptr;
    ContactGrid* grid = nullptr;

private:
    ContactGrid::ColumnWidths m_widths;
};

TEST_F(ContactGridTest, ColumnWidthsComeFromTheBooksLayoutOrAreWrittenThere)
{
    metadata = std::make_unique<ContactMetaData>(ParseGridElement(
        "<metadata><layout><column namecolwidth='66' valuecolwidth='214' contextcolwidth='74'/></layout></metadata>"));
    Open();
    EXPECT_EQ(grid->GetSelectionMode(), wxGrid::wxGridSelectCells);
    const int widths[] = {66, 214, 74};
    for (int col = 0; col < 3; ++col)
        EXPECT_EQ(grid->GetColSize(col), widths[col]) << col;
    // They are the columns' minimum too: fitting one to its short contents keeps it.
    for (int col = 0; col < 3; ++col) {
        grid->AutoSizeColumn(col, false);
        EXPECT_EQ(grid->GetColSize(col), widths[col]) << col;
    }
    // Fitting keeps every column at least as wide; a long value widens its column.
    grid->FitColumns();
    for (int col = 0; col < 3; ++col)
        EXPECT_GE(grid->GetColSize(col), widths[col]) << col;
    EXPECT_EQ(grid->GetColSize(1), 214);
    grid->SetCellValue(RowNamed("url"), 1, AnsiToWx("http://a-long-address.example/with/a/long/path/to/some/page"));
    grid->FitColumns();
    EXPECT_GT(grid->GetColSize(1), 214);

    // A layout without widths gets the ones last read, for the rest of the run.
    Close();
    metadata = std::make_unique<ContactMetaData>();
    Open();
    EXPECT_EQ(ColumnAttr("valuecolwidth"), "214");
    // The program's own: 70, 217 and 70.
    ContactGrid::SetDefaultColumnWidths(ContactGrid::ColumnWidths());
    Close();
    metadata = std::make_unique<ContactMetaData>();
    Open();
    EXPECT_EQ(ColumnAttr("namecolwidth"), "70");
    EXPECT_EQ(ColumnAttr("valuecolwidth"), "217");
    EXPECT_EQ(ColumnAttr("contextcolwidth"), "70");
    EXPECT_EQ(grid->GetColSize(1), 217);
}

TEST_F(ContactGridTest, TheTipShowsOnceAfterTheFirstEditOfAnEmailRow)
{
    Open();
    const int first = RowNamed("email"), second = RowNamed("email", 1);
    // Another name for the first address: the row takes that name and the dialog is
    // asked to fit the row's new height.
    grid->SetCellValue(first, 0, AnsiToWx("Private"));
    EXPECT_EQ(frame->adjusted.size(), 1u);
    Edit(first, 1);
    Edit(RowNamed("url"), 1);
    EXPECT_TRUE(modalRuns.empty());
    EXPECT_TRUE(grid->IsTipPending());
    // Nothing comes between the edit and the keys typed into it; the tip follows the
    // edit's end.
    Edit(second, 1);
    EXPECT_FALSE(grid->IsTipPending());
    EXPECT_TRUE(modalRuns.empty());
    EXPECT_TRUE(grid->IsCellEditControlShown());
    Edit(second, 1);
    EXPECT_EQ(modalRuns, (std::vector<int>{ContactGrid::TIP_EMAIL_ROW}));
    EXPECT_TRUE(grid->IsCellEditControlShown());
    Edit(second, 2);
    grid->DisableCellEditControl();
    uitest::Pump(10);
    EXPECT_EQ(modalRuns.size(), 1u);
    // A new grid tells again.
    Open();
    Edit(RowNamed("email"), 1);
    grid->DisableCellEditControl();
    uitest::Pump(10);
    EXPECT_EQ(modalRuns.size(), 2u);
}

// An address typed straight into a selected e-mail cell, keys coming fast: every
// character lands in the cell and the contact, the tip only after the edit.
TEST_F(ContactGridTest, KeysTypedIntoANewEmailCellAllArrive)
{
    Open();
    const int row = RowNamed("email");
    auto editing = [&] {
        if (!grid->IsCellEditControlShown())
            return std::string("(no editor)");
        wxGridCellEditor* editor = grid->GetCellEditor(row, ContactGridTable::COL_VALUE);
        const std::string text = WxToAnsi(editor->GetValue());
        editor->DecRef();
        return text;
    };
    grid->SetFocus();
    grid->SetGridCursor(row, ContactGridTable::COL_VALUE);
    ASSERT_TRUE(uitest::PumpUntil([&] { return IsFocusWithin(grid); }));
    wxUIActionSimulator keys;
    keys.Text("quick@example.org");
    ASSERT_TRUE(uitest::PumpUntil([&] { return editing() == "quick@example.org"; }))
        << "the cell's editor holds " << editing();
    EXPECT_TRUE(modalRuns.empty());
    grid->DisableCellEditControl();
    EXPECT_TRUE(uitest::PumpUntil([&] { return modalRuns.size() == 1u; }));
    EXPECT_EQ(Cell(row, ContactGridTable::COL_VALUE), "quick@example.org");
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(row)), "quick@example.org");
}

TEST_F(ContactGridTest, TheEditButtonServesEmailRowsOnly)
{
    Open("<contact id='c1'><EMAIL>ann@example.org</EMAIL><url>http://ann.example</url></contact>");
    grid->SetGridCursor(RowNamed("url"), 1);
    ASSERT_FALSE(panel->editButton.empty());
    EXPECT_FALSE(panel->editButton.back());
    grid->SetGridCursor(RowNamed("email"), 2);
    EXPECT_TRUE(panel->editButton.back());
    grid->SetGridCursor(RowNamed("tel"), 0);
    EXPECT_FALSE(panel->editButton.back());
}

TEST_F(ContactGridTest, ClipboardCommands)
{
    Open();
    const int url = RowNamed("url");
    // Nothing on the clipboard: the cell stays.
    ClearClipboard();
    grid->SetGridCursor(url, 1);
    grid->PasteCell();
    EXPECT_EQ(Cell(url, 1), "http://ann.example");
    EXPECT_FALSE(table->IsModified());
    // Copy the value, paste it as the context.
    grid->CopyCell();
    grid->SetGridCursor(url, 2);
    grid->PasteCell();
    EXPECT_EQ(XmlGetAttrString(table->GetRowNode(url), "context"), "http://ann.example");
    // Clearing while the cell is edited does nothing; afterwards it empties the cell.
    Edit(url, 1);
    ASSERT_TRUE(grid->IsCellEditControlShown());
    grid->ClearCell();
    EXPECT_EQ(Cell(url, 1), "http://ann.example");
    grid->DisableCellEditControl();
    grid->ClearCell();
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(url)), "");
    ClearClipboard();
}

TEST_F(ContactGridTest, TheContextMenuEndsAnEditAndOffersTheRowCommandsOnlyInAPanel)
{
    std::vector<std::pair<int, bool>> items;
    ContactGrid::MenuRunner previous = ContactGrid::SetMenuRunner([&](ContactGrid&, wxMenu& menu, const wxPoint&) {
        items.clear();
        for (wxMenuItem* item : menu.GetMenuItems())
            if (!item->IsSeparator())
                items.emplace_back(item->GetId(), item->IsEnabled());
    });
    Open();
    const int url = RowNamed("url");
    Edit(url, 1);
    wxGridCellEditor* editor = grid->GetCellEditor(url, 1);
    auto* text = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    editor->DecRef();
    ASSERT_NE(text, nullptr);
    text->ChangeValue(AnsiToWx("http://changed.example"));
    wxGridEvent click(grid->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, grid, url, 2);
    grid->ProcessWindowEvent(click);
    EXPECT_FALSE(grid->IsCellEditControlEnabled());
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(url)), "http://changed.example");
    EXPECT_EQ(grid->GetGridCursorCol(), 2);
    const std::vector<std::pair<int, bool>> inPanel = {
        {CM_ZABCUT, true},      {CM_ZABCOPY, true},   {CM_ZABPASTE, true},   {CM_ZABCLEAR, true},
        {CM_ZABEDITCELL, true}, {CM_ZABADDROW, true}, {CM_ZABEDITROW, true}, {CM_ZABDELETEROW, true}};
    EXPECT_EQ(items, inPanel);
    // Cut from the menu: the cell's text on the clipboard, the cell empty.
    grid->SetGridCursor(url, 1);
    wxCommandEvent cut(wxEVT_MENU, CM_ZABCUT);
    grid->ProcessWindowEvent(cut);
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(url)), "");
    grid->SetGridCursor(url, 2);
    grid->PasteCell();
    EXPECT_EQ(XmlGetAttrString(table->GetRowNode(url), "context"), "http://changed.example");

    // Without the panel nobody would carry out the row commands.
    Open(kContact, true);
    wxGridEvent again(grid->GetId(), wxEVT_GRID_CELL_RIGHT_CLICK, grid, 0, 1);
    grid->ProcessWindowEvent(again);
    for (const auto& [id, enabled] : items)
        EXPECT_EQ(enabled, id == CM_ZABCUT || id == CM_ZABCOPY || id == CM_ZABPASTE || id == CM_ZABCLEAR) << id;
    ContactGrid::SetMenuRunner(previous);
    ClearClipboard();
}

TEST_F(ContactGridTest, AnAddedRowGrowsTheBestHeightByItsOwnHeight)
{
    Open();
    grid->InvalidateBestSize();
    const int before = grid->GetBestSize().y;
    int rows = 0;
    for (int row = 0; row < grid->GetNumberRows(); ++row)
        rows += grid->GetRowSize(row);
    EXPECT_EQ(before, rows + grid->GetColLabelSize() + 4);

    ASSERT_TRUE(grid->AppendRows(1));
    const int last = grid->GetNumberRows() - 1;
    EXPECT_TRUE(XmlNameIs(table->GetRowNode(last)->name, "tag"));
    EXPECT_EQ(table->GetRowNode(last)->parent, contact);
    // A blank row is no change.
    EXPECT_FALSE(table->IsModified());
    grid->AutoSizeRow(last, true);
    grid->InvalidateBestSize();
    EXPECT_EQ(grid->GetBestSize().y - before, grid->GetRowSize(last));
    wxGridCellEditor* name = grid->GetCellEditor(last, 0);
    auto* completing = dynamic_cast<AutoCompleteGridCellEditor*>(name);
    ASSERT_NE(completing, nullptr);
    EXPECT_EQ(completing->GetAutoCompleteHelper(), &grid->GetPropertySource());
    name->DecRef();
    wxGridCellEditor* context = grid->GetCellEditor(last, 2);
    completing = dynamic_cast<AutoCompleteGridCellEditor*>(context);
    ASSERT_NE(completing, nullptr);
    EXPECT_EQ(completing->GetAutoCompleteHelper(), &grid->GetContextSource());
    context->DecRef();
    // A deletion is a change.
    ASSERT_TRUE(grid->DeleteRows(last, 1));
    EXPECT_TRUE(table->IsModified());
}

TEST_F(ContactGridTest, CellEditorsOfferTheMetadatasNames)
{
    Open();
    const int url = RowNamed("url");
    // Started with the mouse (or F2): every name drops down, sorted.
    Edit(url, 0);
    AutoCompleteTextCtrl* control = CompletingControl(url, 0);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(WxToAnsi(control->GetName()), "text");
    EXPECT_TRUE(control->GetAutoCompleteHandler().IsListShown());
    const std::vector<std::string> names = Candidates(control);
    ASSERT_EQ(names.size(), metadata->GetProperties().size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"", "Address", "Birthdate", "Category"}));
    // A source handed to an editor whose control exists goes to the control's handler.
    wxGridCellEditor* editor = grid->GetCellEditor(url, 0);
    EXPECT_EQ(dynamic_cast<AutoCompleteGridCellEditor*>(editor)->SetAutoCompleteHelper(&grid->GetPropertySource()),
              &control->GetAutoCompleteHandler());
    editor->DecRef();
    EXPECT_EQ(control->GetAutoCompleteHandler().GetHelper(), &grid->GetPropertySource());
    // No candidates: nothing drops down.
    grid->GetContextSource().SetNodes(XmlNodePtrList());
    Edit(url, 2);
    ASSERT_TRUE(grid->IsCellEditControlShown());
    EXPECT_FALSE(CompletingControl(url, 2)->GetAutoCompleteHandler().IsListShown());

    // Started by typing a letter: the letter goes to the completion, which offers the
    // names that begin with it; Down takes the first.
    grid->DisableCellEditControl();
    grid->SetGridCursor(url, 0);
    SendKey(grid->GetEventHandler(), wxEVT_CHAR, 'p');
    ASSERT_TRUE(grid->IsCellEditControlShown());
    control = CompletingControl(url, 0);
    EXPECT_EQ(WxToAnsi(control->GetValue()), "p");
    EXPECT_EQ(Candidates(control), (std::vector<std::string>{"Pager", "Phone"}));
    SendKey(control->GetEventHandler(), wxEVT_CHAR, WXK_DOWN);
    EXPECT_EQ(WxToAnsi(control->GetValue()), "Pager");
    grid->DisableCellEditControl();
    EXPECT_EQ(Cell(url, 0), "Pager");
    EXPECT_EQ(xmltest::Dump(table->GetRowNode(url)),
              "<tel displayname=\"Pager\" type=\"pager\">http://ann.example</tel>");
}

TEST_F(ContactGridTest, AMultiLineValueKeepsItsLinesThroughAnEdit)
{
    // An address is edited in the one-line text editor that its "string:40,3" names;
    // its lines must survive an edit that changes nothing and one that changes them.
    Open("<contact id='c1'><adr><value>1 Main Street\nSpringfield</value></adr></contact>");
    const int adr = RowNamed("adr");
    Edit(adr, 1);
    ASSERT_TRUE(grid->IsCellEditControlShown());
    grid->DisableCellEditControl();
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(adr)), "1 Main Street\nSpringfield");
    EXPECT_FALSE(table->IsModified());
    Edit(adr, 1);
    ASSERT_TRUE(grid->IsCellEditControlShown());
    wxGridCellEditor* editor = grid->GetCellEditor(adr, 1);
    auto* text = dynamic_cast<wxTextCtrl*>(editor->GetControl());
    editor->DecRef();
    ASSERT_NE(text, nullptr);
    text->ChangeValue(text->GetValue() + AnsiToWx("\nUSA"));
    grid->DisableCellEditControl();
    EXPECT_EQ(XmlGetNodeValue(table->GetRowNode(adr)), "1 Main Street\nSpringfield\nUSA");
}

TEST_F(ContactGridTest, KeysThatLeaveTheGridGoToThePanel)
{
    Open();
    grid->SetGridCursor(0, 1);
    SendKey(grid->GetEventHandler(), wxEVT_KEY_DOWN, WXK_TAB);
    SendKey(grid->GetEventHandler(), wxEVT_KEY_DOWN, WXK_NUMPAD_ENTER);
    SendKey(grid->GetEventHandler(), wxEVT_KEY_DOWN, WXK_DOWN);
    EXPECT_EQ(panel->keys, (std::vector<int>{WXK_TAB, WXK_NUMPAD_ENTER}));
    EXPECT_EQ(grid->GetGridCursorRow(), 1);
    // A key the panel leaves goes on to the grid: Return moves down.
    panel->takeKeys = false;
    SendKey(grid->GetEventHandler(), wxEVT_KEY_DOWN, WXK_RETURN);
    EXPECT_EQ(panel->keys.back(), WXK_RETURN);
    EXPECT_EQ(grid->GetGridCursorRow(), 2);
}

TEST_F(ContactGridTest, EditRowRunsTheEmailHelperOnEmailRows)
{
    Open();
    const int email = RowNamed("email"), url = RowNamed("url");
    // Any other row is edited in place.
    grid->SetGridCursor(url, 0);
    grid->EditRow();
    EXPECT_TRUE(grid->IsCellEditControlShown());
    EXPECT_EQ(grid->GetGridCursorCol(), 1);
    EXPECT_TRUE(modalRuns.empty());
    grid->DisableCellEditControl();

    // Cancelled: the element is as it was, byte for byte.
    xmlNodePtr element = table->GetRowNode(email);
    const std::string before = xmltest::Dump(element);
    helper = [](EmailHelperDialog& dialog) {
        dialog.TransferDataToWindow();
        dialog.GetAddressCtrl()->SetValue(AnsiToWx("example.net"));
        dialog.GetCustomCtrl()->SetValue(AnsiToWx("All of them"));
        return int(ID_RESULT_CANCEL);
    };
    grid->SetGridCursor(email, 0);
    grid->EditRow();
    EXPECT_EQ(modalRuns, (std::vector<int>{EmailHelperDialog::HELP_EMAIL_HELPER}));
    EXPECT_EQ(xmltest::Dump(element), before);
    EXPECT_FALSE(table->IsModified());
    // OK: the cell shows the new address and the contact changed.
    helper = [](EmailHelperDialog& dialog) {
        dialog.TransferDataToWindow();
        dialog.GetAddressCtrl()->SetValue(AnsiToWx("ann.lee@example.org"));
        dialog.TransferDataFromWindow();
        return int(ID_RESULT_OK);
    };
    grid->EditRow();
    EXPECT_EQ(Cell(email, 1), "ann.lee@example.org");
    EXPECT_EQ(XmlGetAttrString(element, "formattype"), "name");
    EXPECT_TRUE(table->IsModified());
}

TEST_F(ContactGridTest, Screenshot)
{
    Open("<contact id='c1'><fn>Ann Lee</fn><email>ann@example.org</email><tel type='fax'>+1 555 0100</tel>"
         "<adr context='Home'><value>1 Main Street, Springfield</value></adr><url>http://ann.example</url>"
         "</contact>");
    grid->SetGridCursor(0, 1);
    // As the editor shows it: the window as tall as the grid's rows.
    grid->FitColumns();
    grid->InvalidateBestSize();
    frame->SetClientSize(grid->GetBestSize() + wxSize(16, 16));
    frame->Layout();
    frame->Raise();
    uitest::Pump(100);
    uitest::Screenshot(frame, "ContactGrid");
    EXPECT_EQ(Cell(0, 0), "Email");
}

} // namespace
