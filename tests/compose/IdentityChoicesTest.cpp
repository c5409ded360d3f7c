// The persona, signature and server choices as a layout creates them by class name,
// filled from the master lists or from given lists.
#include "tests/compose/IdentityTest.h"

#include "compose/identity/IdentityChoices.h"
#include "compose/identity/Personas.h"
#include "compose/identity/Signatures.h"
#include "sessions/ServerLists.h"
#include "sessions/ServerMgrs.h"
#include "sessions/ui/SmtpServerChoice.h"
#include "ui/WxText.h"
#include "ui/XmlRegistrar.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <memory>

namespace {

using identitytest::IdentityTest;
using ItemList = std::vector<std::pair<std::string, long>>;

// The numbers must equal the name attributes in kLayout: XRC takes an all-digit name as the window
// id itself, so a control named "7001" is looked up as 7001.
constexpr int kMailPersona = 7001, kNewsPersona = 7002, kSignature = 7003, kSignatureList = 7004,
              kServer = 7005, kPlainPersona = 7006;

// 7006 is a plain wxChoice, there so that a lookup can meet an existing control of the wrong
// class. The other class names need the handlers that SetUp registers.
const char kLayout[] = R"(<?xml version="1.0"?>
<resource>
  <object class="wxPanel" name="PNL_IDENTITY_TEST">
    <object class="wxBoxSizer">
      <orient>wxVERTICAL</orient>
      <object class="sizeritem"><object class="PersonaChoice" name="7001"/></object>
      <object class="sizeritem"><object class="PersonaChoice" name="7002"/></object>
      <object class="sizeritem"><object class="SigChoice" name="7003"/></object>
      <object class="sizeritem"><object class="SigListBox" name="7004"/></object>
      <object class="sizeritem"><object class="SmtpServerChoice" name="7005"/></object>
      <object class="sizeritem"><object class="wxChoice" name="7006"/></object>
    </object>
  </object>
</resource>)";

// Reads the rows in display order as pairs of text and item data, so that one comparison checks
// the texts, the uids, the order and the count together.
template <class C>
ItemList Items(const C* control)
{
    ItemList items;
    for (unsigned i = 0; i < control->GetCount(); ++i)
        items.emplace_back(control->GetItemText(int(i)), long(control->GetItemDataAt(int(i))));
    return items;
}

class IdentityChoicesTest : public IdentityTest {
protected:
    void SetUp() override
    {
        IdentityTest::SetUp();
        m_resource = std::make_unique<wxXmlResource>(wxXRC_USE_LOCALE);
        // LoadPanel builds the controls by class name, so the handlers for the program's own
        // classes must be in place before it runs; InitAllHandlers adds those for the standard
        // wxWidgets classes.
        XmlRegistrarBase::RegisterAllHandlers(*m_resource);
        m_resource->InitAllHandlers();
        auto* doc = new wxXmlDocument;
        wxStringInputStream in(wxString::FromUTF8(kLayout));
        ASSERT_TRUE(doc->Load(in));
        // LoadDocument takes ownership of the document, which is why it is made with new and not
        // deleted here.
        ASSERT_TRUE(m_resource->LoadDocument(doc, "identity-test.xrc"));
        m_frame = new wxFrame(nullptr, wxID_ANY, "identity");
    }
    void TearDown() override
    {
        m_frame->Destroy();
        m_resource.reset();
        IdentityTest::TearDown();
    }
    // Builds a new panel under m_frame on each call. A function that returns a value cannot use
    // ASSERT, so a failed load is only recorded here and the caller must test the pointer.
    wxPanel* LoadPanel()
    {
        wxPanel* panel = m_resource->LoadPanel(m_frame, "PNL_IDENTITY_TEST");
        EXPECT_NE(panel, nullptr);
        return panel;
    }

    // An own resource object instead of the global one, so the handlers and the layout go away
    // with each test.
    std::unique_ptr<wxXmlResource> m_resource;
    wxFrame* m_frame = nullptr;
};

TEST_F(IdentityChoicesTest, ALayoutMakesTheControlsAndTheMasterListsFillThem)
{
    StartWithFile(Fixture("PELBO.INI"));
    SmtpServers servers;
    servers.CreateServer("Out", "smtp.example.com", 0, "", false, "", false, 0);
    SmtpServerMgrX::ReplaceServers(servers);
    // A persona that serves no kind, and one that serves mail and news.
    Personas personas;
    // This works on a copy of the master list; the added persona counts only once SetPersonas
    // hands the list back. The setters called on idle reach the item inside the list.
    PersonaMgrX::GetPersonas(personas);
    Persona idle = personas.AddItem();
    idle.SetName("Idle");
    idle.SetTypes(0);
    PersonaMgrX::SetPersonas(personas);

    wxPanel* panel = LoadPanel();
    ASSERT_NE(panel, nullptr);
    const std::string none = Resources::GetString(12410);
    // An empty text would let a blank row pass for the none item in the comparisons below.
    ASSERT_FALSE(none.empty());

    PersonaChoice* mail = InitPersonaChoice(panel, kMailPersona, PersonaUseOfKind(MSGKIND_MAIL), true);
    ASSERT_NE(mail, nullptr);
    // Idle is left out because its types are 0, and the none item comes last with uid 0.
    EXPECT_EQ(Items(mail), (ItemList{{"Work", 1}, {"Home", 7}, {none, 0}}));
    PersonaChoice* news = InitPersonaChoice(panel, kNewsPersona, PersonaUseOfKind(MSGKIND_FOLLOWUP), false);
    ASSERT_NE(news, nullptr);
    EXPECT_EQ(Items(news), (ItemList{{"Work", 1}}));

    // A removed persona's uid selects the none item; reading it gives 0.
    mail->SelectItemData(7);
    EXPECT_EQ(mail->GetSelectedItemData(), 7);
    mail->SelectItemData(5);
    EXPECT_EQ(mail->GetSelection(), 2);
    EXPECT_EQ(mail->GetSelectedItemData(), 0);

    SigChoice* signature = InitSigChoice(panel, kSignature, true);
    ASSERT_NE(signature, nullptr);
    // The item data is the uid and not the position: the second row carries 3.
    EXPECT_EQ(Items(signature), (ItemList{{"Short", 1}, {"From file", 3}, {none, 0}}));
    SigListBox* list = InitSigListBox(panel, kSignatureList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(Items(list), (ItemList{{"Short", 1}, {"From file", 3}}));

    SmtpServerChoice* server = InitSmtpServerChoice(panel, kServer, true, false);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->GetCount(), 2u);
    EXPECT_EQ(server->GetItemText(0), "Out");
    // The second row is the extra item, whose data is 0 as in the persona and signature choices.
    EXPECT_EQ(server->GetItemDataAt(1), 0);

    // A control of another class, or no control, is not found.
    EXPECT_EQ(InitPersonaChoice(panel, kPlainPersona, 0, true), nullptr);
    // 7101 names no control at all, while 7006 and 7003 exist but are of another class than the
    // one asked for.
    EXPECT_EQ(InitSigChoice(panel, kMailPersona + 100, true), nullptr);
    EXPECT_EQ(InitSigListBox(panel, kSignature), nullptr);
}

TEST_F(IdentityChoicesTest, FilledFromGivenLists)
{
    StartWith("");
    wxPanel* panel = LoadPanel();
    ASSERT_NE(panel, nullptr);
    const std::string none = Resources::GetString(12410);

    Personas empty;
    PersonaChoice* only = InitPersonaChoiceFrom(panel, kMailPersona, empty, PERSONAUSE_MAIL, true);
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(Items(only), (ItemList{{none, 0}}));
    only->SelectItemData(3);
    EXPECT_EQ(only->GetSelection(), 0);

    // Two personas of one name (a hand-edited file) both appear, told apart by uid;
    // a persona serving mail replies to news only in that kind's choice.
    Personas twins;
    // The types are a bit set: 3 is mail and news, 1 is mail, 4 is e-mail replies to news. Uids
    // are given in order from 1, so the mail choice holds 1 and 2, and Replies with uid 3 shows
    // only after the refill below.
    for (auto [name, types] : {std::pair{"Twin", 3u}, std::pair{"Twin", 1u}, std::pair{"Replies", 4u}}) {
        Persona persona = twins.AddItem();
        persona.SetName(name);
        persona.SetTypes(types);
    }
    PersonaChoice* both = InitPersonaChoiceFrom(panel, kNewsPersona, twins, PERSONAUSE_MAIL, false);
    EXPECT_EQ(Items(both), (ItemList{{"Twin", 1}, {"Twin", 2}}));
    both->Clear();
    both->FillFrom(twins, PersonaUseOfKind(MSGKIND_MAIL_TO_ARTICLE), true);
    EXPECT_EQ(Items(both), (ItemList{{"Replies", 3}, {none, 0}}));

    Signatures signatures;
    signatures.AddSignature("One", "1", "");
    SigChoice* choice = InitSigChoiceFrom(panel, kSignature, signatures, false);
    EXPECT_EQ(Items(choice), (ItemList{{"One", 1}}));
    EXPECT_EQ(choice->GetSelectedItemData(), 0);  // nothing selected reads as none
}

} // namespace
