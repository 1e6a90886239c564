// The dialogs of a library that has no window of its own: its boxes belong to no window. On POSIX, where
// there are none, their texts go to standard error and every question is answered No.
#pragma once

#include "platform/dialogs.h"

namespace platform {

Dialogs& ownerless_dialogs();

}  // namespace platform
