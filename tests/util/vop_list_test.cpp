/*
 * Checks that TVopList owns what is added to it, null entries included: removing one entry,
 * clearing the list, destroying it or handing it to Release each free the held objects, and a
 * clear frees them from last to first.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "util/VopList.h"

namespace {

// Records the order in which items are freed.
struct Tracked {
    // Pushes its id into freed when it is destroyed; freed is declared before each list, so it
    // outlives them.
    Tracked(int id, std::vector<int>& freed) : id_(id), freed_(freed) {}
    ~Tracked() { freed_.push_back(id_); }
    int id_;
    std::vector<int>& freed_;
};

TEST(TVopList, DeleteAllFreesItemsLastFirstAndSkipsNullEntries)
{
    std::vector<int> freed;
    TVopList<Tracked> list;
    list.Add(std::make_unique<Tracked>(1, freed));
    list.Add(nullptr);
    list.Add(std::make_unique<Tracked>(3, freed));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list[1], nullptr);
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(freed, (std::vector<int>{3, 1}));
}

TEST(TVopList, DeleteItemRemovesTheEntryAndFreesItsObject)
{
    std::vector<int> freed;
    TVopList<Tracked> list;
    for (int id = 0; id < 3; ++id)
        list.Add(std::make_unique<Tracked>(id, freed));
    list.DeleteItem(1);
    EXPECT_EQ(freed, (std::vector<int>{1}));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0]->id_, 0);
    EXPECT_EQ(list[1]->id_, 2);
}

TEST(TVopList, DestroyingAndReleasingFreeEverything)
{
    std::vector<int> freed;
    {
        TVopList<Tracked> list;
        list.Add(std::make_unique<Tracked>(7, freed));
    }
    EXPECT_EQ(freed, (std::vector<int>{7}));

    auto owned = std::make_unique<TVopList<Tracked>>();
    owned->Add(std::make_unique<Tracked>(8, freed));
    owned->Add(nullptr);
    // Release frees the list and its items and leaves the pointer null, so the second call has
    // nothing to free.
    Release(owned);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(freed, (std::vector<int>{7, 8}));
    Release(owned); // twice is harmless
}

} // namespace
