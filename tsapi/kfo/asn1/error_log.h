// The status codes of the security library, and the log that says why a routine failed.
//
// A codec routine clears the log on entry and pushes one line when it fails, so after a failed call the log
// holds the chain of failures, innermost first. There is one log for the process, under one lock: the lines
// of several threads may interleave, but each is whole.
#pragma once

#include "platform/types.h"

namespace kfo {

inline constexpr u32 kOk = 0;
inline constexpr u32 kFailed = 1;
inline constexpr u32 kNotFound = 2;

inline constexpr size_t kErrorLogLines = 16;
inline constexpr size_t kErrorLineRoom = 128;
inline constexpr size_t kErrorTextRoom = kErrorLogLines * (kErrorLineRoom - 1) + 1;

// Appends "func_no = %d err_no = %d err_msg = %s\n". A full log drops the line. Always kOk.
u32 Push_Error_Message(u32 func_no, u32 err_no, const char* err_msg);

u32 Clear_Error_Messages();

// Joins the lines in `out`, which has kErrorTextRoom characters. An empty log leaves `out` unwritten.
u32 Get_Error_Messages(char* out);

// A failure in one line: `return fail(132, 1, "malloc");`. func_no is the routine's fixed number, err_no the
// place in it, and err_msg the callee or the condition.
[[nodiscard]] inline u32 fail(u32 func_no, u32 err_no, const char* err_msg, u32 status = kFailed) {
  Push_Error_Message(func_no, err_no, err_msg);
  return status;
}

}  // namespace kfo
