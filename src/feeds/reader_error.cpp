#include "feeds/reader_error.h"

#include "library/localization.h"

namespace vennic {

std::string ReaderError::message() const {
  switch (kind) {
    case Kind::http: {
      // The table's text is a format with one "%d"; filled in here rather than through printf,
      // so that a translated table can never make the call read past its arguments.
      std::string text = L("订阅服务器返回 HTTP %d。");
      const std::string number = std::to_string(statusCode);
      if (auto at = text.find("%d"); at != std::string::npos) {
        text.replace(at, 2, number);
      } else if (auto at64 = text.find("%lld"); at64 != std::string::npos) {
        text.replace(at64, 4, number);
      }
      return text;
    }
    case Kind::invalidFeed:
      return L("这个地址没有返回可识别的 RSS 或 Atom。请使用直接的订阅地址。");
    case Kind::invalidURL:
      return L("请输入有效的 http 或 https 订阅地址。");
    case Kind::emptyFeed:
      return L("订阅源中没有可显示的文章。");
    case Kind::responseTooLarge:
      return L("订阅内容超过当前验证版的 8 MB 上限。");
    case Kind::feedNotFound:
      return L("未找到可用的 RSS 或 Atom。请尝试输入网站提供的订阅地址。");
  }
  return {};
}

Error ReaderError::toError() const {
  return Error{kReaderErrorDomain, static_cast<long>(kind), message()};
}

bool isReaderError(const Error& error, ReaderError::Kind kind) {
  return error.domain == kReaderErrorDomain && error.code == static_cast<long>(kind);
}

}  // namespace vennic
