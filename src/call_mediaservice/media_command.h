// The command objects the exports build from the application's records and hand to the
// service.
#ifndef MEDIA_COMMAND_H
#define MEDIA_COMMAND_H

#include <stdint.h>

#include <string>

#include "media_video_params.h"

// The second video's capabilities (MEDIA_SetSecondVideoCaps).
class CSetDataCaps {
 public:
  CSetDataCaps() = default;
  virtual ~CSetDataCaps() = default;

  virtual uint32_t Parse(void *pParam);
  virtual CSetDataCaps *GetResult();
  // Applies the capabilities onto the block *ppTarget: 0, or 0xFFFFFFFF without a block.
  virtual uint32_t SetParams(CMediaVideoParams **ppTarget);

  uint32_t m_uiResult = 0;  // 6 when the session was not found
  uint32_t m_uiSsd = 0;
  uint64_t m_ulValue = 0;
  std::string m_strFileName;
  CMediaVideoParams m_stCaps;
};

#endif
