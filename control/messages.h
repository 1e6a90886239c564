// Every text of the control that is not ASCII. Users and their manuals know these by heart: the mix of
// full-width and ASCII punctuation is theirs, and stays.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace control {

// A text in UTF-8, with "{}" wherever a value goes. Calling it with the values, in GBK, gives the GBK text.
class Message {
 public:
  constexpr Message(const char* pattern) : pattern_(pattern) {}

  template <typename... Values>
  std::string operator()(const Values&... values) const {
    return filled_with({std::string_view(values)...});
  }

 private:
  std::string filled_with(std::initializer_list<std::string_view> values) const;

  std::string_view pattern_;
};

// clang-format off
namespace text {

// Titles
inline constexpr Message kErrorTitle = "错误";
inline constexpr Message kInformationTitle = "信息";
inline constexpr Message kHintTitle = "提示";
inline constexpr Message kChooseDeclarationFolder = "请选择申报文件所在路径";
inline constexpr Message kChooseFeedbackFolder = "请选择反馈文件保存路径";

// Certificates
inline constexpr Message kNoPersonalCertificate = "请先设置个人证书！";

// Kinds of declaration, as the NOTE field has them and as the user is told
inline constexpr Message kPreDeclarationNote = "预退税申报";
inline constexpr Message kPreDeclaration = "预申报";
inline constexpr Message kFormalDeclarationNote = "正式申报";

// Reading a DBF file
inline constexpr Message kNotDbf = "{}读取出错,非DBF格式文件！";
inline constexpr Message kNoRecord = "记录不能为空！";
inline constexpr Message kNoRecordAscii = "记录不能为空!";
inline constexpr Message kNoColumns = "列数不能为空！";
inline constexpr Message kFileHasNoRecord = "申报文件{}记录不能为空！";
inline constexpr Message kLacksKeyFields = "申报文件{}缺少CPCODE或SB_YM或NOTE或JS_MODE字段!";
inline constexpr Message kLacksPeriod = "申报文件{}缺少SB_YM字段!";
inline constexpr Message kLacksPeriodOrBatch = "申报文件{}缺少SB_YM或SB_PC字段!";
inline constexpr Message kEmptyBatch = "申报文件{}的SB_PC字段值为空!";
inline constexpr Message kBatchUnreadable = "输入批次错误：{}";

// Versions and settings of the declaration software
inline constexpr Message kOldCodeLibrary = "发送失败！系统校验到您当前使用的商品代码库版本与审核系统不一致，请将代码库更新至最新版本CMCODE2014A_20140201后，重新生成申报数据并发送！";
inline constexpr Message kOldClient = "发送失败！系统校验到您当前使用的客户端版本过低，请将客户端版本升级到生产企业SorvaneV13.0和外贸企业SorvaneV15.0或更高版本，重新生成申报数据并发送！";
inline constexpr Message kOldForeignTradeClient = "发送失败！系统校验到您当前使用的客户端版本过低，请将客户端版本升级到外贸企业SorvaneV15.0或更高版本，重新生成申报数据并发送！";
inline constexpr Message kOldManufacturingClient = "发送失败！系统校验到您当前使用的客户端版本过低，请将客户端版本升级到生产企业SorvaneV13.0或更高版本，重新生成申报数据并发送！";
inline constexpr Message kWrongCustomsDate = "发送失败！系统校验到企业申报启动18位报关单日期与系统设置的2011-09-01不符，请修改后重新申报！";

// The content of a declaration
inline constexpr Message kWrongEnterprise = "申报数据企业代码为{}，与登陆用户{}不一致,请选择本企业的申报文件！";
inline constexpr Message kWrongCalculationMode = "非'单票对应'申报数据,不能进行申报！";
inline constexpr Message kWrongKind = "申报数据为{}文件，不能进行{}操作，请使用{}！";
inline constexpr Message kWrongPeriod = "申报数据为[{}]年月的文件，不符合本月[{}]的申报文件，\r\n请选择正确的申报文件！";
inline constexpr Message kNotManufacturer = "非生产企业,不能进行申报！";
inline constexpr Message kWrongTaxMode = "生产企业计税办法有错误，请重新填写。";
inline constexpr Message kBothOrNeitherRecordFile = "你的数据中jlba.dbf和jlsb.dbf都有数据（都无数据），请检查数据后重新发送。";
inline constexpr Message kNoWriteOffData = "您的核销数据jlsb.dbf中无数据，请检查数据后重新发送。";
inline constexpr Message kNoFilingData = "你的备案数据jlba.dbf中无数据，请检查数据后重新发送。";

// Packaging
inline constexpr Message kNoFolderChosen = "申报文件路径选择失败。";
inline constexpr Message kUnknownEnterpriseKind = "申报失败！未知的企业类型[{}]！1外贸企业，2生产企业！";
inline constexpr Message kUnknownDeclarationKind = "申报失败！未知的申报类型[{}]！0预申报，1正式申报！";
inline constexpr Message kPreDeclarationFileMissing = "预申报失败！找不到文件{}";
inline constexpr Message kFileMissing = "申报失败！找不到文件{}";
inline constexpr Message kDeclarationFailed = "申报失败！{}";
inline constexpr Message kNoBatch = "获取批次号失败:{}";
inline constexpr Message kZipFailed = "文件压缩失败！";

// Upload
inline constexpr Message kNotEnveloped = "报送数据加密失败。";
inline constexpr Message kNothingToSend = "报送数据大小为0，不能发送。";
inline constexpr Message kUsingProxy = "设置代理模式";
inline constexpr Message kPreDeclarationSent = "发送预申报文件成功!";
inline constexpr Message kDeclarationSent = "发送申报文件成功!";
inline constexpr Message kUploadFailed = "文件发送失败！{}";
inline constexpr Message kAccepted = "发送成功!";
inline constexpr Message kRejected = "发送失败:{}!";
inline constexpr Message kNoResult = "发送失败:服务器未返回正确的result信息!";
inline constexpr Message kNoCookies = "数据接收失败,服务器返回不正确的信息,可能是服务器出现故障引起!";
inline constexpr Message kConnectTimedOut = "网络连接超时";
inline constexpr Message kNetworkFailure = "网络连接异常";
inline constexpr Message kUnauthorized = "需要ssl验证";
inline constexpr Message kNotFound = "禁止访问";
inline constexpr Message kProxyLoginFailed = "代理用户名或口令验证失败";

// Feedback
inline constexpr Message kUnzipFailed = "文件解压失败！";
inline constexpr Message kNotAllUnzipped = "文件解压失败！\r\n{}";
inline constexpr Message kOverwrite = "目标文件{}已经存在！是否覆盖？";
inline constexpr Message kCopyFailed = "文件{}复制到{}失败！";
inline constexpr Message kFeedbackReceived = "数据接收完毕！";

}  // namespace text
// clang-format on

}  // namespace control
