#include "control/dbf.h"

#include "platform/files.h"
#include "tests/control/fixture.h"
#include "tests/support/host.h"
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
    std::string bytes = dbf_file({{"Exactly_10x", "申报 "}, {"B", "12"}}, records);
    bytes[64 + 11] = 'N';  // The second field's type.
    return bytes;
  }

  static std::string patched(std::string bytes, size_t offset, size_t word) {
    return bytes.replace(offset, 2, support::little_endian(word, 2));
  }

  // The table with these displacements in its first descriptors.
  static std::string placed(std::string bytes, const std::vector<size_t>& displacements) {
    for (size_t field = 0; field < displacements.size(); ++field)
      bytes = patched(std::move(bytes), (field + 1) * 32 + 12, displacements[field]);
    return bytes;
  }

 private:
  std::optional<TDBF> file_;
};

TEST_F(Dbf, GivesTheNamesAndTheFirstRecordAsTheyStand) {
  const TDBF& file = open(sample(70000));
  EXPECT_EQ(file.GetRecordCount(), 70000u);
  EXPECT_THAT(file.FieldNames, ElementsAre("Exactly_10", "B"));
  EXPECT_THAT(file.ReadRecord(), ElementsAre(gbk("申报 "), "12"));
  EXPECT_EQ(std::string{file.Fields.at(0).type} + file.Fields.at(1).type, "CN");

  EXPECT_THAT(open(sample(0)).ReadRecord(), ElementsAre());
  EXPECT_EQ(open(patched(sample(), kHeaderLength, 33)).FieldCount, 0);
  EXPECT_EQ(open(patched(sample(), kHeaderLength, 0)).FieldCount, -1);
  EXPECT_EQ(open(patched(sample(), kHeaderLength, 64)).FieldCount, 0) << "the end mark's byte is counted";
  EXPECT_EQ(open(patched(sample(), kHeaderLength, 65)).FieldCount, 1);
  EXPECT_THAT(open(dbf_file({{"A", "a\0a"s}, {"B", "b"}})).ReadRecord(), ElementsAre("a", ""));
  EXPECT_EQ(user.shown(), "");

  TDBF twice(temp.path("t.dbf"), user);
  twice.Open();
  twice.Open();
  EXPECT_THAT(twice.FieldNames, ElementsAre("A", "B", "A", "B")) << "a second opening adds the names again";
  EXPECT_THAT(twice.ReadRecord(), ElementsAre("a", ""));
}

TEST_F(Dbf, AFieldGetsOnlyWhatLiesInsideTheRecord) {
  for (const auto& [displacement, value] : {std::pair{7u, "2"}, {8u, ""}, {0x7FFFu, ""}, {0xFFFFu, ""}}) {
    EXPECT_EQ(open(patched(sample(2), kSecondDisplacement, displacement)).ReadRecord().at(1), value)
        << displacement;
  }

  // The longest record there is, whose text ends three bytes before the record does. Only fields laid out by
  // their lengths reach that far.
  support::DbfFields longest(200, {"F", std::string(255, 'x')});
  longest.emplace_back("LAST", std::string(203, 'y'));
  EXPECT_EQ(open(placed(dbf_file(longest), std::vector<size_t>(201, 0))).ReadRecord().back(),
            std::string(200, 'y'));
  EXPECT_EQ(open(dbf_file(longest)).ReadRecord().back(), "") << "a stated displacement is a signed word";
}

TEST_F(Dbf, ATableThatPyshpWroteIsReadAsDbfreadReadsIt) {
  const support::DbfFields fields = support::sysin_fields({{"NOTE", "预退税申报"}});
  temp.write("pyshp/t.dbf", dbf_file(fields, 2));
  support::rewrite_with_pyshp(temp, "pyshp");
  const std::string bytes = temp.read("pyshp/t.dbf");
  for (size_t field = 1; field <= fields.size(); ++field)
    ASSERT_EQ(bytes.substr(field * 32 + 12, 4), std::string(4, '\0')) << "pyshp fills in displacements now";

  std::string expected, witnessed = support::run_on_host(temp, R"(python3 - <<'EOF'
import dbfread
for name, value in next(iter(dbfread.DBF('pyshp/t.dbf', raw=True))).items():
    print(name + '=' + value.decode('gbk') + '|')
EOF
)");
  for (const auto& [name, value] : fields) expected += name + "=" + value + "|\n";
  EXPECT_EQ(witnessed, expected);

  TDBF file(temp.path("pyshp/t.dbf"), user);
  file.Open();
  std::string ours;
  const std::vector<std::string> values = file.ReadRecord();
  for (size_t field = 0; field < values.size(); ++field)
    ours += file.FieldNames.at(field) + "=" + utf8(values[field]) + "|\n";
  EXPECT_EQ(ours, witnessed);
}

// Only a table that places no field at all is laid out by the lengths. One field placed, even at a place
// where none can start, and every displacement counts as it stands.
TEST_F(Dbf, ATableThatPlacesSomeFieldIsReadByItsDisplacementsAsTheyStand) {
  const std::string first = gbk("申报 ");
  const struct {
    std::vector<size_t> displacements;
    std::vector<std::string> values;
  } cases[] = {
      {{1, 6}, {first, "12"}},
      {{0, 0}, {first, "12"}},
      {{0, 6}, {" " + first.substr(0, 4), "12"}},
      {{1, 0}, {first, " " + first.substr(0, 1)}},
      {{0, 0xFFFF}, {" " + first.substr(0, 4), ""}},
  };
  for (const auto& [displacements, values] : cases) {
    EXPECT_THAT(open(placed(sample(), displacements)).ReadRecord(), testing::ElementsAreArray(values))
        << testing::PrintToString(displacements);
  }

  // Laid out by the lengths, a field may begin beyond the reach of a 16-bit displacement.
  support::DbfFields wide(160, {"F", std::string(255, 'x')});
  wide.back().second = std::string(254, 'x') + "y";
  const std::vector<std::string> record =
      open(placed(dbf_file(wide), std::vector<size_t>(160, 0))).ReadRecord();
  ASSERT_THAT(record, testing::SizeIs(160));
  EXPECT_EQ(record.back(), wide.back().second);
}

// dBase ends the records with the byte 0x1A, so that an empty table is its header and that byte. Where a
// record would begin, the byte ends the table whatever the header counts; inside a record it is a byte like
// any other. dbfread reads the same tables as the witness.
TEST_F(Dbf, TheEndMarkerEndsTheRecordsWhereOneWouldBegin) {
  const std::string header = sample(0), record = sample(1).substr(header.size());
  const auto counting = [](std::string bytes, size_t records) {
    return bytes.replace(4, 4, support::little_endian(records, 4));
  };
  const std::string tables[] = {
      header + "\x1A",
      counting(header, 2) + "\x1A" + record.substr(1) + record,
      counting(header, 3) + record + "\x1A",
      counting(header, 1) + record + "\x1A" + record,
  };
  std::string ours;
  for (size_t i = 0; i < std::size(tables); ++i) {
    temp.write("witnessed/" + std::to_string(i) + ".dbf", tables[i]);
    for (const std::string& value : open(tables[i]).ReadRecord()) ours += utf8(value) + "|";
    ours += "\n";
  }
  EXPECT_EQ(ours, "\n\n申报 |12|\n申报 |12|\n");
  EXPECT_EQ(support::run_on_host(temp, R"(python3 - <<'EOF'
import dbfread
for i in range(4):
    for record in dbfread.DBF('witnessed/%d.dbf' % i, raw=True):
        print(''.join(value.decode('gbk') + '|' for value in record.values()), end='')
        break
    print()
EOF
)"),
            ours);

  EXPECT_THAT(open(dbf_file({{"A", "a\x1A"}, {"B", "\x1A"}})).ReadRecord(), ElementsAre("a\x1A", "\x1A"));
  EXPECT_THROW(open(counting(header, 1) + record.substr(0, 3) + "\x1A").ReadRecord(), FileError)
      << "a record that the marker cuts short is damaged";
  EXPECT_EQ(user.shown(), "");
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
