// Doubly linked list of items holding an untyped pointer or an unsigned value;
// the list owns its items, never what they point to.
#pragma once

#include "critical_section_wrapper.h"

namespace lvx_engine {

class ListItem {
  friend class ListWrapper;

 public:
  explicit ListItem(const void *ptr);
  explicit ListItem(const unsigned int item);
  virtual ~ListItem();

  void *GetItem() const;
  unsigned int GetUnsignedItem() const;

 protected:
  const void *item_ptr_;
  ListItem *next_;
  ListItem *prev_;
  const unsigned int item_;
};

// The allocating pushes and the inserts take the list's own lock; everything
// else does not: callers sharing a list hold their own lock around it.
class ListWrapper {
 public:
  ListWrapper();
  virtual ~ListWrapper();

  unsigned int GetSize() const;
  int PushBack(const void *ptr);
  int PushBack(const unsigned int item_id);
  int PushFront(const void *ptr);
  int PushFront(const unsigned int item_id);
  int PushBackImpl(ListItem *item);
  int PushFrontImpl(ListItem *item);
  int PushbackMove(ListItem *item);
  int PopFront();
  int PopBack();
  // Unlinks the first item without deleting it; the caller owns it then.
  int PopFrontMove();
  bool Empty() const;
  ListItem *First() const;
  ListItem *Last() const;
  ListItem *Next(ListItem *item) const;
  ListItem *Previous(ListItem *item) const;
  int Erase(ListItem *item);
  int Insert(ListItem *existing_previous_item, ListItem *new_item);
  int InsertBefore(ListItem *existing_next_item, ListItem *new_item);

 private:
  // Runs one push under the list's lock.
  int PushLocked(ListItem *item, int (ListWrapper::*push)(ListItem *));
  // The back and front forms share these bodies: `outward` is the item link that
  // points away from the list on the side worked on, `inward` the opposite link,
  // `end` the list end on that side.
  int PushAtEnd(ListItem *item, ListItem *ListItem::*outward, ListItem *ListItem::*inward,
                ListItem *ListWrapper::*end, ListItem *ListWrapper::*other_end);
  int InsertBeside(ListItem *existing_item, ListItem *new_item, ListItem *ListItem::*outward,
                   ListItem *ListItem::*inward, ListItem *ListWrapper::*end);

  ListItem *first_;
  ListItem *last_;
  CriticalSectionWrapper *critical_section_;
  unsigned int size_;
};

}  // namespace lvx_engine
