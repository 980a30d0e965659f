#pragma once

#include <optional>
#include <string>

#include "platform/defaults.h"

namespace vennic {

// GTK's own texts (the folder chooser's "Recent", "Home", "Name", "Cancel") come from GTK's
// translations, which follow the process's locale rather than the interface language. Applied
// before GTK starts, this points them at the interface language the user chose; with the
// interface following the system they follow the system too. A change in the settings reaches
// them at the next start.
class ToolkitLanguage {
 public:
  ToolkitLanguage() = delete;

  // The gettext language list for the interface-language setting's stored text: "zh_CN" for
  // "chinese", "en" for "english", none for the system's choice (and for anything else).
  static std::optional<std::string> gettextLanguages(const std::optional<std::string>& interfaceLanguage);

  // Sets LANGUAGE from the "interfaceLanguage" default. Gettext ignores LANGUAGE in the plain "C"
  // locale, so messages then take "C.UTF-8", which differs from "C" in nothing else GTK shows.
  // Call before GTK initialises and before any other thread starts: it changes the environment.
  static void apply(const Defaults& defaults);
};

}  // namespace vennic
