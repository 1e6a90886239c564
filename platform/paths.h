// Paths as text: GBK, in their Windows form. Nothing here touches the disk.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Either separator counts, unless a function says otherwise.
inline constexpr std::string_view kSeparators = "\\/";

// What follows the last separator, and what goes before that, the separator included.
std::string_view last_component(std::string_view path);
std::string_view folder_of(std::string_view path);

// Appends a backslash unless the path ends in one.
std::string with_trailing_backslash(std::string_view path);

// The path without the separators it ends in. The last byte of a character is no separator.
std::string_view without_trailing_separators(std::string_view path);

// Whether the text could stand inside a file name: no separator, colon, wildcard, control character or the
// like.
bool fits_in_file_name(std::string_view text);

// Whether a name from outside, put after a folder, names an ordinary file of that name in that folder. "..",
// a stream, a device such as "NUL.txt", and a name that Windows would shorten do not.
bool is_plain_file_name(std::string_view name);

}  // namespace platform
