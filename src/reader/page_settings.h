#pragma once

#include <string>

#include "library/app_settings.h"

namespace vennic {

// The settings a reader page is built from, copied out of AppSettings when the page value is made.
struct PageSettings {
  double fontSize = AppSettings::kDefaultFontSize;        // CSS px
  double lineSpacing = AppSettings::kDefaultLineSpacing;  // line-height factor
  bool serifFont = true;
  bool showImages = true;
  std::string localeIdentifier = "zh-Hans";  // the target language of every translation

  static PageSettings from(const AppSettings& settings) {
    return {settings.fontSize(), settings.lineSpacing(), settings.serifFont(), settings.showImages(),
            settings.localeIdentifier()};
  }

  bool operator==(const PageSettings&) const = default;
};

}  // namespace vennic
