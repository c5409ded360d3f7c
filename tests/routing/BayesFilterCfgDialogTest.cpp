// The junk filter settings dialog under Xvfb: its nine labelled fields in order over
// a copy of the settings element, OK writing them (a number out of its range
// refused), and Cancel or the close box leaving the live element and the filter's
// parameters in the settings file as they were.
#include "routing/ui/BayesFilterCfgDialog.h"

#include "dialogs/xmlctrl/XmlNodeDialog.h"
#include "dialogs/xmlctrl/XmlValueCtrls.h"
#include "junk/BayesFilterCfg.h"
#include "routing/ZabHelper.h"
#include "settings/DataDirectory.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "settings/ProgramPaths.h"
#include "settings/XmlNodeObj.h"
#include "store/IniSave.h"
#include "tests/support/ScopedProgramPaths.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/WxText.h"
#include "ui/dialogs/WindowLayoutManager.h"

#include <functional>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>

namespace bayesfiltercfgdialogtest {

class BayesFilterCfgDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = testsupport::MakeTempDir("junkcfgdialog");
        // The settings file is in place before InitProgramPaths points the program at its
        // directory.
        testsupport::WriteFileText(m_dir + "/PELBO.INI", testsupport::Crlf("[Profile]\nBuild=32.1218\n"
                                                                           "[JunkFilter]\nSigWords=15\n"));
        ResetParams();
        InstallIniFileWriter();
        InitProgramPaths(m_program, m_dir.c_str());
        uitest::UseBuiltArchive();
        layouts.Load();
        GetWindowLayoutManager().SetDocument(&layouts);
        // The live element is set directly, to the same 15 that the settings file holds.
        live.SetSigWords(15);
    }
    void TearDown() override
    {
        // The manager holds a pointer to a fixture member, so it is cleared before that member is
        // destroyed.
        GetWindowLayoutManager().SetDocument(nullptr);
        SetMessageBoxHook(nullptr);
        ResetParams();
    }

    std::string IniText() const { return testsupport::ReadFileText(m_dir + "/PELBO.INI"); }
    // The part of the settings file from "[JunkFilter]" to the next section.
    std::string JunkSection() const
    {
        const std::string text = IniText();
        const size_t at = text.find("[JunkFilter]");
        // Searching from at + 1 finds the next section's header, not this one. If this is the last
        // section, find gives npos and substr stops at the end of the text.
        return at == std::string::npos ? std::string() : text.substr(at, text.find("\n[", at + 1) - at);
    }

    // Runs the dialog over a copy of the live element, the script inside its modal
    // loop; the boxes it shows are answered OK and kept. Returns the closing id.
    int Run(std::function<void(BayesFilterCfgDialog&)> script)
    {
        // Each run makes a new clone and leaves it in copy for the test to inspect; the test then
        // frees it with xmlFreeNode.
        copy = XmlCloneNode(live.GetNode());
        BayesFilterCfgDialog dialog(layouts, copy, nullptr, wxDefaultPosition, wxSize(318, 357));
        dialog.SetName("bayesfiltercfg");
        // The hook receives two kinds of request: plain message boxes, which are answered here,
        // and the dialog's own modal run, which is let through with the script queued.
        SetMessageBoxHook([this, &dialog, script](const MessageBoxRequest& request) {
            if (!request.IsModalRun()) {
                asked.push_back(request.textId);
                return int(ID_RESULT_OK);
            }
            // Queued before the loop starts, the script runs once the loop handles pending events,
            // when the dialog is already modal.
            dialog.CallAfter([&dialog, script] {
                script(dialog);
                // A script that leaves the dialog open would keep ShowModal from returning, so it
                // is ended as a cancel.
                if (dialog.IsModal())
                    dialog.EndModal(wxID_CANCEL);
            });
            return request.runDialog();
        });
        const int result = dialog.ShowModal();
        // The hook refers to the local dialog and must be gone before this function returns.
        SetMessageBoxHook(nullptr);
        return result;
    }

    ZabHelper layouts;
    BayesFilterCfg live;
    xmlNodePtr copy = nullptr;
    // Text ids of the message boxes in the order shown; Run does not clear them between calls.
    std::vector<uint32_t> asked;
    std::string m_dir;
    // Read when the fixture is constructed, before SetUp changes the program paths.
    const std::string m_program = ProgramFilePath();
    testsupport::ScopedProgramPaths m_paths;
};

// Looks at the panel's direct children only and keeps their order, skipping whatever is not a
// static text.
std::vector<std::string> Labels(XmlNodePanel* panel)
{
    std::vector<std::string> labels;
    for (wxWindow* child : panel->GetChildren())
        if (auto* label = dynamic_cast<wxStaticText*>(child))
            labels.push_back(WxToAnsi(label->GetLabel()));
    return labels;
}

void SetField(XmlNodePanel* panel, size_t index, const std::string& text)
{
    // An index past the end throws from at(); a check box gives null. The assertion then leaves
    // only this helper, and the calling script goes on.
    auto* field = dynamic_cast<XmlValueTextCtrl*>(panel->GetFieldControls().at(index));
    ASSERT_NE(field, nullptr) << index;
    field->SetValue(AnsiToWx(text));
}

TEST_F(BayesFilterCfgDialogTest, NineLabelledFieldsInTheMetadatasOrder)
{
    Run([](BayesFilterCfgDialog& dialog) {
        EXPECT_EQ(WxToAnsi(dialog.GetTitle()), "Junk Filter Settings");
        EXPECT_EQ(dialog.GetSize(), wxSize(318, 357));
        XmlNodePanel* panel = dialog.GetPanel();
        EXPECT_EQ(Labels(panel), (std::vector<std::string>{
                                     "&Significant words:", "&Use unknown words:", "Unknown word probability:",
                                     "&Mail bias:", "&Count multiple:", "&Minimum occurrences:",
                                     "Minimum junk probability:", "Train on &errors:", "&Train always:"}));
        // Guards the indexing below; a failure leaves the script, and Run still closes the dialog.
        ASSERT_EQ(panel->GetFieldControls().size(), 9u);
        // Switches are check boxes, the rest text fields showing the element's values.
        const bool boxes[] = {false, true, false, false, true, false, false, true, true};
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(dynamic_cast<wxCheckBox*>(panel->GetFieldControls()[i]) != nullptr, boxes[i]) << i;
        // Field 0 shows the 15 set in SetUp; field 6, the minimum junk probability, was not set by
        // the test and shows the element's own value.
        EXPECT_EQ(WxToAnsi(dynamic_cast<XmlValueTextCtrl*>(panel->GetFieldControls()[0])->GetValue()), "15");
        EXPECT_EQ(WxToAnsi(dynamic_cast<XmlValueTextCtrl*>(panel->GetFieldControls()[6])->GetValue()), "0.01");
        uitest::Screenshot(&dialog, "DLG_OK_CANCEL_HELP");
    });
    // The settings the dialog does not list are neither shown nor dropped.
    for (const char* name : {"probcalctype", "prunesize", "verbose", "trainspeedlimitms"})
        EXPECT_TRUE(XmlHasAttrNamed(copy, name)) << name;
    // Run has returned, so the dialog that worked on this node is already destroyed.
    xmlFreeNode(copy);
}

TEST_F(BayesFilterCfgDialogTest, OkWritesTheFieldsAndRefusesANumberOutOfRange)
{
    const int result = Run([](BayesFilterCfgDialog& dialog) {
        SetField(dialog.GetPanel(), 0, "200");
        uitest::ClickIn(&dialog, wxID_OK);
        // Refused: the dialog stays.
        EXPECT_TRUE(dialog.IsModal());
        // Digits followed by a letter are refused as a whole, not read as 4.
        SetField(dialog.GetPanel(), 0, "4x");
        uitest::ClickIn(&dialog, wxID_OK);
        EXPECT_TRUE(dialog.IsModal());
        SetField(dialog.GetPanel(), 0, "40");
        uitest::ClickIn(&dialog, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // One box for each refusal, 200 and 4x, with the same text; the accepted 40 adds none.
    EXPECT_EQ(asked, (std::vector<uint32_t>{11166, 11166}));
    EXPECT_EQ(XmlGetAttrString(copy, "sigwords"), "40");
    // Only the copy: the caller copies it back.
    EXPECT_EQ(live.SigWords(), 15);
    xmlFreeNode(copy);
}

TEST_F(BayesFilterCfgDialogTest, CancelAndTheCloseBoxChangeNoSetting)
{
    const std::string section = JunkSection();
    // Without this, a missing section would compare equal to itself below and prove nothing.
    ASSERT_FALSE(section.empty());
    const std::string liveXml = live.GetXml();
    struct Closer {
        const char* name;
        std::function<void(BayesFilterCfgDialog&)> close;
    };
    const Closer closers[] = {
        {"cancel", [](BayesFilterCfgDialog& dialog) { uitest::ClickIn(&dialog, wxID_CANCEL); }},
        {"close box", [](BayesFilterCfgDialog& dialog) { dialog.Close(); }},
    };
    for (const Closer& closer : closers) {
        SCOPED_TRACE(closer.name);
        // Taken anew for each closer, because the close box changes the file.
        const std::string iniBefore = IniText();
        int told = 0;
        class Counter : public Subscriber<BayesFilterCfgDialog> {
        public:
            explicit Counter(int& told) : m_told(told) {}
            // Code 9 adds 1 and any other code 100, so a total of 1 means exactly one notice, with
            // code 9; a stray second one would give 101.
            void Notify(BayesFilterCfgDialog*, int code) override { m_told += code == 9 ? 1 : 100; }

        private:
            int& m_told;
        } counter(told);
        const int result = Run([&](BayesFilterCfgDialog& dialog) {
            dialog.Publisher<BayesFilterCfgDialog>::Subscribe(&counter);
            // The edit and the new size give each closer something to discard or keep; without
            // them an unchanged result would show little.
            SetField(dialog.GetPanel(), 0, "40");
            dialog.SetSize(wxSize(330, 370));
            closer.close(dialog);
            // Closing only ends the modal loop; the dialog object lives until Run returns, so it
            // can still be unsubscribed from here.
            dialog.Publisher<BayesFilterCfgDialog>::Unsubscribe(&counter);
        });
        EXPECT_EQ(result, wxID_CANCEL);
        EXPECT_EQ(XmlGetAttrString(copy, "sigwords"), "15");
        EXPECT_EQ(live.GetXml(), liveXml);
        // Holds for both closers: the close box may write the placement, but not the filter's
        // section.
        EXPECT_EQ(JunkSection(), section);
        xmlFreeNode(copy);
        if (std::string(closer.name) == "close box") {
            // The close box keeps the window's placement and tells the subscribers.
            EXPECT_EQ(told, 1);
            // This is the name Run gave the dialog with SetName, now found in the settings file.
            EXPECT_NE(IniText().find("bayesfiltercfg"), std::string::npos);
        } else {
            // Cancel writes nothing at all.
            EXPECT_EQ(IniText(), iniBefore);
            EXPECT_EQ(told, 0);
        }
    }
}

} // namespace bayesfiltercfgdialogtest
