// The FEC tables, made at build time by fec_tables/fec_table_gen. A record is
// {media packets per FEC block, protection factor in 1/255, third byte}: the
// residual loss (1/255) in the XOR and single-frame SEC tables, the frames per
// FEC group in the multi-frame SEC tables.
#pragma once

#include <stdint.h>

namespace lvx_engine {

// XOR: burst length 2..5 -> frame size 1..70 kbit -> loss index 0..128.
constexpr int kXorBurstCount = 4;
constexpr int kXorFrameSizeCount = 70;
constexpr int kXorLossCount = 129;
// SEC: frame size 3..198 kbit in steps of 3 -> burst length 2..6 -> loss index / 3.
constexpr int kSecFrameSizeCount = 66;
constexpr int kSecBurstCount = 5;
constexpr int kSecLossCount = 43;
// Hybrid: rate index 0..49 -> loss index 0..128; rtt 0..99 ms.
constexpr int kXorCodeRateRows = 50;
constexpr int kNackFecRttCount = 100;

typedef const uint8_t (*XorFecSubTable)[kXorLossCount][3];
typedef const uint8_t (*SecFecRow)[kSecLossCount][3];

extern const XorFecSubTable fecTotalResultTbl_new[kXorBurstCount];
extern const SecFecRow Tbl_BestSecProtectionFator[kSecFrameSizeCount];
extern const SecFecRow Max_2_multiframe_Tbl_BestSecProtectionFator[kSecFrameSizeCount];
extern const SecFecRow Max_3_multiframe_Tbl_BestSecProtectionFator[kSecFrameSizeCount];
extern const uint8_t kXorCodeRateTable[kXorCodeRateRows][kXorLossCount];
extern const uint16_t kNackFecRttTable[kNackFecRttCount];

}  // namespace lvx_engine
