#include "tests/support/md2_witness.h"

namespace support {

std::string md2_digest_info_of(const std::string& file) {
  return R"sh(md2() { perl -MDigest::MD2=md2_hex -0777 -ne 'print md2_hex($_)' "$@"; }
[ "$(printf abc | md2)" = da853b0d3f88d99b30283a69e6ded6bb ]
printf 'asn1 = SEQUENCE:info\n[info]\nalgorithm = SEQUENCE:md2\ndigest = FORMAT:HEX,OCTETSTRING:%s\n'\
'[md2]\nid = OID:md2\nparameters = NULL\n' "$(md2 )sh" +
         file + ")\" >" + file + ".cnf\nopenssl asn1parse -genconf " + file + ".cnf -noout -out " + file +
         ".info\n";
}

}  // namespace support
