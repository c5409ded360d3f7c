// The training commands over a mail folder filled as the mail check fills one: marking
// a mixed selection as legitimate trains only the received mail (the progress count
// still advances for every position) and takes back what the router trained as junk;
// a sent message is learnt only when the filter would take it for junk; and the
// filters' settings dialog changes the live settings and the parameters only on OK.
#include "routing/training/TrainingCommands.h"

#include "articles/data/ArticleListData.h"
#include "base/ModalHook.h"
#include "content/Message.h"
#include "dialogs/xmlctrl/XmlNodeDialog.h"
#include "dialogs/xmlctrl/XmlValueCtrls.h"
#include "junk/AnnoyFilter.h"
#include "junk/Dictionary.h"
#include "routing/ZabHelper.h"
#include "routing/ZoneModule.h"
#include "routing/ui/BayesFilterCfgDialog.h"
#include "settings/DataDirectory.h"
#include "settings/IniFile.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "store/IniSave.h"
#include "tests/display/MailFolderFixture.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/ProgressDlg.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <gtest/gtest.h>
#include <wx/stattext.h>

#include <sstream>

namespace trainingcommandstest {

std::string JunkishMail(const std::string& id, const std::string& subject, const std::string& extra = "")
{
    return "Message-ID: " + id + "\r\nFrom: Prize Desk <prizes@lottery.example>\r\nTo: me@example.net\r\nSubject: " +
           subject + "\r\n" + extra + "\r\nClaim your casino jackpot bonus now, cheap watches inside.\r\n";
}

class TrainingCommandsTest : public mailfolder::MailFolderTest {
protected:
    void SetUp() override
    {
        MailFolderTest::SetUp();
        uitest::UseBuiltArchive();
        ForgetTraining();
    }
    void TearDown() override
    {
        ForgetTraining();
        MailFolderTest::TearDown();
    }
    // The program's junk filter is shared by every test: each starts and leaves it empty.
    static void ForgetTraining()
    {
        AnnoyFilter& filter = GetZonePelboStatics().junkFilter;
        filter.GetDictionary().Clear();
        filter.SetChanged(false);
    }
    void EditRecord(int32_t row, const std::function<void(ArticleRec&)>& edit)
    {
        ArticleListLock lock(List());
        ArticleListData& data = *List().GetData();
        ArticleRec record;
        ASSERT_TRUE(data.ReadRecord(row, record));
        edit(record);
        data.WriteRecord(row, record);
    }
    static dictionary& Words() { return GetZonePelboStatics().junkFilter.GetDictionary(); }
};

TEST_F(TrainingCommandsTest, MarkingAsLegitimateTrainsOnlyReceivedMailAndTakesBackTheRoutersJunk)
{
    const int32_t news = Receive(JunkishMail("<news@x>", "an article"));
    const int32_t sent = Receive(JunkishMail("<sent@x>", "sent"));
    const int32_t routed = Receive(JunkishMail("<routed@x>", "routed as junk", "X-Pelbo-Train-Junk: 1\r\n"));
    const int32_t plain = Receive(JunkishMail("<plain@x>", "plain mail"));
    EditRecord(news, [](ArticleRec& r) { r.SetFlag(ArticleRec::FlagMail, false); });
    EditRecord(sent, [](ArticleRec& r) {
        r.SetFlag(ArticleRec::FlagOutgoing, true);
        r.SetStatus(5);
    });
    // As the router did: the tagged mail trained as junk once.
    {
        std::unique_ptr<Message> message = List().GetMessage(routed);
        ASSERT_TRUE(message);
        std::istringstream in(ReadFilterText(*message));
        GetZonePelboStatics().junkFilter.Train(in, dictionaryWord::Junk, AnnoyFilter::Add);
    }
    const uint32_t mail = Words().nMailMessages;
    const uint32_t junk = Words().nJunkMessages;

    ProgressDlg progress(nullptr, "DLG_COPYMOVEARTICLES", 20259, 0, false, std::string());
    BitSet rows;
    for (int32_t row : {news, sent, routed, plain})
        rows.Set(row);
    {
        ArticleListLock lock(List());
        EXPECT_TRUE(TrainSelectedMessages(List(), rows, &progress, dictionaryWord::Mail));
    }
    // Two messages, each up to ten rounds; the router's junk training taken back.
    EXPECT_GE(Words().nMailMessages, mail + 2);
    EXPECT_LE(Words().nMailMessages, mail + 20);
    EXPECT_LT(Words().nJunkMessages, junk);
    // The last position is the fourth of four, whatever the first two were.
    auto* text = dynamic_cast<wxStaticText*>(progress.FindWindow(ProgressDlg::ID_TEXT));
    ASSERT_NE(text, nullptr);
    EXPECT_NE(WxToAnsi(text->GetLabel()).find("4 of 4"), std::string::npos) << WxToAnsi(text->GetLabel());

    // Nothing selected: nothing happens.
    const uint32_t after = Words().nMailMessages;
    ArticleListLock lock(List());
    EXPECT_TRUE(TrainSelectedMessages(List(), BitSet(), &progress, dictionaryWord::Mail));
    EXPECT_EQ(Words().nMailMessages, after);
}

TEST_F(TrainingCommandsTest, ASentMessageIsLearntOnlyWhenTheFilterTakesItForJunk)
{
    AnnoyFilter& filter = GetZonePelboStatics().junkFilter;
    const int32_t row = Receive(JunkishMail("<outgoing@x>", "an offer I send"));
    std::unique_ptr<Message> message = List().GetMessage(row);
    ASSERT_TRUE(message);
    const std::string text = ReadFilterText(*message);
    std::istringstream probe(text);
    const bool junkBefore = filter.IsJunk(probe);
    uint32_t mail = Words().nMailMessages;
    if (!junkBefore) {
        TrainOutgoingMessage(*message);
        EXPECT_EQ(Words().nMailMessages, mail) << "scored below minjunkprob: not learnt";
        // Now make it look like junk.
        for (int i = 0; i < 5; ++i) {
            std::istringstream in(text);
            filter.Train(in, dictionaryWord::Junk, AnnoyFilter::Add);
        }
        filter.RecomputeProbabilities();
        std::istringstream again(text);
        ASSERT_TRUE(filter.IsJunk(again));
    }
    mail = Words().nMailMessages;
    TrainOutgoingMessage(*message);
    EXPECT_EQ(Words().nMailMessages, mail + 1) << "taken for junk: learnt once as legitimate";
}

// ---- the settings dialogs -----------------------------------------------------------------

class TrainingSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("trainingsettings");
        testsupport::WriteFileText(m_dir + "/PELBO.INI", testsupport::Crlf("[Profile]\nBuild=32.1218\n"
                                                                           "[JunkFilter]\nSigWords=15\n"));
        ResetParams();
        InstallIniFileWriter();
        InitProgramPaths(m_program, m_dir.c_str());
        uitest::UseBuiltArchive();
        layouts.Load();
        GetWindowLayoutManager().SetDocument(&layouts);
        m_sigWords = live().SigWords();
        live().SetSigWords(15);
    }
    void TearDown() override
    {
        live().SetSigWords(m_sigWords);
        GetWindowLayoutManager().SetDocument(nullptr);
        SetMessageBoxHook(nullptr);
        ResetParams();
    }
    static BayesFilterCfg& live() { return GetZonePelboStatics().junkFilter.cfg; }
    std::string IniText() const { return testsupport::ReadFileText(m_dir + "/PELBO.INI"); }

    // Runs the command with the dialog answered in the hook: its first field (the
    // significant words) set to 40, then OK or Cancel.
    bool Edit(bool ok)
    {
        SetMessageBoxHook([ok](const MessageBoxRequest& request) {
            auto* dialog = dynamic_cast<BayesFilterCfgDialog*>(request.parent);
            if (!dialog)
                return int(ID_RESULT_OK);
            EXPECT_EQ(WxToAnsi(dialog->GetName()), "bayesfiltercfg");
            auto* field = dynamic_cast<XmlValueTextCtrl*>(dialog->GetPanel()->GetFieldControls().at(0));
            field->SetValue("40");
            if (!ok)
                return int(wxID_CANCEL);
            EXPECT_TRUE(dialog->TransferDataFromWindow());
            return int(wxID_OK);
        });
        return EditFilterConfig(live(), layouts, &PullJunkFilterParams, nullptr);
    }

    ZabHelper layouts;
    std::string m_dir;
    const std::string m_program = ProgramFilePath();
    testsupport::ScopedProgramPaths m_paths;
    int32_t m_sigWords = 0;
};

TEST_F(TrainingSettingsTest, OnlyOkChangesTheLiveSettingsAndTheParameters)
{
    const std::string liveXml = live().GetXml();
    const std::string ini = IniText();
    EXPECT_FALSE(Edit(false));
    EXPECT_EQ(live().GetXml(), liveXml);
    EXPECT_EQ(IniText(), ini);

    EXPECT_TRUE(Edit(true));
    EXPECT_EQ(live().SigWords(), 40);
    EXPECT_NE(IniText().find("SigWords=40"), std::string::npos) << IniText();
}

} // namespace trainingcommandstest
