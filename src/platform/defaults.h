#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// The user defaults: typed values under string keys in a key file below $XDG_CONFIG_HOME/Vennic/,
// read once and cached, written through atomically at every change. Reads are safe from any
// thread (worker threads look up texts) while the main thread writes.
class Defaults {
 public:
  // The program's own store at $XDG_CONFIG_HOME/Vennic/defaults.ini.
  static Defaults& standard();

  // A store kept in the given file, for tests and tools.
  explicit Defaults(std::string path);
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

  const std::string& path() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vennic
