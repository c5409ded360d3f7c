// The choice of a message locale over the locales of a first start. Its own folder's
// test program runs without the GUI, so it is tested here.
#include "content/LocaleControls.h"
#include "store/GroupProps.h"
#include "tests/support/ShippedLocales.h"
#include "tests/support/TestSupport.h"
#include "ui/XmlRegistrar.h"

#include <gtest/gtest.h>
#include <memory>
#include <wx/frame.h>

namespace localecomboboxtest {

class LocaleComboBoxTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_strings = std::make_unique<testsupport::ArchiveStrings>();
        m_frame = new wxFrame(nullptr, wxID_ANY, "locales");
        copy = std::make_unique<FontMgrX>(TheFontMgr());
        ASSERT_GE(copy->Locales().size(), 2u);
    }
    void TearDown() override
    {
        m_frame->Destroy();
        m_strings.reset();
    }
    // Made as a layout makes it: through the registered class name.
    LocaleComboBox* Make(int id)
    {
        const XmlRegistrarBase* registrar = XmlRegistrarBase::First();
        while (registrar && registrar->GetClassName() != "LocaleComboBox")
            registrar = registrar->Next();
        if (!registrar)
            return nullptr;
        auto* choice = dynamic_cast<LocaleComboBox*>(registrar->CreateObject());
        if (choice)
            choice->Create(m_frame, id);
        return choice;
    }
    const MsgLocale& Nth(size_t n) const { return copy->Locales()[n]; }

    testsupport::ShippedLocales m_locales;
    std::unique_ptr<testsupport::ArchiveStrings> m_strings;
    wxFrame* m_frame = nullptr;
    std::unique_ptr<FontMgrX> copy;
};

TEST_F(LocaleComboBoxTest, TheDefaultRowNamesTheFoldersLocaleAndStandsForNone)
{
    GroupPropsBase props;
    props.Set32(GP_LOCALE, Nth(1).uid);
    LocaleComboBox* choice = AttachLocaleComboBox(m_frame, 7387, copy.get(), &props);
    ASSERT_EQ(choice, nullptr);  // nothing made yet
    ASSERT_NE(Make(7387), nullptr);
    choice = AttachLocaleComboBox(m_frame, 7387, copy.get(), &props);
    ASSERT_NE(choice, nullptr);
    const size_t n = copy->Locales().size();
    ASSERT_EQ(choice->GetCount(), n + 1);
    EXPECT_EQ(choice->GetItemText(int(n)), "Default (" + Nth(1).name + ")");
    EXPECT_EQ(choice->GetDefaultUid(), Nth(1).uid);

    choice->Select(std::nullopt);
    EXPECT_EQ(choice->GetSelection(), int(n));
    EXPECT_FALSE(choice->GetSelectedLocale());
    choice->Select(Nth(1).uid);
    EXPECT_EQ(choice->GetSelectedLocale(), Nth(1).uid);

    // A new default keeps the selection where it was.
    choice->SetDefault(Nth(0).uid);
    EXPECT_EQ(choice->GetItemText(int(n)), "Default (" + Nth(0).name + ")");
    EXPECT_EQ(choice->GetSelection(), 1);
    EXPECT_EQ(choice->GetCount(), n + 1);
}

TEST_F(LocaleComboBoxTest, RowsAreRebuiltOnlyWhenTheLocalesChanged)
{
    LocaleComboBox* before = Make(1);
    before->Attach(copy.get(), nullptr);
    before->Select(Nth(1).uid);
    ASSERT_EQ(before->GetCount(), copy->Locales().size());
    EXPECT_FALSE(before->Fill());

    copy->AddLocale("Klingon", "enu", &Nth(0));
    LocaleComboBox* after = Make(2);
    after->Attach(copy.get(), nullptr);
    EXPECT_FALSE(after->Fill());  // built after the change: nothing to do
    EXPECT_EQ(after->GetItemText(int(after->GetCount()) - 1), "Klingon");

    EXPECT_TRUE(before->Fill());
    EXPECT_EQ(before->GetCount(), copy->Locales().size());
    EXPECT_EQ(before->GetItemText(int(before->GetCount()) - 1), "Klingon");
    EXPECT_EQ(before->GetSelectedLocale(), Nth(1).uid);  // still selected
}

TEST_F(LocaleComboBoxTest, AnUnknownIdAndTheLiveManager)
{
    LocaleComboBox* choice = Make(3);
    choice->Attach(nullptr, nullptr);  // the live manager
    ASSERT_EQ(choice->GetCount(), TheFontMgr().Locales().size());
    choice->Select(Nth(1).uid);
    // An id no locale has goes to the locale the manager falls back to.
    choice->Select(0xFFFFFF);
    EXPECT_EQ(choice->GetSelectedLocale(), TheFontMgr().Find(0xFFFFFF, 0).uid);
    EXPECT_FALSE(choice->HasDefault());
    choice->SetDefault(Nth(1).uid);  // no default row: nothing changes
    EXPECT_EQ(choice->GetCount(), TheFontMgr().Locales().size());

    auto* plain = new FChoice();
    plain->Create(m_frame, 4);
    EXPECT_EQ(FindLocaleComboBox(m_frame, 4), nullptr);
    EXPECT_EQ(FindLocaleComboBox(m_frame, 3), choice);
}

} // namespace localecomboboxtest
