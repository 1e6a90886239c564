/*
 * Walks signed time-stamp answers that OpenSSL made and checks each piece the walk hands out,
 * along with the two files it writes. A length in the parts holds a capacity before the walk and
 * the piece's own length after it, so the tests set a length to shrink the room. The walk returns
 * 0 when it succeeds, -1 for a structure it can't follow and -2 for a piece that doesn't fit.
 * Further tests run the public readers under failing allocations and on several threads, and check
 * the helpers that strip line breaks and write files.
 */
#include "tsapi/answer_walk.h"

#include <filesystem>
#include <thread>

#include "tests/support/hex.h"
#include "tests/support/kfo_fixture.h"
#include "tests/support/openssl_answers.h"
#include "tests/support/temp_folder.h"
#include "tsapi/answer_reading.h"
#include "tsapi/include/VelmoTimeStamp.h"

namespace tsapi {
namespace {

using support::changed;
using support::openssl_answer;
using support::OpenSslAnswer;

// Makes a folder of the test's own the current one, for the two files that each walk writes there.
class AnswerWalk : public support::KfoTest {
 protected:
  // The old path is stored before the body changes folders, so the destructor can go back to it.
  AnswerWalk() : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.host_path(""));
  }
  // This body runs before the members are destroyed, so the process has left the temporary folder
  // by the time folder_ goes. Windows refuses to remove a folder that is some process's current
  // one.
  ~AnswerWalk() override { std::filesystem::current_path(before_); }

  std::string file(std::string_view name) const { return folder_.read(name); }

 private:
  support::TempFolder folder_;
  std::filesystem::path before_;
};

// The outputs, with the capacities of GetTSInfo.
struct Walked : WalkedAnswer {
  // Each new object starts with full capacities. Walking twice with the same object makes the
  // lengths from the first walk the capacities of the second.
  Walked() : WalkedAnswer(kAnswerRoom) {}

  std::string operator()(const TS_RESP_PIECE& piece) const {
    return std::string(text_of({piece.data, piece.length}));
  }
};

std::string text(Bytes bytes) { return std::string(text_of(bytes)); }

TEST_F(AnswerWalk, TakesEachPieceFromItsPlace) {
  const std::vector<u8> first = support::openssl_certificate(support::openssl_key(1), {}, 1);
  const std::vector<u8> second = support::openssl_certificate(support::openssl_key(1), {}, 2);
  const OpenSslAnswer answer = openssl_answer({.otherCertificates = {first, second}});
  Walked w;
  ASSERT_EQ(w.walk(answer.der), 0) << support::logged();
  const TS_RESP_PARTS& p = w.parts;
  EXPECT_EQ(w(p.contentType), "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02");
  EXPECT_EQ(w(p.digestAlgorithm), "\x06\x08\x2A\x86\x48\x86\xF7\x0D\x02\x05");
  EXPECT_EQ(p.version, 1u);
  EXPECT_EQ(p.signerVersion, 1u);
  EXPECT_EQ(w(p.innerContentType), "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01");
  EXPECT_EQ(w(p.signerDigestAlgorithm), w(p.digestAlgorithm));
  EXPECT_EQ(w(p.signingTimeType), "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x05");
  EXPECT_EQ(w(p.messageDigestType), "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x04");
  EXPECT_EQ(w(p.digestEncryptionAlgorithm), "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x01\x01");
  EXPECT_EQ(w(p.content), "declaration");
  EXPECT_EQ(w(p.certificates).substr(0, 1), "\xA0");
  // The four octets left out are the tag A0 and a long length, 82 with two octets after it. What
  // remains is the certificates in their order in the answer, the signer's last.
  EXPECT_EQ(w(p.certificates).substr(4), text(first) + text(second) + text(answer.signerCertificate));
  EXPECT_EQ(w(p.lastCertificate), text(answer.signerCertificate));
  EXPECT_EQ(w(p.issuerText), "CN");
  EXPECT_EQ(w(p.signedAttributes).substr(0, 1), "\xA0");
  // The time keeps its own tag and length: 17 for UTCTime, 0D for its 13 characters. The literal
  // is split because a hexadecimal escape takes in every hexadecimal digit after it, and the 2 of
  // the year would join 0D.
  EXPECT_EQ(w(p.signingTime),
            "\x17\x0D"
            "240315083000Z");
  EXPECT_EQ(w(p.messageDigest), support::md5_of("declaration"));
  // An RSA signature is as long as its modulus, so 128 octets belong to a 1024-bit key.
  EXPECT_EQ(p.signature.length, 128u);
  EXPECT_EQ(file("certlist.der"), w(p.certificates));
  EXPECT_EQ(file("cert.der"), text(answer.signerCertificate));
}

TEST_F(AnswerWalk, PositionsDecideAndSomeTagsAreAny) {
  const OpenSslAnswer answer = openssl_answer();
  // The header of the certificates field when the signer's certificate is its whole content. 82
  // announces two length octets, which suits sizes from 256 to 65535.
  const std::string header = {'\xA0', '\x82', static_cast<char>(answer.signerCertificate.size() >> 8),
                              static_cast<char>(answer.signerCertificate.size())};
  const std::string retagged = {'\x31', header[1], header[2], header[3]};
  // The first change retags the wrapper around the content: 0D counts the 04, the 0B and the 11
  // octets of "declaration". The second turns the tag of the certificates from A0 to 31. The walk
  // accepts both, since it goes by position there.
  for (const std::vector<u8>& der :
       {changed(answer.der, "\xA0\x0D\x04\x0B", "\x30\x0D\x04\x0B"), changed(answer.der, header, retagged)}) {
    Walked w;
    EXPECT_EQ(w.walk(der), 0) << support::logged();
    EXPECT_EQ(w(w.parts.content), "declaration");
  }

  // With the attributes in another order, the place of the signing time holds the message digest's
  // type, whose last octet is 04 and not 05. The piece is filled from its position all the same,
  // and the walk fails afterwards.
  Walked reordered;
  EXPECT_EQ(reordered.walk(openssl_answer({.attributeOrder = {1, 2, 0}}).der), -1);
  EXPECT_EQ(reordered(reordered.parts.signingTimeType), "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x04");

  // The signer's version has been read by the time the walk fails, so a failure doesn't clear what
  // was taken before it.
  Walked utf8;
  EXPECT_EQ(utf8.walk(openssl_answer({.names = {.stringType = V_ASN1_UTF8STRING}}).der), -1);
  EXPECT_EQ(utf8.parts.signerVersion, 1u);

  // With its last octet gone, the answer is shorter than its outer length says. The walk fails
  // before the first piece, and contentType still shows its capacity of 32, not the 11 octets of
  // the piece.
  Walked truncated;
  EXPECT_EQ(truncated.walk(Bytes(answer.der).first(answer.der.size() - 1)), -1);
  EXPECT_EQ(truncated.parts.contentType.length, 32u);
}

TEST_F(AnswerWalk, APieceBeyondItsCapacityStopsTheWalkBeforeTheFiles) {
  const OpenSslAnswer answer = openssl_answer();
  Walked w;
  // "declaration" has 11 characters, one more than this room. The length stays at 10, so it
  // doesn't tell the caller how much was needed, while the pieces that come earlier have their
  // true lengths.
  w.parts.content.length = 10;
  EXPECT_EQ(w.walk(answer.der), -2);
  EXPECT_EQ(w.parts.content.length, 10u);
  EXPECT_EQ(w.parts.contentType.length, 11u);
  EXPECT_EQ(w.parts.digestAlgorithm.length, 10u);
  EXPECT_EQ(w.parts.innerContentType.length, 11u);
  EXPECT_EQ(w.parts.version, 1u);
  EXPECT_EQ(file("certlist.der"), "(missing)");

  // A piece that fills its room to the last octet fits.
  Walked exact;
  exact.parts.content.length = 11;
  exact.parts.signature.length = 128;
  EXPECT_EQ(exact.walk(answer.der), 0);
  // The other lengths are now those of the first walk, so each piece but the signature has exactly
  // its room. The files that the first walk wrote outlast this failure.
  exact.parts.signature.length = 127;
  EXPECT_EQ(exact.walk(answer.der), -2);
  EXPECT_EQ(file("cert.der"), text(answer.signerCertificate));
}

TEST_F(AnswerWalk, EveryFailedAllocationFailsTheReadersCleanly) {
  const OpenSslAnswer answer = openssl_answer();
  // The answer is made once outside the swept calls, so that building it is no part of what is
  // swept. Each lambda returns true just for the outcome expected when memory suffices.
  support::sweep_allocations([&] {
    Walked w;
    return w.walk(answer.der) == 0;
  });
  support::sweep_allocations([&] {
    return Verify_TS_Answer(answer.text.c_str(), size32(bytes_of(answer.text)), nullptr, 0) == TS_OK;
  });
  // The chain is longer than the 511 characters offered, so here the full run ends in
  // TS_ERR_BUFFER_TOO_SMALL. A run that fails for want of memory has to report something else. One
  // octet of the buffer is held back for the terminating NUL.
  support::sweep_allocations([&] {
    char out[512];
    u32 length = sizeof out - 1;
    return TS_Answer_Detail(answer.text.c_str(), size32(bytes_of(answer.text)), TS_DETAIL_CERTIFICATE_CHAIN,
                            out, &length) == TS_ERR_BUFFER_TOO_SMALL;
  });
  support::sweep_allocations([&] {
    char out[512];
    u32 length = sizeof out - 1;
    return TS_Answer_Detail(answer.text.c_str(), size32(bytes_of(answer.text)), TS_DETAIL_COUNTRY, out,
                            &length) == TS_OK;
  });
}

// Meant for ThreadSanitizer too: the readers share the error log and the two files, and nothing else.
TEST_F(AnswerWalk, TheReadersRunOnSeveralThreadsAndLeaveWholeFiles) {
  // Two answers with different signers, taken in turn by the six threads, let the file check below
  // tell one writer's content from the other's.
  const OpenSslAnswer answers[] = {openssl_answer(), openssl_answer({.key = support::openssl_key(1)})};
  std::vector<std::jthread> threads;
  threads.reserve(6);
  std::atomic<int> wrong{0};
  for (int t = 0; t < 6; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads.
    threads.emplace_back([&, t] {
      const OpenSslAnswer& answer = answers[t % 2];
      const u32 length = size32(bytes_of(answer.text));
      for (int round = 0; round < 10; ++round) {
        char info[64], time[64], detail[64];
        u32 infoLength = 63, timeLength = 63, detailLength = 63;
        if (Verify_TS_Answer(answer.text.c_str(), length, nullptr, 0) != TS_OK ||
            TS_Answer_Info(answer.text.c_str(), length, info, &infoLength, time, &timeLength) != TS_OK ||
            TS_Answer_Detail(answer.text.c_str(), length, TS_DETAIL_EMAIL, detail, &detailLength) != TS_OK ||
            std::string(detail) != "tsa@example.cn") {
          ++wrong;
        }
      }
    });
  }
  // Destroying a jthread joins it, so all the readers have finished before the counter and the
  // files are looked at.
  threads.clear();
  EXPECT_EQ(wrong, 0);
  // Whichever thread wrote last wins. The file has to equal one of the two certificates in full,
  // and a mixture of both would match neither.
  const std::string certificate = file("cert.der");
  EXPECT_TRUE(certificate == text(answers[0].signerCertificate) ||
              certificate == text(answers[1].signerCertificate));
  // No staged file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2);
}

TEST(AnswerText, StripsLineBreaksWithinItsRoom) {
  char out[8];
  // The room is the separate argument 5, so this starting value is there to be overwritten.
  u32 length = 99;
  // Nine characters less four line-break characters leave five, exactly the room. The second text
  // leaves six and is refused.
  EXPECT_TRUE(TS_Strip_CRLF("ab\r\ncd\n\re", 9, out, 5, &length));
  EXPECT_EQ(std::string(out, length), "abcde");
  EXPECT_FALSE(TS_Strip_CRLF("abcdef\r\n", 8, out, 5, &length));
  EXPECT_EQ(length, 5u);
}

// `element` with its child at `index` replaced, its length made anew.
std::vector<u8> with_child(Bytes element, size_t index, Bytes child) {
  // The children are views into the element, and their octets are copied here, so the result
  // doesn't depend on the element's storage. An index past the last child replaces nothing.
  std::vector<u8> content;
  const std::vector<Bytes> children = support::elements_of(element);
  for (size_t i = 0; i < children.size(); ++i) {
    const Bytes kept = i == index ? child : children[i];
    content.insert(content.end(), kept.begin(), kept.end());
  }
  return support::tlv(element[0], content);
}

// The two versions are each the first content octet of their INTEGER, which must have one.
TEST_F(AnswerWalk, AVersionIsTheFirstOctetOfItsInteger) {
  using support::elements_of;
  const OpenSslAnswer answer = openssl_answer();
  const Bytes wrapper = elements_of(answer.der).at(1);
  const Bytes signedData = elements_of(wrapper).at(0);
  // Child 4 follows the version, the digest algorithms, the content and the certificates, so the
  // index relies on the answer carrying certificates.
  const Bytes signerInfos = elements_of(signedData).at(4);
  const Bytes signerInfo = elements_of(signerInfos).at(0);
  // Rebuilds the answer from the inside out, so that each enclosing length fits the new INTEGER.
  const auto answer_with = [&](bool signers, const char* version) {
    const std::vector<u8> integer = support::from_hex(version);
    const std::vector<u8> data =
        signers ? with_child(signedData, 4, with_child(signerInfos, 0, with_child(signerInfo, 0, integer)))
                : with_child(signedData, 0, integer);
    return with_child(answer.der, 1, with_child(wrapper, 0, data));
  };
  // 05 01 reads as 5 and not as 0x0501. An INTEGER without content fails the walk and leaves the
  // preset 0xEE in place.
  const struct {
    const char* version;
    i32 status;
    u32 read;
  } cases[] = {{"02 01 03", 0, 3}, {"02 02 05 01", 0, 5}, {"02 00", -1, 0xEE}};
  for (const bool signers : {false, true}) {
    for (const auto& c : cases) {
      Walked w;
      w.parts.version = w.parts.signerVersion = 0xEE;
      EXPECT_EQ(w.walk(answer_with(signers, c.version)), c.status) << c.version;
      EXPECT_EQ(signers ? w.parts.signerVersion : w.parts.version, c.read) << c.version;
    }
  }
}

TEST_F(AnswerWalk, AFileIsReplacedWholeOrKeepsWhatItHeld) {
  // The NUL in the middle shows that the given length decides how much is written. The one-octet
  // piece after it must leave nothing of the four octets before.
  const u8 first[] = {'a', 'b', 0, 'c'}, second[] = {'d'};
  EXPECT_EQ(TS_Write_File("piece.der", first, 4), 0);
  EXPECT_EQ(file("piece.der"), std::string("ab\0c", 4));
  EXPECT_EQ(TS_Write_File("piece.der", second, 1), 0);
  EXPECT_EQ(file("piece.der"), "d");
  EXPECT_EQ(TS_Write_File("no such folder/piece.der", second, 1), -1);
  // A folder of the same name stands in the way of the file. The write fails and the folder stays.
  std::filesystem::create_directory("taken.der");
  EXPECT_EQ(TS_Write_File("taken.der", second, 1), -1);
  EXPECT_TRUE(std::filesystem::is_directory("taken.der"));
  // Nothing staged is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 2);
}

}  // namespace
}  // namespace tsapi
