/*
 * Checks who owns the items of the engine's map and list and what happens to them on replacement,
 * removal and destruction. Both containers store plain pointers or numbers inside item objects;
 * they free the items they still hold but never the values pointed to. Items that do not belong to
 * a container are refused with -1 and stay with the caller. The leak tests read the trace records
 * through the fixture's sink, so they flush before counting.
 */
#include <gtest/gtest.h>

#include <memory>

#include "list_wrapper.h"
#include "map_wrapper.h"
#include "trace_sink.h"

namespace {

using lvx_engine::ListItem;
using lvx_engine::ListWrapper;
using lvx_engine::MapItem;
using lvx_engine::MapWrapper;

int a = 1, b = 2, c = 3;

TEST(MapWrapperTest, RepeatedInsertKeepsTheOldItemValid)
{
  MapWrapper map;
  ASSERT_EQ(map.Insert(7, &a), 0);
  MapItem *first = map.Find(7);
  ASSERT_EQ(map.Insert(7, &b), 0);
  EXPECT_EQ(map.Size(), 1);
  MapItem *second = map.Find(7);
  EXPECT_NE(first, second);
  EXPECT_EQ(second->GetItem(), &b);
  EXPECT_EQ(first->GetItem(), &a);  // still valid, still the old value
  // Erase through the old item removes the entry and its current item.
  EXPECT_EQ(map.Erase(first), 0);
  EXPECT_EQ(map.Size(), 0);
  delete first;
}

TEST(MapWrapperTest, OrderAndNavigation)
{
  MapWrapper map;
  map.Insert(1, &a);
  map.Insert(-1, &b);
  // Ids are ordered as signed numbers, which puts -1 before 1. GetUnsignedId keeps the low 32
  // bits, so this id reads as 5.
  map.Insert((int64_t{1} << 32) + 5, &c);
  EXPECT_EQ(map.First()->GetId(), -1);
  EXPECT_EQ(map.Last()->GetUnsignedId(), 5u);
  EXPECT_EQ(map.Next(map.First())->GetId(), 1);
  EXPECT_EQ(map.Next(map.Last()), nullptr);
  EXPECT_EQ(map.Previous(map.First()), nullptr);
  EXPECT_EQ(map.Previous(map.Last())->GetId(), 1);
  // Its id is not in the map, and it lives on the stack, so a refused Erase must not delete it.
  MapItem stranger(99, &a);
  EXPECT_EQ(map.Next(&stranger), nullptr);
  EXPECT_EQ(map.Next(nullptr), nullptr);
  EXPECT_EQ(map.Erase(42), -1);
  EXPECT_EQ(map.Erase(static_cast<MapItem *>(nullptr)), -1);
  EXPECT_EQ(map.Erase(&stranger), -1);
  EXPECT_EQ(map.Size(), 3);
  MapWrapper empty;
  EXPECT_EQ(empty.First(), nullptr);
  EXPECT_EQ(empty.Last(), nullptr);
}

class LeakRecordTest : public lvx_test::TracedTest {};

TEST_F(LeakRecordTest, DestroyingFullContainersFreesOnlyTheirItems)
{
  {
    MapWrapper map;
    map.Insert(1, &a);
    ListWrapper list;
    list.PushBack(&b);
    list.PushBack(5u);
  }
  Flush();
  EXPECT_EQ(sink_.Count("Potential memory leak in MapWrapper"), 1);
  // One record per container, not per item: the list still held two.
  EXPECT_EQ(sink_.Count("Potential memory leak in ListWrapper"), 1);
  EXPECT_EQ(a + b, 3);  // the values themselves are untouched
}

TEST_F(LeakRecordTest, ErasingAForeignItemLeaksInsteadOfCrashing)
{
  ListWrapper list;
  list.PushBack(&a);
  list.PushBack(&b);
  ListItem *stray = new ListItem(&c);
  EXPECT_EQ(list.Erase(stray), -1);
  EXPECT_EQ(list.GetSize(), 2u);
  Flush();
  EXPECT_EQ(sink_.Count("leak instead of crash!"), 1);
  delete stray;

  // An item moved out of the list (links cleared) is foreign too.
  ListItem *moved = list.First();
  // Unlinks the front item without deleting it, so moved stays valid and can be handed to the
  // other list, which then owns it.
  ASSERT_EQ(list.PopFrontMove(), 0);
  ListWrapper other;
  other.PushbackMove(moved);
  EXPECT_EQ(list.Erase(moved), -1);
  EXPECT_EQ(list.GetSize(), 1u);
  EXPECT_EQ(other.First()->GetItem(), &a);
}

TEST(ListWrapperTest, PushPopAndInsert)
{
  ListWrapper list;
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.PopFront(), -1);
  EXPECT_EQ(list.PopBack(), -1);
  EXPECT_EQ(list.PopFrontMove(), -1);
  EXPECT_EQ(list.Insert(nullptr, new ListItem(&b)), 0);   // empty: the only item
  EXPECT_EQ(list.Insert(nullptr, new ListItem(&c)), -1);  // deleted, not linked
  EXPECT_EQ(list.Insert(list.First(), nullptr), -1);
  EXPECT_EQ(list.InsertBefore(list.First(), new ListItem(&a)), 0);
  EXPECT_EQ(list.Insert(list.Last(), new ListItem(&c)), 0);
  list.PushBack(9u);
  list.PushFront(8u);
  // The order is now 8, a, b, c, 9.
  ASSERT_EQ(list.GetSize(), 5u);
  EXPECT_EQ(list.First()->GetUnsignedItem(), 8u);
  ListItem *item = list.Next(list.First());
  EXPECT_EQ(item->GetItem(), &a);
  EXPECT_EQ(list.Next(item)->GetItem(), &b);
  EXPECT_EQ(list.Previous(list.Last())->GetItem(), &c);
  EXPECT_EQ(list.Last()->GetUnsignedItem(), 9u);
  EXPECT_EQ(list.Next(nullptr), nullptr);
  EXPECT_EQ(list.PopBack(), 0);
  EXPECT_EQ(list.PopFront(), 0);
  EXPECT_EQ(list.Erase(list.Next(list.First())), 0);  // the middle one (b)
  EXPECT_EQ(list.GetSize(), 2u);
  // With b gone, a and c must point at each other in both directions.
  EXPECT_EQ(list.Next(list.First()), list.Last());
  EXPECT_EQ(list.Previous(list.Last()), list.First());
  EXPECT_EQ(list.PopFront(), 0);
  EXPECT_EQ(list.Erase(list.First()), 0);  // the single item
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  EXPECT_EQ(list.GetSize(), 0u);
}

}  // namespace
