/*
 * Cuts the first non-empty piece from a tag as a view into the caller's characters, so "-zh-Hans"
 * gives "zh".
 */
#include "platform/language_tag.h"

namespace vennic {

std::optional<std::string_view> primaryLanguageSubtag(std::string_view tag) {
  const std::size_t start = tag.find_first_not_of('-');
  if (start == std::string_view::npos) return std::nullopt;
  tag.remove_prefix(start);
  return tag.substr(0, tag.find('-'));
}

}  // namespace vennic
