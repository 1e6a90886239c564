// A workspace in a temporary folder, with a scripted user.
#pragma once

#include <gmock/gmock.h>

#include "control/workspace.h"
#include "tests/support/declaration_folder.h"
#include "tests/support/scripted_dialogs.h"

namespace control {

using support::dbf_file;
using support::gbk;
using support::utf8;

class ControlTest : public testing::Test {
 protected:
  // A path as the user reads it in a message.
  std::string shown_path(std::string_view name) const { return utf8(temp.path(name)); }

  support::TempFolder temp;
  support::ScriptedDialogs user;
  Workspace workspace{Folders::under(temp.path("install")), user};
};

}  // namespace control
