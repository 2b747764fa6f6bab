// The pre-record dump writer of a handle: once armed it writes one raw frame
// (capture input, capture output, encoder input), or the encoded stream or the
// sent packets for 30 s, into the caller's log directory.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "data_hook.h"
#include "rtp_rtcp_save_to_pcap.h"

enum PreRecodeKind : uint32_t {
  kPreRecodeNone = 0,
  kPreRecodeCaptureInput = 1,
  kPreRecodeCaptureOutput = 2,
  kPreRecodeEncoderInput = 3,
  kPreRecodeEncoderOutput = 4,
  kPreRecodeSend = 5
};

class DataPreRecode : public lvx_engine::DataHook {
 public:
  // directory is read at each dump; it outlives the recorder.
  explicit DataPreRecode(const char *directory);
  ~DataPreRecode() override;

  void OutputHookData(lvx_engine::HookParams *params) override;
  // Arms the recorder for the dumps of one kind, named after userId.
  void SetHookCallback(uint64_t userId, PreRecodeKind kind);
  // Ready for the next start with the same kind and user id.
  void Reset();

 private:
  bool Name(char *name, const char *format, ...) __attribute__((format(printf, 3, 4)));
  void WriteOneFrame(const lvx_engine::HookParams &params);
  bool TimeIsUp();
  void AppendStream(const lvx_engine::HookParams &params);
  void SavePacket(const lvx_engine::HookParams &params);
  void CloseDumps();

  const char *directory_;
  PreRecodeKind kind_;
  uint64_t userId_;
  bool done_;
  bool firstCall_;
  FILE *stream_;
  lvx_engine::RtpRtcpSaveToPcap *sendPcap_;
  int64_t startMs_;
};
