// sbfk: the service's feedback, from an archive to files in a folder of the user's choice.
#pragma once

#include "control/workspace.h"

namespace control {

// Takes the archive as Base64. True if every file that could be extracted from it has been delivered, and
// entries that could not are passed over; false if the user cancelled or has been told of a failure. Empties
// all three working folders. Throws if its working files cannot be written.
bool receive_feedback(const Workspace& workspace, std::string_view base64);

}  // namespace control
