// The two certificate files that the control keeps for the page. It does not look into either.
#pragma once

#include "control/workspace.h"

namespace control {

// Replaces the tax office's certificate with the bytes of a Base64 text. A text that is not empty yet holds
// no bytes is a damaged one: then the stored certificate stays, and the result is false.
bool store_revenue_certificate(const Workspace& workspace, std::string_view base64);

// The content of the user's certificate file. Without one, the user is told and the result is empty.
std::string load_personal_certificate(const Workspace& workspace);

}  // namespace control
