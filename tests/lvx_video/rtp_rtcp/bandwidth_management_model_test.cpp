// The bandwidth manager against a separate model of its rules
// (data/bandwidth_model.py): the model runs a closed-loop network scenario
// and prints every event with the answers the controller must give; the test
// replays the events on the real controller, with time from a fake clock, and
// compares every answer.
#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>
#include <string>
#include <vector>

#include "bandwidth_management.h"
#include "fake_clock.h"

using lvx_engine::BandwidthManagement;
using lvx_engine::FakeClock;
using lvx_engine::STRU_ExtendRRBlockInfo;

namespace {

// Preset in a rate output before the call, so that a call which writes nothing can be told from
// one which does. In a cycle it becomes the word defer; for app10 and tmmbr the number itself is
// printed and has to match the model's line.
const uint32_t kUntouched = 0xDEADBEEF;

// Both fields go to the model's command line and into the test's name, so no two scenarios may
// share the same pair.
struct Scenario {
  const char *name;
  int seed;
};

// Reads up to the end of the line or the first thing that is not a number. The wide type takes
// negative values too: -1 wraps to 4294967295 here and becomes -1 again where Replay casts it to
// int32_t.
std::vector<uint32_t> Numbers(std::istringstream &in)
{
  std::vector<uint32_t> v;
  long long x = 0;
  while (in >> x) {
    v.push_back(static_cast<uint32_t>(x));
  }
  return v;
}

// Runs one event line on the controller and gives its answers in the
// model's words.
std::string Replay(const std::string &event, std::istringstream &args, BandwidthManagement &bwm,
                   FakeClock &clock)
{
  // Arguments are taken with at(), so a line with too few numbers throws instead of reading past
  // the end of the vector.
  const std::vector<uint32_t> a = Numbers(args);
  std::ostringstream out;
  if (event == "advance") {
    clock.AdvanceMs(a.at(0));
    out << 0;
  } else if (event == "net") {
    bwm.SetNetworkType(a.at(0));
    out << 0;
  } else if (event == "send") {
    out << bwm.SetSendBitrate(a.at(0), static_cast<uint16_t>(a.at(1)),
                              static_cast<uint16_t>(a.at(2)));
  } else if (event == "rr") {
    const STRU_ExtendRRBlockInfo block = {a.at(7), a.at(8), a.at(9), a.at(10)};
    out << bwm.UpdatePacketLoss(a.at(0), a.at(1), static_cast<uint8_t>(a.at(2)),
                                static_cast<uint16_t>(a.at(3)), 0, static_cast<uint16_t>(a.at(4)),
                                a.at(5), a.at(6), block, static_cast<int32_t>(a.at(11)));
  } else if (event == "app20") {
    out << bwm.UpdateAPPEtendRRAndSendBitrate(
        a.at(0), static_cast<uint8_t>(a.at(1)), static_cast<uint16_t>(a.at(2)),
        static_cast<uint16_t>(a.at(3)), static_cast<uint16_t>(a.at(4)),
        static_cast<uint8_t>(a.at(5)), a.at(6));
  } else if (event == "app10") {
    uint32_t rate = kUntouched;
    const int32_t ret = bwm.UpdateRTPExtendInfo(static_cast<uint8_t>(a.at(0)),
                                                static_cast<uint16_t>(a.at(1)), 0, 0, rate);
    out << ret << ' ' << rate;
  } else if (event == "tmmbr") {
    uint32_t rate = kUntouched;
    uint8_t loss = 0;
    uint16_t rtt = 0;
    const int32_t ret =
        bwm.UpdateBandwidthEstimate(static_cast<uint16_t>(a.at(0)), 0, rate, loss, rtt);
    out << ret << ' ' << rate;
  } else if (event == "arm") {
    bwm.ArmImmediateJitterCheck();
    out << 0;
  } else if (event == "cycle") {
    uint32_t rate = kUntouched;
    uint8_t loss = 0, resiP = 0, resiF = 0;
    uint16_t rtt = 0, conti = 0, in2 = 0, in3 = 0;
    const int32_t ret = bwm.ProcessBWEstimate(rate, loss, rtt, resiP, conti, in2, in3, resiF);
    out << ret;
    // Success with the rate left at its preset value means the cycle put off its decision; the
    // other outputs are then not compared.
    if (ret == 0 && rate == kUntouched) {
      out << " defer";
    } else if (ret != 0) {
      out << ' ' << rate;
    } else {
      uint16_t maxRtt = 0;
      uint8_t total = 0;
      bwm.GetLossAndRtt(maxRtt, total);
      // The unary plus turns the uint8_t values into int; without it the stream would print a loss
      // of 65 as the letter A.
      out << ' ' << rate << ' ' << +loss << ' ' << rtt << ' ' << +resiP << ' ' << conti << ' '
          << in2 << ' ' << in3 << ' ' << +resiF << ' ' << +total;
    }
  } else {
    out << "unknown event";
  }
  // The estimate follows each answer, so a wrong change of it shows at the event that made it and
  // not some cycles later.
  out << " | " << bwm.AvailableBandwidth();
  return out.str();
}

class ModelTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ModelTest, EveryAnswerAgrees)
{
  const Scenario &s = GetParam();
  const std::string command =
      std::string("python3 '") + BANDWIDTH_MODEL_PY + "' " + std::to_string(s.seed) + ' ' + s.name;
  // popen gives a stream even when the shell then cannot start python3; such a run prints no
  // events and fails on the exit status and the cycle count below.
  FILE *model = popen(command.c_str(), "r");
  ASSERT_NE(model, nullptr);
  FakeClock clock;
  // One controller lives through the whole scenario and carries its state from line to line. The
  // loop stops at the first mismatch, as later ones could be mere consequences.
  BandwidthManagement bwm(9);
  // A model line, newline included, has to fit in 511 characters, or fgets would hand it over in
  // pieces.
  char buffer[512];
  int line = 0;
  int cycles = 0;
  bool agreed = true;
  while (agreed && fgets(buffer, sizeof(buffer), model) != nullptr) {
    ++line;
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') {
      text.pop_back();
    }
    const size_t arrow = text.find(" => ");
    ASSERT_NE(arrow, std::string::npos) << text;
    std::istringstream in(text.substr(0, arrow));
    std::string event;
    in >> event;
    cycles += event == "cycle" ? 1 : 0;
    const std::string expected = text.substr(arrow + 4);
    const std::string actual = Replay(event, in, bwm, clock);
    agreed = actual == expected;
    EXPECT_EQ(actual, expected) << "line " << line << ": " << text;
  }
  // Drain what is left so that the model exits cleanly.
  while (fgets(buffer, sizeof(buffer), model) != nullptr) {
  }
  EXPECT_EQ(pclose(model), 0);
  // Guards against a model that ends early: with no lines to compare, the loop alone would pass.
  EXPECT_GT(cycles, 100);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, ModelTest,
                         ::testing::Values(Scenario{"wifi", 1}, Scenario{"wifi", 2},
                                           Scenario{"wifi", 3}, Scenario{"3g", 1},
                                           Scenario{"3g", 2}, Scenario{"jitter", 1},
                                           Scenario{"jitter", 2}, Scenario{"wrap", 1},
                                           Scenario{"heavy", 1}, Scenario{"heavy", 2}),
                         [](const ::testing::TestParamInfo<Scenario> &info) {
                           return std::string(info.param.name) + "_" +
                                  std::to_string(info.param.seed);
                         });

}  // namespace
