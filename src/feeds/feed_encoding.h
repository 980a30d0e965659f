#pragma once

#include <string>
#include <string_view>

#include "feeds/reader_error.h"
#include "platform/result.h"

namespace vennic {

// Decides how a feed document's bytes are read and hands the XML reader UTF-8 text, so that one
// reader (and one scan ahead of it) sees every document alike.
//
// A document that declares its encoding (a byte order mark, a UTF-16 or UTF-32 signature, or
// encoding="..." in its XML declaration) is read as declared. One that declares none is UTF-8
// when its bytes are; otherwise it is read in the charset of the HTTP Content-Type when there is
// one that fits, else as windows-1252, as browsers do.
class FeedEncoding {
 public:
  FeedEncoding() = delete;

  // `bytes` itself when they are to be read as UTF-8 (the XML reader still checks them), else
  // their conversion, kept in `converted`. invalidFeed: an encoding that cannot be read, or bytes
  // that are not in the encoding the document declares.
  static Result<std::string_view, ReaderError> toUtf8(std::string_view bytes, std::string_view charset,
                                                      std::string& converted);

  // The encoding named by an XML declaration at the start of ASCII-compatible bytes; empty when
  // there is none.
  static std::string declaredEncoding(std::string_view bytes);

  // windows-1252 as browsers read it: every byte has a character, the five that the code page
  // leaves open are the C1 controls of the same value.
  static std::string fromWindows1252(std::string_view bytes);
};

}  // namespace vennic
