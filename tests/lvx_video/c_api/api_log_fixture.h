// A running interface without an engine behind it: the trace feeds the log
// writer, which writes the five files of a scratch directory, and keeps every
// record for the checks that look at the trace itself.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "lvx_v_frame.h"
#include "lvx_v_trace_callback_impl.h"
#include "test_dir.h"
#include "trace_sink.h"

namespace lvx_test {

// Keeps each record the engine's own sink hands the log writer, then writes
// it: the records a test reads took the path of a running engine.
class LogWriterRecorder {
 public:
  static RecordingSink *&Current()
  {
    static RecordingSink *sink = nullptr;
    return sink;
  }
  static void Write(const char *file, int line, const char *function, int traceClass,
                    lvx_engine::TraceLevel level, int buffered, const char *text)
  {
    // The sink ended the line in place; the record keeps the text alone.
    std::string record(text);
    if (!record.empty() && record.back() == '\n') {
      record.pop_back();
    }
    Current()->Record({traceClass, level, record, buffered});
    LVX_Video_Trace(file, line, function, traceClass, level, buffered, text);
  }
};

class ApiLogTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    LogWriterRecorder::Current() = &sink_;
    lvx_engine::Trace::CreateTrace();
    lvx_engine::Trace::SetTraceCallback(&engineSink_);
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
    lvx_engine::Trace::Flush();
    const std::vector<unsigned char> bytes =
        ReadBytes(dir_.path() + kLvxLogFileNames[LVX_V_LOG_API]);
    return std::string(bytes.begin(), bytes.end());
  }
  RecordingSink sink_;
  TraceCallbackImpl engineSink_{LogWriterRecorder::Write};
  ScratchDir dir_;
};

}  // namespace lvx_test
