// What the folder property pages' tests share: a record and its globals, the pages
// in a tree dialog, and a message hook that answers each box or dialog by its id.
#pragma once

#include "tests/browser/DeskFixture.h"

#include "base/ModalHook.h"
#include "groups/props/PropPages.h"
#include "settings/Params.h"
#include "settings/ParamsStatics.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/controls/Panel.h"
#include "ui/options/OptionsTreeDlg.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace browsertest {

inline std::string RecordBytes(GroupPropsBase record)
{
    std::ostringstream out;
    record.Write(out);
    return out.str();
}

// The offsets at which two record images differ ("" when equal), for a readable
// failure.
inline std::string ChangedOffsets(const std::string& a, const std::string& b)
{
    std::string offsets;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            offsets += (offsets.empty() ? "" : " ") + std::to_string(i);
    return offsets;
}

class PropPagesFixture : public DeskTest {
protected:
    void SetUp() override
    {
        ResetParams();
        DeskTest::SetUp();
        uitest::UseBuiltArchive();
        Load("", DeskXml(1, "All", 1, {}) + DeskXml(5, "Work", 0, {}));
        globals.Load();
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) {
            if (request.dialogName == "DLG_CONFIG")
                return request.runDialog();
            const std::string key =
                request.dialogName.empty() ? std::to_string(request.MessageId()) : request.dialogName;
            asked.push_back(key);
            if (auto script = scripts.find(key); script != scripts.end())
                return script->second(request);
            auto found = answers.find(key);
            return found != answers.end() ? found->second : answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        DestroyDialog();
        DeskTest::TearDown();
        ResetParams();
    }

    // The pages in a tree dialog, in this order.
    void BuildPages(const std::vector<OptionsPanel*>& list)
    {
        DestroyDialog();
        dialog =
            new OptionsDlg(nullptr, "DLG_CONFIG", 0, PRM_View_GroupPropState, PRM_Null, PRM_Null, false, std::string());
        pages = list;
        for (OptionsPanel* page : pages)
            dialog->AddPage(OptionsDlg::ITEM_TOP, nullptr, page);
    }
    // The dialog and its pages go at once: a page may hold what the test takes down.
    void DestroyDialog()
    {
        if (!dialog)
            return;
        wxWindow* old = dialog;
        dialog->Destroy();
        dialog = nullptr;
        uitest::PumpUntil([old] { return !wxPendingDelete.Member(old); });
    }
    GroupPropPanel* Page(int n) const { return static_cast<GroupPropPanel*>(pages[size_t(n)]); }
    template <class T>
    T* PageOf(int n) const
    {
        return static_cast<T*>(pages[size_t(n)]);
    }
    void Show(int n) { dialog->GetTree()->SelectItem(pages[size_t(n)]->GetTreeItem()); }
    // Runs the script inside the dialog's modal loop; the dialog is cancelled after.
    int Run(const std::function<void()>& script)
    {
        dialog->CallAfter([this, script] {
            script();
            if (dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        });
        return dialog->RunModal();
    }
    bool Enabled(int page, int id) const
    {
        wxWindow* control = Page(page)->FindControl(id);
        EXPECT_NE(control, nullptr) << id;
        return control && control->IsEnabled();
    }

    GroupPropsBase record{true};
    GroupPropsGlobals globals;
    OptionsDlg* dialog = nullptr;
    std::vector<OptionsPanel*> pages;
    // What the hook was asked (a dialog's layout name, else the id) and how it answers:
    // a script, else the answer for the id, else `answer`.
    std::vector<std::string> asked;
    std::map<std::string, int> answers;
    std::map<std::string, std::function<int(const MessageBoxRequest&)>> scripts;
    int answer = ID_RESULT_OK;
    MessageBoxHook m_previousHook;
};

} // namespace browsertest
