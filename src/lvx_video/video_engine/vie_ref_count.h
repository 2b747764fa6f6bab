// Reference count of one engine interface; the engine refuses deletion while
// any interface is still held.
#pragma once

namespace lvx_engine {

class CriticalSectionWrapper;

class ViERefCount {
 public:
  ViERefCount();
  ~ViERefCount();

  ViERefCount &operator++();
  ViERefCount &operator--();
  int GetCount() const;
  void Reset();

 private:
  ViERefCount(const ViERefCount &) = delete;
  ViERefCount &operator=(const ViERefCount &) = delete;

  int _count;
  CriticalSectionWrapper *_crit;
};

}  // namespace lvx_engine
