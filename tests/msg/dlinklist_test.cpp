// The doubly linked list: cursor moves, unlinking with both links mended,
// searches and the visitor walk.
#include <gtest/gtest.h>

#include <vector>

#include "xpal_dlinklist.h"

namespace {

// Drives a list through its C interface and compares status codes, element order and cursor with
// expected values. The list holds pointers into the fixture's own array and its destroy function
// merely records them, so a test can tell which elements were destroyed and in what order. Fill
// appends elements, the calls under test change the list, then Check reads the nodes directly and
// Current reads through the cursor. The case tables run against one list, so a row starts from the
// state the row before it left and rows cannot be reordered.
int32_t CompareInt(const void *key, const void *data)
{
  // Yields 0 for equal and 1 for different, with no ordering, which is enough for searches by
  // equality.
  return *static_cast<const int *>(key) != *static_cast<const int *>(data);
}

// Global because the destroy callback receives nothing but the data pointer. SetUp empties it, so
// pointers recorded while an earlier test tore down do not count.
std::vector<int *> g_destroyed;
void Destroy(void *data)
{
  g_destroyed.push_back(static_cast<int *>(data));
}

class DLinkList : public ::testing::Test {
 protected:
  void SetUp() override
  {
    g_destroyed.clear();
    ASSERT_EQ(XPAL_DLinkList_Init(CompareInt, Destroy, &list_), XPAL_DLINK_OK);
  }
  void TearDown() override
  {
    EXPECT_EQ(XPAL_DLinkList_Deinit(list_, 1), XPAL_DLINK_OK);
  }

  // Stores the addresses of values_[0] to values_[n-1], so n may be at most 8. A second call
  // inserts the same addresses again from 0. A failed ASSERT leaves Fill alone, and the calling
  // test goes on.
  void Fill(int n)
  {
    for (int i = 0; i < n; i++) {
      ASSERT_EQ(XPAL_DLinkList_Insert(list_, &values_[i], XPAL_DLINK_POS_TAIL), XPAL_DLINK_OK);
    }
  }

  // Walks forward and backward and checks every pair of links.
  std::vector<int> Check()
  {
    // The forward pass compares each back link with the node just left; the backward pass counts
    // nodes, which catches a chain broken in that direction. For 1, 2, 3 both passes must see
    // three nodes and uiCount must be 3.
    std::vector<int> forward;
    const XpalDLinkNode *prev = nullptr;
    for (const XpalDLinkNode *n = list_->pstFirst; n != nullptr; n = n->pstNext) {
      EXPECT_EQ(n->pstPrev, prev);
      forward.push_back(*static_cast<int *>(n->pData));
      prev = n;
    }
    // After the loop prev is the last node reached, or null if the list is empty, so this line
    // also demands a null pstLast for an empty list.
    EXPECT_EQ(list_->pstLast, prev);
    EXPECT_EQ(list_->uiCount, forward.size());
    size_t back = 0;
    for (const XpalDLinkNode *n = list_->pstLast; n != nullptr; n = n->pstPrev)
      back++;
    EXPECT_EQ(back, forward.size());
    if (forward.empty()) {
      EXPECT_EQ(list_->pstFirst, nullptr);
      EXPECT_EQ(list_->pstCur, nullptr);
    }
    return forward;
  }

  // Records a failure when the list has no current node, besides returning -1, so callers must not
  // use it on an empty list.
  int Current()
  {
    void *data = nullptr;
    EXPECT_EQ(XPAL_DLinkList_Get_CurNode(list_, &data), XPAL_DLINK_OK);
    return data ? *static_cast<int *>(data) : -1;
  }

  XpalDLinkList *list_ = nullptr;
  int values_[8] = {0, 1, 2, 3, 4, 5, 6, 7};
};

TEST_F(DLinkList, InitAndInsertArguments)
{
  XpalDLinkList *other = nullptr;
  // The destroy function is mandatory, while the compare function may be null, as a later test
  // does.
  EXPECT_EQ(XPAL_DLinkList_Init(CompareInt, nullptr, &other), XPAL_DLINK_ERR_PARAM);
  EXPECT_EQ(XPAL_DLinkList_Init(CompareInt, Destroy, nullptr), XPAL_DLINK_ERR_PARAM);
  EXPECT_EQ(XPAL_DLinkList_Insert(nullptr, &values_[0], 0), XPAL_DLINK_ERR_PARAM);
  EXPECT_EQ(XPAL_DLinkList_Insert(list_, nullptr, 0), XPAL_DLINK_ERR_PARAM);
  // Any position goes into an empty list; a bad one is refused otherwise.
  EXPECT_EQ(XPAL_DLinkList_Insert(list_, &values_[0], 7), XPAL_DLINK_OK);
  EXPECT_EQ(XPAL_DLinkList_Insert(list_, &values_[1], 7), XPAL_DLINK_ERR_PARAM);
  EXPECT_EQ(Check(), std::vector<int>{0});
  EXPECT_EQ(XPAL_DLinkList_Deinit(nullptr, 0), XPAL_DLINK_ERR_PARAM);
}

TEST_F(DLinkList, InsertPositionsMakeTheNewNodeCurrent)
{
  struct Case {
    uint32_t position;
    int value;
    std::vector<int> want;
  };
  ASSERT_EQ(XPAL_DLinkList_Insert(list_, &values_[1], XPAL_DLINK_POS_TAIL), XPAL_DLINK_OK);
  // The list starts as {1} with 1 current. Adding 3 at the tail makes 3 current, so "before
  // current" puts 2 between 1 and 3; adding 0 at the head makes 0 current, so "after current" puts
  // 4 right behind it.
  const Case cases[] = {
      {XPAL_DLINK_POS_TAIL, 3, {1, 3}},
      {XPAL_DLINK_POS_BEFORE_CUR, 2, {1, 2, 3}},
      {XPAL_DLINK_POS_HEAD, 0, {0, 1, 2, 3}},
      {XPAL_DLINK_POS_AFTER_CUR, 4, {0, 4, 1, 2, 3}},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(XPAL_DLinkList_Insert(list_, &values_[c.value], c.position), XPAL_DLINK_OK);
    EXPECT_EQ(Check(), c.want);
    EXPECT_EQ(Current(), c.value);
  }
}

TEST_F(DLinkList, CursorMovesAndStopsAtTheEnds)
{
  Fill(3);
  // Preset to a valid address, so the null found after the failed call shows that the call itself
  // cleared the output.
  void *data = &values_[5];
  // Fill leaves the cursor on 2, the last insert; this call brings it back to the head, where no
  // prior node exists.
  EXPECT_EQ(XPAL_DLinkList_Set_CurPtr(list_), XPAL_DLINK_OK);
  EXPECT_EQ(XPAL_DLinkList_Get_PriorNode(list_, &data), XPAL_DLINK_ERR_NOPRIOR);
  EXPECT_EQ(data, nullptr);
  // Reading the next node also moves the cursor, here from 0 to 1. That is why one NextPtr reaches
  // 2 and the second already fails, leaving the cursor on 2.
  EXPECT_EQ(XPAL_DLinkList_Get_NextNode(list_, &data), XPAL_DLINK_OK);
  EXPECT_EQ(*static_cast<int *>(data), 1);
  EXPECT_EQ(XPAL_DLinkList_NextPtr(list_), XPAL_DLINK_OK);
  EXPECT_EQ(XPAL_DLinkList_NextPtr(list_), XPAL_DLINK_ERR_NONEXT);
  EXPECT_EQ(Current(), 2);
  EXPECT_EQ(XPAL_DLinkList_PriorPtr(list_), XPAL_DLINK_OK);
  EXPECT_EQ(Current(), 1);
  // Reading head or tail leaves the cursor alone: it is still on 1 after both calls.
  EXPECT_EQ(XPAL_DLinkList_Get_HeadNode(list_, &data), XPAL_DLINK_OK);
  EXPECT_EQ(*static_cast<int *>(data), 0);
  EXPECT_EQ(XPAL_DLinkList_Get_TailNode(list_, &data), XPAL_DLINK_OK);
  EXPECT_EQ(*static_cast<int *>(data), 2);
  EXPECT_EQ(Current(), 1);
  uint32_t count = 0;
  EXPECT_EQ(XPAL_DLinkList_Get_NodeNumber(list_, &count), XPAL_DLINK_OK);
  EXPECT_EQ(count, 3u);
}

TEST_F(DLinkList, EmptyListAndNullArgumentsInCheckOrder)
{
  void *data = &values_[0];
  EXPECT_EQ(XPAL_DLinkList_Get_CurNode(nullptr, &data), XPAL_DLINK_ERR_PARAM);
  EXPECT_EQ(XPAL_DLinkList_Get_CurNode(list_, nullptr), XPAL_DLINK_ERR_PARAM);
  EXPECT_EQ(XPAL_DLinkList_Get_CurNode(list_, &data), XPAL_DLINK_ERR_EMPTY);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(XPAL_DLinkList_Get_HeadNode(list_, &data), XPAL_DLINK_ERR_EMPTY);
  EXPECT_EQ(XPAL_DLinkList_Remove_TailNode(list_, &data), XPAL_DLINK_ERR_EMPTY);
  EXPECT_EQ(XPAL_DLinkList_NextPtr(list_), XPAL_DLINK_ERR_EMPTY);
  // The list is empty here too, yet the null visitor decides the result: arguments are checked
  // before emptiness. The null key below shows the same order for Query.
  EXPECT_EQ(XPAL_DLinkList_Process_List(list_, nullptr, nullptr, nullptr), XPAL_DLINK_ERR_PARAM);
  int key = 1;
  data = &values_[0];
  EXPECT_EQ(XPAL_DLinkList_Query(list_, &key, nullptr, &data), XPAL_DLINK_ERR_EMPTY);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(XPAL_DLinkList_Query(list_, nullptr, nullptr, &data), XPAL_DLINK_ERR_PARAM);
}

TEST_F(DLinkList, UnlinkMendsBothLinksAndMovesTheCursor)
{
  struct Case {
    int remove;
    std::vector<int> want;
    int current;  // -1: none
  };
  // Middle: the next node becomes current; last: the previous one.
  const Case cases[] = {
      {2, {0, 1, 3, 4}, 3}, {4, {0, 1, 3}, 3}, {0, {1, 3}, 1}, {3, {1}, 1}, {1, {}, -1}};
  Fill(5);
  for (const Case &c : cases) {
    void *data = nullptr;
    ASSERT_EQ(XPAL_DLinkList_Remove(list_, &c.remove, nullptr, &data), XPAL_DLINK_OK);
    EXPECT_EQ(*static_cast<int *>(data), c.remove);
    EXPECT_EQ(Check(), c.want);
    // Once the last element is gone there is no current node, and Current would record a failure.
    if (c.current >= 0) {
      EXPECT_EQ(Current(), c.current);
    }
  }
  // The key 9 matches nothing, but on an empty list the status is EMPTY; NOTFOUND needs at least
  // one node to search.
  int key = 9;
  void *data = nullptr;
  EXPECT_EQ(XPAL_DLinkList_Remove(list_, &key, nullptr, &data), XPAL_DLINK_ERR_EMPTY);
  Fill(2);
  EXPECT_EQ(XPAL_DLinkList_Remove(list_, &key, nullptr, &data), XPAL_DLINK_ERR_NOTFOUND);
}

TEST_F(DLinkList, RemoveCurrentHeadAndTail)
{
  Fill(5);
  void *data = nullptr;
  int key = 2;
  // A successful search leaves the cursor on the match. Fill had left it on 4, so removing the
  // current node returns 2 only because of this query.
  ASSERT_EQ(XPAL_DLinkList_Query(list_, &key, nullptr, &data), XPAL_DLINK_OK);
  ASSERT_EQ(XPAL_DLinkList_Remove_CurNode(list_, &data), XPAL_DLINK_OK);
  EXPECT_EQ(*static_cast<int *>(data), 2);
  EXPECT_EQ(Check(), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(Current(), 3);
  ASSERT_EQ(XPAL_DLinkList_Remove_HeadNode(list_, &data), XPAL_DLINK_OK);
  EXPECT_EQ(*static_cast<int *>(data), 0);
  EXPECT_EQ(Check(), (std::vector<int>{1, 3, 4}));
  // The cursor stood on 3, and removing the head moved it to the new head 1. Removing the tail
  // below likewise moves it to the new tail 3.
  EXPECT_EQ(Current(), 1);
  ASSERT_EQ(XPAL_DLinkList_Remove_TailNode(list_, &data), XPAL_DLINK_OK);
  EXPECT_EQ(*static_cast<int *>(data), 4);
  EXPECT_EQ(Check(), (std::vector<int>{1, 3}));
  EXPECT_EQ(Current(), 3);
  EXPECT_EQ(XPAL_DLinkList_Delete_TailNode(list_), XPAL_DLINK_OK);
  EXPECT_EQ(XPAL_DLinkList_Delete_HeadNode(list_), XPAL_DLINK_OK);
  EXPECT_EQ(Check(), std::vector<int>{});
  // Only the two Delete calls reach the destroy function, tail 3 before head 1. The Remove calls
  // above handed their data back to the caller instead.
  EXPECT_EQ(g_destroyed, (std::vector<int *>{&values_[3], &values_[1]}));
  EXPECT_EQ(XPAL_DLinkList_Delete_CurNode(list_), XPAL_DLINK_ERR_EMPTY);
}

TEST_F(DLinkList, DeleteAndDeinitHandDataToTheDestroyFunction)
{
  Fill(3);
  int key = 1;
  EXPECT_EQ(XPAL_DLinkList_Delete(list_, &key, nullptr), XPAL_DLINK_OK);
  EXPECT_EQ(g_destroyed, std::vector<int *>{&values_[1]});
  XpalDLinkList *other = nullptr;
  ASSERT_EQ(XPAL_DLinkList_Init(nullptr, Destroy, &other), XPAL_DLINK_OK);
  ASSERT_EQ(XPAL_DLinkList_Insert(other, &values_[6], 0), XPAL_DLINK_OK);
  ASSERT_EQ(XPAL_DLinkList_Insert(other, &values_[7], 0), XPAL_DLINK_OK);
  // A null compare argument falls back on the function given to Init; this list was given none, so
  // the delete is refused and both elements stay.
  EXPECT_EQ(XPAL_DLinkList_Delete(other, &key, nullptr), XPAL_DLINK_ERR_PARAM);  // no compare
  EXPECT_EQ(XPAL_DLinkList_Deinit(other, 0), XPAL_DLINK_OK);
  // One element from the delete on list_ plus the two still in the other list when it was
  // deinitialised make 3.
  EXPECT_EQ(g_destroyed.size(), 3u);
}

// State of one walk, handed to the visitor as its first argument. A value of -1 in removeAt or
// stopAt matches no element and so turns that action off.
struct Walk {
  XpalDLinkList *list;
  std::vector<int> visited;
  int removeAt;
  int stopAt;
};

int32_t Visit(void *arg1, void *data, void *arg2)
{
  Walk *w = static_cast<Walk *>(arg1);
  (void)arg2;
  int v = *static_cast<int *>(data);
  w->visited.push_back(v);
  if (v == w->removeAt) {
    void *removed = nullptr;
    XPAL_DLinkList_Remove_CurNode(w->list, &removed);
    // Disarmed after one use, because the walk may call the visitor again after a removal.
    w->removeAt = -1;
  }
  // A nonzero result ends the walk, which Process_List reports as STOPPED.
  return v == w->stopAt;
}

TEST_F(DLinkList, VisitorWalk)
{
  Fill(4);
  struct Case {
    int removeAt;
    int stopAt;
    int32_t result;
    std::vector<int> visited;
  };
  // Removing the current node continues with the next; removing the last
  // node visits the one before it again.
  const Case cases[] = {{-1, -1, XPAL_DLINK_OK, {0, 1, 2, 3}},
                        {1, -1, XPAL_DLINK_OK, {0, 1, 2, 3}},
                        {3, -1, XPAL_DLINK_OK, {0, 2, 3, 2}},
                        {-1, 2, XPAL_DLINK_ERR_STOPPED, {0, 2}}};
  for (const Case &c : cases) {
    Walk w{list_, {}, c.removeAt, c.stopAt};
    EXPECT_EQ(XPAL_DLinkList_Process_List(list_, Visit, &w, nullptr), c.result);
    EXPECT_EQ(w.visited, c.visited);
    Check();
  }
  EXPECT_EQ(Check(), (std::vector<int>{0, 2}));
  // The stopped walk leaves the cursor on the node where the visitor ended it.
  EXPECT_EQ(Current(), 2);
}

}  // namespace
