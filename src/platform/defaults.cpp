#include "platform/defaults.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <variant>

#include "platform/regular_file.h"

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

// Far above what the program writes (a few kilobytes): anything larger is not a settings file.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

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

// GKeyFile keeps each value as it found it and writes it out as it is, and not every value it
// reads survives that: a value ending in a CR (a hand edit, or "d\r\0", whose NUL ends the line
// early) is written "d\r\n" and reads back as "d". Every entry must come back from a rewrite as
// it was read: a text is written again in the escaped form, which does, and anything else that
// would not is dropped from the file.
void keepOnlyWhatRewritesFaithfully(GKeyFile* file) {
  gsize length = 0;
  gchar* data = g_key_file_to_data(file, &length, nullptr);
  std::unique_ptr<GKeyFile, GKeyFileDeleter> reread(g_key_file_new());
  const bool reloaded = g_key_file_load_from_data(reread.get(), data, length, G_KEY_FILE_KEEP_COMMENTS, nullptr);
  g_free(data);
  gchar** groups = g_key_file_get_groups(file, nullptr);
  for (gchar** group = groups; *group; ++group) {
    gchar** keys = g_key_file_get_keys(file, *group, nullptr, nullptr);
    for (gchar** key = keys; key && *key; ++key) {
      gchar* before = g_key_file_get_value(file, *group, *key, nullptr);
      gchar* after = reloaded ? g_key_file_get_value(reread.get(), *group, *key, nullptr) : nullptr;
      const bool same = before && after && std::string_view(before) == after;
      g_free(after);
      g_free(before);
      if (same) continue;
      gchar* text = std::string_view(*group) == kStringGroup ? g_key_file_get_string(file, *group, *key, nullptr)
                                                             : nullptr;
      if (text) {
        g_key_file_set_string(file, *group, *key, text);
        g_free(text);
      } else {
        g_warning("Dropped the setting [%s] %s: it cannot be written back as it was read", *group, *key);
        g_key_file_remove_key(file, *group, *key, nullptr);
      }
    }
    g_strfreev(keys);
  }
  g_strfreev(groups);
}

}  // namespace

struct Defaults::State {
  std::string path;
  // Readers (any thread) share `lock`; a change takes it alone for as long as it takes to update
  // the values and the key file, and hands the file's new text to the writer thread.
  mutable std::shared_mutex lock;
  std::map<std::string, Value, std::less<>> values;
  // The file as loaded, changed in place, so groups and entries this program does not understand
  // survive a rewrite.
  std::unique_ptr<GKeyFile, GKeyFileDeleter> file{g_key_file_new()};

  // The write-behind: the newest text waits in `pending` and one writer thread writes it, so a
  // change never waits for the disk and a burst of changes (a divider dragged) costs one write or
  // two. Guarded by `writeMutex`.
  std::mutex writeMutex;
  std::condition_variable writeChanged;
  std::optional<std::string> pending;
  bool writing = false;
  bool stopping = false;
  std::thread writer;
  // Set by load(), then used by the one thread that writes.
  bool keepUnreadableFile = false;

  void load();
  void write(const std::string& data);
  void change(std::string_view key, const std::optional<Value>& value);
  void handOver(std::string data);
  void runWriter();
  void flush();
  void stop();
  const Value* find(std::string_view key) const {
    auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }
};

void Defaults::State::load() {
  auto contents = RegularFile::read(path, kMaxFileBytes);
  if (!contents) {
    if (contents.error().kind == RegularFileError::Kind::missing) return;
    // Whatever sits there is the user's: the first change sets it aside rather than replacing it.
    g_warning("Cannot read the settings file %s (%s); starting from defaults", path.c_str(),
              contents.error().message.c_str());
    keepUnreadableFile = true;
    return;
  }
  GError* error = nullptr;
  const GKeyFileFlags flags = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS);
  if (!g_key_file_load_from_data(file.get(), contents->data(), contents->size(), flags, &error)) {
    // Start empty but keep the user's file: the first change sets it aside rather than losing it.
    g_warning("The settings file %s is unreadable (%s); starting from defaults", path.c_str(), error->message);
    g_error_free(error);
    file.reset(g_key_file_new());
    keepUnreadableFile = true;
    return;
  }
  keepOnlyWhatRewritesFaithfully(file.get());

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

void Defaults::State::handOver(std::string data) {
  std::unique_lock guard(writeMutex);
  if (!writer.joinable()) {
    try {
      writer = std::thread([this] { runWriter(); });
    } catch (const std::system_error& failure) {
      g_warning("Cannot start the settings writer (%s): writing on this thread", failure.what());
    }
  }
  if (writer.joinable()) {
    pending = std::move(data);
    writeChanged.notify_all();
    return;
  }
  guard.unlock();
  // No writer thread to be had: this change waits for the disk rather than never reaching it.
  write(data);
}

void Defaults::State::runWriter() {
  std::unique_lock guard(writeMutex);
  for (;;) {
    writeChanged.wait(guard, [&] { return pending.has_value() || stopping; });
    // Text still waiting is written even when stopping: the last change reaches the disk.
    if (!pending) return;
    std::string text = std::move(*pending);
    pending.reset();
    writing = true;
    guard.unlock();
    write(text);
    guard.lock();
    writing = false;
    writeChanged.notify_all();
  }
}

void Defaults::State::flush() {
  std::unique_lock guard(writeMutex);
  writeChanged.wait(guard, [&] { return !pending && !writing; });
}

void Defaults::State::stop() {
  {
    std::lock_guard guard(writeMutex);
    stopping = true;
  }
  writeChanged.notify_all();
  if (writer.joinable()) writer.join();
}

Defaults& Defaults::standard() {
  // Never destroyed: worker threads may look up texts while the process exits. Its last change
  // still reaches the disk when the process ends normally.
  static Defaults* const instance = [] {
    gchar* path = g_build_filename(g_get_user_config_dir(), "Vennic", "defaults.ini", nullptr);
    auto* defaults = new Defaults(path);
    g_free(path);
    std::atexit([] { standard().flush(); });
    return defaults;
  }();
  return *instance;
}

Defaults::Defaults(std::string path) : state_(std::make_unique<State>()) {
  state_->path = std::move(path);
  state_->load();
}

Defaults::~Defaults() { state_->stop(); }

void Defaults::flush() { state_->flush(); }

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
  std::optional<std::string> data;
  {
    std::unique_lock exclusive(lock);
    data = apply(values, file.get(), key, value);
    // Handed over under the lock, so texts reach the writer in the order of the changes.
    if (data) handOver(std::move(*data));
  }
}

void Defaults::setString(std::string_view key, std::string_view value) {
  state_->change(key, Value(storableText(value)));
}

void Defaults::setNumber(std::string_view key, double value) { state_->change(key, Value(value)); }

void Defaults::setBoolean(std::string_view key, bool value) { state_->change(key, Value(value)); }

void Defaults::remove(std::string_view key) { state_->change(key, std::nullopt); }

}  // namespace vennic
