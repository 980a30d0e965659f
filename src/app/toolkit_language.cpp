#include "app/toolkit_language.h"

#include <glib.h>

#include <clocale>
#include <string_view>

namespace vennic {
namespace {

constexpr const char* kInterfaceLanguageKey = "interfaceLanguage";
// Built into glibc since 2.35: present even where no locale was ever generated.
constexpr const char* kNeutralLocale = "C.UTF-8";

bool isPlainC(const char* locale) {
  return locale == nullptr || std::string_view(locale) == "C" || std::string_view(locale) == "POSIX";
}

}  // namespace

std::optional<std::string> ToolkitLanguage::gettextLanguages(const std::optional<std::string>& interfaceLanguage) {
  if (interfaceLanguage == "chinese") return "zh_CN";
  if (interfaceLanguage == "english") return "en";
  return std::nullopt;
}

void ToolkitLanguage::apply(const Defaults& defaults) {
  auto languages = gettextLanguages(defaults.string(kInterfaceLanguageKey));
  if (!languages) return;
  g_setenv("LANGUAGE", languages->c_str(), TRUE);
  // What GTK's own setlocale(LC_ALL, "") will pick from the environment.
  const char* messages = std::setlocale(LC_MESSAGES, "");
  if (!isPlainC(messages)) return;
  if (std::setlocale(LC_MESSAGES, kNeutralLocale) == nullptr) return;
  // LC_ALL, when set, decides every category: it is the one to change then.
  g_setenv(g_getenv("LC_ALL") && *g_getenv("LC_ALL") ? "LC_ALL" : "LC_MESSAGES", kNeutralLocale, TRUE);
}

}  // namespace vennic
