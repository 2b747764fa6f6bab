// Drives a jitter buffer with drawn operations: packets numbered by drawn 16-bit sequence
// numbers extended as a receiver extends them (or by any 32-bit number), quiet additions,
// placeholders, reads, removals, ticks of drawn length, markers and resets. After every
// step the data list must be a sound list in ascending order, and at the end every pool
// buffer must be back in the pool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_reader.h"
#include "rtp_jb.h"

namespace {

using h264enc_fuzz::Reader;

void Check(bool ok)
{
  if (!ok) {
    std::abort();
  }
}

// Walks the ring forward from the head, which is a bare node and not a buffer. The back link is
// tested before each advance, and the count bound ends a walk caught in a loop: the last node of a
// list holding all 12134 pool buffers is tested at count 12133, so one more node aborts.
void CheckList(const RtpList &list, bool ascending)
{
  uint32_t count = 0;
  const RtpBuffer *prev = nullptr;
  for (const RtpList *n = list.pstNext; n != &list; n = n->pstNext) {
    Check(n->pstHead == &list && n->pstNext->pstPrev == n && count < 12134);
    // The node sits inside its buffer, so subtracting the member's offset gives the buffer's
    // start.
    const RtpBuffer *b = reinterpret_cast<const RtpBuffer *>(reinterpret_cast<const uint8_t *>(n) -
                                                             offsetof(RtpBuffer, stNode));
    Check(b->ucRefCount != 0);
    // Equal neighbours pass; only a step down aborts.
    Check(!ascending || prev == nullptr || prev->uiSeqNum <= b->uiSeqNum);
    prev = b;
    count++;
  }
  Check(count == list.uiCount);
}

// An empty list points at itself, so a list must not be copied or moved after this.
void InitList(RtpList *list)
{
  list->pstNext = list;
  list->pstPrev = list;
  list->pstHead = list;
  list->uiCount = 0;
}

struct Driver {
  RtpList data, recovery, target;
  RtpJitterBuffer *jb = nullptr;
  uint32_t newest = 0;

  uint32_t DrawSeq(Reader &in)
  {
    const uint8_t how = in.byte();
    if (how < 0xF0) {  // a 16-bit number near the newest one
      // A negative draw wraps as unsigned and still subtracts. With newest 65534, a draw of 5
      // gives 65539, cut to 3, which must then be extended past the wrap.
      const uint16_t seq = static_cast<uint16_t>(newest + static_cast<uint32_t>(in.draw(-64, 64)));
      const uint32_t index = RtpUtilSeq2Idx(newest, seq);
      // A late packet leaves newest alone, so it only moves forward here.
      newest = index > newest ? index : newest;
      return index;
    }
    // Any 32-bit number, with newest untouched, so later draws stay near the old position.
    return in.word();
  }

  void AddPacket(uint32_t seq, uint32_t len, bool quiet)
  {
    RtpBuffer *b = RtpAllocBufferType(0);
    if (b == nullptr) {
      return;
    }
    b->uiSeqNum = seq;
    b->uiLen = len;
    const uint32_t r = quiet ? RtpAddData2SeqBuffWithoutCallback(jb, b) : RtpAddData2SeqBuff(jb, b);
    // A refused buffer still belongs to the caller; without this free the pool check at the end
    // would abort.
    if (r != 0) {
      RtpFreeBuffer(b);
    }
  }

  void Step(Reader &in)
  {
    switch (in.byte() % 15) {
      case 0:
      case 1:
      case 2:
        AddPacket(DrawSeq(in), static_cast<uint32_t>(in.draw(0, 200)), false);
        break;
      case 3:
        AddPacket(DrawSeq(in), 10, true);
        break;
      case 4:
        (void)RtpAddRecover2SeqBuff(jb, DrawSeq(in), in.word());
        break;
      case 5:
        (void)RtpReadNextData(jb, in.byte() & 1u);
        break;
      case 6:
        RtpFreeBuffer(RtpGetDataSeqBuff(jb, DrawSeq(in)));
        break;
      case 7:
        (void)RtpFreeSpecifcByIdx(jb, DrawSeq(in));
        break;
      case 8:
        // Peeking leaves the buffer in the list, so it is removed through the jitter buffer and
        // not freed here.
        if (RtpBuffer *b = RtpPeekDataSeqBuff(jb, DrawSeq(in))) {
          (void)RtpFreeSpecifcIdx(jb, b);
        }
        break;
      case 9:
        RtpClearList(jb, DrawSeq(in));
        break;
      case 10:
        RtpDiscardJitterBuffer(jb, 0, DrawSeq(in));
        break;
      case 11:
        (void)RtpFlushJitterBuffer(jb, static_cast<uint32_t>(in.draw(0, 250)) * 1000u);
        break;
      case 12:
        RtpSetSeqBuffMarker(jb, DrawSeq(in), static_cast<uint32_t>(in.draw(0, 3)));
        break;
      case 13:
        // With an odd byte the reset is given target, which is emptied at once so that no buffer
        // stays there until the final pool check.
        RtpResetJitterBuffer(jb, (in.byte() & 1u) != 0 ? &target : nullptr);
        RtpClearBuffList(&target);
        break;
      default:
        (void)RtpPeekNextRecvery(jb, RtpGetReadPointer(jb));
        RtpSetJbInterval(jb, static_cast<uint32_t>(in.draw(0, 200)));
        RtpSetUserPktDelayCalcInterval(jb, static_cast<uint32_t>(in.draw(0, 200)) * 1000u);
        break;
    }
  }
};

// Gaps get placeholders, as a receive session files them.
void OnLost(uint64_t user, uint32_t first, uint32_t count)
{
  const Driver *d = reinterpret_cast<const Driver *>(static_cast<uintptr_t>(user));
  // A raw 32-bit number can open a huge gap; the cap keeps one step short and the pool from
  // draining.
  for (uint32_t i = 0; i < count && i < 64; i++) {
    (void)RtpAddRecover2SeqBuff(d->jb, first + i, 0);
  }
}

const RtpJbCallbacks kEvents = {OnLost, nullptr, nullptr, nullptr, nullptr};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  return RtpInit() == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  Reader in(data, size);
  Driver d;
  InitList(&d.data);
  InitList(&d.recovery);
  InitList(&d.target);
  const uint32_t keepBack = static_cast<uint32_t>(in.draw(0, 200));
  d.newest = in.word();
  // OnLost casts this back to the driver, so d must outlive the jitter buffer.
  const uint64_t user = reinterpret_cast<uintptr_t>(&d);
  if (RtpCreateJitterBuffer(user, &d.data, &d.recovery, &kEvents, keepBack, &d.jb) != 0) {
    return 0;
  }
  for (int steps = 0; !in.empty() && steps < 2000; steps++) {
    d.Step(in);
    CheckList(d.data, true);
    // Only links and count are checked here, not the order.
    CheckList(d.recovery, false);
  }
  RtpFreeJitterBuffer(&d.jb);
  Check(d.data.uiCount == 0 && d.recovery.uiCount == 0);
  // Pool indices start at 1. The pool outlives the input, so a leak is caught on the input that
  // caused it.
  for (uint32_t i = 1; i <= 12134; i++) {
    Check(RtpGetBufferByIndex(i)->ucRefCount == 0);
  }
  return 0;
}
