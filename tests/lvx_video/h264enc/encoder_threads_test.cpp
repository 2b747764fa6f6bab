// Slice threads: the pool's job lists, the band split, the hand-over of every band's
// units in context order, and that create and delete leave no thread or block behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "encoder_test_util.h"
#include "xj264e_context.h"
#include "xj264e_pool.h"

namespace {

using namespace xj264e_test;

int ThreadCount()
{
  int n = 0;
  DIR *d = opendir("/proc/self/task");
  while (d != nullptr && readdir(d) != nullptr) {
    n++;
  }
  if (d != nullptr) {
    closedir(d);
  }
  return n;
}

// A joined thread can stay listed for a moment after pthread_join returns.
int SettledThreadCount(int expected)
{
  int n = ThreadCount();
  for (int i = 0; i < 1000 && n != expected; i++) {
    usleep(1000);
    n = ThreadCount();
  }
  return n;
}

void *Nothing(void *)
{
  return nullptr;
}

// Threads of the process at rest, after one thread has come and gone (a sanitizer's own
// thread starts with the first).
int Baseline()
{
  pthread_t t;
  pthread_create(&t, nullptr, Nothing, nullptr);
  pthread_join(t, nullptr);
  return SettledThreadCount(ThreadCount() - 1);
}

struct Sleeper {
  int us;
  int result;
};

int32_t SleepJob(void *arg)
{
  Sleeper *s = static_cast<Sleeper *>(arg);
  usleep(static_cast<useconds_t>(s->us));
  return s->result;
}

TEST(SlicePool, WaitReturnsEachJobWhateverOrderTheyFinish)
{
  Callbacks cb;
  tagIXJ264E_INIT_PARAM init = ValidInit(&cb);
  XJ264ENCODER ctx{};
  ctx.ullUserData = cb.userData();
  ctx.stParam.MallocFxn = init.MallocFxn;
  ctx.stParam.FreeFxn = init.FreeFxn;
  XJ264E_InitMM(&ctx.stMM, &ctx.stParam, ctx.ullUserData);
  const int before = Baseline();
  SlicePool *pool = nullptr;
  ASSERT_EQ(xj264_threadpool_init(&ctx, &pool, 4, nullptr, nullptr), 0);
  EXPECT_EQ(SettledThreadCount(before + 3), before + 3);
  for (int round = 0; round < 3; round++) {
    Sleeper jobs[3] = {{30000, 11}, {15000, 22}, {0, 33}};  // the last finishes first
    for (Sleeper &j : jobs) {
      xj264_threadpool_run(pool, SleepJob, &j);
    }
    EXPECT_EQ(xj264_threadpool_wait(pool, &jobs[0]), 11);
    EXPECT_EQ(xj264_threadpool_wait(pool, &jobs[1]), 22);
    EXPECT_EQ(xj264_threadpool_wait(pool, &jobs[2]), 33);
  }
  xj264_threadpool_delete(pool);
  EXPECT_EQ(SettledThreadCount(before), before);
  XJ264E_DestroyMM(&ctx.stMM);
  EXPECT_TRUE(cb.live.empty());
}

TEST(SlicePool, ListsAndPointerArrays)
{
  Callbacks cb;
  tagIXJ264E_INIT_PARAM init = ValidInit(&cb);
  XJ264ENCODER ctx{};
  ctx.ullUserData = cb.userData();
  ctx.stParam.MallocFxn = init.MallocFxn;
  ctx.stParam.FreeFxn = init.FreeFxn;
  XJ264E_InitMM(&ctx.stMM, &ctx.stParam, ctx.ullUserData);
  xj264_sync_frame_list_t l;
  ASSERT_EQ(xj264_sync_frame_list_init(&l, 2, &ctx), 0);
  int a = 0;
  int b = 0;
  xj264_sync_frame_list_push(&l, &a);
  xj264_sync_frame_list_push(&l, &b);
  EXPECT_EQ(l.ppEntries[2], nullptr);
  EXPECT_EQ(xj264_sync_frame_list_pop(&l), &b);  // the last entry
  EXPECT_EQ(xj264_sync_frame_list_pop(&l), &a);
  xj264_sync_frame_list_delete(&l);
  XJ264E_DestroyMM(&ctx.stMM);

  int x = 1;
  int y = 2;
  int z = 3;
  void *arr[4] = {nullptr, nullptr, nullptr, nullptr};
  xj264_frame_push(arr, &x);
  xj264_frame_push(arr, &y);
  xj264_frame_push(arr, &z);
  EXPECT_EQ(xj264_frame_pop(arr), &z);
  EXPECT_EQ(xj264_frame_shift(arr), &x);
  EXPECT_EQ(arr[0], &y);
  EXPECT_EQ(arr[1], nullptr);
  EXPECT_EQ(xj264_frame_pop(arr), &y);
  EXPECT_EQ(xj264_frame_pop(arr), nullptr);
  EXPECT_EQ(xj264_frame_shift(arr), nullptr);

  // Blocks freed through the pointer kept just below them.
  auto make = [](size_t n) {
    void **raw = static_cast<void **>(std::malloc(n + sizeof(void *)));
    raw[0] = raw;
    return static_cast<void *>(raw + 1);
  };
  xj264_frame_t **list = static_cast<xj264_frame_t **>(make(3 * sizeof(xj264_frame_t *)));
  for (int i = 0; i < 2; i++) {
    list[i] = static_cast<xj264_frame_t *>(make(sizeof(xj264_frame_t)));
    pthread_mutex_init(&list[i]->stMutex, nullptr);
    pthread_cond_init(&list[i]->stCond, nullptr);
  }
  list[2] = nullptr;
  xj264_frame_delete_list(list);  // ASan tells a wrong pointer or a leak
}

// Rows shared out by several threads at once: each row below the end goes to one thread
// only, the end comes back once none is left, and a later end hands out the rows after.
TEST(SlicePool, RowsBelowAnEndGoOutOnce)
{
  std::atomic<int32_t> next{0};
  std::vector<std::vector<int32_t>> taken(4);
  auto take = [&next](std::vector<int32_t> *rows, int32_t end) {
    for (int32_t y = XJ264E_TakeRowBelow(&next, end); y < end;
         y = XJ264E_TakeRowBelow(&next, end)) {
      rows->push_back(y);
    }
  };
  std::vector<std::thread> threads;
  for (std::vector<int32_t> &rows : taken) {
    threads.emplace_back(take, &rows, 500);
  }
  for (std::thread &t : threads) {
    t.join();
  }
  std::vector<int32_t> all;
  for (const std::vector<int32_t> &rows : taken) {
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    all.insert(all.end(), rows.begin(), rows.end());
  }
  std::sort(all.begin(), all.end());
  std::vector<int32_t> expected(500);
  for (int32_t y = 0; y < 500; y++) {
    expected[static_cast<size_t>(y)] = y;
  }
  EXPECT_EQ(all, expected);
  EXPECT_EQ(XJ264E_TakeRowBelow(&next, 500), 500);
  EXPECT_EQ(XJ264E_TakeRowBelow(&next, 3), 3);  // an end below the next row
  EXPECT_EQ(next.load(), 500);
  EXPECT_EQ(XJ264E_TakeRowBelow(&next, 502), 500);
  EXPECT_EQ(XJ264E_TakeRowBelow(&next, 502), 501);
  EXPECT_EQ(XJ264E_TakeRowBelow(&next, 502), 502);
}

// A deblocking thread that waits for a row returns only once that row is made ready,
// not when rows around it are; without a gate (one thread) nothing waits.
TEST(SlicePool, RowWaitEndsWithItsRowReady)
{
  XJ264E_WaitRowReady(nullptr, 7);
  XJ264E_SetRowsReady(nullptr, 0, 8);
  std::vector<int32_t> ready(6, 0);
  XJ264E_ROW_GATE gate;
  ASSERT_EQ(pthread_mutex_init(&gate.stMutex, nullptr), 0);
  ASSERT_EQ(pthread_cond_init(&gate.stCond, nullptr), 0);
  gate.piReady = ready.data();
  std::atomic<int> released{0};
  std::atomic<int> seen{-1};
  std::thread waiter([&] {
    XJ264E_WaitRowReady(&gate, 3);
    seen = released.load();
  });
  XJ264E_SetRowsReady(&gate, 0, 3);
  XJ264E_SetRowsReady(&gate, 4, 6);
  XJ264E_SetRowsReady(&gate, 3, 3);  // an empty range tells nothing
  released = 1;
  XJ264E_SetRowsReady(&gate, 3, 4);
  waiter.join();
  EXPECT_EQ(seen.load(), 1);
  EXPECT_EQ(ready, std::vector<int32_t>(6, 1));
  XJ264E_WaitRowReady(&gate, 5);  // a ready row does not wait
  pthread_cond_destroy(&gate.stCond);
  pthread_mutex_destroy(&gate.stMutex);
}

TEST(SliceThreads, BandRows)
{
  const struct {
    int threads, rows;
    std::vector<int> first, end;
  } kCases[] = {
      {2, 5, {0, 2}, {2, 5}},
      {4, 4, {0, 1, 2, 3}, {1, 2, 3, 4}},
      {4, 68, {0, 17, 34, 51}, {17, 34, 51, 68}},
      {4, 70, {0, 17, 34, 51}, {17, 34, 51, 70}},
      {3, 7, {0, 2, 4}, {2, 4, 7}},
  };
  for (const auto &c : kCases) {
    std::unique_ptr<XJ264ENCODER> h(new XJ264ENCODER());
    std::vector<XJ264E_SLICE_CTX> workers(static_cast<size_t>(c.threads));
    XJ264E_BindMainSlice(h.get());
    h->iSliceCtxNum = c.threads;
    for (int k = 1; k < c.threads; k++) {
      h->apSliceCtx[k] = &workers[static_cast<size_t>(k)];
    }
    h->stFrame.iMbHeight = c.rows;
    XJ264E_SetBandRows(h.get());
    for (int k = 0; k < c.threads; k++) {
      EXPECT_EQ(h->apSliceCtx[k]->iFirstMbRow, c.first[static_cast<size_t>(k)])
          << c.threads << " threads, " << c.rows << " rows, band " << k;
      EXPECT_EQ(h->apSliceCtx[k]->iEndMbRow, c.end[static_cast<size_t>(k)])
          << c.threads << " threads, " << c.rows << " rows, band " << k;
    }
  }
}

TEST(SliceThreads, DeleteRightAfterCreateJoinsEveryThread)
{
  const int before = Baseline();
  for (int threads = 2; threads <= 4; threads++) {
    Callbacks cb;
    tagIXJ264E_INIT_PARAM init = ValidInit(&cb, 128, 96);
    init.iThreadNum = threads;
    IXJ264E_HANDLE h = nullptr;
    ASSERT_EQ(IXJ264E_Create(&h, &init), IXJ264E_OK);
    EXPECT_EQ(SettledThreadCount(before + threads - 1), before + threads - 1);
    EXPECT_EQ(IXJ264E_Delete(h), IXJ264E_OK);
    EXPECT_EQ(SettledThreadCount(before), before);
    EXPECT_TRUE(cb.live.empty());
    EXPECT_EQ(cb.badFrees, 0);
  }
}

TEST(SliceThreads, FailedCreateReleasesEverything)
{
  const int before = Baseline();
  for (int threads : {2, 4}) {
    Callbacks probe;
    tagIXJ264E_INIT_PARAM init = ValidInit(&probe, 128, 96);
    init.iThreadNum = threads;
    IXJ264E_HANDLE h = nullptr;
    ASSERT_EQ(IXJ264E_Create(&h, &init), IXJ264E_OK);
    IXJ264E_Delete(h);
    for (int fail = 1; fail <= probe.mallocCalls; fail++) {
      Callbacks cb;
      cb.failAtCall = fail;
      tagIXJ264E_INIT_PARAM p = ValidInit(&cb, 128, 96);
      p.iThreadNum = threads;
      h = nullptr;
      EXPECT_EQ(IXJ264E_Create(&h, &p), IXJ264E_ERR_MEMORY) << threads << " threads, call " << fail;
      EXPECT_EQ(h, nullptr);
      EXPECT_TRUE(cb.live.empty()) << threads << " threads, call " << fail;
      EXPECT_EQ(cb.badFrees, 0);
      EXPECT_EQ(SettledThreadCount(before), before) << threads << " threads, call " << fail;
    }
  }
}

// first_mb_in_slice: the first ue(v) behind the header byte.
int FirstMb(const std::vector<uint8_t> &unit)
{
  size_t i = unit[2] == 1 ? 4 : 5;
  int bit = 0;
  auto next = [&]() {
    const int b = (unit[i] >> (7 - bit)) & 1;
    if (++bit == 8) {
      bit = 0;
      i++;
    }
    return b;
  };
  int zeros = 0;
  while (next() == 0) {
    zeros++;
  }
  int v = 1;
  for (int k = 0; k < zeros; k++) {
    v = 2 * v + next();
  }
  return v - 1;
}

struct ThreadedEncoder {
  Callbacks cb;
  IXJ264E_HANDLE h = nullptr;
  int w, hgt;
  bool misaligned = false;  // planes at an odd address: copied before coding
  std::vector<uint8_t> shifted;

  ThreadedEncoder(int threads, int width, int height, int layers) : w(width), hgt(height)
  {
    tagIXJ264E_INIT_PARAM init = ValidInit(&cb, width, height);
    init.iThreadNum = threads;
    EXPECT_EQ(IXJ264E_Create(&h, &init), IXJ264E_OK);
    tagIXJ264E_CTRL_PARAM c = ValidCtrl(width, height);
    c.iMinQP = 30;
    c.iMaxQP = 30;
    if (layers > 1) {
      c.svc_extension_flag = 1;
      c.temporallayer_num = layers;
    }
    EXPECT_EQ(IXJ264E_Control(h, IXJ264E_CMD_SET, &c), IXJ264E_OK);
  }
  ~ThreadedEncoder()
  {
    IXJ264E_Delete(h);
  }
  // One noisy picture; returns its out-args and leaves its units in cb.nals.
  tagIXJ264E_OUT_ARGS Encode(unsigned seed)
  {
    std::vector<uint8_t> yuv(static_cast<size_t>(w * hgt * 3 / 2));
    for (uint8_t &v : yuv) {
      seed = seed * 1103515245u + 12345u;
      v = static_cast<uint8_t>(seed >> 16);
    }
    return Encode(&yuv);
  }
  // A textured picture moved by (3n, n) samples, with noise of its own in every picture.
  tagIXJ264E_OUT_ARGS EncodePan(int n)
  {
    std::vector<uint8_t> yuv(static_cast<size_t>(w * hgt * 3 / 2), 128);
    unsigned seed = 7u + static_cast<unsigned>(n);
    for (int y = 0; y < hgt; y++) {
      for (int x = 0; x < w; x++) {
        seed = seed * 1103515245u + 12345u;
        const int u = x + 3 * n;
        const int v = y + n;
        yuv[static_cast<size_t>(y * w + x)] =
            static_cast<uint8_t>(((u / 7) * 37 + (v / 5) * 91 + (u * v) % 13) % 200 + (seed >> 29));
      }
    }
    return Encode(&yuv);
  }
  tagIXJ264E_OUT_ARGS Encode(std::vector<uint8_t> *yuvp)
  {
    std::vector<uint8_t> &yuv = *yuvp;
    if (misaligned) {
      shifted.assign(yuv.size() + 1, 0);
      std::copy(yuv.begin(), yuv.end(), shifted.begin() + 1);
    }
    const uint8_t *base = misaligned ? shifted.data() + 1 : yuv.data();
    tagIXJ264E_IN_ARGS in{};
    in.pY = base;
    in.pU = base + w * hgt;
    in.pV = in.pU + w * hgt / 4;
    in.iLTRFIdxArray[0] = -1;
    tagIXJ264E_OUT_ARGS out{};
    cb.nals.clear();
    EXPECT_EQ(IXJ264E_Encode(h, &in, &out), IXJ264E_OK);
    return out;
  }
};

// The analysis shared over the threads, with the input rows and the half-size picture
// made on the pool, gives what one thread gives: costs, flags and vectors of every block,
// the picture cost, intra ratio and motion level, the half-size picture with its borders,
// for planes coded in place, padded to the coded size (a size that is no multiple of 16)
// and copied for their alignment; copied planes give the units of planes coded in place.
TEST(SliceThreads, SharedAnalysisEqualsTheSingleThreadOne)
{
  const struct {
    int w, h;
    bool misaligned;
  } kInputs[] = {{320, 176, false}, {312, 170, false}, {320, 176, true}};
  for (const auto &input : kInputs) {
    const int w = input.w;
    const int h = input.h;
    for (int threads : {2, 3, 4}) {
      ThreadedEncoder one(1, w, h, 1);
      ThreadedEncoder many(threads, w, h, 1);
      ThreadedEncoder inPlace(threads, w, h, 1);
      one.misaligned = many.misaligned = input.misaligned;
      for (int n = 0; n < 4; n++) {
        one.EncodePan(n);
        many.EncodePan(n);
        inPlace.EncodePan(n);
        const XJ264E_PREPROC &a = static_cast<XJ264ENCODER *>(one.h)->stPic.stPreA;
        const XJ264E_PREPROC &b = static_cast<XJ264ENCODER *>(many.h)->stPic.stPreA;
        SCOPED_TRACE(testing::Message()
                     << w << "x" << h << (input.misaligned ? " misaligned, " : ", ") << threads
                     << " threads, picture " << n);
        EXPECT_EQ(a.iFrameCost, b.iFrameCost);
        EXPECT_EQ(a.dIntraRatio, b.dIntraRatio);
        EXPECT_EQ(a.dMotionLevel, b.dMotionLevel);
        const int blocks = (a.iLowWidth / 8) * (a.iLowHeight / 8);
        EXPECT_TRUE(std::equal(a.pMbCost, a.pMbCost + blocks, b.pMbCost));
        EXPECT_TRUE(std::equal(a.pMbIntraFlag, a.pMbIntraFlag + blocks, b.pMbIntraFlag));
        EXPECT_TRUE(std::equal(a.stCur.pMv, a.stCur.pMv + blocks, b.stCur.pMv));
        const size_t plane = static_cast<size_t>(a.iLowStride) * (a.iLowHeight + 64);
        EXPECT_TRUE(std::equal(a.stCur.apPlane[0], a.stCur.apPlane[0] + plane, b.stCur.apPlane[0]));
        ASSERT_EQ(many.cb.nals.size(), inPlace.cb.nals.size());
        for (size_t i = 0; i < many.cb.nals.size(); i++) {
          EXPECT_EQ(many.cb.nals[i].bytes, inPlace.cb.nals[i].bytes) << "unit " << i;
        }
        if (n == 3) {
          EXPECT_GT(b.dMotionLevel, 0.0);
        }
      }
    }
  }
}

// Every unit in context order, a prefix before every slice, the bands' slices meeting
// without a gap, and iStreamLen the sum of the units, also when slices are cut by the
// buffer room (made small here, yet above the largest MB) and the units outnumber a band's kept
// records.
TEST(SliceThreads, EveryUnitArrivesInContextOrder)
{
  const struct {
    int threads, layers, room;
  } kCases[] = {{2, 1, 0}, {4, 2, 0}, {3, 2, 600}, {4, 1, 500}};
  for (const auto &c : kCases) {
    ThreadedEncoder enc(c.threads, 160, 96, c.layers);
    enc.Encode(1);  // applies the control
    if (c.room > 0) {
      XJ264ENCODER *ctx = static_cast<XJ264ENCODER *>(enc.h);
      for (int k = 0; k < c.threads; k++) {
        ctx->apSliceCtx[k]->stNalOut.iNalBufSize = 4096 + c.room;
      }
    }
    for (unsigned pic = 2; pic < 5; pic++) {
      const tagIXJ264E_OUT_ARGS out = enc.Encode(pic);
      int total = 0;
      int lastIdx = 0;
      bool prefixPending = false;
      std::vector<int> firstMbs;
      for (const NalCopy &n : enc.cb.nals) {
        total += n.rec.iSize;
        EXPECT_GE(n.sliceIdx, lastIdx);
        lastIdx = n.sliceIdx;
        if (n.rec.iNalType == 14) {
          prefixPending = true;
        } else if (n.rec.iNalType == 1 || n.rec.iNalType == 5) {
          EXPECT_EQ(prefixPending, c.layers > 1);
          prefixPending = false;
          const int mb = FirstMb(n.bytes);
          EXPECT_TRUE(firstMbs.empty() ? mb == 0 : mb > firstMbs.back()) << mb;
          firstMbs.push_back(mb);
        }
      }
      const size_t slices = firstMbs.size();
      for (int k = 0; k < c.threads; k++) {
        const int start = k * (6 / c.threads) * 10;
        EXPECT_NE(std::find(firstMbs.begin(), firstMbs.end(), start), firstMbs.end()) << start;
      }
      EXPECT_TRUE(enc.cb.nals.back().rec.bLastMb);
      EXPECT_EQ(lastIdx, c.threads - 1);
      EXPECT_EQ(out.iStreamLen, total);
      if (c.room > 0) {
        EXPECT_GT(slices, static_cast<size_t>(2 * XJ264E_KEPT_UNITS));
      } else {
        EXPECT_EQ(slices, static_cast<size_t>(c.threads));
      }
    }
  }
}

}  // namespace
