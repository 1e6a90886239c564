#include "tests/support/declaration_folder.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>

#include "tests/support/host.h"
#include "tests/support/little_endian.h"

namespace support {
namespace {

std::string padded(std::string text, size_t size) {
  text.resize(size);
  return text;
}

DbfFields changed(DbfFields fields, const DbfFields& changes) {
  for (const auto& [name, value] : changes) {
    const auto field = std::ranges::find(fields, name, &DbfFields::value_type::first);
    if (value.empty()) {
      fields.erase(field);
    } else {
      field->second = value;
    }
  }
  return fields;
}

const std::string kWmPre =
    "sb_bnsh.dbf sb_cksh.dbf sb_lsck.dbf sb_lsjh.dbf sb_msck.dbf sb_sysin.dbf sb_tsjh.dbf sb_tssb.dbf ";
const std::string kWmFormal =
    "sb_bnsh.dbf sb_cksh.dbf sb_lsck.dbf sb_lsjh.dbf sb_msck.dbf sb_sdsk.dbf sb_sysin.dbf sb_tshzb.dbf "
    "sb_tsjh.dbf "
    "sb_tssb.dbf sb_tssb_ba.dbf ";
const std::string kScFirst =
    "bnsh.dbf cksh.dbf cpinfo.dbf gjys_sb.dbf hkys_sb.DBF htsk_sb.DBF htys_sb.DBF hwba.dbf hwck.dbf ljjk.dbf "
    "msck.dbf msyc.dbf ";
const std::string kScMiddle = "qqsq.dbf scdj.dbf schx.dbf sdsk.dbf sqms.dbf syyk_sb.dbf tlky_sb.DBF ";
const std::string kJl = "cpinfo.dbf Jlba.dbf jlck.dbf jljk.dbf jlsb.dbf ";
const std::string kXx = "cpinfo.DBF wuxx.DBF xxcx.DBF ";
const std::string kGhw = "cpinfo.DBF zyhw.DBF ";
const std::string kSy = "cpinfo.DBF ygsb.DBF ";

// Every source of a period or a batch has a value of its own, so a wrong source shows.
const std::map<std::string, std::string> kBatches = {{"sb_tssb.dbf", "11"},  {"sb_tshzb.dbf", "12"},
                                                     {"xxcx.dbf", "13"},     {"wuxx.dbf", "14"},
                                                     {"sb_cksh2.dbf", "15"}, {"sb_bnsh2.dbf", "16"}};

const DeclarationCase kCases[] = {
    {"dovr01", "WMYSB", "0311", "202603", kWmPre},
    {"dovr11", "WMSB", "0312", "202603", kWmFormal},
    {"dovr02", "SCYSB", "0501", "202605", kScFirst + kScMiddle + "yfsj_sb.dbf "},
    {"dovr12", "SCSB", "0501", "202605",
     kScFirst + "nsbb.dbf " + kScMiddle + "tshz.dbf tshz_fb.dbf tszl.dbf yfsj_sb.dbf "},
    {"SCJLBSB", "SCJLB", "2026", "202605", kJl},
    {"SCJLHSB", "SCJLH", "2026", "202605", kJl},
    {"WMYXX", "WMYXX", "0413", "202604", kXx},
    {"WMXX", "WMXX", "0413", "202604", kXx},
    {"WMXXQQ", "WMXXQQ", "0413", "202604", kXx},
    {"WMWRD", "WMWRD", "0315", "202603", "sb_sysin.DBF sb_bnsh2.DBF sb_cksh2.DBF "},
    {"SCYXX", "SCYXX", "0513", "202605", kXx},
    {"SCXX", "SCXX", "0513", "202605", kXx},
    {"SCXXQQ", "SCXXQQ", "0513", "202605", kXx},
    {"SCWRD", "SCWRD", "0501", "202605", "cpinfo.DBF bnsh2.DBF cksh2.DBF "},
    {"SCYFZC", "SCYFZC", "0500", "202605", "cpinfo.DBF txfs.DBF "},
    {"SCYGHW", "SCYGHW", "0500", "202605", kGhw},
    {"SCGHW", "SCGHW", "0500", "202605", kGhw},
    {"WMYGHW", "WMYGHW", "0500", "202605", kGhw},
    {"WMGHW", "WMGHW", "0500", "202605", kGhw},
    {"SCYSY", "SCYSY", "0500", "202605", kSy},
    {"SCSY", "SCSY", "0500", "202605", kSy},
    {"WMYSY", "WMYSY", "0500", "202605", kSy},
    {"WMSY", "WMSY", "0500", "202605", kSy},
};

std::string content_of(const std::string& name, const std::string& type) {
  if (name == "sb_sysin.dbf")
    return dbf_file(sysin_fields({{"NOTE", type == "WMYSB" ? "预退税申报" : "正式申报  "}}));
  if (name == "cpinfo.dbf") return dbf_file(cpinfo_fields());
  const bool empty = name == (type == "SCJLH" ? "jlba.dbf" : "jlsb.dbf");
  const std::string batch = kBatches.contains(name) ? kBatches.at(name) : "77";
  return dbf_file({{"SB_YM", "202612"}, {"SB_PC", batch + " "}, {"SOURCE", name}}, empty ? 0 : 2);
}

void mask_digits(std::string& text, size_t end, size_t count) {
  for (size_t at = end - count; at < end && end <= text.size(); ++at) {
    if (std::isdigit(static_cast<unsigned char>(text[at]))) text[at] = '#';
  }
}

}  // namespace

std::string dbf_file(const DbfFields& fields, size_t records) {
  std::string descriptors, record = " ";
  for (const auto& [name, value] : fields) {
    const std::string bytes = gbk(value);
    descriptors +=
        padded(padded(name, 11) + "C" + little_endian(record.size(), 4) + little_endian(bytes.size(), 1), 32);
    record += bytes;
  }
  std::string file =
      padded("\x03\x7E\x05\x0F" + little_endian(records, 4) + little_endian(32 + descriptors.size() + 1, 2) +
                 little_endian(record.size(), 2),
             32) +
      descriptors + "\r";
  while (records-- > 0) file += record;
  return file;
}

void rewrite_with_pyshp(const TempFolder& temp, const std::string& folder) {
  // Latin-1 both ways keeps every byte as it was.
  run_on_host(temp, "cd '" + folder + R"(' && python3 - <<'EOF'
import glob, dbfread, shapefile
for path in glob.glob('*.[dD][bB][fF]'):
    table = dbfread.DBF(path, raw=True, encoding='latin-1')
    records = [[value.decode('latin-1') for value in record.values()] for record in table]
    with open(path, 'wb') as out:
        writer = shapefile.Writer(dbf=out, encoding='latin-1')
        for field in table.fields:
            writer.field(field.name, field.type, field.length, field.decimal_count)
        for record in records:
            writer.record(*record)
        writer.close()
EOF
)");
}

DbfFields sysin_fields(const DbfFields& changes) {
  return changed({{"CPCODE", kEnterpriseCode},
                  {"JS_MODE", "2 "},
                  {"NOTE", "正式申报"},
                  {"SB_YM", "202603"},
                  {"sb_version", "15.0.3  "},
                  {"CM_VERSION", "CMCODE2014A_20140201"},
                  {"BGDTZ_DATE", "20110901"}},
                 changes);
}

DbfFields cpinfo_fields(const DbfFields& changes) {
  return changed(sysin_fields({{"JS_MODE", "1 "}, {"NOTE", ""}, {"SB_YM", "202604"}}), changes);
}

std::string DeclarationCase::cookie(const std::string& crc) const {
  return std::string("Cookie:BusinessHead=3301960001            ") +
         (is_pre_declaration() ? "1001" : "1002") + "111########; FileName=" + type + "_3301960001_" + batch +
         "_20260515#########.DAT; Sbny=" + period + "; crc=" + crc;
}

std::span<const DeclarationCase> declaration_cases() { return kCases; }

std::vector<std::pair<std::string, std::string>> declaration_files(const DeclarationCase& declaration) {
  std::vector<std::pair<std::string, std::string>> files;
  std::istringstream names(declaration.files);
  for (std::string name; names >> name;)
    files.emplace_back(name, content_of(platform::to_lower(name), declaration.type));
  return files;
}

void write_declarations(const TempFolder& temp, const std::string& folder, const std::string& type) {
  std::set<std::string> names;
  for (const DeclarationCase& declaration : kCases) {
    std::istringstream files(platform::to_lower(declaration.files));
    for (std::string name; files >> name;) names.insert(name);
  }
  for (const std::string& name : names) {
    std::string capitals = name;
    for (char& c : capitals) c = static_cast<char>(std::toupper(c));
    temp.write(folder + "/" + capitals, content_of(name, type));
  }
}

void write_ours_and_theirs(const TempFolder& temp, const std::string& type) {
  write_declarations(temp, "ours", type);
  write_declarations(temp, "theirs", type);
  for (const std::string& file : temp.list("theirs"))
    temp.write("theirs/" + file, temp.read("theirs/" + file) + "theirs");
}

std::string strangers_in(const TempFolder& temp, const std::vector<std::string>& zips,
                         const std::string& folder) {
  for (size_t number = 0; number < zips.size(); ++number)
    temp.write("witness/" + std::to_string(number), zips[number]);
  // The folder's files are named in capitals.
  return run_on_host(temp,
                     "cd witness; for zip in $(ls | sort -n); do unzip -tqq $zip; for entry in $(unzip "
                     "-Z1 $zip); do unzip -p $zip $entry | cmp -s - ../" +
                         folder + "/$(echo $entry | tr a-z A-Z) || echo $zip $entry; done; rm $zip; done");
}

std::string masked_cookie(const std::string& request) {
  std::string line =
      "Cookie:" + std::string(platform::cut(platform::cut(request, "\r\nCookie:").after, "\r\n").before);
  mask_digits(line, line.find("; FileName="), 8);
  mask_digits(line, line.find(".DAT;"), 9);
  return line;
}

}  // namespace support
