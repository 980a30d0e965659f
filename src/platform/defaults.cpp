#include "platform/defaults.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <variant>

namespace vennic {
namespace {

// Each value sits in the group of its type, so a text that looks like a number stays a text:
//   [number]
//   readerFontSize=17
//   [string]
//   theme=dark
constexpr const char* kStringGroup = "string";
constexpr const char* kNumberGroup = "number";
constexpr const char* kBooleanGroup = "boolean";
constexpr const char* kGroups[] = {kStringGroup, kNumberGroup, kBooleanGroup};

// Where a file that could not be read as a key file is kept when it is first replaced.
constexpr const char* kUnreadableSuffix = ".unreadable";

using Value = std::variant<std::string, double, bool>;

// Key-file key names cannot hold "=", "[", "]", line breaks or outer spaces; any byte outside a
// plain set is written as %XX, which leaves every key the program uses as it is.
std::string encodeKey(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : key) {
    if (g_ascii_isalnum(c) || c == '_' || c == '.' || c == '-') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return encoded;
}

std::optional<std::string> decodeKey(std::string_view encoded) {
  std::string key;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] != '%') {
      key += encoded[i];
      continue;
    }
    if (i + 2 >= encoded.size()) return std::nullopt;
    int high = g_ascii_xdigit_value(encoded[i + 1]);
    int low = g_ascii_xdigit_value(encoded[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    key += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return key;
}

// Numbers keep every bit of a double; non-finite ones are written as words so that the reader
// of a setting can apply its own rule to them.
std::string formatNumber(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  return g_ascii_dtostr(buffer, sizeof buffer, value);
}

std::optional<double> parseNumber(const char* text) {
  std::string_view view(text);
  if (view == "nan") return std::nan("");
  if (view == "inf") return INFINITY;
  if (view == "-inf") return -INFINITY;
  if (view.empty() || g_ascii_isspace(view.front())) return std::nullopt;
  char* end = nullptr;
  double value = g_ascii_strtod(text, &end);
  if (end != text + view.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<bool> parseBoolean(const char* text) {
  std::string_view view(text);
  if (view == "true") return true;
  if (view == "false") return false;
  return std::nullopt;
}

// Equal down to the bit, so that -0 replaces 0.
bool identical(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (auto* x = std::get_if<double>(&a)) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b));
  return a == b;
}

struct GKeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

}  // namespace

struct Defaults::State {
  std::string path;
  // Readers (any thread) share `lock`; writers also hold `writeLock` across the file write so
  // that files reach the disk in the order of the changes without blocking readers meanwhile.
  mutable std::shared_mutex lock;
  std::mutex writeLock;
  std::map<std::string, Value, std::less<>> values;
  // The file as loaded, changed in place, so groups and entries this program does not understand
  // survive a rewrite.
  std::unique_ptr<GKeyFile, GKeyFileDeleter> file{g_key_file_new()};
  bool keepUnreadableFile = false;

  void load();
  void write(const std::string& data);
  void change(std::string_view key, const std::optional<Value>& value);
  const Value* find(std::string_view key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }
};

void Defaults::State::load() {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    if (!g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      g_warning("Cannot read the settings file %s: %s", path.c_str(), error->message);
    }
    g_error_free(error);
    return;
  }
  const GKeyFileFlags flags = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS);
  if (!g_key_file_load_from_data(file.get(), contents, length, flags, &error)) {
    // Start empty but keep the user's file: the first change sets it aside rather than losing it.
    g_warning("The settings file %s is unreadable (%s); starting from defaults", path.c_str(), error->message);
    g_error_free(error);
    g_free(contents);
    file.reset(g_key_file_new());
    keepUnreadableFile = true;
    return;
  }
  g_free(contents);

  for (const char* group : kGroups) {
    gchar** keys = g_key_file_get_keys(file.get(), group, nullptr, nullptr);
    for (gchar** k = keys; k && *k; ++k) {
      auto key = decodeKey(*k);
      // A key already read in an earlier group wins; hand edits may leave a key twice.
      if (!key || values.count(*key) != 0) continue;
      std::optional<Value> value;
      if (group == kStringGroup) {
        if (gchar* text = g_key_file_get_string(file.get(), group, *k, nullptr)) {
          value = std::string(text);
          g_free(text);
        }
      } else if (gchar* raw = g_key_file_get_value(file.get(), group, *k, nullptr)) {
        if (group == kNumberGroup) {
          if (auto number = parseNumber(raw)) value = *number;
        } else if (auto flag = parseBoolean(raw)) {
          value = *flag;
        }
        g_free(raw);
      }
      // An entry that does not parse reads as absent and stays in the file as it is.
      if (value) values.emplace(std::move(*key), std::move(*value));
    }
    g_strfreev(keys);
  }
}

void Defaults::State::write(const std::string& data) {
  gchar* folder = g_path_get_dirname(path.c_str());
  g_mkdir_with_parents(folder, 0700);
  g_free(folder);
  if (keepUnreadableFile) {
    std::string aside = path + kUnreadableSuffix;
    if (g_rename(path.c_str(), aside.c_str()) == 0) {
      g_warning("Kept the unreadable settings file as %s", aside.c_str());
    }
    keepUnreadableFile = false;
  }
  GError* error = nullptr;
  // A temporary file in the same folder, flushed and renamed over the old one.
  const auto flags = static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE);
  if (!g_file_set_contents_full(path.c_str(), data.data(), static_cast<gssize>(data.size()), flags, 0600, &error)) {
    // Settings writes report nothing to their callers; the value stays in effect for this run.
    g_warning("Cannot save the settings file %s: %s", path.c_str(), error->message);
    g_error_free(error);
  }
}

Defaults& Defaults::standard() {
  // Never destroyed: worker threads may look up texts while the process exits.
  static Defaults* const instance = [] {
    gchar* path = g_build_filename(g_get_user_config_dir(), "Vennic", "defaults.ini", nullptr);
    auto* defaults = new Defaults(path);
    g_free(path);
    return defaults;
  }();
  return *instance;
}

Defaults::Defaults(std::string path) : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
  state_->load();
}

Defaults::~Defaults() = default;

const std::string& Defaults::path() const { return state_->path; }

std::optional<std::string> Defaults::string(std::string_view key) const {
  std::shared_lock lock(state_->lock);
  const Value* value = state_->find(key);
  if (!value || !std::holds_alternative<std::string>(*value)) return std::nullopt;
  return std::get<std::string>(*value);
}

std::optional<double> Defaults::number(std::string_view key) const {
  std::shared_lock lock(state_->lock);
  const Value* value = state_->find(key);
  if (!value || !std::holds_alternative<double>(*value)) return std::nullopt;
  return std::get<double>(*value);
}

std::optional<bool> Defaults::boolean(std::string_view key) const {
  std::shared_lock lock(state_->lock);
  const Value* value = state_->find(key);
  if (!value || !std::holds_alternative<bool>(*value)) return std::nullopt;
  return std::get<bool>(*value);
}

bool Defaults::contains(std::string_view key) const {
  std::shared_lock lock(state_->lock);
  return state_->find(key) != nullptr;
}

namespace {

// Puts `value` (or nothing) under `key` in the cache and the key file; gives the file's new text,
// or none when there is nothing to write.
std::optional<std::string> apply(std::map<std::string, Value, std::less<>>& values, GKeyFile* file,
                                 std::string_view key, const std::optional<Value>& value) {
  if (key.empty()) {
    g_warning("A setting needs a non-empty key");
    return std::nullopt;
  }
  const std::string encoded = encodeKey(key);
  auto it = values.find(key);
  // Storing what is already stored would rewrite the same bytes: skip the disk.
  if (value && it != values.end() && identical(it->second, *value)) return std::nullopt;
  if (!value && it == values.end()) {
    bool inFile = false;
    for (const char* group : kGroups) inFile = inFile || g_key_file_has_key(file, group, encoded.c_str(), nullptr);
    if (!inFile) return std::nullopt;
  }
  for (const char* group : kGroups) g_key_file_remove_key(file, group, encoded.c_str(), nullptr);
  if (value) {
    if (it == values.end()) {
      values.emplace(std::string(key), *value);
    } else {
      it->second = *value;
    }
    if (auto* text = std::get_if<std::string>(&*value)) {
      g_key_file_set_string(file, kStringGroup, encoded.c_str(), text->c_str());
    } else if (auto* number = std::get_if<double>(&*value)) {
      g_key_file_set_value(file, kNumberGroup, encoded.c_str(), formatNumber(*number).c_str());
    } else {
      g_key_file_set_value(file, kBooleanGroup, encoded.c_str(), std::get<bool>(*value) ? "true" : "false");
    }
  } else if (it != values.end()) {
    values.erase(it);
  }
  gsize length = 0;
  gchar* data = g_key_file_to_data(file, &length, nullptr);
  std::string result(data, length);
  g_free(data);
  return result;
}

// Key files hold UTF-8 text without NUL: anything else is replaced so that what is cached is
// exactly what the next launch reads back.
std::string storableText(std::string_view value) {
  if (g_utf8_validate_len(value.data(), value.size(), nullptr)) return std::string(value);
  gchar* valid = g_utf8_make_valid(value.data(), static_cast<gssize>(value.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace

void Defaults::State::change(std::string_view key, const std::optional<Value>& value) {
  std::lock_guard writing(writeLock);
  std::optional<std::string> data;
  {
    std::unique_lock exclusive(lock);
    data = apply(values, file.get(), key, value);
  }
  if (data) write(*data);
}

void Defaults::setString(std::string_view key, std::string_view value) {
  state_->change(key, Value(storableText(value)));
}

void Defaults::setNumber(std::string_view key, double value) { state_->change(key, Value(value)); }

void Defaults::setBoolean(std::string_view key, bool value) { state_->change(key, Value(value)); }

void Defaults::remove(std::string_view key) { state_->change(key, std::nullopt); }

}  // namespace vennic
