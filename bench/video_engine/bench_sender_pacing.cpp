// The sender's paced store: what an idle "SendingThread" costs once started
// (as every started channel has one), and the byte rate the pacing achieves
// against its target when fed through InputPkt at 25 frames a second.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "null_transport.h"
#include "thread_wrapper.h"
#include "vie_sender.h"

namespace {

using namespace lvx_engine;

// Packets may arrive on the sender's own thread while the benchmark thread reads the total, so the
// count is atomic; relaxed order is enough because no other data depends on it.
class CountingTransport : public lvx_test::NullTransport {
 public:
  int SendPacket(int, const void *, int length, int, int, int) override
  {
    bytes.fetch_add(length, std::memory_order_relaxed);
    return length;
  }
  std::atomic<long> bytes{0};
};

struct ThreadTimes {
  long switches = 0;
  long cpuTicks = 0;
};

// The kernel's figures for the thread of that name: context switches and
// user plus system time.
ThreadTimes TimesOf(const std::string &name)
{
  ThreadTimes times;
  // If the directory can't be opened, the zeroed times go back, and a difference of two such
  // results is simply 0.
  DIR *tasks = opendir("/proc/self/task");
  if (tasks == nullptr) {
    return times;
  }
  for (dirent *entry = readdir(tasks); entry != nullptr; entry = readdir(tasks)) {
    const std::string dir = std::string("/proc/self/task/") + entry->d_name;
    std::string comm;
    // The entry "." has no comm file and gives an empty name, while ".." leads to the name of the
    // process itself. Linux keeps at most 15 characters of a thread name, so the 13 of
    // "SendingThread" compare whole.
    std::getline(std::ifstream(dir + "/comm"), comm);
    if (comm != name) {
      continue;
    }
    std::ifstream status(dir + "/status");
    for (std::string line; std::getline(status, line);) {
      // The substring matches both the voluntary_ctxt_switches and the nonvoluntary_ctxt_switches
      // line, and the two are added up.
      if (line.find("ctxt_switches:") != std::string::npos) {
        times.switches += std::stol(line.substr(line.find(':') + 1));
      }
    }
    std::string stat;
    std::getline(std::ifstream(dir + "/stat"), stat);
    // The thread name stands in parentheses and may itself hold spaces or brackets, so the split
    // starts after the last ')' and its space. That makes values[0] field 3, and field 14 is found
    // at index 14 - 3 = 11.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> values;
    for (std::string field; fields >> field;) {
      values.push_back(field);
    }
    // utime and stime are fields 14 and 15, counted from the pid.
    times.cpuTicks = std::stol(values[11]) + std::stol(values[12]);
  }
  closedir(tasks);
  return times;
}

void BM_IdleSendingThread(benchmark::State &state)
{
  ThreadWrapper::KeepSchedulingPolicy(true);
  // Declared before the sender, so it is destroyed after it: the sender is given a pointer to this
  // object.
  CountingTransport transport;
  ViESender sender(0, 1);
  sender.RegisterSendTransport(&transport);
  sender.StartSendThread(1);
  const double seconds = 3.0;
  for (auto _ : state) {
    // Taking the difference of two snapshots leaves out what the thread spent on starting up.
    const ThreadTimes before = TimesOf("SendingThread");
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const ThreadTimes after = TimesOf("SendingThread");
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    // The switches stand in for wakeups: 300 more of them over 3.0 s are reported as 100 per
    // second.
    state.counters["wakeups_per_s"] = (after.switches - before.switches) / elapsed;
    // Ticks become seconds through _SC_CLK_TCK. With 100 ticks a second, 3 ticks over 3 s are 0.03
    // s of work, or 1 percent.
    state.counters["cpu_percent"] =
        100.0 * (after.cpuTicks - before.cpuTicks) / sysconf(_SC_CLK_TCK) / elapsed;
  }
  sender.StopSendThread();
  // No packet is fed in this benchmark, so a count above 0 would be traffic the sender made by
  // itself.
  state.counters["bytes_sent"] = static_cast<double>(transport.bytes.load());
}
// One iteration already sleeps for three seconds, and the reported time is the one handed to
// SetIterationTime.
BENCHMARK(BM_IdleSendingThread)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Argument: bytes fed per second as a percentage of the target.
void BM_PacedByteRate(benchmark::State &state)
{
  ThreadWrapper::KeepSchedulingPolicy(true);
  const int feedPercent = static_cast<int>(state.range(0));
  const unsigned byteRate = 62500;  // 500 kbit/s; the store paces at twice this
  const int targetBytesPerSecond = 2 * static_cast<int>(byteRate);
  const int packetBytes = 1000;
  // The target is 125000 bytes a second, so 50 percent gives 2500 bytes a frame, sent as packets
  // of 1000, 1000 and 500.
  const int frameBytes = targetBytesPerSecond * feedPercent / 100 / 25;
  CountingTransport transport;
  ViESender sender(0, 1);
  sender.RegisterSendTransport(&transport);
  sender.SetTargetByterate(byteRate, 0, 0);
  sender.StartSendThread(1);
  std::vector<unsigned char> packet(packetBytes, 0);
  // RTP version 2 without padding, extension or CSRC entries; the next byte is payload type 96
  // with the marker bit clear.
  packet[0] = 0x80;
  packet[1] = 96;
  const int seconds = 4;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    uint16_t sequence = 0;
    for (int frame = 0; frame < 25 * seconds; ++frame) {
      // The RTP video clock runs at 90 kHz, so a frame at 25 a second lasts 3600 ticks. The loop
      // below writes the value in network byte order: frame 1 becomes 00 00 0E 10.
      const uint32_t timestamp = 3600u * frame;
      for (int i = 0; i < 4; ++i) {
        packet[4 + i] = static_cast<unsigned char>(timestamp >> (24 - 8 * i));
      }
      for (int left = frameBytes; left > 0; left -= packetBytes) {
        // A remainder below 12 bytes is raised to 12 to keep the RTP header whole. With the
        // registered arguments the shortest packet is 500 bytes.
        const int length = left < packetBytes ? (left < 12 ? 12 : left) : packetBytes;
        packet[2] = static_cast<unsigned char>(sequence >> 8);
        // The increment belongs here, after the high byte has been taken from the same number.
        packet[3] = static_cast<unsigned char>(sequence++);
        // The third argument is 1 for the packets of the first frame in each second, the fourth
        // for the last packet of a frame.
        sender.InputPkt(packet.data(), static_cast<unsigned>(length), frame % 25 == 0 ? 1 : 0,
                        left <= packetBytes ? 1 : 0, 0);
      }
      // The deadline is counted from the start, not from the previous frame, so late wakeups don't
      // add up: the last frame's slot ends at 4000 ms.
      std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * (frame + 1)));
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    state.counters["target_Bps"] = targetBytesPerSecond;
    // Bytes the sender still holds when the last slot ends are not in this figure, as the
    // transport counts a packet when it is sent.
    state.counters["achieved_Bps"] = transport.bytes.load() / elapsed;
    state.counters["achieved_of_target"] = transport.bytes.load() / elapsed / targetBytesPerSecond;
  }
  sender.StopSendThread();
}
BENCHMARK(BM_PacedByteRate)
    ->Arg(50)
    ->Arg(100)
    ->Arg(150)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
