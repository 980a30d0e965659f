/*
 * Turns locale names into language tags, unless an override list is set. One mutex guards that
 * shared list. Each Override keeps the list it displaced and puts it back when destroyed, so
 * nested overrides must end in reverse order of creation.
 */
#include "platform/preferred_languages.h"

#include <glib.h>

#include <algorithm>
#include <mutex>

namespace vennic {
namespace {

std::mutex& overrideMutex() {
  static std::mutex mutex;
  return mutex;
}

std::optional<std::vector<std::string>>& overrideList() {
  static std::optional<std::vector<std::string>> list;
  return list;
}

}  // namespace

std::vector<std::string> PreferredLanguages::fromLocaleNames(const char* const* names) {
  std::vector<std::string> tags;
  if (!names) return tags;
  // The array ends with a null pointer, and its order is the order of preference.
  for (const char* const* name = names; *name; ++name) {
    std::string_view locale(*name);
    // "zh_TW.UTF-8@modifier": drop the encoding and the modifier.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") continue;
    std::string tag(locale);
    std::replace(tag.begin(), tag.end(), '_', '-');
    // Different names can shrink to one tag: "zh_TW.UTF-8" and "zh_TW" both give "zh-TW", kept at
    // its first place.
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(std::move(tag));
  }
  return tags;
}

std::vector<std::string> PreferredLanguages::current() {
  {
    std::lock_guard lock(overrideMutex());
    // The list is copied out while the lock is still held.
    if (overrideList()) return *overrideList();
  }
  return fromLocaleNames(g_get_language_names());
}

PreferredLanguages::Override::Override(std::vector<std::string> languages) {
  std::lock_guard lock(overrideMutex());
  previous_ = std::move(overrideList());
  overrideList() = std::move(languages);
}

PreferredLanguages::Override::~Override() {
  std::lock_guard lock(overrideMutex());
  overrideList() = std::move(previous_);
}

}  // namespace vennic
