/*
 * Loads the ".strings" tables of two languages from the program's resources and looks up interface
 * texts in them by key. The constructor reads each language's folder, has every file parsed into
 * key and value pairs, and collects them in one table per language; later look-ups only read. The
 * language is chosen from the user's setting first and the system's preferred languages second,
 * and a key without a text shows as itself.
 */
#include "library/localization.h"

#include <glib.h>

#include <map>

#include "platform/defaults.h"
#include "platform/preferred_languages.h"
#include "platform/resources.h"

namespace vennic {

// The same texts kept twice: `texts` for look-up by key, where a later definition replaces an
// earlier one, and `entries` in reading order with duplicates kept.
struct Localization::Table {
  std::map<std::string, std::string, std::less<>> texts;
  std::vector<std::pair<std::string, std::string>> entries;
};

namespace {

constexpr std::string_view kLanguageCodes[] = {"zh-Hans", "en"};

// A cursor over one ".strings" file that counts lines for error messages.
class StringsScanner {
 public:
  // Keeps only a view, so the text must outlive the scanner.
  explicit StringsScanner(std::string_view text) : text_(text) {}

  int line() const { return line_; }
  // Skips first, so that trailing blanks and comments count as the end. This also brings line() to
  // the line where the next entry starts.
  bool atEnd() {
    skipSpaceAndComments();
    return pos_ >= text_.size();
  }

  // Blanks and comments before `c` are consumed even when it is not there; the other character
  // itself is left in place.
  bool expect(char c) {
    skipSpaceAndComments();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Reads one quoted text and resolves its escapes. Null means no opening quote, an unknown or
  // incomplete escape, or no closing quote; the position may then be inside the text, so the
  // caller has to give up. Raw line breaks are allowed and counted.
  std::optional<std::string> quoted() {
    skipSpaceAndComments();
    if (pos_ >= text_.size() || text_[pos_] != '"') return std::nullopt;
    ++pos_;
    std::string out;
    while (pos_ < text_.size()) {
      char c = text_[pos_++];
      if (c == '"') return out;
      if (c == '\n') ++line_;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      char e = text_[pos_++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 't': out.push_back('\t'); break;
        case 'r': out.push_back('\r'); break;
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case 'U':
        case 'u': {
          // Exactly four hex digits must follow. For 00e9 the value runs 0, 0, 14, 233, which is
          // written as two UTF-8 bytes.
          if (pos_ + 4 > text_.size()) return std::nullopt;
          gunichar value = 0;
          for (int i = 0; i < 4; ++i) {
            int digit = g_ascii_xdigit_value(text_[pos_++]);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<gunichar>(digit);
          }
          char buffer[6];
          // g_unichar_to_utf8 writes no terminating zero, so the length it returns decides how
          // much is appended.
          out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(value, buffer)));
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;  // unterminated
  }

 private:
  void skipSpaceAndComments() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r') {
        ++pos_;
      } else if (text_.substr(pos_, 2) == "/*") {
        std::size_t end = text_.find("*/", pos_ + 2);
        std::size_t stop = end == std::string_view::npos ? text_.size() : end + 2;
        for (std::size_t i = pos_; i < stop; ++i) line_ += text_[i] == '\n';
        pos_ = stop;
      } else if (text_.substr(pos_, 2) == "//") {
        std::size_t end = text_.find('\n', pos_);
        // Stops on the line break rather than after it, so that the first branch counts the line.
        pos_ = end == std::string_view::npos ? text_.size() : end;
      } else {
        return;
      }
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

// All or nothing: one malformed entry discards the whole text. `errorLine` is set only then, to
// the line where the entry starts, even if the fault is further down.
std::optional<std::vector<std::pair<std::string, std::string>>> Localization::parseStrings(
    std::string_view text, int* errorLine) {
  // A UTF-8 byte order mark is no blank to the scanner, and the first key would fail on it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  StringsScanner scanner(text);
  std::vector<std::pair<std::string, std::string>> entries;
  while (!scanner.atEnd()) {
    const int line = scanner.line();
    auto key = scanner.quoted();
    std::optional<std::string> value;
    if (key && scanner.expect('=')) value = scanner.quoted();
    if (!value || !scanner.expect(';')) {
      if (errorLine) *errorLine = line;
      return std::nullopt;
    }
    entries.emplace_back(std::move(*key), std::move(*value));
  }
  return entries;
}

Localization::Localization(std::string_view folderPrefix) {
  for (std::string_view code : kLanguageCodes) {
    std::string folder = std::string(folderPrefix).append(code).append(".lproj");
    std::vector<std::string> files = Resources::children(folder);
    // A language without files gets no table, and its look-ups give back the key.
    if (files.empty()) continue;
    auto table = std::make_unique<Table>();
    for (const std::string& file : files) {
      if (!g_str_has_suffix(file.c_str(), ".strings")) continue;
      std::optional<std::string> bytes = Resources::load(folder + "/" + file);
      if (!bytes) continue;
      int line = 0;
      auto entries = parseStrings(*bytes, &line);
      if (!entries) {
        // A broken table loses its texts, never the program: they show as their keys.
        g_warning("%s/%s: malformed entry at line %d", folder.c_str(), file.c_str(), line);
        continue;
      }
      for (auto& [key, value] : *entries) {
        // Copies here because the next line moves the same strings away; the order of the two
        // matters. Across files, the one read last wins.
        table->texts.insert_or_assign(key, value);
        table->entries.emplace_back(std::move(key), std::move(value));
      }
    }
    tables_.emplace_back(std::string(code), std::move(table));
  }
}

Localization::~Localization() = default;

const Localization& Localization::shared() {
  // Built on the first call, and the language guarantees that this happens once even when threads
  // race.
  static const Localization instance("");
  return instance;
}

std::string Localization::languageCode(const std::optional<std::string>& interfaceLanguage,
                                       const std::vector<std::string>& preferredLanguages) {
  if (interfaceLanguage == "chinese") return "zh-Hans";
  if (interfaceLanguage == "english") return "en";
  // Only the first preferred language counts: "zh-TW" before "en" gives zh-Hans, while "en" before
  // "zh-TW" gives en.
  if (!preferredLanguages.empty() && preferredLanguages.front().starts_with("zh")) return "zh-Hans";
  return "en";
}

std::string Localization::currentLanguageCode() {
  std::optional<std::string> setting = Defaults::standard().string("interfaceLanguage");
  // An explicit choice needs no look at the system's languages; an absent or different value falls
  // through to them.
  if (setting == "chinese" || setting == "english") return languageCode(setting, {});
  return languageCode(setting, PreferredLanguages::current());
}

const Localization::Table* Localization::table(std::string_view languageCode) const {
  for (const auto& [code, table] : tables_) {
    if (code == languageCode) return table.get();
  }
  return nullptr;
}

std::string Localization::text(std::string_view key, std::string_view languageCode) const {
  if (const Table* t = table(languageCode)) {
    auto it = t->texts.find(key);
    if (it != t->texts.end()) return it->second;
  }
  return std::string(key);
}

const std::vector<std::pair<std::string, std::string>>& Localization::entries(std::string_view languageCode) const {
  // Static because a reference is returned, which must stay valid after the call.
  static const std::vector<std::pair<std::string, std::string>> kNone;
  const Table* t = table(languageCode);
  return t ? t->entries : kNone;
}

// Works out the language anew on each call, so a changed setting shows in the next text asked for.
std::string L(std::string_view key) {
  return Localization::shared().text(key, Localization::currentLanguageCode());
}

}  // namespace vennic
