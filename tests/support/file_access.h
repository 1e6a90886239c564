// Who may open a file, as the system itself tells it.
#pragma once

#include <string_view>

#include "tests/support/temp_folder.h"

namespace support {

// POSIX: the mode is 600. Windows: the access list lets in the present user, and no one else but the system.
bool is_for_its_owner_alone(const TempFolder& folder, std::string_view name);

}  // namespace support
