// The GB2312 character set, as constant data held once (gb2312_table.cpp is generated; see its script).
#pragma once

#include "platform/types.h"

namespace kfo {

// 94 rows of 94 cells, from A1A1 to FEFE.
inline constexpr u32 kGb2312Cells = 94 * 94;
inline constexpr u32 kGb2312Characters = 7445;

// The Unicode value of each cell, row by row, or 0 for a cell without a character.
extern const u16 kGb2312ByCell[kGb2312Cells];

// The characters in the order of their Unicode values, and their codes (A1A1 to FEFE) in the same order.
extern const u16 kGb2312Unicodes[kGb2312Characters];
extern const u16 kGb2312Codes[kGb2312Characters];

}  // namespace kfo
