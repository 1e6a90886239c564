/*
 * Asks a directory server for one entry and copies out the values of one attribute. The steps
 * depend on each other: options are set before the bind, which is the first to contact the server,
 * and the search follows on the same connection. Each handle is declared after what it depends on,
 * so that every return frees values, answer and connection in that order. On failure the caller's
 * list is left empty.
 */
#include "platform/directory.h"

#include <ldap.h>

#include "platform/handle.h"

namespace platform {
namespace {

// Handle calls its release function with the pointer alone, so this supplies the two control
// lists.
int unbind(LDAP* directory) { return ldap_unbind_ext_s(directory, nullptr, nullptr); }
void free_values(berval** values) { ldap_value_free_len(values); }

}  // namespace

DirectoryResult search_directory(const DirectorySearch& search, std::vector<std::string>* values) {
  values->clear();
  LDAP* opened = nullptr;
  const std::string url = "ldap://" + search.host + ":" + std::to_string(search.port);
  if (ldap_initialize(&opened, url.c_str()) != LDAP_SUCCESS) return DirectoryResult::kFailed;
  const Handle<LDAP, unbind> directory(opened);

  const int version = LDAP_VERSION3;
  timeval timeout{search.timeout_sec, 0};
  ldap_set_option(directory.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(directory.get(), LDAP_OPT_NETWORK_TIMEOUT, &timeout);
  // The client would otherwise follow referrals to other servers by itself.
  ldap_set_option(directory.get(), LDAP_OPT_REFERRALS, LDAP_OPT_OFF);

  // No name and an empty password make a simple bind anonymous.
  berval anonymous{};
  if (ldap_sasl_bind_s(directory.get(), nullptr, LDAP_SASL_SIMPLE, &anonymous, nullptr, nullptr, nullptr) !=
      LDAP_SUCCESS)
    return DirectoryResult::kFailed;

  std::string attribute = search.attribute;
  char* attributes[] = {attribute.data(), nullptr};
  LDAPMessage* answer = nullptr;
  const int status = ldap_search_ext_s(
      directory.get(), search.base.c_str(), search.base.empty() ? LDAP_SCOPE_BASE : LDAP_SCOPE_SUBTREE,
      search.filter.c_str(), attributes, 0, nullptr, nullptr, &timeout, 1, &answer);
  // Owned before the status is looked at, since a search that fails may still have given out an
  // answer.
  const Handle<LDAPMessage, ldap_msgfree> owned_answer(answer);
  if (status == LDAP_NO_SUCH_OBJECT) return DirectoryResult::kNothing;
  // One entry is asked for, so a server with more says that the limit was reached.
  if (status != LDAP_SUCCESS && status != LDAP_SIZELIMIT_EXCEEDED) return DirectoryResult::kFailed;

  LDAPMessage* const entry = ldap_first_entry(directory.get(), answer);
  if (!entry) return DirectoryResult::kNothing;
  const Handle<berval*, free_values> found(ldap_get_values_len(directory.get(), entry, attribute.c_str()));
  // The array ends in a null pointer, and is itself null when the entry lacks the attribute.
  for (berval** value = found.get(); value && *value; ++value)
    values->emplace_back((*value)->bv_val, (*value)->bv_len);
  return values->empty() ? DirectoryResult::kNothing : DirectoryResult::kFound;
}

}  // namespace platform
