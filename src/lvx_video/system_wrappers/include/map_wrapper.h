// Ordered map from a signed 64-bit key to an untyped value it does not own.
#pragma once

#include <stdint.h>

#include <map>

namespace lvx_engine {

class MapItem {
 public:
  MapItem(int64_t id, void *item);
  virtual ~MapItem();

  void *GetItem();
  int64_t GetId();
  unsigned int GetUnsignedId();  // the low 32 bits of the key
  void SetItem(void *item);

 private:
  friend class MapWrapper;
  void *item_;
  int64_t id_;
};

// No lock: callers guard it with their own critical section.
class MapWrapper {
 public:
  MapWrapper();
  ~MapWrapper();

  // Always a new item; for a key already present the earlier item is left
  // untouched (a caller may still hold it) and the entry points at the new one.
  int Insert(int64_t id, void *ptr);
  int Erase(MapItem *item);
  int Erase(int64_t id);
  int Size() const;
  MapItem *First() const;
  MapItem *Last() const;
  MapItem *Next(MapItem *item) const;
  MapItem *Previous(MapItem *item) const;
  MapItem *Find(int64_t id) const;

 private:
  std::map<int64_t, MapItem *> map_;
};

}  // namespace lvx_engine
