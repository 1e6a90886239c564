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
