// Splits one Annex B H.264 frame into its NAL units for the packetizer.
#pragma once

#include <stdint.h>

#include "video_codec_information.h"

namespace lvx_engine {

// Bounds and storage for the NAL units of one frame: H264Information fills H264Info, whose
// per-unit arrays share one index, and lends it out by pointer through GetInfo.
constexpr int KMaxNumberOfNALUs = 1024;
constexpr int KMaxNumberOfLayers = 16;

struct H264_SVC_NALUHeader {
  uint8_t idr_flag;
  uint8_t priority_id;
  uint8_t no_inter_layer_pred_flag;
  uint8_t dependency_id;
  uint8_t quality_id;
  uint8_t temporal_id;
  uint8_t use_ref_base_pic_flag;
  uint8_t discardable_flag;
  uint8_t output_flag;
};

struct H264_PACSI_NALU_LayerMark {
  uint8_t startLayer;
  uint8_t endLayer;
};

struct H264Info {
  uint16_t numNALUs;
  uint8_t numLayers;
  uint8_t startCodeSize[KMaxNumberOfNALUs];
  uint32_t payloadSize[KMaxNumberOfNALUs];
  // The two bits stay where they sit in the header byte, so values run from 0x00 to 0x60.
  uint8_t NRI[KMaxNumberOfNALUs];
  uint8_t type[KMaxNumberOfNALUs];
  H264_SVC_NALUHeader SVCheader[KMaxNumberOfNALUs];
  H264_PACSI_NALU_LayerMark layerMarks[KMaxNumberOfNALUs];
  // Running totals indexed by layer: layers of 100 and 40 bytes give 100 and 140, so the last used
  // entry equals the frame length.
  uint32_t accLayerSize[KMaxNumberOfLayers];
};

class H264Information : public VideoCodecInformation {
 public:
  explicit H264Information(int32_t SVC);
  ~H264Information() override {}

  void Reset() override;
  int32_t Type() override;
  virtual int32_t GetInfo(const uint8_t *ptrEncodedBuffer, uint32_t length,
                          const H264Info *&ptrInfo);
  int32_t HasInfo(uint32_t length);

  int32_t FindInfo(const uint8_t *ptrEncodedBuffer, uint32_t length);
  int32_t FindNALUStartCodeSize();
  // 0 when more NAL units follow, 1 for the last one, -1 on failure.
  int32_t FindNALU();
  int32_t FindNALUType();
  void GetNRI();
  int32_t ParseSVCNALUHeader();
  void SetLayerSEBit(int32_t foundLast);
  int32_t SetLayerLengths();

 private:
  int32_t _isSVC;
  // Borrowed from the caller; moves forward unit by unit during a scan.
  const uint8_t *_ptrData;
  uint32_t _length;
  uint32_t _parsedLength;
  uint32_t _remLength;
  H264Info _info;
};

}  // namespace lvx_engine
