// The UI-language choice over fixture archives: one item per fitting archive, the
// default item last with the description of the language a start would choose, and
// selection by code in any letter case.
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/Resources.h"
#include "ui/controls/UILangChoice.h"
#include "ui/resources/Dialog.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>

namespace {

std::vector<std::string> Labels(const UILangChoice& choice)
{
    std::vector<std::string> labels;
    for (unsigned i = 0; i < choice.GetCount(); ++i)
        labels.push_back(choice.GetItemText(int(i)));
    return labels;
}

std::vector<ArchiveInfo> Archives(const std::vector<std::pair<std::string, std::string>>& languagesAndBuilds)
{
    std::string dir = testsupport::MakeTempDir("langs");
    int n = 0;
    for (const auto& [language, build] : languagesAndBuilds)
        uitest::WriteArchive(dir + "/" + std::to_string(n++) + language + ".xrs",
                             {{"version.xml", uitest::VersionXml(language, build)}});
    return Resources::FindAllArchives({dir});
}

} // namespace

TEST(UILangChoice, ItemsSelectionAndTheDefaultLabel)
{
    testsupport::ScopedStrings strings({{10639, "Default (%s)"}});
    wxDialog parent(nullptr, wxID_ANY, "langs");
    auto* choice = new UILangChoice;
    choice->Create(&parent, 9300);

    // The base, a translation, and one of another build that is not offered.
    choice->FillFrom(Archives({{"exe", "1218"}, {"de", "1218"}, {"fr", "1217"}}));
    EXPECT_EQ(Labels(*choice), (std::vector<std::string>{"exe text", "de text", "Default (de text)"}));
    const struct {
        const char* code;
        int item;
        const char* selected;
    } cases[] = {{"", 2, ""}, {"EXE", 0, "exe"}, {"de", 1, "de"}, {"xx", 2, ""}};
    for (const auto& c : cases) {
        choice->SelectLanguage(c.code);
        EXPECT_EQ(choice->GetSelection(), c.item) << c.code;
        EXPECT_EQ(choice->GetSelectedLanguage(), c.selected) << c.code;
    }

    // The base alone names itself; a second base archive counts as another language.
    choice->FillFrom(Archives({{"exe", "1218"}}));
    EXPECT_EQ(Labels(*choice), (std::vector<std::string>{"exe text", "Default (exe text)"}));
    choice->FillFrom(Archives({{"exe", "1218"}, {"EXE", "1218"}}));
    EXPECT_EQ(choice->GetItemText(2), "Default (EXE text)");

    // No archives: no items, nothing selected.
    choice->FillFrom({});
    EXPECT_EQ(choice->GetCount(), 0u);
    choice->SelectLanguage("");
    EXPECT_EQ(choice->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(choice->GetSelectedLanguage(), "");

    EXPECT_EQ(UILangChoice::Find(&parent, 9300), choice);
    EXPECT_EQ(UILangChoice::Find(&parent, 9301), nullptr);
}

TEST(UILangChoice, ALayoutCreatesAndFillsIt)
{
    uitest::UseLayouts(R"(<object class="wxDialog" name="DLG_LANGTEST"><object class="wxBoxSizer">
        <orient>wxVERTICAL</orient><object class="sizeritem"><object class="UILangChoice" name="9300"/></object>
        </object></object>)",
                       "10639 \"Default (%s)\"\n");
    FDialog dialog(nullptr, "DLG_LANGTEST", 0);
    UILangChoice* choice = UILangChoice::Find(&dialog, 9300);
    ASSERT_NE(choice, nullptr);
    size_t archives = Resources::FindAllArchives().size();
    EXPECT_EQ(choice->GetCount(), archives ? archives + 1 : 0u);
    uitest::UseBuiltArchive();
}
