#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vennic {

// The text form an Apertium pipeline in null-flush mode reads and writes. A request is the text
// with the stream format's special characters escaped, closed by ".[]" and a NUL; the pipeline
// flushes one answer per NUL, which carries the closing ".[]" back. That gives what the
// `apertium` wrapper prints for the same plain text, without its deformatter (which drops the
// NULs) and its read-ahead stages (which answer late).
class ApertiumProtocol {
 public:
  ApertiumProtocol() = delete;

  // The bytes that ask for `text`. Control characters other than line breaks become spaces: a
  // NUL would split the request in two, and the others mean nothing to a translator.
  static std::string encodeRequest(std::string_view text);

  // The translation in one answer (the bytes before its NUL): the "." before the final "[]" and
  // the brackets of blanks dropped, escapes undone.
  static std::string decodeAnswer(std::string_view answer);

  // The words of a text (runs of non-space characters), which the time-out of a request grows with.
  static std::size_t wordCount(std::string_view text);
};

}  // namespace vennic
