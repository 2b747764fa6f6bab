// Growth of the sender's packet store.
#pragma once

#include "vie_packet_store.h"

// Links a block of fresh nodes in after *position, the last of them pointing
// to next, and reports how many it added; -1 for a null argument.
int AddMemoryQueue(lvx_engine::STRU_PKT_ITEM **position, lvx_engine::STRU_PKT_ITEM *next,
                   unsigned *added);
