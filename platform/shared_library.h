// A library loaded at run time.
#pragma once

#include <string>

#include "platform/types.h"

namespace platform {

class SharedLibrary {
 public:
  // Loads the library of that name ("VelmoTimeStamp") from beside the running program.
  // Throws std::runtime_error if it cannot.
  explicit SharedLibrary(const std::string& name);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Null if there is no such export. Only Windows has ordinals.
  void* find(const char* name) const;
  void* find(u16 ordinal) const;

 private:
  void* handle_;
};

}  // namespace platform
