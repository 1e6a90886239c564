// How the exports hand out a text. The caller gives the capacity in characters; the buffer holds one byte
// more, for the NUL.
#pragma once

#include <string_view>

#include "platform/types.h"

namespace tsapi {

// Copies the text and its NUL if it fits; otherwise writes nothing and gives TS_ERR_BUFFER_TOO_SMALL. Either
// way *capacity_then_length becomes the text's length, so that a caller with too little room learns how much
// it needs.
u32 hand_out(std::string_view text, char* out, u32* capacity_then_length);

// DER as the exports' Base64: lines of 64 characters, each ended by CR LF, and nothing else.
u32 hand_out_base64(Bytes der, char* out, u32* capacity_then_length);

}  // namespace tsapi
