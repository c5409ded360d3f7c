/*
 * These tests drive a set of XML items through loading from an INI block, uid allocation, naming,
 * lookup and saving. Items are reached through light handles that refer to elements inside the
 * set. The fixture resets the parameters around each test and redirects broadcasts into a vector,
 * so that a save can be checked by its text, by the stored next uid and by the change event it
 * sends.
 */
#include "base/Broadcast.h"
#include "settings/IniFile.h"
#include "settings/ParamsStatics.h"
#include "settings/XmlSet.h"

#include <gtest/gtest.h>

namespace {

class Persona : public XmlItem {
public:
    using XmlItem::XmlItem;
    std::string GetSignature() const { return GetString("Signature"); }
};

class PersonaSet : public XmlBase<Persona> {
public:
    PersonaSet() : XmlBase<Persona>("Persona") {}
    // Uids in this set may be reserved elsewhere.
    bool AcceptUid(uint32_t uid) override { return refused.count(uid) == 0; }
    // Uids put here are turned down by AcceptUid, so a test can make the allocation pass over a
    // number that no item holds.
    std::set<uint32_t> refused;
};

// Points to the vector of the running test, because the hook is a plain function without a context
// argument. It is only valid while the hook is installed.
std::vector<ParamsChangedEvent>* g_changes = nullptr;

// The cast is unchecked, so only ParamsChangedEvent objects may be broadcast while this hook is
// active. The event is copied, since the test looks at it after the broadcast has ended.
void RecordChange(wxEvent& event) { g_changes->push_back(static_cast<ParamsChangedEvent&>(event)); }

// Parameters over an in-memory INI image; commits are recorded.
class XmlSetTest : public testing::Test {
protected:
    void SetUp() override
    {
        ResetParams();
        // Must be set before the hook goes in, as RecordChange dereferences it without a check.
        g_changes = &m_changes;
        m_previousHook = SetBroadcastHook(RecordChange);
    }
    void TearDown() override
    {
        // The hook has to go before the fixture and its vector are destroyed, or a later broadcast
        // would write through a dangling pointer.
        SetBroadcastHook(m_previousHook);
        ResetParams();
    }

    std::vector<ParamsChangedEvent> m_changes;
    BroadcastHook m_previousHook = nullptr;
};

// Written exactly as the set saves it, tabs and line ends included, because one test compares the
// saved block with this text. The uids 1, 2 and 5 leave a gap, which shows that the next uid
// follows the highest one and not the count.
const char kThreePersonas[] = "\t<Persona>\n\t\t<Uid>1</Uid>\n\t\t<Name>Work</Name>\n\t</Persona>\n"
                              "\t<Persona>\n\t\t<Uid>2</Uid>\n\t\t<Name>Home</Name>\n"
                              "\t\t<Signature>--\nMe &amp; mine</Signature>\n\t</Persona>\n"
                              "\t<Persona>\n\t\t<Uid>5</Uid>\n\t\t<Name>club</Name>\n\t</Persona>\n";

TEST_F(XmlSetTest, LoadsAndSavesItsIniBlock)
{
    SetIniXmlBlock("Personas", kThreePersonas);
    // Deliberately too low: uid 5 is in the block, so loading has to raise the next uid to 6.
    SetParamInt(PRM_Uids_NextPersonaUid, 3);
    PersonaSet set;
    set.LoadIniBlock("Personas", PRM_Uids_NextPersonaUid);
    EXPECT_EQ(set.GetCount(), 3u);
    EXPECT_EQ(set.GetNextUid(), 6u);
    EXPECT_EQ(set.GetItemByUid(2).GetSignature(), "--\nMe & mine");

    Persona added = set.AddItem();
    EXPECT_EQ(added.GetUid(), 6u);
    added.SetName("News");
    set.SaveIniBlock("Personas", PRM_Uids_NextPersonaUid, PRM_Notify_Personas);

    std::string expected = kThreePersonas;
    expected.append("\t<Persona>\n\t\t<Uid>6</Uid>\n\t\t<Name>News</Name>\n\t</Persona>\n");
    EXPECT_EQ(*GetIniXmlBlock("Personas"), expected);
    EXPECT_EQ(GetParamInt(PRM_Uids_NextPersonaUid), 7);
    // The changed block and the changed uid parameter must arrive together in a single event.
    ASSERT_EQ(m_changes.size(), 1u);
    EXPECT_TRUE(m_changes[0].IsChanged(PRM_Notify_Personas));
    EXPECT_TRUE(m_changes[0].IsChanged(PRM_Uids_NextPersonaUid));

    // Uids of deleted items are not given again: the parameter remembers the next one.
    PersonaSet reloaded;
    reloaded.LoadIniBlock("Personas", PRM_Uids_NextPersonaUid);
    reloaded.GetItemByUid(6).Remove();
    // With 6 removed the highest uid left is 5, yet the stored 7 wins, so the result is the larger
    // of the two.
    EXPECT_EQ(reloaded.UpdateNextUid(uint32_t(GetParamInt(PRM_Uids_NextPersonaUid))), 7u);
    EXPECT_EQ(reloaded.AddItem().GetUid(), 7u);
}

TEST_F(XmlSetTest, WithoutABlockTheSetStartsEmpty)
{
    SetParamInt(PRM_Uids_NextSignatureUid, 40);
    PersonaSet set;
    set.LoadIniBlock("Signatures", PRM_Uids_NextSignatureUid);
    EXPECT_EQ(set.GetCount(), 0u);
    EXPECT_EQ(set.AddItem().GetUid(), 40u);
}

TEST_F(XmlSetTest, UidAllocationSkipsTakenRefusedAndZero)
{
    PersonaSet set;
    set.NewItemElement(UINT32_MAX);
    set.NewItemElement(1);
    set.NewItemElement(0);  // an item without uid
    // The highest uid in use has no successor in 32 bits. The next uid stays at the maximum here,
    // and the wrap is left to AllocateUid.
    EXPECT_EQ(set.UpdateNextUid(UINT32_MAX), UINT32_MAX);
    set.refused = {3};
    EXPECT_EQ(set.AllocateUid(), 2u);  // wrapped past 4294967295 and 0, 1 taken
    EXPECT_EQ(set.GetNextUid(), 3u);
    EXPECT_EQ(set.AllocateUid(), 4u);  // 2 was not added, but 3 is refused
    EXPECT_EQ(set.AllocateUid(), 5u);
}

TEST_F(XmlSetTest, UniqueNames)
{
    PersonaSet set;
    Persona news = set.AddItem();
    news.SetName("News");
    Persona mail = set.AddItem();
    mail.SetName("Mail");

    EXPECT_EQ(set.MakeUniqueName(nullptr, "Other"), "Other");
    // Names clash regardless of case, and the suffix is added to the spelling that was asked for.
    EXPECT_EQ(set.MakeUniqueName(nullptr, "NEWS"), "NEWS [2]");
    set.AddItem().SetName("news [2]");
    EXPECT_EQ(set.MakeUniqueName(nullptr, "News"), "News [3]");
    EXPECT_EQ(set.MakeUniqueName(&news, "news"), "news");  // the item itself does not count

    // Changing only the case of an item's own name is allowed, while a name held by another item
    // is refused and the old one kept.
    EXPECT_TRUE(news.RenameIfUnique("NEWS"));
    EXPECT_EQ(news.GetName(), "NEWS");
    EXPECT_FALSE(mail.RenameIfUnique("News"));
    EXPECT_EQ(mail.GetName(), "Mail");

    // The base is cut to 200 characters before the suffix is added, so 250 characters become 204
    // in all.
    std::string longName(250, 'x');
    set.AddItem().SetName(longName);
    std::string cut(200, 'x');
    cut.append(" [2]");
    EXPECT_EQ(set.MakeUniqueName(nullptr, longName), cut);
}

TEST_F(XmlSetTest, LookupsAndHandles)
{
    PersonaSet set;
    set.Load(kThreePersonas);
    EXPECT_EQ(set.GetNameByUid(5), "club");
    EXPECT_EQ(set.GetNameByUid(9), "");
    EXPECT_EQ(set.GetUidByName("HOME"), 2u);
    EXPECT_EQ(set.GetUidByName("nobody"), 0u);
    EXPECT_EQ(set.FirstItem()->GetAttr("Name"), "Work");
    // FirstItem follows the order of the block, while this one sorts without regard to case:
    // "club" comes before "Home" and "Work".
    EXPECT_EQ(set.FirstItemByName()->GetAttr("Name"), "club");

    // A handle to a missing item is usable: reads return the default, and writes vanish without
    // creating an item.
    Persona unbound = set.GetItemByUid(9);
    EXPECT_FALSE(unbound.IsValid());
    EXPECT_EQ(unbound.GetUid(), 0u);
    unbound.SetName("x");
    EXPECT_EQ(unbound.GetName(), "");
    EXPECT_TRUE(unbound.GetBool("Flag", true));
    EXPECT_EQ(set.GetUidByName("x"), 0u);

    Persona home = set.GetItemByName("home");
    Persona club = set.GetItemByUid(5);
    home.SetBool("Default", true);
    home.SetLong("Offset", -4);
    EXPECT_EQ(home.GetLong("Offset", 0, -10, 10), -4);
    EXPECT_TRUE(home.RemoveValue("Signature"));
    EXPECT_FALSE(home.HasAttr("Signature"));
    // Removing an item also unbinds the handle used for it.
    home.Remove();
    EXPECT_FALSE(home.IsValid());
    // Handles of other items survive the removal and the additions.
    set.AddItem();
    EXPECT_EQ(club.GetName(), "club");
    // Three were loaded, Home was removed and one was added.
    EXPECT_EQ(set.GetCount(), 3u);

    PersonaSet copy;
    copy.CopyFrom(set);
    EXPECT_TRUE(copy.IsEqual(set));
    EXPECT_EQ(copy.GetNextUid(), set.GetNextUid());
    // The copy has its own elements, so a change in it must not reach the source set.
    copy.GetItemByUid(1).SetName("Changed");
    EXPECT_FALSE(copy.IsEqual(set));
}

} // namespace
