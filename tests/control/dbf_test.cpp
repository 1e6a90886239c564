#include "control/dbf.h"

#include "platform/files.h"
#include "tests/control/fixture.h"
#include "tests/support/little_endian.h"

namespace control {
namespace {

using namespace std::string_literals;
using platform::FileError;
using testing::ElementsAre;

class Dbf : public ControlTest {
 protected:
  static constexpr size_t kHeaderLength = 8, kRecordLength = 10, kSecondDisplacement = 64 + 12;

  TDBF& open(const std::string& bytes) {
    temp.write("t.dbf", bytes);
    file_.emplace(temp.path("t.dbf"), user).Open();
    return *file_;
  }

  static std::string sample(size_t records = 1) {
    return dbf_file({{"Exactly_10x", "申报 "}, {"B", "12"}}, records);
  }

  static std::string patched(std::string bytes, size_t offset, size_t word) {
    return bytes.replace(offset, 2, support::little_endian(word, 2));
  }

 private:
  std::optional<TDBF> file_;
};

TEST_F(Dbf, GivesTheNamesAndTheFirstRecordAsTheyStand) {
  const TDBF& file = open(sample(70000));
  EXPECT_EQ(file.GetRecordCount(), 70000u);
  EXPECT_THAT(file.FieldNames, ElementsAre("Exactly_10", "B"));
  EXPECT_THAT(file.ReadRecord(), ElementsAre(gbk("申报 "), "12"));

  EXPECT_THAT(open(sample(0)).ReadRecord(), ElementsAre());
  EXPECT_EQ(open(patched(sample(), kHeaderLength, 33)).FieldCount, 0);
  EXPECT_EQ(open(patched(sample(), kHeaderLength, 0)).FieldCount, -1);
  EXPECT_THAT(open(dbf_file({{"A", "a\0a"s}, {"B", "b"}})).ReadRecord(), ElementsAre("a", ""));
  EXPECT_EQ(user.shown(), "");
}

TEST_F(Dbf, AFieldGetsOnlyWhatLiesInsideTheRecord) {
  for (const auto& [displacement, value] : {std::pair{7u, "2"}, {8u, ""}, {0x7FFFu, ""}, {0xFFFFu, ""}}) {
    EXPECT_EQ(open(patched(sample(2), kSecondDisplacement, displacement)).ReadRecord().at(1), value)
        << displacement;
  }
}

TEST_F(Dbf, ADamagedFileIsToldOnceAndCannotBeRead) {
  const std::string long_file = sample() + std::string(60000, ' ');
  for (const std::string& bytes :
       {""s, sample().substr(0, 31), sample().substr(0, 95), patched(long_file, kRecordLength, 51205)}) {
    EXPECT_THROW(open(bytes).ReadRecord(), FileError);
    EXPECT_EQ(user.shown(), "[] " + shown_path("t.dbf") + "读取出错,非DBF格式文件！");
  }
  EXPECT_THAT(open(patched(long_file, kRecordLength, 51204)).ReadRecord(), testing::SizeIs(2));
  EXPECT_THROW(open(sample(0) + "cut").ReadRecord(), FileError);
  EXPECT_THROW(TDBF(temp.path("missing"), user).Open(), FileError);
  EXPECT_EQ(user.shown(), "");
}

}  // namespace
}  // namespace control
