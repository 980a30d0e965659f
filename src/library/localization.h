#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vennic {

// The interface texts. Code writes every visible text in its Simplified-Chinese wording and
// passes it through L(); the string tables (resources zh-Hans.lproj/*.strings and
// en.lproj/*.strings, every file of a folder together forming its table) give the wording of
// the interface language. A key missing from a table, or a missing table, shows as the key.
//
// The tables are read from the resources once and never change afterwards, so lookups are safe
// from any thread; the interface language is read from the "interfaceLanguage" default at every
// call, so a change of it shows in every text looked up after it.
class Localization {
 public:
  // The tables compiled into the program, loaded at first use.
  static const Localization& shared();

  // Tables read from the resource folders `<folderPrefix>zh-Hans.lproj` and `<folderPrefix>en.lproj`
  // ("" for the program's own); a folder that is missing gives no table.
  explicit Localization(std::string_view folderPrefix);
  ~Localization();
  Localization(const Localization&) = delete;
  Localization& operator=(const Localization&) = delete;

  // "zh-Hans" or "en" from the interfaceLanguage setting ("chinese", "english", anything else
  // meaning the system's choice) and the user's preferred languages: "zh-Hans" when the first of
  // them begins with "zh", else "en". Exact, case-sensitive comparisons.
  static std::string languageCode(const std::optional<std::string>& interfaceLanguage,
                                  const std::vector<std::string>& preferredLanguages);
  // The language code from the standard defaults and the current preferred languages.
  static std::string currentLanguageCode();

  // The text for `key` in the table of `languageCode`, or the key itself.
  std::string text(std::string_view key, std::string_view languageCode) const;
  // Every entry of a table (empty when it is missing), for checks of the tables themselves.
  const std::vector<std::pair<std::string, std::string>>& entries(std::string_view languageCode) const;

  // Parses one ".strings" file: `"key" = "value";` entries, `/* */` and `//` comments, the escapes
  // \" \\ \n \t and \Uxxxx. Returns none with the line of the first malformed entry in `errorLine`.
  static std::optional<std::vector<std::pair<std::string, std::string>>> parseStrings(
      std::string_view text, int* errorLine = nullptr);

 private:
  struct Table;
  const Table* table(std::string_view languageCode) const;
  std::vector<std::pair<std::string, std::unique_ptr<Table>>> tables_;
};

// The text for `key` in the interface language, or `key` itself. Safe from any thread.
std::string L(std::string_view key);

}  // namespace vennic
