// One engine session, which each export opens for itself and ends on every way out.
#pragma once

#include <Holvane.h>

#include <string>

#include "cryptsvc/library_blocks.h"
#include "platform/types.h"

namespace cryptsvc {

// A store as the caller names it. A null location or password is "".
struct Store {
  i32 type;
  const char* location;
  const char* password;

  std::string where() const { return location ? location : ""; }
  const char* secret() const { return password ? password : ""; }
};

// The empty stores of the exports that need none.
inline constexpr Store kNoStore{HVE_STORE_FILE, "", ""};

class EngineSession {
 public:
  EngineSession() = default;
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;
  ~EngineSession() { close(); }

  i32 open(const Store& key, const Store& root) {
    return HVE_InitialSession(&session_, key.type, key.where().c_str(), key.secret(), 0, root.type,
                              root.where().c_str(), root.secret());
  }
  HVE_SESSION get() const { return session_; }

  // The status of ending it; 0 when it was not open.
  i32 close() {
    if (!session_) return 0;
    const i32 status = HVE_ClearSession(session_);
    session_ = nullptr;
    return status;
  }

 private:
  HVE_SESSION session_ = nullptr;
};

// A store's certificate, asked for its length first: into a block of that length + 1.
i32 read_store_certificate(HVE_SESSION session, const Store& store, Block* certificate, u16* length);

}  // namespace cryptsvc
