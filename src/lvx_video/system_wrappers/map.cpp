/*
 * Keeps heap-allocated items in an ordered map, so First, Last, Next and Previous walk by
 * ascending or descending key. Insert allocates the item and Erase deletes it, while the value
 * inside stays the caller's. Walking and erasing by item look its key up again instead of keeping
 * an iterator.
 */
#include "map_wrapper.h"

#include "trace.h"

namespace lvx_engine {

MapItem::MapItem(int64_t id, void *item) : item_(item), id_(id) {}

MapItem::~MapItem() {}

void *MapItem::GetItem()
{
  return item_;
}

int64_t MapItem::GetId()
{
  return id_;
}

unsigned int MapItem::GetUnsignedId()
{
  // Key 0x100000005 gives 5, and key -1 gives 4294967295.
  return static_cast<unsigned int>(id_);
}

void MapItem::SetItem(void *item)
{
  item_ = item;
}

MapWrapper::MapWrapper() {}

MapWrapper::~MapWrapper()
{
  if (!map_.empty()) {
    LVX_TRACE(kTraceDebug, -1, "Potential memory leak in MapWrapper");
    while (!map_.empty()) {
      Erase(map_.begin()->first);
    }
  }
}

int MapWrapper::Insert(int64_t id, void *ptr)
{
  map_[id] = new MapItem(id, ptr);
  return 0;
}

// Only the key is taken from item, so the item deleted is the one the map holds under that key
// now.
int MapWrapper::Erase(MapItem *item)
{
  return item == nullptr ? -1 : Erase(item->id_);
}

int MapWrapper::Erase(int64_t id)
{
  auto it = map_.find(id);
  if (it == map_.end()) {
    return -1;
  }
  delete it->second;
  map_.erase(it);
  return 0;
}

int MapWrapper::Size() const
{
  return static_cast<int>(map_.size());
}

MapItem *MapWrapper::First() const
{
  return map_.empty() ? nullptr : map_.begin()->second;
}

MapItem *MapWrapper::Last() const
{
  return map_.empty() ? nullptr : map_.rbegin()->second;
}

// Reads the key from item, so fetch the next item before erasing this one. With keys 1, 5, 9, the
// item of 5 leads to 9, and that of 9 to null.
MapItem *MapWrapper::Next(MapItem *item) const
{
  if (item == nullptr) {
    return nullptr;
  }
  auto it = map_.find(item->id_);
  if (it == map_.end() || ++it == map_.end()) {
    return nullptr;
  }
  return it->second;
}

MapItem *MapWrapper::Previous(MapItem *item) const
{
  if (item == nullptr) {
    return nullptr;
  }
  auto it = map_.find(item->id_);
  if (it == map_.end() || it == map_.begin()) {
    return nullptr;
  }
  return (--it)->second;
}

MapItem *MapWrapper::Find(int64_t id) const
{
  auto it = map_.find(id);
  return it == map_.end() ? nullptr : it->second;
}

}  // namespace lvx_engine
