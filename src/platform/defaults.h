#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// The user defaults: typed values under string keys in a key file below $XDG_CONFIG_HOME/Vennic/,
// read once and cached. A change holds at once for every reader and is written behind: one
// thread of its own writes the newest state atomically, so a change never waits for the disk,
// and the last state is written before the store goes (or, for the standard store, when the
// process exits normally). Reads are safe from any thread (worker threads look up texts) while
// the main thread writes.
//
// The file is read only if it is a regular file of at most a megabyte, opened so that a FIFO in
// its place cannot block; every entry is written back as it was read, or dropped.
//
// Each value is kept in the group of its type ([string], [number], [boolean]) so that a text never
// reads as a number; numbers keep every bit, and NaN and the infinities are stored as "nan", "inf",
// "-inf" for their readers to judge. Entries that do not parse read as absent and are kept in the
// file, as are groups this program does not know. A file that is not a key file at all loads as
// empty and stays untouched until the first change, which moves it aside to "<file>.unreadable".
// Failed writes are logged; the new value still holds for the rest of the run.
class Defaults {
 public:
  // The program's own store at $XDG_CONFIG_HOME/Vennic/defaults.ini.
  static Defaults& standard();

  // A store kept in the given file, for tests and tools.
  explicit Defaults(std::string path);
  // Writes the last change, if it is not written yet.
  ~Defaults();
  Defaults(const Defaults&) = delete;
  Defaults& operator=(const Defaults&) = delete;

  // None when the key is absent or holds a value of another type.
  std::optional<std::string> string(std::string_view key) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<bool> boolean(std::string_view key) const;
  bool contains(std::string_view key) const;

  void setString(std::string_view key, std::string_view value);
  void setNumber(std::string_view key, double value);
  void setBoolean(std::string_view key, bool value);
  void remove(std::string_view key);

  // Blocks until every change made so far is on disk (or its write failed and was logged).
  void flush();

  const std::string& path() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vennic
