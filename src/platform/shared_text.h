#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vennic {

// An immutable text with value semantics whose copies share one buffer, so that snapshots of a
// library holding megabytes of HTML cost nothing to take. Equal texts compare equal whether or
// not they share a buffer; shared buffers compare at once.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(std::string_view text) : SharedText(std::string(text)) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  const std::string& str() const { return text_ ? *text_ : empty(); }
  std::string_view view() const { return str(); }
  operator std::string_view() const { return view(); }
  std::size_t size() const { return str().size(); }
  // True when both share one buffer (or are both empty), so they are equal without a look.
  bool sameBuffer(const SharedText& other) const {
    return text_ == other.text_ || (str().empty() && other.str().empty());
  }

  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.sameBuffer(b) || a.str() == b.str();
  }
  friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }

 private:
  static const std::string& empty() {
    static const std::string kEmpty;
    return kEmpty;
  }
  std::shared_ptr<const std::string> text_;
};

}  // namespace vennic

template <>
struct std::hash<vennic::SharedText> {
  std::size_t operator()(const vennic::SharedText& t) const noexcept {
    return std::hash<std::string_view>{}(t.view());
  }
};
