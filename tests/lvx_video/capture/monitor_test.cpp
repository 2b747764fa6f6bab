// Device monitor, channel monitor and the library-path lookup.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "channel_monitor.h"
#include "device_info_impl.h"
#include "device_monitor.h"
#include "get_libpath.h"
#include "trace_sink.h"

namespace {

// Device information whose monitor slots answer from a list the test changes.
class ChangingDevices : public lvx_engine::DeviceInfoImpl {
 public:
  ChangingDevices() : DeviceInfoImpl(-1) {}
  uint32_t NumberOfDevices() override
  {
    return 0;
  }
  // The monitor has its own pair of query methods, and ids feeds only these. The ordinary
  // NumberOfDevices answers 0, so a monitor asking the wrong method would see no devices.
  uint32_t NumberOfDevicesMonitor() override
  {
    return static_cast<uint32_t>(ids.size());
  }
  // There is no range check, so n must be below the count from NumberOfDevicesMonitor. snprintf
  // cuts a long text to the given size and still terminates it.
  int32_t GetDeviceNameMonitor(uint32_t n, char *name, uint32_t nameSize, char *id, uint32_t idSize,
                               char *, uint32_t) override
  {
    snprintf(name, nameSize, "name of %s", ids[n].c_str());
    snprintf(id, idSize, "%s", ids[n].c_str());
    return 0;
  }
  int32_t GetDeviceName(uint32_t, char *, uint32_t, char *, uint32_t, char *, uint32_t) override
  {
    return 0;
  }
  int32_t DisplayCaptureSettingsDialogBox(const char *, const char *, void *, uint32_t,
                                          uint32_t) override
  {
    return -1;
  }
  int32_t Init() override
  {
    return 0;
  }
  int32_t CreateCapabilityMap(const char *) override
  {
    return -1;
  }
  std::vector<std::string> ids;
};

// Copies the two texts out of the record into strings, so the checks do not depend on the record
// after the callback returns. The overload without a record is left empty, as it carries nothing
// to compare.
class Observer : public lvx_engine::VideoCaptureDeviceChange {
 public:
  void OnCapDeviceChange() override {}
  void OnCapDeviceChangeHandle(void *record) override
  {
    const auto *r = static_cast<const lvx_engine::DeviceChangeRecord *>(record);
    reported.push_back(r->acCaptureUniqueId);
    names.push_back(r->acCaptureName);
  }
  std::vector<std::string> reported;
  std::vector<std::string> names;
};

class ClockedMonitor : public lvx_engine::DeviceMonitorImpl {
 public:
  // Begins at 1000 seconds, so the clock can be set back by several seconds in a test and still be
  // positive.
  int64_t nowNs = 1000000000000;

 protected:
  int64_t NowNs() override
  {
    return nowNs;
  }
};

TEST(DeviceMonitor, ReportsAgainstTheSnapshotTakenAtRegistration)
{
  ChangingDevices devices;
  devices.ids = {"a", "b"};
  ClockedMonitor monitor;
  monitor.SetCapDevInfo(&devices);
  Observer observer;
  monitor.RegisterDeviceChangeCallback(observer);
  devices.ids = {"a"};
  monitor.Process();  // only the reference snapshot
  EXPECT_TRUE(observer.reported.empty());
  // The device is a different one, but the count stays at 1, and the check that leads to a report
  // goes by the count. Nothing is reported.
  devices.ids = {"c"};  // replaced within one check: same count
  monitor.Process();
  EXPECT_TRUE(observer.reported.empty());
  // The count grows from 1 to 3. Although several ids are new, there is a single report, and it
  // names the last of them in the list, e.
  devices.ids = {"c", "d", "e"};
  monitor.Process();
  ASSERT_EQ(observer.reported, std::vector<std::string>({"e"}));
  EXPECT_EQ(observer.names[0], "name of e");
  // Three devices become four, so there is one more report. Of the new ids f and g it again names
  // the last, and the loss of d is not reported.
  devices.ids = {"c", "e", "f", "g"};  // d gone, f and g came
  monitor.Process();
  ASSERT_EQ(observer.reported.size(), 2u);
  EXPECT_EQ(observer.reported[1], "g");
  // The observer is declared after the monitor and so is destroyed first; deregistering keeps the
  // monitor from holding a reference to it. The empty list that follows must bring no further
  // report.
  monitor.DeregisterDeviceChangeCallback();
  devices.ids = {};
  monitor.Process();
  EXPECT_EQ(observer.reported.size(), 2u);
}

TEST(DeviceMonitor, CountsAddedAndRemovedDevices)
{
  ChangingDevices devices;
  devices.ids = {"a", "b"};
  ClockedMonitor monitor;
  monitor.SetCapDevInfo(&devices);
  int added = 0, removed = 0;
  // The first check has nothing to compare with and only stores the list, so its two counts are
  // not examined.
  monitor.CheckDeviceStateChange(&added, &removed);  // first check: reference
  // Compared with {a, b}, c and d are new and a is gone, while b is in both lists. That makes 2
  // added and 1 removed, although the total grew by just 1.
  devices.ids = {"b", "c", "d"};
  monitor.CheckDeviceStateChange(&added, &removed);
  EXPECT_EQ(added, 2);
  EXPECT_EQ(removed, 1);
}

TEST(DeviceMonitor, TimeUntilNextProcessFollowsTheClock)
{
  ClockedMonitor monitor;
  monitor.Process();
  EXPECT_EQ(monitor.TimeUntilNextProcess(), 1000);
  // 400000000 ns are 400 ms of the 1000 ms period, which leaves 600. The next step brings the
  // total to 1100 ms, past the period, and the answer is 0 rather than -100.
  monitor.nowNs += 400000000;
  EXPECT_EQ(monitor.TimeUntilNextProcess(), 600);
  monitor.nowNs += 700000000;
  EXPECT_EQ(monitor.TimeUntilNextProcess(), 0);
  // Going back 5 seconds puts the clock 3900 ms before the last Process, so the elapsed time is
  // negative and the wait comes out longer than a full period.
  monitor.nowNs -= 5000000000;  // the clock was set back
  EXPECT_GT(monitor.TimeUntilNextProcess(), 1000);
}

class Counts : public lvx_engine::ChannelNumGet {
 public:
  Counts(int a, int b) : a_(a), b_(b) {}
  // The second count is optional: a caller that wants only the first passes null for it, while
  // first must point somewhere.
  void GetChannelNum(int *first, int *second) override
  {
    *first = a_;
    if (second != nullptr) {
      *second = b_;
    }
  }

 private:
  int a_, b_;
};

class ChannelMonitorTest : public lvx_test::TracedTest {};

TEST_F(ChannelMonitorTest, WritesTheStatusLineWithBothManagers)
{
  lvx_engine::ChannelMonitorImpl monitor;
  // The 99 is the second count of the input manager. It must not turn up in the status line, which
  // takes only the 1 from that manager.
  Counts channels(2, 3), inputs(1, 99);
  monitor.SetChannelManager(&channels);
  // With the channel manager alone no status line is written. The total of one record at the end
  // of the test depends on this call staying silent.
  monitor.Process();
  monitor.SetInputManager(&inputs);
  monitor.Process();
  // Asked just after Process, so a little time may already have passed; the lower bound leaves
  // room for that.
  EXPECT_GT(monitor.TimeUntilNextProcess(), 4900);
  Flush();
  EXPECT_EQ(sink_.Count("Engine_Status:capChannelNum=1 encChannelNum=2 decChannelNum=3 "
                        "renderChannelNum=0"),
            1);
  EXPECT_EQ(sink_.Count("Engine_Status"), 1);
}

// A maps table with the given lines in a temporary file.
std::string MapsFile(const std::string &lines)
{
  // mkstemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal. The caller gets the name and removes the file.
  char path[] = "/tmp/capture_maps_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  // Closed here because the lookup opens the file again by its name.
  close(fd);
  return path;
}

TEST(LibraryPath, FindsTheMappingThatCoversTheAddress)
{
  const std::string path = MapsFile(
      "1000-2000 r-xp 00000000 08:01 11 /usr/lib/first.so\n"
      "2000-3000 r-xp 00000000 08:01 12 /opt/engine/libengine.so\n"
      "3000-4000 rw-p 00000000 00:00 0\n");
  char buffer[256];
  // The end of a range is exclusive: 0x2fff is the last address of the second line, and 0x3000
  // already belongs to the third. The length 25 is the 24 characters of the path plus the newline,
  // which the lookup keeps.
  EXPECT_EQ(lvx_engine::FindMappedFileName(path.c_str(), reinterpret_cast<void *>(0x2fff), buffer,
                                           sizeof(buffer)),
            25);
  EXPECT_STREQ(buffer, "/opt/engine/libengine.so\n");
  // Without a path on the line the buffer stays empty.
  EXPECT_EQ(lvx_engine::FindMappedFileName(path.c_str(), reinterpret_cast<void *>(0x3000), buffer,
                                           sizeof(buffer)),
            0);
  EXPECT_STREQ(buffer, "");
  // A short buffer holds what fits.
  EXPECT_EQ(
      lvx_engine::FindMappedFileName(path.c_str(), reinterpret_cast<void *>(0x1000), buffer, 8), 7);
  // A table that cannot be opened gives 0, the same answer as a mapping without a path.
  EXPECT_EQ(lvx_engine::FindMappedFileName("/nonexistent/maps", reinterpret_cast<void *>(0x1000),
                                           buffer, sizeof(buffer)),
            0);
  unlink(path.c_str());
}

TEST(LibraryPath, GivesTheEngineLibraryDirectory)
{
  Dl_info info = {};
  // Asks the dynamic linker which file holds GetFilePathName, which gives an expected path that
  // does not come from the lookup under test.
  ASSERT_NE(dladdr(reinterpret_cast<void *>(&lvx_engine::GetFilePathName), &info), 0);
  std::string library = info.dli_fname;
  char resolved[4096];
  // The linker may report a relative path or one through links, while the process's maps table
  // lists resolved names, so the path is resolved before the comparison.
  ASSERT_NE(realpath(library.c_str(), resolved), nullptr);
  std::string expected = resolved;
  // The + 1 keeps the final slash, which is part of the directory the engine returns.
  expected = expected.substr(0, expected.rfind('/') + 1);
  char buffer[4096];
  const int length = lvx_engine::GetFilePathName(buffer, sizeof(buffer));
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(length, static_cast<int>(expected.size()));
  // A null buffer gives 0 even though the size passed with it is not 0.
  EXPECT_EQ(lvx_engine::GetFilePathName(nullptr, 10), 0);
  char full[4096];
  // The full name has the file name after the directory, so it must be longer than the directory
  // alone.
  EXPECT_GT(lvx_engine::find_shared_library_fullname(full, sizeof(full)), length);
}

}  // namespace
