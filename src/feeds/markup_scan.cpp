/*
 * Walks raw markup once from "<" to "<" and gives up as soon as one start tag has too many
 * attributes or the distinct names grow too many. Each construct is skipped to its own terminator,
 * so the position only moves forward. Names gather in names_, which no scan clears, so the scans
 * of a document and its entities on one object share a single budget.
 */
#include "feeds/markup_scan.h"

namespace vennic {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Every character listed here must be handled by a branch of the attribute loop in scan before the
// name branch; otherwise that branch would read an empty name and never advance.
bool endsName(char c) {
  return isSpace(c) || c == '=' || c == '>' || c == '/' || c == '"' || c == '\'' || c == '<';
}

// Just past the first `close` at or after `from`, or the end.
std::size_t skipPast(std::string_view text, std::size_t from, std::string_view close) {
  const std::size_t at = text.find(close, from);
  return at == std::string_view::npos ? text.size() : at + close.size();
}

// Just past the ">" that ends a declaration, quoted parts stepped over.
std::size_t skipDeclaration(std::string_view text, std::size_t at) {
  // In <!ENTITY a "x>y"> the first ">" lies inside quotes, so stopping there would leave the tail
  // to be read as markup.
  while (at < text.size()) {
    const char c = text[at];
    if (c == '>') return at + 1;
    if (c == '"' || c == '\'') {
      at = skipPast(text, at + 1, std::string_view(&c, 1));
    } else {
      ++at;
    }
  }
  return at;
}

}  // namespace

bool MarkupScan::addName(std::string_view name) {
  // A known name passes even when the set is full; only a new one can be refused.
  if (name.empty() || names_.find(name) != names_.end()) return true;
  if (names_.size() >= kMaxNames) return false;
  names_.emplace(name);
  return true;
}

bool MarkupScan::scan(std::string_view text) {
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos) {
    const std::string_view rest = text.substr(at);
    // Comments and CDATA also begin with "<!", so they have to be tested before the general
    // declaration.
    if (rest.starts_with("<!--")) {
      at = skipPast(text, at + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      at = skipPast(text, at + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      at = skipPast(text, at + 2, "?>");
    } else if (rest.starts_with("<!")) {
      at = skipDeclaration(text, at + 2);
    } else if (rest.starts_with("</")) {
      at = skipPast(text, at + 2, ">");  // an end tag names what a start tag named
    } else {
      // A start tag: its name, then attributes up to ">" or "/>".
      ++at;
      std::size_t end = at;
      while (end < text.size() && !endsName(text[end])) ++end;
      if (!addName(text.substr(at, end - at))) return false;
      at = end;
      std::size_t attributes = 0;
      while (at < text.size()) {
        const char c = text[at];
        // A "<" ends an unclosed tag without being consumed, so the outer search picks it up as
        // the next construct.
        if (c == '>' || c == '<') break;
        if (isSpace(c) || c == '/' || c == '=') {
          ++at;
        } else if (c == '"' || c == '\'') {
          at = skipPast(text, at + 1, std::string_view(&c, 1));
        } else {
          end = at;
          while (end < text.size() && !endsName(text[end])) ++end;
          // The 256th attribute still passes and the 257th is refused, repeated names included.
          if (++attributes > kMaxAttributes || !addName(text.substr(at, end - at))) return false;
          at = end;
        }
      }
    }
  }
  return true;
}

}  // namespace vennic
