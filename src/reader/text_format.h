#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace vennic {

// A looked-up format with its placeholders ("%@", "%d", "%lld") filled in order of appearance by
// the given texts (numbers already written out). Filled here rather than through printf, so that a
// translated table can never make the call read past its arguments; placeholders beyond the values
// stay as they are, values beyond the placeholders are dropped.
std::string fillFormat(std::string format, std::initializer_list<std::string_view> values);

}  // namespace vennic
