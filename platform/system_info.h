// What the system says of the calling thread's last failure, and where temporary files go. Texts are GBK.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The system's text for the calling thread's last error, in the user's language; empty when there is none.
std::string last_error_text();

// The user's temporary folder, as the system names it, if it names one.
std::optional<std::string> temporary_folder();

// The system's number for the calling thread, unique among the threads that run.
unsigned long current_thread_id();

}  // namespace platform
