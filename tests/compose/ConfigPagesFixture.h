// The Options dialog as Options > Options... opens it, with the persona, signature,
// font and locale pages its registry holds (their real makers, nothing else), over a
// private PELBO.INI, the locales of a first start and fresh default folder properties.
// Dialogs opened on the way run scripts by layout name; message boxes are answered by
// id (or, for the confirmations that carry only a text, by that text).
#pragma once

#include "base/ModalHook.h"
#include "base/UiStrings.h"
#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "settings/Params.h"
#include "store/DefGroupProps.h"
#include "tests/compose/IdentityTest.h"
#include "tests/support/ShippedLocales.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/WxText.h"
#include "ui/controls/Controls.h"
#include "ui/controls/Panel.h"
#include "ui/options/ConfigDlg.h"
#include "ui/options/OptionsPanel.h"
#include "ui/options/OptionsTreeDlg.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>
#include <wx/app.h>
#include <wx/listbox.h>

namespace configpagestest {

using Script = std::function<void(FDialog&)>;

// The tree paths of the four pages.
inline const char* const kPersonasPage = "10375|12401";
inline const char* const kSignaturesPage = "10375|10357";
inline const char* const kFontsPage = "10371|10397";
inline const char* const kLocalesPage = "10398";

class ConfigPagesTest : public identitytest::IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        g_defGroupProps->Get(m_savedDefaults);
        std::map<int, ConfigPageFactory> all = ReplaceConfigPageFactories({});
        std::map<int, ConfigPageFactory> four;
        for (int row : {configrow::PERSONAS, configrow::SIGNATURES, configrow::FONTS, configrow::LOCALES})
            if (auto it = all.find(row); it != all.end())
                four[row] = it->second;
        ReplaceConfigPageFactories(four);
        m_allFactories = std::move(all);
        m_previousHook = SetMessageBoxHook([this](const MessageBoxRequest& request) { return Answer(request); });
    }
    void TearDown() override
    {
        SetMessageBoxHook(m_previousHook);
        ReplaceConfigPageFactories(std::move(m_allFactories));
        m_locales.reset();
        g_defGroupProps->Set(m_savedDefaults);
        if (m_started)
            Resources::SetArchiveAccess(m_previousAccess);
        IdentityTest::TearDown();
    }
    // PELBO.INI with the lines; the built archive, the first start's locales and the
    // built-in default folder properties.
    void Start(const std::string& lines)
    {
        m_locales.reset();
        PersonaMgrX::Unload();
        SignatureMgrX::Unload();
        // The start reads the archive through the access the test program installed.
        if (m_started)
            Resources::SetArchiveAccess(m_previousAccess);
        StartWith(lines);
        m_previousAccess = Resources::SetArchiveAccess(nullptr);
        m_started = true;
        Resources::Install();
        uitest::UseBuiltArchive();
        m_locales.emplace();
        g_defGroupProps->Set(GroupPropsBase(true));
        // As at a start: the lists are loaded (a first load of the signatures saves
        // the list it imported) before the user opens the dialog.
        Signatures signatures;
        SignatureMgrX::GetSignatures(signatures);
        changes.clear();
    }
    int Answer(const MessageBoxRequest& request)
    {
        if (!request.IsModalRun()) {
            asked.push_back(request.textId ? std::to_string(request.textId) : request.text);
            auto it = answers.find(asked.back());
            return it != answers.end() ? it->second : DefaultMessageBoxAnswer(request.style);
        }
        auto it = scripts.find(request.dialogName);
        if (it == scripts.end()) {
            ADD_FAILURE() << "no script for " << request.dialogName;
            return int(ID_RESULT_CANCEL);
        }
        Script script = it->second;
        auto* dialog = dynamic_cast<FDialog*>(request.parent);
        if (request.dialogName == "DLG_CONFIG")
            this->dialog = dynamic_cast<ConfigDlg*>(dialog);
        wxTheApp->CallAfter([script, dialog] {
            script(*dialog);
            if (dialog->IsModal())
                dialog->EndModal(ID_RESULT_CANCEL);
        });
        return request.runDialog();
    }
    // The dialog opened; the script runs while it is open, then the button ends it.
    void Run(std::function<void()> script, int button)
    {
        scripts["DLG_CONFIG"] = [script, button](FDialog& shown) {
            script();
            if (shown.IsModal())
                uitest::ClickIn(&shown, button);
        };
        RunConfigDlg(nullptr, std::string());
        dialog = nullptr;
    }
    OptionsPanel* Show(const std::string& path)
    {
        wxTreeItemId item = dialog->FindItem(path);
        EXPECT_TRUE(item.IsOk()) << path;
        if (!item.IsOk())
            return nullptr;
        dialog->SelectItem(item);
        OptionsPanel* page = dialog->GetPage(item);
        EXPECT_EQ(dialog->GetCurrentPage(), page) << path;
        return page;
    }
    template <class T>
    T* ShowPage(const std::string& path)
    {
        auto* page = dynamic_cast<T*>(Show(path));
        EXPECT_NE(page, nullptr) << path;
        return page;
    }
    // A list box row or a choice item chosen as the user chooses it.
    static void Pick(OptionsPanel* page, int id, int row)
    {
        wxWindow* control = page->FindControl(id);
        ASSERT_NE(control, nullptr) << id;
        wxCommandEvent picked(dynamic_cast<wxListBox*>(control) ? wxEVT_LISTBOX : wxEVT_CHOICE, id);
        if (auto* list = dynamic_cast<wxListBox*>(control))
            list->SetSelection(row);
        else if (auto* choice = dynamic_cast<wxChoice*>(control))
            choice->SetSelection(row);
        picked.SetInt(row);
        picked.SetEventObject(control);
        control->ProcessWindowEvent(picked);
    }
    static std::vector<std::string> Items(const wxItemContainer* items)
    {
        std::vector<std::string> texts;
        for (unsigned i = 0; items && i < items->GetCount(); ++i)
            texts.push_back(WxToAnsi(items->GetString(i)));
        return texts;
    }
    bool Notified(ParamId id) const
    {
        for (const ParamsChangedEvent& change : changes)
            if (change.IsChanged(id))
                return true;
        return false;
    }

    ConfigDlg* dialog = nullptr;
    std::map<std::string, Script> scripts;
    std::vector<std::string> asked;
    std::map<std::string, int> answers;
    std::optional<testsupport::ShippedLocales> m_locales;

private:
    std::map<int, ConfigPageFactory> m_allFactories;
    MessageBoxHook m_previousHook;
    Resources::ArchiveAccess* m_previousAccess = nullptr;
    bool m_started = false;
    GroupPropsBase m_savedDefaults;
};

} // namespace configpagestest
