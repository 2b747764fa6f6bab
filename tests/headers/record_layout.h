/* Sizes and field offsets of the interface records as measured by a compiler, beside the
 * figure each must have on this target. */
#ifndef RECORD_LAYOUT_H
#define RECORD_LAYOUT_H

#include <stddef.h>

#include "qbc_https.h"
#include "rtp_util.h"
#include "xpal_error.h"
#include "xpal_file.h"
#include "xpal_msg.h"
#include "xpal_mutex.h"
#include "xpal_sem.h"
#include "xpal_sysinfo.h"
#include "xpal_timer.h"
#include "ixj264e.h"
#include "lvx_v_enc_chr.h"
#include "lvx_v_engine_api.h"
#include "media_api.h"
#include "mmv_api.h"

typedef struct {
  const char *pszRecord;
  const char *pszField; /* empty for the record's size */
  size_t uiMeasured;
  size_t uiExpected;
} RecordLayoutRow;

#define RECORD_LAYOUT_WANT(v64, v32) (sizeof(void *) == 8 ? (size_t)(v64) : (size_t)(v32))
#define RECORD_SIZE(type, v64, v32) {#type, "", sizeof(type), RECORD_LAYOUT_WANT(v64, v32)},
#define RECORD_FIELD(type, field, v64, v32) \
  {#type, #field, offsetof(type, field), RECORD_LAYOUT_WANT(v64, v32)},

#ifdef __cplusplus
extern "C" {
#endif
/* The rows as the C compiler lays the records out. */
extern const RecordLayoutRow g_astRecordLayoutC[];
extern const size_t g_uiRecordLayoutCount;
#ifdef __cplusplus
}
#endif

#endif
