// The engine's PEM text and the texts of its certificate information.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

namespace holvane {

// Base64 in lines of 64 characters, each ended by CR LF.
size_t pem_length(size_t length);
void pem_encode(Bytes data, char* text);
// False for a character outside the alphabet, "=" and line breaks, or for a broken group.
bool pem_decode(std::string_view text, std::string* data);

}  // namespace holvane
