/*
 * Implements a doubly linked list whose nodes carry either a pointer or an unsigned number. Both
 * ends share one push routine and one insert routine, told by member pointers which direction to
 * work in. The list owns its nodes and deletes them on erase, but leaves alone what they point to.
 * Pushes and inserts take the critical section; erasing, popping, walking and PushbackMove do not,
 * so threads sharing a list must serialise those themselves.
 */
#include "list_wrapper.h"

#include "trace.h"

namespace lvx_engine {

ListItem::ListItem(const void *ptr) : item_ptr_(ptr), next_(nullptr), prev_(nullptr), item_(0) {}

ListItem::ListItem(const unsigned int item)
    : item_ptr_(nullptr), next_(nullptr), prev_(nullptr), item_(item)
{
}

ListItem::~ListItem() {}

void *ListItem::GetItem() const
{
  return const_cast<void *>(item_ptr_);
}

unsigned int ListItem::GetUnsignedItem() const
{
  return item_;
}

ListWrapper::ListWrapper()
    : first_(nullptr),
      last_(nullptr),
      critical_section_(CriticalSectionWrapper::CreateCriticalSection(LockReentry::kNone)),
      size_(0)
{
}

ListWrapper::~ListWrapper()
{
  if (!Empty()) {
    LVX_TRACE(kTraceDebug, -1, "Potential memory leak in ListWrapper");
    // Erase moves first_ on to the next node; once the list is empty it gets null and returns -1,
    // which ends the loop.
    while (Erase(first_) == 0) {
    }
  }
  delete critical_section_;
}

unsigned int ListWrapper::GetSize() const
{
  return size_;
}

int ListWrapper::PushBack(const void *ptr)
{
  return PushLocked(new ListItem(ptr), &ListWrapper::PushBackImpl);
}

int ListWrapper::PushBack(const unsigned int item_id)
{
  return PushLocked(new ListItem(item_id), &ListWrapper::PushBackImpl);
}

int ListWrapper::PushFront(const void *ptr)
{
  return PushLocked(new ListItem(ptr), &ListWrapper::PushFrontImpl);
}

int ListWrapper::PushFront(const unsigned int item_id)
{
  return PushLocked(new ListItem(item_id), &ListWrapper::PushFrontImpl);
}

// push must be one of the Impl functions, which take no lock themselves.
int ListWrapper::PushLocked(ListItem *item, int (ListWrapper::*push)(ListItem *))
{
  critical_section_->Enter();
  const int result = (this->*push)(item);
  critical_section_->Leave();
  return result;
}

int ListWrapper::PushBackImpl(ListItem *item)
{
  return PushAtEnd(item, &ListItem::next_, &ListItem::prev_, &ListWrapper::last_,
                   &ListWrapper::first_);
}

int ListWrapper::PushFrontImpl(ListItem *item)
{
  return PushAtEnd(item, &ListItem::prev_, &ListItem::next_, &ListWrapper::first_,
                   &ListWrapper::last_);
}

// Links item at one end: outward is the link that points past that end, inward the one back into
// the list. Pushing C at the back of A, B sets C.prev_ to B, B.next_ to C and last_ to C. The
// outward link of item is not written, so item must arrive with both links null, as the
// constructor and PopFrontMove leave it.
int ListWrapper::PushAtEnd(ListItem *item, ListItem *ListItem::*outward,
                           ListItem *ListItem::*inward, ListItem *ListWrapper::*end,
                           ListItem *ListWrapper::*other_end)
{
  if (item == nullptr) {
    return -1;
  }
  if (Empty()) {
    this->*other_end = item;
  } else {
    item->*inward = this->*end;
    (this->*end)->*outward = item;
  }
  this->*end = item;
  ++size_;
  return 0;
}

// The node must not be linked in any list; this list owns it afterwards.
int ListWrapper::PushbackMove(ListItem *item)
{
  return PushBackImpl(item);
}

int ListWrapper::PopFront()
{
  return Empty() ? -1 : Erase(first_);
}

int ListWrapper::PopBack()
{
  return Empty() ? -1 : Erase(last_);
}

// Unlinks the first node without deleting it and returns only a status, so the caller must fetch
// the node with First beforehand and owns it from then on.
int ListWrapper::PopFrontMove()
{
  if (first_ == nullptr || size_ == 0) {
    return -1;
  }
  ListItem *item = first_;
  --size_;
  first_ = item->next_;
  if (first_ != nullptr) {
    first_->prev_ = nullptr;
  } else {
    last_ = nullptr;
    size_ = 0;
  }
  item->next_ = nullptr;
  item->prev_ = nullptr;
  return 0;
}

bool ListWrapper::Empty() const
{
  return first_ == nullptr && last_ == nullptr;
}

ListItem *ListWrapper::First() const
{
  return first_;
}

ListItem *ListWrapper::Last() const
{
  return last_;
}

ListItem *ListWrapper::Next(ListItem *item) const
{
  return item == nullptr ? nullptr : item->next_;
}

ListItem *ListWrapper::Previous(ListItem *item) const
{
  return item == nullptr ? nullptr : item->prev_;
}

// A node with a neighbour is taken to be in this list without a check. Erasing B from A, B, C sets
// A.next_ to C and C.prev_ to A. The node is deleted, so a loop must fetch Next before it erases.
int ListWrapper::Erase(ListItem *item)
{
  if (item == nullptr) {
    return -1;
  }
  if (item->prev_ == nullptr && item->next_ == nullptr) {
    // Without neighbours it must be this list's single item; anything else
    // belongs to another list or to none.
    if (size_ != 1 || first_ != item || last_ != item) {
      LVX_TRACE(kTraceDebug, -1,
                "something wrong with this item=%p,size_=%d, fisrt_=%p, last_=%p, leak instead "
                "of crash!",
                static_cast<void *>(item), size_, static_cast<void *>(first_),
                static_cast<void *>(last_));
      return -1;
    }
    first_ = nullptr;
    last_ = nullptr;
  } else {
    if (item->prev_ != nullptr) {
      item->prev_->next_ = item->next_;
    } else {
      first_ = item->next_;
    }
    if (item->next_ != nullptr) {
      item->next_->prev_ = item->prev_;
    } else {
      last_ = item->prev_;
    }
  }
  item->next_ = nullptr;
  item->prev_ = nullptr;
  delete item;
  --size_;
  return 0;
}

int ListWrapper::Insert(ListItem *existing_previous_item, ListItem *new_item)
{
  return InsertBeside(existing_previous_item, new_item, &ListItem::next_, &ListItem::prev_,
                      &ListWrapper::last_);
}

int ListWrapper::InsertBefore(ListItem *existing_next_item, ListItem *new_item)
{
  return InsertBeside(existing_next_item, new_item, &ListItem::prev_, &ListItem::next_,
                      &ListWrapper::first_);
}

// Inserting B after A in A, C gives B.prev_ = A, B.next_ = C, C.prev_ = B and A.next_ = B. A null
// position is accepted only while the list is empty.
int ListWrapper::InsertBeside(ListItem *existing_item, ListItem *new_item,
                              ListItem *ListItem::*outward, ListItem *ListItem::*inward,
                              ListItem *ListWrapper::*end)
{
  if (new_item == nullptr) {
    return -1;
  }
  critical_section_->Enter();
  int result = 0;
  if (existing_item == nullptr) {
    if (Empty()) {
      result = PushBackImpl(new_item);
    } else {
      // The list has taken the node even though the insert fails, so the caller must not use it
      // after this.
      delete new_item;
      result = -1;
    }
  } else {
    new_item->*inward = existing_item;
    // Copied before the link of existing_item is overwritten below, or the nodes beyond it would
    // be lost.
    new_item->*outward = existing_item->*outward;
    if (existing_item->*outward != nullptr) {
      (existing_item->*outward)->*inward = new_item;
    } else {
      this->*end = new_item;
    }
    existing_item->*outward = new_item;
    ++size_;
  }
  critical_section_->Leave();
  return result;
}

}  // namespace lvx_engine
