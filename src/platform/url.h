#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// An absolute address that keeps exactly the text it was made from (after trimming white space):
// scheme, host and path case and escapes are never rewritten, because article ids and sync keys
// are digests of this text. Parsing and resolving go through GLib's GUri, but a stored address is
// never re-serialised through it.
class Url {
 public:
  // The trimmed text as an absolute address (a scheme and what follows it), or none.
  static std::optional<Url> parse(std::string_view text);

  // `reference` resolved against this address: an absolute reference keeps its own trimmed text;
  // only a relative one is resolved. None when the result is not a valid address.
  std::optional<Url> resolve(std::string_view reference) const;

  const std::string& text() const { return text_; }
  // Lower-cased scheme ("http"), the host as written (empty when none), the path as written.
  std::string scheme() const;
  std::string host() const;
  std::string path() const;
  bool isHttp() const;  // scheme is http or https

  // The components of a URI reference, split as RFC 3986 appendix B does, as views into the text
  // they came from: nothing is decoded or re-cased. `host` lies inside `authority`, an IP
  // literal's brackets included, without user information and port.
  struct Parts {
    std::optional<std::string_view> scheme;
    std::optional<std::string_view> authority;
    std::string_view host;
    std::string_view path;
    std::optional<std::string_view> query;
    std::optional<std::string_view> fragment;
  };
  static Parts split(std::string_view reference);
  Parts parts() const { return split(text_); }

  // `text` without the slashes at either end.
  static std::string_view withoutOuterSlashes(std::string_view text);

  bool operator==(const Url& other) const { return text_ == other.text_; }
  auto operator<=>(const Url& other) const { return text_ <=> other.text_; }

 private:
  explicit Url(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace vennic

template <>
struct std::hash<vennic::Url> {
  std::size_t operator()(const vennic::Url& url) const noexcept {
    return std::hash<std::string>{}(url.text());
  }
};
