// What HVE_GetCertInfo tells of a certificate.
#pragma once

#include <openssl/x509.h>

#include "engines/holvane/include/Holvane.h"

namespace holvane {

void describe(X509* certificate, HVE_CERT_INFO* info);

}  // namespace holvane
