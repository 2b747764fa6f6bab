/* The C compiler's view of the interface records. */
#include "record_layout.h"

const RecordLayoutRow g_astRecordLayoutC[] = {
#include "record_layouts.inc"
};
const size_t g_uiRecordLayoutCount = sizeof(g_astRecordLayoutC) / sizeof(g_astRecordLayoutC[0]);
