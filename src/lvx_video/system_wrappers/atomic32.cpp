/*
 * Wraps a 32-bit atomic counter whose arithmetic returns the new value. Increment and decrement go
 * through += and -=, which are sequentially consistent, while plain assignment and Value are
 * relaxed and so order no other memory.
 */
#include "atomic32_wrapper.h"

namespace lvx_engine {

Atomic32Wrapper::Atomic32Wrapper(int32_t initialValue) : value_(initialValue) {}

int32_t Atomic32Wrapper::operator++()
{
  return *this += 1;
}

int32_t Atomic32Wrapper::operator--()
{
  return *this -= 1;
}

// Added as unsigned: a counter that passes the end wraps like the 32-bit word it is.
int32_t Atomic32Wrapper::operator+=(int32_t value)
{
  uint32_t step = static_cast<uint32_t>(value);
  return static_cast<int32_t>(static_cast<uint32_t>(value_.fetch_add(value)) + step);
}

int32_t Atomic32Wrapper::operator-=(int32_t value)
{
  uint32_t step = static_cast<uint32_t>(value);
  return static_cast<int32_t>(static_cast<uint32_t>(value_.fetch_sub(value)) - step);
}

bool Atomic32Wrapper::CompareExchange(int32_t newValue, int32_t compareValue)
{
  // compareValue is a local copy, so the value found on a failed exchange is not passed back; the
  // caller sees only false.
  return value_.compare_exchange_strong(compareValue, newValue);
}

Atomic32Wrapper &Atomic32Wrapper::operator=(int32_t value)
{
  value_.store(value, std::memory_order_relaxed);
  return *this;
}

Atomic32Wrapper &Atomic32Wrapper::operator=(const Atomic32Wrapper &other)
{
  return *this = other.Value();
}

int32_t Atomic32Wrapper::Value() const
{
  return value_.load(std::memory_order_relaxed);
}

}  // namespace lvx_engine
