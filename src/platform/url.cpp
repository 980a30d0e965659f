/*
 * Splits addresses into their parts, checks them, and resolves references against a base, leaving
 * percent escapes and letter case as written. Splitting is purely textual and accepts any input;
 * the parts are views, so the text they came from must outlive them. Parsing is the gate: it
 * trims, refuses white space and control characters, requires a scheme and then asks GUri.
 * Resolving combines the parts of base and reference, joins them into new text and sends that
 * through parsing again, so a resolved address has met the same checks.
 */
#include "platform/url.h"

#include <glib.h>

#include "platform/ascii.h"

namespace vennic {
namespace {

using Parts = Url::Parts;

std::string_view trim(std::string_view text) {
  while (!text.empty() && isAsciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isAsciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Digits, '+', '-' and '.' may follow the first letter but not lead, so "1a:b" has no scheme.
bool isSchemeChar(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

Url::Parts Url::split(std::string_view text) {
  Parts parts;
  // scheme: a valid scheme name before the first ':' that comes before any of "/?#"
  std::size_t colon = text.find_first_of(":/?#");
  // A ':' that comes after a '/', '?' or '#' ends no scheme: "a/b:c" is all path.
  if (colon != std::string_view::npos && colon > 0 && text[colon] == ':') {
    bool valid = true;
    for (std::size_t i = 0; i < colon && valid; ++i) valid = isSchemeChar(text[i], i == 0);
    if (valid) {
      parts.scheme = text.substr(0, colon);
      text.remove_prefix(colon + 1);
    }
  }
  if (text.substr(0, 2) == "//") {
    text.remove_prefix(2);
    std::size_t end = text.find_first_of("/?#");
    parts.authority = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);

    std::string_view host = *parts.authority;
    // User information ends at the last '@'.
    const std::size_t at = host.rfind('@');
    if (at != std::string_view::npos) host.remove_prefix(at + 1);
    // Colons inside brackets belong to the address, not to a port: "[::1]:80" gives "[::1]",
    // brackets kept.
    if (!host.empty() && host.front() == '[') {
      const std::size_t close = host.find(']');
      if (close != std::string_view::npos) host = host.substr(0, close + 1);
    } else {
      host = host.substr(0, host.rfind(':'));
    }
    parts.host = host;
  }
  // The fragment goes first, since a '?' after '#' is part of it: "p#a?b" has the fragment "a?b"
  // and no query.
  std::size_t hash = text.find('#');
  if (hash != std::string_view::npos) {
    parts.fragment = text.substr(hash + 1);
    text = text.substr(0, hash);
  }
  std::size_t question = text.find('?');
  if (question != std::string_view::npos) {
    parts.query = text.substr(question + 1);
    text = text.substr(0, question);
  }
  parts.path = text;
  return parts;
}

std::string_view Url::withoutOuterSlashes(std::string_view text) {
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

namespace {

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
  std::string output;
  while (!input.empty()) {
    if (input.substr(0, 3) == "../") {
      input.remove_prefix(3);
    } else if (input.substr(0, 2) == "./") {
      input.remove_prefix(2);
    } else if (input.substr(0, 3) == "/./") {
      // Only "/." goes; the second slash stays to begin the next segment.
      input.remove_prefix(2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.substr(0, 4) == "/../" || input == "/..") {
      if (input == "/..") {
        input = "/";
      } else {
        input.remove_prefix(3);
      }
      // Takes back the last segment with its slash: for "/a/b/../c" the output "/a/b" shrinks to
      // "/a", then "/c" is added. With nothing left to take back, the output stays empty.
      std::size_t last = output.rfind('/');
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input = {};
    } else {
      // A leading slash belongs to its segment, so the search starts after it; otherwise the
      // segment would be empty and the loop would not advance.
      std::size_t next = input.find('/', input.front() == '/' ? 1 : 0);
      std::string_view segment = input.substr(0, next);
      output.append(segment);
      input.remove_prefix(segment.size());
    }
  }
  return output;
}

// A part that is present but empty still gets its mark, so "p?" keeps its '?'. The path comes
// separately because the one in the parts is ignored.
std::string compose(const Parts& parts, std::string_view path) {
  std::string out;
  if (parts.scheme) out.append(*parts.scheme).push_back(':');
  if (parts.authority) out.append("//").append(*parts.authority);
  out.append(path);
  if (parts.query) out.append("?").append(*parts.query);
  if (parts.fragment) out.append("#").append(*parts.fragment);
  return out;
}

// No white space or control character anywhere, ASCII or not: GUri accepts a host with a space,
// and an address that holds one is never one that a feed or a browser means.
bool hasSpaceOrControl(std::string_view text) {
  bool ascii = true;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F) return true;
    if (u >= 0x80) ascii = false;
  }
  // Plain ASCII is settled by now and needs no decoding.
  if (ascii) return false;
  // Invalid UTF-8 counts as a hit, and must be caught before the walk below, which relies on
  // well-formed characters.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return true;
  const char* end = text.data() + text.size();
  for (const char* p = text.data(); p < end; p = g_utf8_next_char(p)) {
    gunichar c = g_utf8_get_char(p);
    if (g_unichar_isspace(c) || g_unichar_iscntrl(c) || c == 0x3000 || c == 0xFEFF ||
        g_unichar_type(c) == G_UNICODE_SPACE_SEPARATOR) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
  text = trim(text);
  if (text.empty() || hasSpaceOrControl(text)) return std::nullopt;
  if (!split(text).scheme) return std::nullopt;
  // GUri checks the rest (percent escapes, ports, IP literals) without rewriting anything here:
  // only its verdict is used.
  std::string copy(text);
  if (!g_uri_is_valid(copy.c_str(), GUriFlags(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS), nullptr)) {
    return std::nullopt;
  }
  return Url(std::move(copy));
}

std::optional<Url> Url::resolve(std::string_view reference) const {
  reference = trim(reference);
  Parts r = split(reference);
  // A reference with its own scheme is complete, so the base plays no part.
  if (r.scheme) return parse(reference);
  // The rest of RFC 3986 section 5.2.2, done on the text itself: GUri's resolver re-encodes the
  // base's host and path and decodes escapes, which would change the addresses that article ids
  // are made from.
  Parts base = split(text_);
  Parts target;
  target.scheme = base.scheme;
  target.fragment = r.fragment;
  std::string path;
  if (r.authority) {
    target.authority = r.authority;
    path = removeDotSegments(r.path);
    target.query = r.query;
  } else {
    target.authority = base.authority;
    if (r.path.empty()) {
      path = std::string(base.path);
      target.query = r.query ? r.query : base.query;
    } else {
      if (r.path.front() == '/') {
        path = removeDotSegments(r.path);
      } else {
        std::string merged;
        if (base.authority && base.path.empty()) {
          merged = "/";
        } else {
          // The reference replaces what follows the base's last slash: "/a/b" with "c" gives
          // "/a/c".
          std::size_t slash = base.path.rfind('/');
          if (slash != std::string_view::npos) merged = std::string(base.path.substr(0, slash + 1));
        }
        merged.append(r.path);
        path = removeDotSegments(merged);
      }
      target.query = r.query;
    }
  }
  // The target's views reach into the base and the reference, so they are joined into text of its
  // own here.
  return parse(compose(target, path));
}

std::string Url::scheme() const { return asciiLowercased(parts().scheme.value_or(std::string_view{})); }

std::string Url::host() const {
  std::string_view host = parts().host;
  // Brackets only mark an IP literal inside an address: "[::1]" is given back as "::1".
  if (!host.empty() && host.front() == '[') {
    host.remove_prefix(1);
    if (!host.empty() && host.back() == ']') host.remove_suffix(1);
  }
  return std::string(host);
}

std::string Url::path() const {
  return std::string(split(text_).path);
}

bool Url::isHttp() const {
  std::string s = scheme();
  return s == "http" || s == "https";
}

}  // namespace vennic
