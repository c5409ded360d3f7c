// An XPath list over the address book while another thread changes contacts: cells
// are read under the manager's lock (never from children the change frees), and the
// list takes up the change when the notice reaches the UI thread.
#include "addressbook/store/ZabMgr.h"
#include "addressbook/windows/ZabListDataLock.h"
#include "dialogs/xmllist/XPathListCtrl.h"
#include "settings/XmlNodeObj.h"
#include "tests/settings/XmlFixtures.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "ui/lists/ListBrowser.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/thread.h>

namespace {

// The manager's lock as the list's data lock.
using BookLock = ZabListDataLock;

// Reloads its rows on every notice of the book, remembering where it heard them.
class BookList : public XPathListCtrl, public Subscriber<ZabMgr> {
public:
    BookList(ZabMgr& manager, wxWindow* parent)
        : XPathListCtrl("contact", manager.GetDocument(), "contact", {{"Name", "fn"}, {"E-mail", "email"}}, parent,
                        wxID_ANY),
          m_manager(manager), m_lock(manager)
    {
        SetDataLock(&m_lock);
        m_manager.Subscribe(this);
    }
    ~BookList() override { m_manager.Unsubscribe(this); }
    void Notify(ZabMgr*, int) override
    {
        ++reloads;
        onUiThread = onUiThread && wxThread::IsMain();
        Requery(nullptr);
    }
    int reloads = 0;
    bool onUiThread = true;

private:
    ZabMgr& m_manager;
    BookLock m_lock;
};

TEST(XPathListOverBook, AContactChangedByAnotherThreadWhileTheListPaintsIsReadSafelyAndReloaded)
{
    const std::string dir = testsupport::MakeTempDir("xpathbook");
    std::string contacts;
    for (int i = 0; i < 40; ++i)
        contacts += "<contact id=\"c" + std::to_string(i) + "\"><fn>Name " + std::to_string(i) +
                    "</fn><email>c" + std::to_string(i) + "@example.com</email></contact>";
    xmltest::WriteFile(dir + "/contact.xml", "<?xml version=\"1.0\"?>\n<addressbook version=\"19\">"
                                             "<metadata><layout/></metadata>" +
                                                 contacts + "</addressbook>\n");
    ZabMgr manager;
    manager.Load(dir, nullptr, nullptr);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "book", wxDefaultPosition, wxSize(400, 600));
    auto* list = new BookList(manager, frame);
    list->SetSize(frame->GetClientSize());
    frame->Show();
    uitest::Pump();
    ASSERT_EQ(list->GetItemCount(), 40);

    constexpr int kRounds = 60;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int round = 0; round < kRounds; ++round) {
            const std::string id = "c" + std::to_string(round % 40);
            xmlNodePtr copy = manager.FindContactById(id);
            XmlNodeObj edited(copy);
            edited.SetChildValue("fn", "Changed " + std::to_string(round));
            manager.UpdateContact(copy);
        }
        done = true;
    });
    // The UI thread paints every row, as often as it can, while the changes go on.
    const int height = list->GetListWindow()->GetRowHeight();
    wxBitmap bitmap(400, 40 * height, 24);
    int paints = 0;
    while (!done || paints == 0) {
        wxMemoryDC dc(bitmap);
        list->PaintRowsTo(dc, 0, 40);
        ++paints;
    }
    worker.join();

    ASSERT_TRUE(uitest::PumpUntil([&] { return list->reloads == kRounds; }));
    EXPECT_TRUE(list->onUiThread);
    EXPECT_EQ(list->GetItemCount(), 40);
    for (int row = 0; row < 40; ++row) {
        // Contacts 0 to 19 were changed twice, the rest once.
        const int contact = std::stoi(XmlGetAttrString(list->GetRowNode(row), "id").substr(1));
        const int last = contact + 40 < kRounds ? contact + 40 : contact;
        EXPECT_EQ(list->OnGetItemText(row, 0), "Changed " + std::to_string(last));
    }
    list->Destroy();
    frame->Destroy();
    uitest::Pump(10);
}

} // namespace
