// sbfk: the service's feedback, from an archive to files in a folder of the user's choice.
#pragma once

#include <string>

#include "control/workspace.h"

namespace control {

// Takes the archive as Base64, and lets go of the text once it is decoded. True if every file of the archive
// has been delivered. An entry that cannot be extracted is passed over, and the others are delivered; then
// the user is told which did not come, and the result is false. False too if the user cancelled or has been
// told of another failure. Empties all three working folders. Throws if its working files cannot be written.
bool receive_feedback(const Workspace& workspace, std::string base64);

}  // namespace control
