#pragma once

#include <cstdint>
#include <functional>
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
// An empty object or array is "{}" / "[]" in both forms. A writer given a sink streams: it hands
// its bytes on whenever enough have piled up, so a document of hundreds of megabytes is never held
// whole.
// Writing never fails: a non-finite double is the caller's bug and is written as 0, and a
// string that is not valid UTF-8 (which should have been repaired where it entered) is written
// with its bad bytes replaced by U+FFFD, so the output is always a valid document.
class JsonWriter {
 public:
  enum class Style { compact, pretty };
  // How `base64` writes the "/" of its text: escaped, as `string` does and the platform encoder
  // writes it, or as it is, which JSON allows and spares a pass over the largest texts of a file
  // that only this program reads.
  enum class Base64Slashes { escaped, plain };

  explicit JsonWriter(Style style = Style::compact, bool sortKeys = false,
                      Base64Slashes base64Slashes = Base64Slashes::escaped);

  // Whether members are put in key order; writers of large records may then give them in that
  // order to start with and spare the reordering.
  bool sortsKeys() const { return sortKeys_; }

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
  // A string holding the Base64 text of `bytes`.
  void base64(std::string_view bytes);

  // Appends already encoded JSON as one value (for cached encodings).
  void raw(std::string_view json);

  // Makes room for a document of about `bytes` bytes.
  void reserve(std::size_t bytes);

  // The document written so far; the writer is empty afterwards.
  std::string take();

  // From now on, whenever a value ends with at least `chunkBytes` written, the bytes are handed to
  // `sink` and dropped; `sink` returns false to stop, after which whatever is written is dropped
  // unseen. Not with sortKeys, which moves members around once their object ends.
  void streamTo(std::function<bool(std::string_view)> sink, std::size_t chunkBytes);
  // Hands on what is left: the end of the document.
  void flush();
  // Whether the sink asked to stop.
  bool stopped() const { return stopped_; }

  // Appends `text` as a JSON string literal (with quotes) to `out`.
  static void appendString(std::string& out, std::string_view text);
  // Appends `value` in the encoder's number form to `out`.
  static void appendNumber(std::string& out, double value);

 private:
  // One member of an object being written with sortKeys: its raw key and where its bytes lie
  // (from the key's opening quote to the end of its value).
  struct Member {
    std::string key;
    std::size_t start = 0;
    std::size_t end = 0;
  };
  struct Frame {
    bool isObject = false;
    std::size_t count = 0;
    bool unsorted = false;         // a key arrived out of order
    std::vector<Member> members;   // filled only with sortKeys
  };

  void beforeValue();
  void afterValue() {
    if (sink_ && out_.size() >= chunkBytes_) flush();
  }
  void newline(std::size_t depth);
  void sortMembers(Frame& frame);

  Style style_;
  bool sortKeys_;
  Base64Slashes base64Slashes_;
  std::function<bool(std::string_view)> sink_;
  std::size_t chunkBytes_ = 0;
  bool stopped_ = false;
  bool afterKey_ = false;
  std::string out_;
  // frames_[0, depth_) are the open containers; frames beyond are kept for their capacity.
  std::vector<Frame> frames_;
  std::size_t depth_ = 0;
  std::string scratch_;
};

}  // namespace vennic
