// A fixed history of the bandwidth manager: newest entry at index 0, each push
// shifts the rest by one place and drops the oldest. Never allocates.
#pragma once

#include <stddef.h>

namespace lvx_engine {

template <typename T, size_t N>
class BweHistory {
 public:
  explicit BweHistory(T initial = T())
  {
    Fill(initial);
  }

  void Fill(T value)
  {
    for (size_t i = 0; i < N; ++i) {
      _entries[i] = value;
    }
  }

  void Push(T value)
  {
    for (size_t i = N - 1; i > 0; --i) {
      _entries[i] = _entries[i - 1];
    }
    _entries[0] = value;
  }

  const T &operator[](size_t i) const
  {
    return _entries[i];
  }

  static constexpr size_t Size()
  {
    return N;
  }

 private:
  T _entries[N];
};

}  // namespace lvx_engine
