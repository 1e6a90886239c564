// OpenSSL inside a library of ours, for just as long as the library is loaded.
//
// Left to itself, OpenSSL hands its clean-up to the C runtime of the process, which runs it when the process
// exits: after the library may have been unloaded, so in code that is no longer there, and a library loaded
// again would leave one more such entry. Started without that, OpenSSL is cleaned up here, when the library
// goes. The library's own static objects are made when it is loaded, before any export can use OpenSSL.
#include <openssl/crypto.h>

namespace {

struct OpenSslLifetime {
  OpenSslLifetime() { OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr); }
  OpenSslLifetime(const OpenSslLifetime&) = delete;
  OpenSslLifetime& operator=(const OpenSslLifetime&) = delete;
  ~OpenSslLifetime() { OPENSSL_cleanup(); }
};

const OpenSslLifetime g_openssl;

}  // namespace
