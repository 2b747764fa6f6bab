// Fuzzes the scanf family: a format and an input text from the data, one
// destination of the exact size the conversion writes for each argument the
// format names, and %c/%s/%[ buffers of capacities the data chooses, each
// allocated to exactly that capacity so that any write past it is caught.
// Input goes through sscanf_s, or through fscanf_s on a memory file (NUL
// bytes and buffer refills included).
#include <fuzzer/FuzzedDataProvider.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checked_string.h"

namespace {

constexpr size_t kMaxSlots = 8;
constexpr size_t kMaxFormat = 64;

// One argument group the engine fetches: a pointer, and for strings the
// capacity after it.
struct Slot {
  bool isString;
  bool wide;
  size_t bytes;  // what the conversion may write (strings: by capacity)
  void *ptr;
  unsigned int capacity;
};

// --- Which arguments a format takes, from the documented parsing rules. ---

struct Conv {
  bool suppress = false;
  bool widthSet = false;
  long width = 0;
  int size = 2;  // 0 char, 1 short, 2 int, 3 long, 4 long long
  bool is64 = false;
  int wide = 0;  // 0 unset, 1 narrow, 2 wide
  unsigned char letter = 0;
};

// Parses after a '%'; returns the position after the letter, or nullptr for
// a width beyond the limit.
const unsigned char *ParseConversion(const unsigned char *p, Conv *s)
{
  for (;;) {
    while (*p >= '0' && *p <= '9') {
      if (s->width > 21474836) {
        return nullptr;
      }
      s->width = s->width * 10 + (*p++ - '0');
      s->widthSet = true;
    }
    unsigned char c = *p;
    if (c != 0) {
      p++;
    }
    switch (c) {
      case '*':
        s->suppress = true;
        continue;
      case 'F':
      case 'N':
        continue;
      case 'h':
        s->size = s->size > 0 ? s->size - 1 : 0;
        s->wide = 1;
        continue;
      case 'l':
        if (*p == 'l') {
          p++;
          s->size = 4;
          s->is64 = true;
        } else {
          s->size = 3;
          s->is64 = sizeof(long) == 8;
          s->wide = 2;
        }
        continue;
      case 'j':
      case 'L':
      case 'q':
      case 't':
      case 'z':
        s->size = 4;
        s->is64 = c == 't' ? sizeof(ptrdiff_t) == 8 : c == 'z' ? sizeof(size_t) == 8 : true;
        continue;
      case 'w':
        s->wide = 2;
        continue;
      case 'I':
        if (p[0] == '3' && p[1] == '2') {
          p += 2;
          continue;
        }
        s->is64 = true;
        if (p[0] == '6' && p[1] == '4') {
          p += 2;
          continue;
        }
        if (*p != 0 && std::strchr("dioxX", *p) != nullptr) {
          continue;
        }
        break;
      default:
        break;
    }
    if (s->wide == 0) {
      s->wide = (c == 'C' || c == 'S') ? 2 : 1;
    }
    s->letter = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    if (s->letter == 'p') {
      s->is64 = sizeof(void *) == 8;
    }
    return p;
  }
}

// Skips a %[ set; nullptr when it is not closed.
const unsigned char *SkipSet(const unsigned char *p)
{
  if (*p == '^') {
    p++;
  }
  if (*p == ']') {
    p++;
  }
  while (*p != ']') {
    if (*p == 0) {
      return nullptr;
    }
    p++;
  }
  return p + 1;
}

size_t IntegerBytes(const Conv &s)
{
  return s.is64 ? 8 : s.size == 0 ? 1 : s.size == 1 ? 2 : 4;
}

// The argument groups the engine will fetch, at most kMaxSlots; the format
// is cut before a conversion that would need more.
std::vector<Slot> PlanSlots(std::string *format)
{
  std::vector<Slot> slots;
  const unsigned char *begin = reinterpret_cast<const unsigned char *>(format->c_str());
  const unsigned char *p = begin;
  while (*p != 0) {
    if (*p != '%') {
      p++;
      continue;
    }
    const unsigned char *start = p;
    Conv s;
    p = ParseConversion(p + 1, &s);
    if (p == nullptr) {
      break;  // scanning stops here
    }
    bool string = std::strchr("cs[{", s.letter) != nullptr && s.letter != 0;
    bool number = s.letter != 0 && std::strchr("dioupxefgn", s.letter) != nullptr;
    bool stops = false;
    if (s.letter == '[') {
      p = SkipSet(p);
      stops = p == nullptr;
    }
    // Width 0 stops the scan, but the caller still passes that conversion's
    // arguments (and the clearing of an empty input takes them).
    stops = stops || s.letter == '{' || (s.widthSet && s.width == 0);
    if (!s.suppress && (string || number)) {
      if (slots.size() == kMaxSlots) {
        format->resize(static_cast<size_t>(start - begin));
        break;
      }
      Slot slot{string, s.wide == 2, 0, nullptr, 0};
      if (number) {
        slot.bytes =
            std::strchr("efg", s.letter) != nullptr ? (s.size >= 3 ? 8 : 4) : IntegerBytes(s);
      }
      slots.push_back(slot);
    }
    if (stops) {
      break;
    }
  }
  return slots;
}

// A matched literal byte with the high bit takes the next format byte with
// it; a '%' there would be matched as text, so the harness keeps none.
void KeepConversionsVisible(std::string *format)
{
  for (size_t i = 0; i + 1 < format->size(); i++) {
    if ((static_cast<unsigned char>((*format)[i]) & 0x80) != 0 && (*format)[i + 1] == '%') {
      (*format)[i + 1] = '_';
    }
  }
}

unsigned int DrawCapacity(uint8_t v, bool wide)
{
  if (v == 255) {
    return 0x80000000u;  // beyond every limit
  }
  if (v == 254) {
    return wide ? 0x20000000u : 0x80000000u;
  }
  return v % 96;
}

struct Call {
  const char *input;
  std::FILE *file;
  const char *format;

  template <class... A>
  int Scan(A... args) const
  {
    return file != nullptr ? fscanf_s(file, format, args...) : sscanf_s(input, format, args...);
  }
};

// Calls with exactly the argument types the engine fetches: void * for each
// pointer, unsigned int for each capacity.
template <size_t Depth, class... A>
int CallWithSlots(const Call &call, const std::vector<Slot> &slots, A... args)
{
  if constexpr (Depth == kMaxSlots) {
    return call.Scan(args...);
  } else {
    if (Depth == slots.size()) {
      return call.Scan(args...);
    }
    const Slot &s = slots[Depth];
    if (s.isString) {
      return CallWithSlots<Depth + 1>(call, slots, args..., s.ptr, s.capacity);
    }
    return CallWithSlots<Depth + 1>(call, slots, args..., s.ptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  FuzzedDataProvider fdp(data, size);
  uint8_t flags = fdp.ConsumeIntegral<uint8_t>();
  std::string format = fdp.ConsumeRandomLengthString(kMaxFormat);
  std::vector<uint8_t> capacities = fdp.ConsumeBytes<uint8_t>(kMaxSlots);
  capacities.resize(kMaxSlots, 16);
  std::string input = fdp.ConsumeRemainingBytesAsString();

  std::setlocale(LC_CTYPE, (flags & 2) != 0 ? "C.UTF-8" : "C");
  KeepConversionsVisible(&format);
  std::vector<Slot> slots = PlanSlots(&format);
  size_t nullSlot = (flags & 4) != 0 ? (flags >> 4) % kMaxSlots : kMaxSlots;
  for (size_t i = 0; i < slots.size(); i++) {
    Slot &s = slots[i];
    if (s.isString) {
      s.capacity = DrawCapacity(capacities[i], s.wide);
      unsigned int usable = s.capacity > 0x1000 ? 0 : s.capacity;  // over the limit: never written
      s.bytes = usable * (s.wide ? sizeof(wchar_t) : 1);
    }
    s.ptr = i == nullSlot ? nullptr : std::malloc(s.bytes);
  }

  std::FILE *file = nullptr;
  if ((flags & 1) != 0 && !input.empty()) {
    file = fmemopen(&input[0], input.size(), "r");
  }
  Call call{input.c_str(), file, format.c_str()};
  int ret = CallWithSlots<0>(call, slots);
  if (ret < -1 || ret > static_cast<int>(slots.size())) {
    __builtin_trap();
  }
  if (file != nullptr) {
    long pos = std::ftell(file);
    if (pos < 0 || static_cast<size_t>(pos) > input.size()) {
      __builtin_trap();
    }
    std::fclose(file);
  }
  for (Slot &s : slots) {
    std::free(s.ptr);
  }
  return 0;
}
