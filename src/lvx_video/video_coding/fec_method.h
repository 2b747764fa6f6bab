// FEC from the precomputed tables (XOR, SEC, SEC with fixed groups), and NACK
// with XOR FEC whose effective loss is softened by the round-trip time.
#pragma once

#include <stdint.h>

#include "protection_method.h"

namespace lvx_engine {

class VCMFecMethod : public VCMProtectionMethod {
 public:
  explicit VCMFecMethod(int32_t id);
  bool UpdateParameters(const VCMProtectionParameters *parameters) override;
  bool SetIniteLossRate(FECMethod method, float lossPercent, uint16_t frameSize) override;

  // Look-ups by burst length, frame size (kbit per frame) and loss index 0..128.
  uint8_t GetTargetPacketNum(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize, uint8_t loss);
  uint8_t GetProtectionFactor(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize, uint8_t loss);
  uint8_t GetResidulPktLoss(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize, uint8_t loss);
  uint8_t GetMultiFrameNum(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize, uint8_t loss);
  // Brings the frame size into the rows of the type's table.
  void CheckFramesize(VCMFecTypes type, uint16_t &frameSize);
  // The XOR code-rate factors the hybrid method uses.
  bool ProtectionFactor(const VCMProtectionParameters *parameters);
  // A rate relative to all packets as one relative to the media packets.
  uint8_t ConvertFECRate(uint8_t codeRate);
  uint8_t BoostCodeRateKey(uint8_t packetsDelta, uint8_t packetsKey);

 private:
  // The table record of a cell, null (with an error record) for a type without
  // table, a group size without table or an index outside the table.
  const uint8_t *Record(VCMFecTypes type, bool multiFrame, uint8_t lostNum, uint16_t frameSize,
                        uint8_t loss);
  // One byte of the record the current grouping reads, 0 without a record.
  uint8_t RecordByte(VCMFecTypes type, uint8_t lostNum, uint16_t frameSize, uint8_t loss, int byte);
  void WrongType(VCMFecTypes type);
  // The key-frame size a frame size gives, within the type's table.
  uint16_t KeyFrameSize(VCMFecTypes type, uint16_t frameSize);

  int32_t _fecType = kFecTypeXor;
  int32_t _multiFrameEnabled = 1;
  uint8_t _maxMultiframeNum = 3;
  int32_t _fecId;
};

class VCMNackFecMethod : public VCMProtectionMethod {
 public:
  explicit VCMNackFecMethod(int32_t id);
  bool UpdateParameters(const VCMProtectionParameters *parameters) override;

 private:
  int32_t _nackFecId;
};

}  // namespace lvx_engine
