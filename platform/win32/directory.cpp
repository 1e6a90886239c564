#include "platform/directory.h"

#include <windows.h>
#include <winldap.h>

#include "platform/handle.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

ULONG unbind(LDAP* directory) { return ldap_unbind(directory); }
ULONG free_values(berval** values) { return ldap_value_free_len(values); }

std::wstring wide(const std::string& utf8) { return widen(utf8, CP_UTF8); }

}  // namespace

DirectoryResult search_directory(const DirectorySearch& search, std::vector<std::string>* values) {
  values->clear();
  std::wstring host = wide(search.host);
  const Handle<LDAP, unbind> directory(ldap_initW(host.data(), search.port));
  if (!directory) return DirectoryResult::kFailed;

  ULONG version = LDAP_VERSION3;
  ldap_set_optionW(directory.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_optionW(directory.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  l_timeval timeout{search.timeout_sec, 0};
  if (ldap_connect(directory.get(), &timeout) != LDAP_SUCCESS ||
      ldap_simple_bind_sW(directory.get(), nullptr, nullptr) != LDAP_SUCCESS)
    return DirectoryResult::kFailed;

  std::wstring base = wide(search.base), filter = wide(search.filter), attribute = wide(search.attribute);
  wchar_t* attributes[] = {attribute.data(), nullptr};
  LDAPMessage* answer = nullptr;
  const ULONG status = ldap_search_ext_sW(
      directory.get(), base.data(), search.base.empty() ? LDAP_SCOPE_BASE : LDAP_SCOPE_SUBTREE, filter.data(),
      attributes, 0, nullptr, nullptr, &timeout, 1, &answer);
  const Handle<LDAPMessage, ldap_msgfree> owned_answer(answer);
  if (status == LDAP_NO_SUCH_OBJECT) return DirectoryResult::kNothing;
  if (status != LDAP_SUCCESS && status != LDAP_SIZELIMIT_EXCEEDED) return DirectoryResult::kFailed;

  LDAPMessage* const entry = ldap_first_entry(directory.get(), answer);
  if (!entry) return DirectoryResult::kNothing;
  const Handle<berval*, free_values> found(ldap_get_values_lenW(directory.get(), entry, attribute.data()));
  for (berval** value = found.get(); value && *value; ++value)
    values->emplace_back((*value)->bv_val, (*value)->bv_len);
  return values->empty() ? DirectoryResult::kNothing : DirectoryResult::kFound;
}

}  // namespace platform
