/*
 * Checks the reference-counted pointers Ptr and PtrA, then the module statics that are created on
 * first use. The pointer tests count living objects, so a leak leaves the counter above 0 and a
 * double delete takes it below. Holders share one count, and the last one to let go deletes the
 * object, unless it was detached. The statics test follows one holder through creation,
 * registration in a global list and destruction.
 */
#include "base/ModuleStatics.h"
#include "base/Ptr.h"

#include <gtest/gtest.h>

namespace {
struct Counted {
    static int alive;
    Counted() { ++alive; }
    ~Counted() { --alive; }
};
int Counted::alive = 0;
} // namespace

TEST(Ptr, NullHasItsOwnBlock)
{
    Ptr<Counted> a;
    // Even a null pointer counts itself, so copies of it share a count like any others.
    EXPECT_EQ(a.UseCount(), 1u);
    Ptr<Counted> b(a);
    EXPECT_EQ(a.UseCount(), 2u);
    EXPECT_EQ(b.Get(), nullptr);
}

TEST(Ptr, SharingAndSelfAssignment)
{
    {
        Ptr<Counted> a(new Counted);
        Ptr<Counted> b(a);
        // Releasing before taking over would delete the object here if this were its sole holder.
        a = a;
        a = b;
        EXPECT_EQ(Counted::alive, 1);
        EXPECT_EQ(a.UseCount(), 2u);
        Ptr<Counted> c(new Counted);
        c = a;  // c's own object is released
        EXPECT_EQ(Counted::alive, 1);
        EXPECT_EQ(a.UseCount(), 3u);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Ptr, ResetSoleAndShared)
{
    Ptr<Counted> a(new Counted);
    Counted* first = a.Get();
    a.Reset(new Counted);  // sole holder: the old object goes at once
    EXPECT_EQ(Counted::alive, 1);
    EXPECT_NE(a.Get(), first);

    Ptr<Counted> b(a);
    Counted* shared = a.Get();
    a.Reset(new Counted);  // shared: b keeps the old object
    EXPECT_EQ(Counted::alive, 2);
    EXPECT_EQ(b.Get(), shared);
    EXPECT_EQ(b.UseCount(), 1u);
    EXPECT_EQ(a.UseCount(), 1u);
    a.Reset();
    b.Reset();
    EXPECT_EQ(Counted::alive, 0);
}

TEST(Ptr, DetachSoleAndShared)
{
    Counted* owned;
    {
        Ptr<Counted> a(new Counted);
        owned = a.Detach();  // the caller owns it now
        EXPECT_EQ(a.Get(), nullptr);
    }
    EXPECT_EQ(Counted::alive, 1);
    delete owned;

    {
        Ptr<Counted> a(new Counted);
        Ptr<Counted> b(a);
        // With a second holder, Detach only gives up a's share: the pointer is borrowed, and
        // deleting it here would destroy b's object.
        Counted* borrowed = a.Detach();
        EXPECT_EQ(b.Get(), borrowed);
        EXPECT_EQ(b.UseCount(), 1u);
        EXPECT_EQ(Counted::alive, 1);
    }
    EXPECT_EQ(Counted::alive, 0);  // b deleted it
}

TEST(Ptr, ArrayRelease)
{
    {
        PtrA<Counted> a(new Counted[3]);
        EXPECT_EQ(Counted::alive, 3);
        // The last holder must release with delete[], so that all three destructors run.
        PtrA<Counted> b(a);
    }
    EXPECT_EQ(Counted::alive, 0);
}

namespace {
struct Single {
    static int made;
    Single() { ++made; }
};
int Single::made = 0;
GModuleStatics<Single> g_single;
} // namespace

// Walks the global list from its head and counts how often the holder appears, which shows both a
// missing and a double registration.
int TimesListed(const GMSBase* statics)
{
    int times = 0;
    for (const GMSBase* at = GMSBase::First(); at; at = at->Next())
        times += at == statics;
    return times;
}

TEST(ModuleStatics, CreatedOnceOnFirstUseAndRegistered)
{
    EXPECT_FALSE(g_single.Exists());
    const bool listedBefore = TimesListed(&g_single) != 0;  // made by a run before this one
    // Reset so that the count holds when the test is repeated in one process.
    Single::made = 0;
    Single* s = g_single.Get();
    EXPECT_EQ(g_single.Get(), s);
    EXPECT_EQ(Single::made, 1);
    if (!listedBefore) {
        EXPECT_EQ(GMSBase::First(), &g_single);  // the newest heads the list
    }
    EXPECT_EQ(TimesListed(&g_single), 1);  // made again, it is not listed twice
    // Destroy removes the object but not the holder's place in the list, so a repeated run finds
    // it listed already.
    g_single.Destroy();
    EXPECT_FALSE(g_single.Exists());
}
