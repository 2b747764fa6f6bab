// A running interface without an engine behind it: the trace feeds the log
// writer, which writes the five files of a scratch directory, and keeps every
// record for the checks that look at the trace itself.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lvx_v_frame.h"
#include "test_dir.h"
#include "trace_sink.h"

namespace lvx_test {

// What the engine's sink does with a record: line end in place, then the writer.
class RecordingLogWriter : public RecordingSink {
 public:
  void Print(int traceClass, lvx_engine::TraceLevel level, char *text, int length,
             int buffered) override
  {
    RecordingSink::Print(traceClass, level, text, length, buffered);
    LVX_Video_Trace(nullptr, 0, nullptr, traceClass, level, buffered, text);
  }
};

class ApiLogTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    lvx_engine::Trace::CreateTrace();
    lvx_engine::Trace::SetTraceCallback(&sink_);
    lvx_engine::Trace::SetLevelFilter(1);
    LVX_Video_MakeMutexes();
    LVX_Video_SetInited(1);
    gstGlobalInfo.uiLogLevel = 1;
    LVX_Video_SplitLogBudget(1, 8u << 20);
    LVX_Video_OpenLogFiles(dir_.path().c_str());
  }
  void TearDown() override
  {
    lvx_engine::Trace::SetTraceCallback(nullptr);
    lvx_engine::Trace::ReturnTrace();
    Reset_Global_Info();
    LVX_Video_SetInited(0);
  }
  std::string ApiFile()
  {
    const std::vector<unsigned char> bytes =
        ReadBytes(dir_.path() + kLvxLogFileNames[LVX_V_LOG_API]);
    return std::string(bytes.begin(), bytes.end());
  }
  RecordingLogWriter sink_;
  ScratchDir dir_;
};

}  // namespace lvx_test
