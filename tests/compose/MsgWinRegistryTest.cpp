// What ties the composition windows into the program: the registry of open windows,
// New Message and New Mail Message without a browse window, the composers the shell,
// the article lists and the message lists call, the saved windows' "Target" and the
// small support objects. Windows open in a main window under Xvfb.
#include "articles/ArticleList.h"
#include "articles/ComposeServices.h"
#include "articles/folder/OutboxMgr.h"
#include "base/ModuleStatics.h"
#include "browser/list/MessageListServices.h"
#include "content/MsgProps.h"
#include "compose/send/MsgView.h"
#include "compose/window/MsgWin.h"
#include "compose/window/MsgWinClient.h"
#include "compose/window/MsgWinLayout.h"
#include "compose/window/MsgWinMap.h"
#include "compose/window/MsgWinRegistry.h"
#include "compose/window/MsgWinSupport.h"
#include "compose/window/PasteDialogs.h"
#include "content/Message.h"
#include "content/MsgFields.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "shell/app/AppCommands.h"
#include "shell/app/ComposeService.h"
#include "shell/frame/Accelerators.h"
#include "shell/frame/DocWindowHost.h"
#include "shell/frame/MainWin.h"
#include "store/DefGroupProps.h"
#include "store/FolderMgr.h"
#include "tests/articles/OutgoingRows.h"
#include "tests/compose/FolderTestSupport.h"
#include "tests/compose/IdentityTest.h"
#include "tests/compose/ScopedComposers.h"
#include "tests/support/BitSetSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/CommandIds.h"
#include "ui/MDIWinClass.h"
#include "ui/WxText.h"
#include "ui/Menus.h"
#include "ui/Resources.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <memory>
#include <cctype>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace msgwinregtest {

using identitytest::Crlf;

// ---- the support objects ----------------------------------------------------------------

TEST(MsgWinSupportTest, AReentryFlagHoldsOffTheReentryAndAnExceptionClearsIt)
{
    ClearMsgWinReentryFlags();
    bool& flag = MsgWinReentryFlag(MsgWinReentry::LeaveTo);
    int runs = 0;
    // A handler that, while it works, is entered again by the focus change it causes,
    // then fails.
    std::function<void(bool)> leaveTo = [&](bool fail) {
        if (flag)
            return;
        ReentrySectionLocker locker(flag);
        ++runs;
        leaveTo(false);
        if (fail)
            throw std::runtime_error("the dialog failed");
    };
    EXPECT_THROW(leaveTo(true), std::runtime_error);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(flag);
    // Not stuck: the next time it runs again.
    leaveTo(false);
    EXPECT_EQ(runs, 2);

    // The four flags are apart: holding one leaves the others free.
    const MsgWinReentry all[] = {MsgWinReentry::Reanalyse, MsgWinReentry::LeaveTo, MsgWinReentry::LeaveCc,
                                 MsgWinReentry::LeaveBcc};
    for (MsgWinReentry held : all) {
        ReentrySectionLocker locker(MsgWinReentryFlag(held));
        for (MsgWinReentry other : all)
            EXPECT_EQ(MsgWinReentryFlag(other), other == held) << int(held) << " " << int(other);
    }
    MsgWinReentryFlag(MsgWinReentry::LeaveCc) = true;
    ClearMsgWinReentryFlags();
    EXPECT_FALSE(MsgWinReentryFlag(MsgWinReentry::LeaveCc));
}

TEST(MsgWinSupportTest, APickButtonNeverShownHasNoWindow)
{
    const struct {
        const char* label;
        int32_t field;
    } buttons[] = {{"&To", MsgWinPickBtnInfo::To}, {"&Cc", MsgWinPickBtnInfo::Cc}, {"&Bcc", MsgWinPickBtnInfo::Bcc}};
    std::vector<Ptr<PickBtnInfo>> infos;
    for (const auto& button : buttons)
        infos.emplace_back(new MsgWinPickBtnInfo(button.label, button.field == MsgWinPickBtnInfo::Cc, button.field));
    for (size_t i = 0; i < infos.size(); ++i) {
        auto* info = dynamic_cast<MsgWinPickBtnInfo*>(infos[i].Get());
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->button, nullptr) << buttons[i].label;
        EXPECT_EQ(info->field, buttons[i].field);
        EXPECT_EQ(info->isDefault, i == 1);
    }
    // The field numbers are the header fields' own.
    EXPECT_EQ(int(MsgWinPickBtnInfo::To), MsgField::To);
    EXPECT_EQ(int(MsgWinPickBtnInfo::Cc), MsgField::Cc);
    EXPECT_EQ(int(MsgWinPickBtnInfo::Bcc), MsgField::Bcc);
}

// ---- the window's menus and shortcuts -----------------------------------------------------

TEST(MsgWinResourcesTest, EveryMenuOfTheBarAndTheShortcutsAreInTheArchive)
{
    uitest::UseBuiltArchive();
    int menus = 0;
    for (const MenuBarRow* row = MsgWinMenuBar(); row->name; ++row, ++menus) {
        std::unique_ptr<wxMenu> menu(Resources::LoadMenu(row->name));
        EXPECT_NE(menu, nullptr) << row->name;
        EXPECT_FALSE(Resources::GetString(uint32_t(row->titleId)).empty()) << row->name;
    }
    EXPECT_EQ(menus, 8);
    const std::vector<wxAcceleratorEntry> keys = LoadAcceleratorEntries(kMsgWinAccelerators);
    // A letter is loaded twice (both cases); the table holds each key once.
    std::set<std::pair<int, int>> distinct;
    for (const wxAcceleratorEntry& key : keys)
        distinct.emplace(key.GetFlags(), std::toupper(key.GetKeyCode()));
    EXPECT_FALSE(distinct.empty());
    EXPECT_LE(distinct.size(), 16u);
    // Every shortcut names a command with a text of its own.
    for (const wxAcceleratorEntry& key : keys)
        EXPECT_FALSE(Resources::GetString(uint32_t(key.GetCommand())).empty()) << key.GetCommand();
}

// ---- windows ---------------------------------------------------------------------------------

constexpr FolderId kOutbox = 0x20;
constexpr FolderId kDrafts = 0x22;

using composetest::AddFolder;
using composetest::DestroyFolders;

class MsgWinRegistryTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        // One persona, the default one for e-mail.
        StartWithFile(identitytest::Crlf("[Profile]\nBuild=32.1218\nCompWindow32IntroShown=1\n"
                           "<Personas>\n<Persona>\n<Uid>1</Uid>\n<Name>Home</Name>\n"
                           "<Address>me@home.example</Address>\n<FullName>Me</FullName>\n<Types>1</Types>\n</Persona>\n</Personas>\n"));
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        Resources::Install();
        uitest::UseBuiltArchive();
        for (const char* block : {"Windows", "WindowDefaults"})
            m_blocks.emplace_back(block, GetIniXmlBlock(block));
        MDIWinClass::ForgetDefaults();
        DestroyFolders();
        GetFolderMgr()->MarkLoaded();
        AddFolder(kOutbox, "Outbox");
        AddFolder(kDrafts, "Drafts");
        GetFolderMgr()->SetSpecialFolder(SFR_Outbox, kOutbox);
        const uint32_t refs[GROUPPROPS_IDENTITY_COUNT] = {1, 0, 0};
        SetDefaultIdentityRefs(refs);
        m_previousBoxes = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            boxes.push_back(request.IsModalRun() ? 0 : request.textId);
            return int(ID_RESULT_OK);
        });
        // The program's composers, as the start-up installs them (with the handlers).
        m_composers.emplace();
        CreateGlobalCmdHandlers();
        MakeFrame();
    }
    void TearDown() override
    {
        CloseFrame();
        DestroyGlobalCmdHandlers();
        m_composers.reset();
        SetMessageBoxHook(m_previousBoxes);
        GetOutboxMgr().Close();
        const uint32_t none[GROUPPROPS_IDENTITY_COUNT] = {0, 0, 0};
        SetDefaultIdentityRefs(none);
        DestroyFolders();
        for (auto& [block, text] : m_blocks)
            SetIniXmlBlock(block, text ? *text : std::string());
        MDIWinClass::ForgetDefaults();
        Resources::SetArchiveAccess(m_previousAccess);
        IdentityTest::TearDown();
    }

    void MakeFrame()
    {
        m_frame = new PelboMainWinX();
        m_frame->SetSize(0, 0, 900, 700);
        m_frame->Show();
    }
    void CloseFrame()
    {
        if (m_frame)
            m_frame->Destroy();
        m_frame = nullptr;
        wxTheApp->ProcessIdle();
    }
    // A command of the main window's menus or toolbar, routed as the program routes it.
    bool Run(int id)
    {
        wxCommandEvent command(wxEVT_MENU, id);
        return m_frame->ProcessEvent(command);
    }
    bool Enabled(int id)
    {
        wxUpdateUIEvent update(id);
        m_frame->ProcessEvent(update);
        return update.GetSetEnabled() && update.GetEnabled();
    }
    static const std::vector<MsgWin*>& Open() { return MsgWinMap::Get().Windows(); }
    static MsgFields& Fields(MsgWin* window) { return window->GetView()->GetMessage()->GetFields(); }

    // An unsent message in a folder's list, as a saved draft is stored.
    int32_t StoreDraft(ArticleList& list, const std::string& subject)
    {
        outgoingrows::OutgoingSpec spec;
        spec.status = 4;
        spec.fields = {{"Newsgroups", "alt.test"}, {"Subject", subject}};
        return outgoingrows::AddOutgoingRow(list, spec);
    }

    PelboMainWinX* m_frame = nullptr;
    std::vector<uint32_t> boxes;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_blocks;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
    MessageBoxHook m_previousBoxes;
    std::optional<composetest::ScopedComposers> m_composers;
};

TEST_F(MsgWinRegistryTest, NewMailWithoutABrowseWindowOpensAnEmptyMailWindowWithTheDefaultPersona)
{
    ASSERT_TRUE(Open().empty());
    EXPECT_TRUE(Enabled(CM_ARTICLEMAIL));
    EXPECT_TRUE(Enabled(CM_ARTICLEPOST));
    EXPECT_TRUE(Run(CM_ARTICLEMAIL));
    ASSERT_EQ(Open().size(), 1u);
    MsgWin* mail = Open()[0];
    EXPECT_TRUE(mail->IsMail());
    EXPECT_NE(Fields(mail).Get(MsgField::From).find("me@home.example"), std::string::npos)
        << Fields(mail).Get(MsgField::From);
    EXPECT_TRUE(Fields(mail).Get(MsgField::To).empty());
    EXPECT_TRUE(Fields(mail).Get(MsgField::Newsgroups).empty());
    EXPECT_EQ(mail->GetView()->GetRowNumber(), -1);

    // New Message is an article, without a persona for news.
    EXPECT_TRUE(Run(CM_ARTICLEPOST));
    ASSERT_EQ(Open().size(), 2u);
    EXPECT_FALSE(Open()[1]->IsMail());
    EXPECT_EQ(Fields(Open()[1]).Get(MsgField::From).find("me@home.example"), std::string::npos);
    EXPECT_EQ(MsgWinMap::Get().LastWindow(), Open()[1]);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MsgWinRegistryTest, TheMapKeepsTheOpenWindowsInOrderAndFindsOnlyStoredMessages)
{
    MsgWin* first = OpenNewComposition(true);
    MsgWin* second = OpenNewComposition(false);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(Open(), (std::vector<MsgWin*>{first, second}));
    EXPECT_EQ(MsgWinMap::Get().LastWindow(), second);
    // Neither message was stored: no position finds them.
    EXPECT_EQ(MsgWinMap::Get().FindWindow(0, -1), nullptr);
    EXPECT_EQ(MsgWinMap::Get().FindWindow(kOutbox, -1), nullptr);

    first->Destroy();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(Open(), std::vector<MsgWin*>{second});
    EXPECT_EQ(MsgWinMap::Get().LastWindow(), second);
    EXPECT_FALSE(MsgWinMap::Get().IsEmpty());
    second->Destroy();
    wxTheApp->ProcessIdle();
    EXPECT_TRUE(MsgWinMap::Get().IsEmpty());
    EXPECT_EQ(MsgWinMap::Get().LastWindow(), nullptr);
}

TEST_F(MsgWinRegistryTest, TheShellsMessagesOpenFilledAndFilesAreNeverDropped)
{
    NewMessageRequest request;
    request.mail = true;
    request.recipient = "support@example.com";
    request.subject = "Question";
    request.body = "Hello.";
    EXPECT_TRUE(HasComposeService());
    EXPECT_TRUE(OpenNewMessage(request));
    ASSERT_EQ(Open().size(), 1u);
    EXPECT_TRUE(Open()[0]->IsMail());
    EXPECT_EQ(Fields(Open()[0]).Get(MsgField::To), "support@example.com");
    EXPECT_EQ(Fields(Open()[0]).Get(MsgField::Subject), "Question");
    EXPECT_EQ(*Open()[0]->GetView()->GetMessage()->GetText(), "Hello.");

    NewMessageRequest news;
    news.mail = false;
    news.recipient = "alt.test";
    news.subject = "BUG: ";
    EXPECT_TRUE(OpenNewMessage(news));
    ASSERT_EQ(Open().size(), 2u);
    EXPECT_FALSE(Open()[1]->IsMail());
    EXPECT_EQ(Fields(Open()[1]).Get(MsgField::Newsgroups), "alt.test");

    // Files travel as attachments, in the order given, even one gone meanwhile: its
    // loss is reported when the message is sent, never by dropping it unseen.
    request.attachments = {"/tmp/report.dmp", "/tmp/gone/start.log"};
    EXPECT_TRUE(OpenNewMessage(request));
    ASSERT_EQ(Open().size(), 3u);
    const AttachmentList& parts = Open()[2]->GetView()->GetMessage()->GetParts();
    ASSERT_EQ(parts.GetCount(), 3);
    EXPECT_EQ(parts.GetAtConst(1).name, "/tmp/report.dmp");
    EXPECT_EQ(parts.GetAtConst(2).name, "/tmp/gone/start.log");
    EXPECT_EQ(Open()[2]->GetMsgClient()->GetControlText(msgwin::IDC_ATTACH_SUMMARY), "report.dmp, start.log");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MsgWinRegistryTest, ALinksMessageGetsCcKeywordsAndTheReference)
{
    NewMessageRequest request;
    request.recipient = "a@example.com";
    request.cc = "b@example.com, c@example.com";
    request.keywords = "k1";
    request.inReplyTo = "<ref@example.com>";
    request.noSignature = true;
    EXPECT_TRUE(OpenNewMessage(request));
    ASSERT_EQ(Open().size(), 1u);
    const MsgFields& fields = Fields(Open()[0]);
    EXPECT_EQ(fields.Get(MsgField::To), "a@example.com");
    EXPECT_EQ(fields.Get(MsgField::Cc), "b@example.com, c@example.com");
    EXPECT_EQ(fields.Get(MsgField::FindId("Keywords")), "k1");
    EXPECT_EQ(fields.Get(MsgField::InReplyTo), "<ref@example.com>");
    MsgPropsLine line;
    line.Parse(fields, true);
    EXPECT_EQ(line.signatureId, 0u);
}

TEST_F(MsgWinRegistryTest, AnOutgoingRowOpensOnceAndItsWindowComesBackAfterARestart)
{
    GetOutboxMgr().Open();
    ArticleList* outbox = GetOutboxMgr().GetList();
    ASSERT_NE(outbox, nullptr);
    const int32_t first = StoreDraft(*outbox, "first draft");
    const int32_t second = StoreDraft(*outbox, "second draft");
    ASSERT_EQ(second, first + 1);

    // Opening a row from the message list: a second opening brings the same window.
    auto& edit = GetMessageListServices().openOutgoingForEdit;
    ASSERT_TRUE(edit);
    edit(*outbox, first);
    ASSERT_EQ(Open().size(), 1u);
    MsgWin* window = Open()[0];
    EXPECT_EQ(Fields(window).Get(MsgField::Subject), "first draft");
    EXPECT_EQ(MsgWinMap::Get().FindWindow(kOutbox, first), window);
    EXPECT_EQ(MsgWinMap::Get().FindWindow(kOutbox, second), nullptr);
    EXPECT_EQ(MsgWinMap::Get().FindWindow(kDrafts, first), nullptr);
    edit(*outbox, first);
    EXPECT_EQ(Open().size(), 1u);
    edit(*outbox, second);
    ASSERT_EQ(Open().size(), 2u);
    // A new message beside them is not saved with the windows.
    OpenNewComposition(true);
    ASSERT_EQ(Open().size(), 3u);

    m_frame->GetDocHost()->SaveWindows();
    std::optional<std::string> saved = GetIniXmlBlock("Windows");
    ASSERT_TRUE(saved);
    // The folder id and the message's position, as "%lu %ld" wrote them.
    EXPECT_NE(saved->find("<Class>MsgWin</Class>"), std::string::npos) << *saved;
    EXPECT_NE(saved->find("<Target>32 0</Target>"), std::string::npos) << *saved;
    EXPECT_NE(saved->find("<Target>32 1</Target>"), std::string::npos) << *saved;
    EXPECT_EQ(saved->find("<Target>0 -1</Target>"), std::string::npos) << *saved;
    CloseFrame();
    EXPECT_TRUE(MsgWinMap::Get().IsEmpty());

    // After the restart the first draft is gone: only the second comes back.
    {
        BitSet rows;
        rows.Set(first);
        ArticleListLock lock(*outbox);
        outbox->GetData()->DeleteRows(rows, true);
    }
    MakeFrame();
    m_frame->GetDocHost()->RestoreWindows();
    ASSERT_EQ(Open().size(), 1u);
    EXPECT_EQ(Fields(Open()[0]).Get(MsgField::Subject), "second draft");
    EXPECT_TRUE(boxes.empty());  // restoring tells nothing about the one that is gone
}

TEST_F(MsgWinRegistryTest, ASavedWindowWhoseFolderIsGoneOpensNothingAndTheOthersStillOpen)
{
    GetOutboxMgr().Open();
    ArticleList* outbox = GetOutboxMgr().GetList();
    ASSERT_NE(outbox, nullptr);
    const int32_t row = StoreDraft(*outbox, "kept");
    // Golden: the windows of an earlier run, one in a folder that no longer exists,
    // one at a position no message has, one damaged, and the Outbox draft.
    SetIniXmlBlock("Windows", "<Window>\n\t<Class>MsgWin</Class>\n\t<Target>153 0</Target>\n</Window>\n"
                              "<Window>\n\t<Class>MsgWin</Class>\n\t<Target>32 40</Target>\n</Window>\n"
                              "<Window>\n\t<Class>MsgWin</Class>\n\t<Target>x</Target>\n</Window>\n"
                              "<Window>\n\t<Class>MsgWin</Class>\n\t<Target>32 " +
                                  std::to_string(row) + "</Target>\n</Window>\n");
    MDIWinClass::ForgetDefaults();
    m_frame->GetDocHost()->RestoreWindows();
    ASSERT_EQ(Open().size(), 1u);
    EXPECT_EQ(Fields(Open()[0]).Get(MsgField::Subject), "kept");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MsgWinRegistryTest, EditingAMessageTheListNoLongerHasShowsTheTipAndOpensNothing)
{
    GetOutboxMgr().Open();
    ArticleList* outbox = GetOutboxMgr().GetList();
    ASSERT_NE(outbox, nullptr);
    GetMessageListServices().openOutgoingForEdit(*outbox, 7);
    EXPECT_TRUE(Open().empty());
    EXPECT_EQ(boxes.size(), 1u);  // the tip
}


// Forwarding stored messages into a composition: the list's rows become attached
// messages of a new forward window, or of an open window the user picks.
using testsupport::BitSetOf;

class ForwardTest : public MsgWinRegistryTest {
protected:
    void SetUp() override
    {
        MsgWinRegistryTest::SetUp();
        // No introduction in the windows that open.
        SetParamString(PRM_Misc_DisabledTips, "20780");
        // The forward window opens through the reply code's entry; the program's
        // composer registers it, here the window is opened the same way.
        m_open = GetReplyServices().openComposition;
        if (!m_open)
            GetReplyServices().openComposition = [](bool mail, Ptr<MsgFields> fields, Ptr<std::string> body,
                                                    uint32_t locale) {
                return MsgWin::Open(mail, fields, body, locale) != nullptr;
            };
        GetOutboxMgr().Open();
        list = GetOutboxMgr().GetList();
        ASSERT_NE(list, nullptr);
        first = StoreDraft(*list, "first draft");
        second = StoreDraft(*list, "second draft");
    }
    void TearDown() override
    {
        GetReplyServices().openComposition = m_open;
        MsgWinRegistryTest::TearDown();
    }
    // The forward question answered with a click on the button (Cancel: wxID_CANCEL);
    // the rows it listed and the one it selected are kept.
    void AnswerForward(int button, int pick = -1)
    {
        SetMessageBoxHook([this, button, pick](const MessageBoxRequest& request) {
            boxes.push_back(request.IsModalRun() ? uint32_t(request.helpId) : request.textId);
            if (request.dialogName != "DLG_FORWARDVERBATIM")
                return int(ID_RESULT_OK);
            wxTheApp->CallAfter([this, button, pick] {
                for (wxWindow* window : wxTopLevelWindows)
                    if (auto* dialog = dynamic_cast<ForwardVerbatimDlg*>(window); dialog && dialog->IsModal()) {
                        auto* rows = dialog->FindControlOf<wxListBox>(ForwardVerbatimDlg::ID_LIST);
                        listed.clear();
                        for (unsigned i = 0; i < rows->GetCount(); ++i)
                            listed.push_back(WxToAnsi(rows->GetString(i)));
                        selected = rows->GetSelection();
                        if (pick >= 0)
                            rows->SetSelection(pick);
                        if (button == wxID_CANCEL)
                            dialog->EndModal(wxID_CANCEL);
                        else
                            uitest::ClickIn(dialog, button);
                    }
            });
            return request.runDialog();
        });
    }
    static std::vector<int32_t> Forwarded(MsgWin* window)
    {
        std::vector<int32_t> kinds;
        const AttachmentList& parts = window->GetView()->GetMessage()->GetParts();
        for (int32_t i = 1; i < parts.GetCount(); ++i)
            kinds.push_back(parts.GetAtConst(i).kind);
        return kinds;
    }

    ArticleList* list = nullptr;
    int32_t first = -1, second = -1;
    std::vector<std::string> listed;
    int selected = -2;

private:
    std::function<bool(bool, Ptr<MsgFields>, Ptr<std::string>, uint32_t)> m_open;
};

TEST_F(ForwardTest, WithNoWindowOpenAForwardWindowOpensWithTheMessagesAttached)
{
    ASSERT_TRUE(GetReplyServices().forwardMessages);
    boxes.clear();
    GetReplyServices().forwardMessages(*list, BitSetOf({first, second}));
    EXPECT_TRUE(boxes.empty());  // nothing asked
    ASSERT_EQ(Open().size(), 1u);
    MsgWin* window = Open()[0];
    EXPECT_TRUE(window->IsMail());
    EXPECT_EQ(Forwarded(window), (std::vector<int32_t>{PART_MESSAGE, PART_MESSAGE}));
    EXPECT_TRUE(window->GetMsgClient()->IsModified());
    // Nothing selected forwards nothing.
    MsgWinMap::Get().ForwardMessages(list, BitSet());
    EXPECT_EQ(Open().size(), 1u);
}

TEST_F(ForwardTest, TheQuestionPicksAWindowOrANewOneAndRemembersThePick)
{
    MsgWinMap::Get().ForwardMessages(list, BitSetOf({first}));
    ASSERT_EQ(Open().size(), 1u);
    MsgWin* one = Open()[0];
    one->SetTitle("Fwd: first");

    // The new-message button opens a second forward window although one is open.
    AnswerForward(ForwardVerbatimDlg::ID_NEW);
    MsgWinMap::Get().ForwardMessages(list, BitSetOf({second}));
    EXPECT_EQ(boxes, std::vector<uint32_t>{uint32_t(ForwardVerbatimDlg::kHelpId)});
    EXPECT_EQ(listed, std::vector<std::string>{"Fwd: first"});
    EXPECT_EQ(selected, 0);
    ASSERT_EQ(Open().size(), 2u);
    MsgWin* two = Open()[1];
    two->SetTitle("Fwd: second");
    EXPECT_EQ(Forwarded(one).size(), 1u);
    EXPECT_EQ(Forwarded(two).size(), 1u);

    // Attach takes the window picked in the list; the question selects it next time.
    AnswerForward(ForwardVerbatimDlg::ID_ATTACH, 1);
    MsgWinMap::Get().ForwardMessages(list, BitSetOf({first, second}));
    EXPECT_EQ(listed, (std::vector<std::string>{"Fwd: first", "Fwd: second"}));
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(Open().size(), 2u);
    EXPECT_EQ(Forwarded(one).size(), 1u);
    EXPECT_EQ(Forwarded(two).size(), 3u);
    AnswerForward(ForwardVerbatimDlg::ID_ATTACH);
    MsgWinMap::Get().ForwardMessages(list, BitSetOf({first}));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(Forwarded(two).size(), 4u);

    // Cancel forwards nothing.
    AnswerForward(wxID_CANCEL);
    MsgWinMap::Get().ForwardMessages(list, BitSetOf({first}));
    EXPECT_EQ(Open().size(), 2u);
    EXPECT_EQ(Forwarded(one).size(), 1u);
    EXPECT_EQ(Forwarded(two).size(), 4u);

    // A closed window is not remembered as the pick.
    two->Destroy();
    wxTheApp->ProcessIdle();
    EXPECT_EQ(MsgWinMap::Get().GetLastChosen(), nullptr);
}

TEST_F(ForwardTest, Screenshots)
{
    for (const char* subject : {"Fwd: Minutes", "Lunch on Friday"}) {
        Ptr<MsgFields> fields(new MsgFields);
        fields->Set(MsgField::Subject, subject, 2);
        ASSERT_NE(MsgWin::Open(true, fields, Ptr<std::string>(new std::string), 0), nullptr);
    }
    ForwardVerbatimDlg dialog;
    dialog.CallAfter([&dialog] {
        uitest::Pump(100);
        uitest::Screenshot(&dialog, "DLG_FORWARDVERBATIM");
        dialog.EndModal(wxID_CANCEL);
    });
    dialog.wxDialog::ShowModal();
}

} // namespace msgwinregtest
