// What the requests do with files: a step of the caller's cipher chain, the length a file announces, and the
// times that name the step files.
#pragma once

#include <string>

#include "cryptsvc/include/Kvracrpt.h"
#include "platform/types.h"

namespace cryptsvc {

// KVRA_EncryptFile or KVRA_DecryptFile with the node's values, combined: the status.
i32 encrypt_step(const TCipherNode& node, const std::string& plain, const std::string& container);
i32 decrypt_step(const TCipherNode& node, const std::string& container, const std::string& plain);

// The file's length, -1 when it has none.
i64 payload_length(const std::string& path);

// The local time as "hhnnss", and as "mmddhhnnss".
std::string time_of_day_text();
std::string date_and_time_text();

}  // namespace cryptsvc
