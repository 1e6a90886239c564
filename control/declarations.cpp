#include "control/declarations.h"

#include <algorithm>

namespace control {
namespace {

// ---- dovr

constexpr const char* WmPreFiles[] = {"sb_bnsh.dbf", "sb_cksh.dbf",  "sb_lsck.dbf", "sb_lsjh.dbf",
                                      "sb_msck.dbf", "sb_sysin.dbf", "sb_tsjh.dbf", "sb_tssb.dbf"};
constexpr const char* WmFormalFiles[] = {"sb_bnsh.dbf", "sb_cksh.dbf", "sb_lsck.dbf",   "sb_lsjh.dbf",
                                         "sb_msck.dbf", "sb_sdsk.dbf", "sb_sysin.dbf",  "sb_tshzb.dbf",
                                         "sb_tsjh.dbf", "sb_tssb.dbf", "sb_tssb_ba.dbf"};
constexpr const char* ScPreFiles[] = {
    "bnsh.dbf", "cksh.dbf", "cpinfo.dbf", "gjys_sb.dbf", "hkys_sb.DBF", "htsk_sb.DBF", "htys_sb.DBF",
    "hwba.dbf", "hwck.dbf", "ljjk.dbf",   "msck.dbf",    "msyc.dbf",    "qqsq.dbf",    "scdj.dbf",
    "schx.dbf", "sdsk.dbf", "sqms.dbf",   "syyk_sb.dbf", "tlky_sb.DBF", "yfsj_sb.dbf"};
constexpr const char* ScFormalFiles[] = {
    "bnsh.dbf",    "cksh.dbf",    "cpinfo.dbf", "gjys_sb.dbf", "hkys_sb.DBF", "htsk_sb.DBF",
    "htys_sb.DBF", "hwba.dbf",    "hwck.dbf",   "ljjk.dbf",    "msck.dbf",    "msyc.dbf",
    "nsbb.dbf",    "qqsq.dbf",    "scdj.dbf",   "schx.dbf",    "sdsk.dbf",    "sqms.dbf",
    "syyk_sb.dbf", "tlky_sb.DBF", "tshz.dbf",   "tshz_fb.dbf", "tszl.dbf",    "yfsj_sb.dbf"};

constexpr DeclarationKind kPre{"YSB", text::kPreDeclarationNote, "1001", text::kPreDeclarationFileMissing,
                               text::kPreDeclarationSent};
constexpr DeclarationKind kFormal{"SB", text::kFormalDeclarationNote, "1002", text::kFileMissing,
                                  text::kDeclarationSent};

constexpr EnterpriseKind kWm{
    "WM", "sb_sysin.dbf", {WmPreFiles, WmFormalFiles}, {"sb_tssb.dbf", "sb_tshzb.dbf"}};
constexpr EnterpriseKind kSc{"SC", "cpinfo.dbf", {ScPreFiles, ScFormalFiles}, {}};

// ---- The typed methods

constexpr const char* kRecordFiles[] = {"cpinfo.dbf", "Jlba.dbf", "jlck.dbf", "jljk.dbf", "jlsb.dbf"};

constexpr const char* kXxFiles[] = {"cpinfo.DBF", "wuxx.DBF", "xxcx.DBF"};
constexpr const char* kScWrdFiles[] = {"cpinfo.DBF", "bnsh2.DBF", "cksh2.DBF"};
constexpr const char* kWmWrdFiles[] = {"sb_sysin.DBF", "sb_bnsh2.DBF", "sb_cksh2.DBF"};
constexpr const char* kFzcFiles[] = {"cpinfo.DBF", "txfs.DBF"};
constexpr const char* kGhwFiles[] = {"cpinfo.DBF", "zyhw.DBF"};
constexpr const char* kSyFiles[] = {"cpinfo.DBF", "ygsb.DBF"};

constexpr const char* kXxBatch[] = {"xxcx.DBF", "wuxx.DBF"};
constexpr const char* kWrdBatch[] = {"sb_cksh2.DBF", "sb_bnsh2.DBF"};

constexpr auto kDate = TypedForm::kPeriodFromDate;
constexpr auto kKeyFile = TypedForm::kPeriodFromKeyFile;

// clang-format off
constexpr TypedForm kTypedForms[] = {
    // types                                 files        content check       period    batch            client
    {{"SCYXX", "SCXX", "SCXXQQ"},            kXxFiles,    CheckCpinfoCode,    kDate,    kXxBatch,  "",   kVersion13},
    {{"SCWRD"},                              kScWrdFiles, CheckCpinfoCode,    kDate,    {},        "01", kVersion13},
    {{"WMYXX", "WMXX", "WMXXQQ"},            kXxFiles,    CheckCpinfoCode,    kKeyFile, kXxBatch,  "",   kVersion15},
    {{"WMWRD"},                              kWmWrdFiles, CheckCpinfoCode,    kKeyFile, kWrdBatch, "",   kVersion15},
    {{"SCYFZC", "SCFZC"},                    kFzcFiles,   CheckCpinfoTaxMode, kDate,    {},        "00", kVersion13},
    {{"SCYGHW", "SCGHW", "WMYGHW", "WMGHW"}, kGhwFiles,   CheckCpinfoCode,    kDate,    {},        "00", kVersion13},
    {{"SCYSY", "SCSY", "WMYSY", "WMSY"},     kSyFiles,    CheckCpinfoCode,    kDate,    {},        "00", kVersion13},
};
// clang-format on

}  // namespace

const DeclarationKind* find_declaration_kind(i32 SbType) {
  switch (SbType) {
    case kPreDeclaration: return &kPre;
    case kFormalDeclaration: return &kFormal;
    default: return nullptr;
  }
}

const EnterpriseKind* find_enterprise_kind(i32 QyType) {
  switch (QyType) {
    case kForeignTrade: return &kWm;
    case kManufacturing: return &kSc;
    default: return nullptr;
  }
}

const TypedForm* find_typed_form(std::string_view type) {
  for (const TypedForm& form : kTypedForms) {
    if (!type.empty() && std::ranges::find(form.types, type) != std::end(form.types)) return &form;
  }
  return nullptr;
}

Names record_declaration_files() { return kRecordFiles; }

}  // namespace control
