// Declarations that the page's process has no room to pack. Their files, their package and its text are held
// at once, and a 32-bit process runs out of room long before the disk is full: such a packaging fails at its
// zipping step, with its box and the empty text, as when the files cannot be zipped.

#include <random>

#include "control/Base64.h"
#include "control/packaging.h"
#include "tests/control/fixture.h"
#include "tests/support/host.h"
#include "tests/support/memory_ceiling.h"

namespace control {
namespace {

using support::DeclarationCase;

const std::string kFolder = "申报";

class TooLargeToPack : public ControlTest {
 protected:
  // A table of random printable records, which deflate makes little of, in place of the file of the
  // declaration that takes the most room.
  std::string write_declaration(const DeclarationCase& declaration, const std::string& large_file) {
    support::write_declarations(temp, kFolder, declaration.type);
    std::string table = dbf_file({{"HW", std::string(254, ' ')}}, 0);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> printable(' ', '~');
    for (int record = 0; record < kRecords; ++record) {
      table += ' ';
      for (int byte = 0; byte < 254; ++byte) table += static_cast<char>(printable(random));
    }
    temp.write(kFolder + "/" + large_file, table);
    return table;
  }

  // With that many bytes of room.
  std::string package(const DeclarationCase& declaration, double room) {
    const Order order{support::kEnterpriseCode, temp.path(kFolder), support::kDeclarationDate};
    const support::MemoryCeiling ceiling(static_cast<size_t>(room));
    return declaration.is_dovr()
               ? SendDeclaration(workspace, declaration.SbType(), declaration.QyType(), order, &state)
               : SendTypedDeclaration(workspace, declaration.type, order, &state);
  }

  static const DeclarationCase& declaration(const char* method) {
    return *std::ranges::find(support::declaration_cases(), method, &DeclarationCase::method);
  }

  static constexpr int kRecords = 16000;  // 4 MB
  UploadState state{"", "earlier", "", ""};
};

// Too little room for the files; for the files and their package; and enough for the package's text too.
TEST_F(TooLargeToPack, EndsInTheZippingStepsBoxAndTheEmptyText) {
  for (const auto& [method, large_file] : {std::pair{"SCGHW", "ZYHW.DBF"}, {"dovr11", "SB_BNSH.DBF"}}) {
    SCOPED_TRACE(method);
    const double size = static_cast<double>(write_declaration(declaration(method), large_file).size());
    for (const double times : {0.5, 2.2}) {
      EXPECT_EQ(package(declaration(method), times * size), "") << times;
      EXPECT_EQ(user.shown(), "[错误] 文件压缩失败！") << times;
      EXPECT_EQ(state.FPackageName, "earlier");
    }
    const std::string made = package(declaration(method), 2.5 * size);
    EXPECT_EQ(user.shown(), "");
    EXPECT_THAT(state.FPackageName, testing::StartsWith(declaration(method).type + "_"));
    temp.write("package.zip", Base64DecodeString(made));
    EXPECT_EQ(support::run_on_host(temp, "unzip -tq package.zip"),
              "No errors detected in compressed data of package.zip.\n");
    state.FPackageName = "earlier";
  }
}

// Files too large to hold are only let go: the checks read what they need of them, and fail first.
TEST_F(TooLargeToPack, StillChecksTheKeyFileFirst) {
  const double size = static_cast<double>(write_declaration(declaration("SCGHW"), "ZYHW.DBF").size());
  temp.write(kFolder + "/CPINFO.DBF", dbf_file(support::cpinfo_fields({{"CPCODE", "3301960002"}})));
  EXPECT_EQ(package(declaration("SCGHW"), size / 2), "");
  EXPECT_EQ(
      user.shown(),
      "[错误] 申报失败！申报数据企业代码为3301960002，与登陆用户3301960001不一致,请选择本企业的申报文件！");
}

}  // namespace
}  // namespace control
