#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vennic {

// A streaming JSON writer that writes the bytes the platform's standard encoder writes, so that
// values compared byte for byte (sync entries) come out identical on every machine:
//  - strings: `/` as `\/`, `"` `\\` `\b` `\f` `\n` `\r` `\t` escaped, other control characters as
//    lower-case `\u00xx`, everything else raw UTF-8 (text is made valid UTF-8 where it enters);
//  - numbers: the shortest round-trip digits in fixed notation, no ".0" on integral values;
//  - pretty form: two-space indent and " : " between key and value.
// With sortKeys, the members of every object are written in byte order of their keys.
// Writing never fails; a non-finite double is the caller's bug and is written as 0.
class JsonWriter {
 public:
  enum class Style { compact, pretty };

  explicit JsonWriter(Style style = Style::compact, bool sortKeys = false);

  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(std::string_view name);

  void string(std::string_view text);
  void number(double value);
  void integer(std::int64_t value);
  void boolean(bool value);
  void null();

  // Appends already encoded JSON as one value (for cached encodings).
  void raw(std::string_view json);

  // The document written so far; the writer is empty afterwards.
  std::string take();

  // Appends `text` as a JSON string literal (with quotes) to `out`.
  static void appendString(std::string& out, std::string_view text);
  // Appends `value` in the encoder's number form to `out`.
  static void appendNumber(std::string& out, double value);

 private:
  struct Frame;
  Style style_;
  bool sortKeys_;
  std::string out_;
  std::vector<Frame*> frames_;  // implementation-defined bookkeeping
};

}  // namespace vennic
