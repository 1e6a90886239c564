// Bytes as the tests spell them: "30 03 02 01 05".
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace support {

// The block is exactly as long as its bytes, so a sanitizer sees a read past their end.
std::vector<u8> from_hex(std::string_view text);

std::string to_hex(Bytes bytes);

}  // namespace support
