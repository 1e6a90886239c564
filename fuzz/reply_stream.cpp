// The request client's reading of the service's replies: headers, each followed by a message or a file, as
// a download walks them.

#include "cryptsvc/f_Request/wire.h"
#include "fuzz/fuzz.h"
#include "platform/paths.h"
#include "platform/text.h"

int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
  using cryptsvc::wire::ReplyHeader;
  std::string_view stream = text_of({data, size});
  while (stream.size() >= cryptsvc::wire::kReplyHeaderSize) {
    const std::optional<ReplyHeader> header =
        cryptsvc::wire::read_reply_header(stream.substr(0, cryptsvc::wire::kReplyHeaderSize));
    if (!header) break;
    require(header->code >= -999 && header->code <= 9999, "the code has four characters");
    require(header->name.size() <= 50 && header->token.size() <= 30, "fields stay within their widths");
    require(platform::trim(header->name) == header->name && platform::trim(header->token) == header->token,
            "fields come trimmed");
    if (header->announces_file() && platform::is_plain_file_name(header->name)) {
      // What becomes a file's name in the download folder names nothing outside it.
      require(platform::last_component(header->name) == header->name, "a plain name has no folder");
      require(header->name != "." && header->name != "..", "a plain name is no step up");
      require(header->name.find(':') == std::string::npos && header->name.find('\0') == std::string::npos,
              "a plain name is no stream and holds no NUL");
    }
    stream.remove_prefix(cryptsvc::wire::kReplyHeaderSize);
    if (header->length > 0)
      stream.remove_prefix(std::min(stream.size(), static_cast<size_t>(header->length)));
    if (!(header->flags & cryptsvc::wire::kReplyMore)) break;
  }
  return 0;
}
