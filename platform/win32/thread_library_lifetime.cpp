// What the thread library keeps for the thread that unloads a library of ours, given back as the library
// goes.
//
// The C++ runtime's threads come from winpthreads, which is linked into each library. For every thread that
// uses it without having been made by it, such as a program's thread that loads the library, it keeps a
// record with an event and a duplicate of the thread's handle, and gives the record back only when that
// thread ends. A thread that loads and unloads the library again and again would keep two handles more each
// time. So the library's last act is what that thread's end would do: winpthreads' own callback for a thread
// that detaches, called for the unloading thread. The object is made before any other of the library, so it
// goes after all.
#include <windows.h>

#include "platform/win32/this_module.h"

// winpthreads' entry in the TLS directory.
extern "C" PIMAGE_TLS_CALLBACK __xl_f;  // NOLINT(bugprone-reserved-identifier): its name

namespace {

struct ThreadLibraryLifetime {
  ThreadLibraryLifetime() = default;
  ThreadLibraryLifetime(const ThreadLibraryLifetime&) = delete;
  ThreadLibraryLifetime& operator=(const ThreadLibraryLifetime&) = delete;
  ~ThreadLibraryLifetime() { __xl_f(platform::this_module(), DLL_THREAD_DETACH, nullptr); }
};

__attribute__((init_priority(101))) const ThreadLibraryLifetime g_thread_library;

}  // namespace
