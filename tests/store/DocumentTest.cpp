/*
 * Tests how documents are created on demand, shared by views with equal keys, notified and
 * destroyed. One static entry makes counted documents for the test kind, and two recording view
 * classes append a short string to the fixture's log on each call, so one vector comparison checks
 * both who was called and in what order. Actions hung on those views run in the middle of a
 * broadcast and attach, detach, throw or broadcast again. The two counters are globals set to zero
 * before each test, so a document must not outlive the test that made it.
 */
#include "store/Document.h"

#include "base/XError.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace documenttest {

constexpr uint32_t kTestKind = 9001;
// Creating a document with this id throws, which gives a failure inside a kind that is otherwise
// served.
constexpr uint32_t kFailingId = 666;

int g_created = 0;
int g_destroyed = 0;

class TestDoc : public Document {
public:
    TestDoc() { ++g_created; }
    ~TestDoc() override { ++g_destroyed; }
};

class TestEntry : public DocIndexEntry {
public:
    TestEntry() : DocIndexEntry(kTestKind) {}
    Document* CreateDocument(const DocKey& key) override
    {
        // Element 2 is the id, the third argument that Key() passes to DocKey.
        if (key[2] == kFailingId)
            throw XError(MakeXErrorCode(2, 0, 1), -1);
        return new TestDoc;
    }
};

// No test hands this object to anything: its constructor alone makes the kind known, so it must
// exist before the first attach.
TestEntry g_entry;

// The extra value lands in element 4, which equality ignores: Key(1, 7) equals Key(1, 8).
DocKey Key(uint32_t id, uint32_t extra = 0) { return DocKey(kTestKind, 0, id, 0, extra); }

// Records its calls as "<name><hint>" and runs an action on each.
class LogView : public View {
public:
    LogView(std::vector<std::string>& log, std::string name, const DocKey& key)
        : View(key), m_log(log), m_name(std::move(name))
    {
    }
    // Logs and stores before running the action, so the entries of a nested broadcast come after
    // this one, and an action that throws still leaves its entry.
    void OnDocChange(int32_t hint, int32_t value, intptr_t data) override
    {
        m_log.push_back(m_name + std::to_string(hint));
        lastValue = value;
        lastData = data;
        if (action)
            action(hint);
    }

    std::function<void(int32_t)> action;
    int32_t lastValue = 0;
    intptr_t lastData = 0;

private:
    // Held by reference, so the log must outlive the view.
    std::vector<std::string>& m_log;
    std::string m_name;
};

class LogGlobalView : public GlobalView {
public:
    explicit LogGlobalView(std::vector<std::string>& log) : m_log(log) {}
    void OnDocChange(const DocKey& key, int32_t hint, int32_t, intptr_t) override
    {
        // Id 3 with hint 5 gives "G3:5".
        m_log.push_back("G" + std::to_string(key[2]) + ":" + std::to_string(hint));
        if (action)
            action();
    }
    std::function<void()> action;

private:
    std::vector<std::string>& m_log;
};

class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override { g_created = g_destroyed = 0; }
    std::vector<std::string> log;
};

TEST_F(DocumentTest, EqualKeysShareOneDocumentThatLivesWhileItHasViews)
{
    EXPECT_TRUE(DocKey().IsEmpty());
    EXPECT_FALSE(Key(1).IsEmpty());
    EXPECT_EQ(Key(1, 7), Key(1, 8));
    EXPECT_NE(Key(1), Key(2));

    auto a = std::make_unique<View>(Key(5, 111));
    auto b = std::make_unique<View>(Key(5, 222));
    View other(Key(6));
    EXPECT_EQ(a->GetDocument(), b->GetDocument());
    EXPECT_NE(a->GetDocument(), other.GetDocument());
    EXPECT_EQ(b->GetDocKey()[4], 111u);  // the first attach's creation data stays
    // Three views but two distinct keys, so two documents.
    EXPECT_EQ(g_created, 2);
    EXPECT_GT(a->GetId(), 0);
    EXPECT_LT(a->GetId(), b->GetId());

    a.reset();
    EXPECT_TRUE(DocMgrX::Get()->IsDocumentOpen(Key(5)));
    b.reset();
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(Key(5)));
    // Only the document of key 5 has gone; the view named other still holds that of key 6.
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_TRUE(View().GetDocKey().IsEmpty());

    // Nobody keeps a document for reuse: the next attach creates a new one.
    View again(Key(5));
    EXPECT_EQ(g_created, 3);

    // Moving a view to another key leaves the old document, which goes.
    again.Attach(Key(6));
    EXPECT_EQ(again.GetDocument(), other.GetDocument());
    EXPECT_EQ(g_destroyed, 2);

    // A new key keeps the document and its views.
    Document* doc = other.GetDocument();
    // Called on the document, not on a view, yet the views attached to it report the new key.
    doc->SetKey(Key(7));
    EXPECT_EQ(again.GetDocKey(), Key(7));
    EXPECT_TRUE(DocMgrX::Get()->IsDocumentOpen(Key(7)));
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(Key(6)));
}

TEST_F(DocumentTest, FailuresLeaveNothingAttached)
{
    View view(Key(5));
    EXPECT_THROW(view.Attach(Key(kFailingId)), XError);
    // The failed attach must not cost the view the document it already had.
    EXPECT_EQ(view.GetDocKey(), Key(5));
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(Key(kFailingId)));

    View loose;
    EXPECT_THROW(loose.Attach(DocKey(4242)), XError);  // a kind nobody serves
    EXPECT_EQ(loose.GetDocument(), nullptr);
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(DocKey(4242)));
    // An unserved kind makes a notice return false, whereas Attach throws for it.
    EXPECT_FALSE(Document::NotifyByKey(DocKey(4242), 0, 1, 0, 0));
}

TEST_F(DocumentTest, ABroadcastSkipsViewsDetachedAndAttachedDuringIt)
{
    // Views are called newest first: c, b, a.
    LogView a(log, "a", Key(1));
    auto b = std::make_unique<LogView>(log, "b", Key(1));
    LogView c(log, "c", Key(1));
    std::unique_ptr<LogView> d;
    // On hint 1 this removes b, the next in line, and adds d, which as the newest view belongs in
    // front of c, where the broadcast has already passed. The check on the hint keeps the second
    // broadcast from changing the views again.
    c.action = [&](int32_t hint) {
        if (hint == 1) {
            b.reset();
            d = std::make_unique<LogView>(log, "d", Key(1));
        }
    };
    a.GetDocument()->UpdateAllViews(1, 42, 99);
    EXPECT_EQ(log, (std::vector<std::string>{"c1", "a1"}));
    EXPECT_EQ(a.lastValue, 42);
    EXPECT_EQ(a.lastData, 99);

    log.clear();
    a.GetDocument()->UpdateAllViews(2, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"d2", "c2", "a2"}));
}

TEST_F(DocumentTest, NestedBroadcastsMoveEveryCursor)
{
    LogView c(log, "c", Key(1));
    auto b = std::make_unique<LogView>(log, "b", Key(1));
    LogView a(log, "a", Key(1));
    // Being the newest, a is called first and starts the inner broadcast while the outer one still
    // has b and c to go. Without the test for hint 1 it would recurse without end.
    a.action = [&](int32_t hint) {
        if (hint == 1)
            a.GetDocument()->UpdateAllViews(2, 0, 0);
    };
    // The inner broadcast detaches b, which the outer one was about to call.
    c.action = [&](int32_t hint) {
        if (hint == 2)
            b.reset();
    };
    a.GetDocument()->UpdateAllViews(1, 0, 0);
    // The outer broadcast logs a1, the inner one runs through a2, b2 and c2, where b is destroyed,
    // and the outer one then goes on to c1 without touching b.
    EXPECT_EQ(log, (std::vector<std::string>{"a1", "a2", "b2", "c2", "c1"}));
}

TEST_F(DocumentTest, ADocumentOutlivesItsLastViewUntilTheBroadcastEnds)
{
    auto only = std::make_unique<LogView>(log, "v", Key(3));
    Document* doc = only->GetDocument();
    // Global views are called before the document's views, newest first.
    LogGlobalView check(log);
    // Older than dropper and so called after it: the only view is gone by now, but the document
    // must still be there.
    check.action = [&] { EXPECT_EQ(g_destroyed, 0); };
    LogGlobalView dropper(log);
    dropper.action = [&] { only.reset(); };
    doc->UpdateAllViews(5, 0, 0);
    // Two global calls and no "v5", since the view was detached before its turn came. The raw
    // pointer doc is dead once the broadcast has returned.
    EXPECT_EQ(log, (std::vector<std::string>{"G3:5", "G3:5"}));
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_FALSE(DocMgrX::Get()->IsDocumentOpen(Key(3)));
}

TEST_F(DocumentTest, AViewThatThrowsEndsTheBroadcastAndReleasesTheDocument)
{
    auto thrower = std::make_unique<LogView>(log, "t", Key(4));
    thrower->action = [](int32_t) { throw XError(MakeXErrorCode(2, 0, 2), -1); };
    Document* doc = thrower->GetDocument();
    auto later = std::make_unique<LogView>(log, "l", Key(4));
    later->action = thrower->action;
    EXPECT_THROW(doc->UpdateAllViews(1, 0, 0), XError);
    // The newer view throws first, so the older one is not reached.
    EXPECT_EQ(log, std::vector<std::string>{"l1"});
    later.reset();
    thrower.reset();
    // The document goes with its last view, which shows that the exception did not leave the
    // broadcast's hold on it behind.
    EXPECT_EQ(g_destroyed, 1);
}

TEST_F(DocumentTest, NotifyByKeyCreatesAndDestroysTheDocumentOnDemand)
{
    LogGlobalView global(log);
    // No document open: created for the notice, and gone after it.
    EXPECT_TRUE(Document::NotifyByKey(Key(9), 0, 3, 0, 0));
    // No view has this id, so the result is false and the global view hears nothing, but a
    // document is still created and destroyed for the attempt.
    EXPECT_FALSE(Document::NotifyByKey(Key(9), 12345, 3, 0, 0));
    EXPECT_EQ(log, std::vector<std::string>{"G9:3"});
    EXPECT_EQ(g_created, 2);
    EXPECT_EQ(g_destroyed, 2);

    // An open document: one view by its id, or all of them.
    log.clear();
    LogView first(log, "f", Key(9));
    LogView second(log, "s", Key(9));
    EXPECT_TRUE(Document::NotifyByKey(Key(9), first.GetId(), 4, 7, 8));
    // A notice to one view id passes by both the global view and the other views.
    EXPECT_EQ(log, std::vector<std::string>{"f4"});
    EXPECT_EQ(first.lastValue, 7);
    EXPECT_EQ(first.lastData, 8);
    log.clear();
    EXPECT_TRUE(Document::NotifyByKey(Key(9), 0, 5, 0, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"G9:5", "s5", "f5"}));
    // Two documents came from the notices above and one from the attached views, which the later
    // notices use and leave open.
    EXPECT_EQ(g_created, 3);
    EXPECT_EQ(g_destroyed, 2);
}

} // namespace documenttest
