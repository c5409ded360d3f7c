// The encoding, attachment-format and disposition choices of the content layer. Its
// own test program runs without the GUI, so the controls are tested here, in the
// first GUI test program that links that layer.
#include "content/EncodingControls.h"
#include "settings/Params.h"
#include "tests/support/TestSupport.h"
#include "ui/XmlRegistrar.h"

#include <gtest/gtest.h>

#include <memory>
#include <wx/frame.h>

namespace encodingcontrolstest {

class EncodingControlsTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_strings = std::make_unique<testsupport::ArchiveStrings>();
        m_savedYenc = GetParamInt(PRM_EMail_AllowYencFormat);
        m_frame = new wxFrame(nullptr, wxID_ANY, "choices");
    }
    void TearDown() override
    {
        m_frame->Destroy();
        SetParamInt(PRM_EMail_AllowYencFormat, m_savedYenc);
        m_strings.reset();
    }
    // Made as a layout makes it: by its registered class name, then created.
    template <class T>
    T* Make(const char* className, int id)
    {
        const XmlRegistrarBase* registrar = XmlRegistrarBase::First();
        while (registrar && registrar->GetClassName() != className)
            registrar = registrar->Next();
        EXPECT_NE(nullptr, registrar) << className;
        if (!registrar)
            return nullptr;
        T* control = dynamic_cast<T*>(registrar->CreateObject());
        EXPECT_NE(nullptr, control) << className;
        if (!control)
            return nullptr;
        control->Create(m_frame, id);
        control->OnCreated();
        return control;
    }
    static std::string Items(const FChoice& choice)
    {
        std::string text;
        for (unsigned i = 0; i < choice.GetCount(); ++i)
            text += std::to_string(choice.GetItemDataAt(int(i))) + "=" + choice.GetItemText(int(i)) + ";";
        return text;
    }

    std::unique_ptr<testsupport::ArchiveStrings> m_strings;
    int32_t m_savedYenc = 0;
    wxFrame* m_frame = nullptr;
};

// The encoding and disposition choices start empty and take the variant's rows from
// their setup; a setup naming another kind of control changes nothing.
TEST_F(EncodingControlsTest, SetupFillsByVariant)
{
    auto* encoding = Make<EncodingComboBox>("EncodingComboBox", 7101);
    auto* disposition = Make<DispositionComboBox>("DispositionComboBox", 7102);
    ASSERT_TRUE(encoding && disposition);
    EXPECT_EQ(0u, encoding->GetCount());
    EXPECT_EQ(0u, disposition->GetCount());

    SetupEncodingComboBox(m_frame, 7101, 1);
    EXPECT_EQ("3=Base64;", Items(*encoding));
    SetupDispositionComboBox(m_frame, 7101, 0);  // not a disposition choice
    SetupEncodingComboBox(m_frame, 7999, 0);     // no such child
    EXPECT_EQ("3=Base64;", Items(*encoding));

    SetupDispositionComboBox(m_frame, 7102, 0);
    EXPECT_EQ("0=Attachment;1=Inline;2=Default;", Items(*disposition));
    disposition->SelectEnum(2);
    EXPECT_EQ(2, disposition->GetSelectedEnum());
}

// The format choice offers all three formats; for e-mail yEnc only when allowed, and
// a selection that is no longer offered falls back to MIME.
TEST_F(EncodingControlsTest, FormatChoiceForEmail)
{
    auto* format = Make<MsgFmtComboBox>("MsgFmtComboBox", 7103);
    ASSERT_TRUE(format);
    EXPECT_EQ("0=MIME;1=UUEncode;2=yEnc;", Items(*format));

    SetParamInt(PRM_EMail_AllowYencFormat, 0);
    format->SelectEnum(1);
    format->SetForEmail(true);
    EXPECT_EQ("0=MIME;1=UUEncode;", Items(*format));
    EXPECT_EQ(1, format->GetSelectedEnum());

    format->SetForEmail(false);
    format->SelectEnum(2);
    format->SetForEmail(true);
    EXPECT_EQ(0, format->GetSelectedEnum());

    SetParamInt(PRM_EMail_AllowYencFormat, 1);
    format->SelectEnum(1);
    format->SetForEmail(true);
    EXPECT_EQ("0=MIME;1=UUEncode;2=yEnc;", Items(*format));
    EXPECT_EQ(1, format->GetSelectedEnum());
}

} // namespace encodingcontrolstest
