#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/text_hash.h"

namespace vennic {

// A quick pass over XML markup ahead of libxml2, which spends quadratic time on two shapes that
// no feed has: a start tag with a flood of attributes (its duplicate check compares each with
// every earlier one, namespace declarations included) and a flood of distinct names (its name
// dictionary stops growing). The pass is linear and refuses such markup before it is parsed.
//
// It reads start tags, skipping comments, CDATA sections, processing instructions and
// declarations; the markup of well-formed XML is never miscounted. Malformed markup may be read
// loosely: the parser rejects it anyway.
class MarkupScan {
 public:
  // Far above what any feed needs: the most namespaces a root declares, the widest HTML tag.
  static constexpr std::size_t kMaxAttributes = 256;
  // Element and attribute names of one document, entities' markup included.
  static constexpr std::size_t kMaxNames = 10'000;

  // Scans one piece of markup: the document, or the replacement text of one of its entities.
  // False when a start tag holds more than kMaxAttributes attributes or the names seen so far
  // pass kMaxNames.
  bool scan(std::string_view markup);

 private:
  bool addName(std::string_view name);

  std::unordered_set<std::string, TextHash, std::equal_to<>> names_;
};

}  // namespace vennic
