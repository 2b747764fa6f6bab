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

// GetInterface's step: one more reference on the engine's implementation of
// an interface, handed out as that interface; null for no engine.
template <class Impl>
Impl *ViEAddInterfaceReference(Impl *impl)
{
  if (impl == nullptr) {
    return nullptr;
  }
  ++static_cast<ViERefCount &>(*impl);
  return impl;
}

}  // namespace lvx_engine
