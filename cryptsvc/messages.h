// Kvracrpt's own texts, in GBK as the library shows them. The sources are UTF-8.
#pragma once

#include <string>

#include "platform/text.h"

namespace cryptsvc::text {

inline const std::string& kInformationTitle() {
  static const std::string text = platform::gbk_from_utf8("信息");
  return text;
}

inline const std::string& kNoErrorText() {
  static const std::string text = platform::gbk_from_utf8("获取错误信息失败。");
  return text;
}

}  // namespace cryptsvc::text

// The request client's texts.
namespace cryptsvc::text::request {

// A text of the request client, converted once.
#define KVRA_REQUEST_TEXT(name, utf8)                              \
  inline const std::string& name() {                               \
    static const std::string text = platform::gbk_from_utf8(utf8); \
    return text;                                                   \
  }

KVRA_REQUEST_TEXT(kCannotConnect, "无法连接到指定的服务器")
KVRA_REQUEST_TEXT(kProxyBrokeOff, "连接被代理服务器中断")
KVRA_REQUEST_TEXT(kProxyRefusedLogin, "<用户名,口令>无法通过代理服务器校验")
KVRA_REQUEST_TEXT(kProxyCannotConnect, "代理服务器无法连接到指定的服务器")
KVRA_REQUEST_TEXT(kUnknownProxy, "未知的代理类型")
KVRA_REQUEST_TEXT(kNoService, "服务器无法提供服务")
KVRA_REQUEST_TEXT(kNoServiceList, "无法接收服务器提供的服务数据")
KVRA_REQUEST_TEXT(kServiceStopped, "服务器服务已停止，无法完成请求。")
KVRA_REQUEST_TEXT(kPeriodInvalid, "您设置的时间区段无效，请求失败！")
KVRA_REQUEST_TEXT(kConnectionBroken, "与服务器的连接被中断！")
KVRA_REQUEST_TEXT(kUploadKindInvalid, "反馈数据上载结构的参数类型不正确，请求失败！")
KVRA_REQUEST_TEXT(kUploadSourceMissing, "反馈数据上载结构的集合指针为空，请求失败！")
KVRA_REQUEST_TEXT(kStartNotSent, "发送请求时发生\"无法发送\"错误！")
KVRA_REQUEST_TEXT(kItemSourceFailed, "在获取令牌与反馈文件对照时发生错误！")

#undef KVRA_REQUEST_TEXT

// "before" + what + "after", in GBK.
inline std::string around(const char* before, const std::string& what, const char* after) {
  return platform::gbk_from_utf8(before) + what + platform::gbk_from_utf8(after);
}

inline std::string declaration_name_too_long(const std::string& name, int most) {
  return around("申报文件名[", name, "]长度不能大于") + std::to_string(most) +
         platform::gbk_from_utf8("字节，请求失败！");
}
inline std::string output_folder_not_made(const std::string& folder) {
  return around("您设置的输出目录[", folder, "]无法创建，请求失败！");
}
inline std::string upload_folder_missing(const std::string& folder) {
  return around("反馈数据目录[", folder, "]不存在，请求失败！");
}
inline std::string upload_folder_empty(const std::string& folder) {
  return around("在反馈数据目录[", folder, "]中找不到数据文件，请求失败！");
}
inline std::string receiving(const std::string& name) { return around("接收文件[", name, "] ..."); }
inline std::string uploading(const std::string& name) { return around("上载文件[", name, "] ..."); }

}  // namespace cryptsvc::text::request
