#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace vennic {

// The one table from the symbol names the windows use to the icon names of the theme. Most come
// from Adwaita; the few it lacks are drawn for the program as symbolic SVGs in the bundle
// ("vennic-…-symbolic", resources/icons/symbolic), which the application's resource path puts on
// the icon theme. Symbolic icons take the text colour of their widget, also on an accent background.
class SymbolTable {
 public:
  SymbolTable() = delete;

  static constexpr std::array<std::pair<std::string_view, const char*>, 27> kSymbols = {{
      {"tray", "vennic-tray-symbolic"},
      {"circle", "vennic-circle-symbolic"},
      {"checkmark", "object-select-symbolic"},
      {"checkmark.circle", "selection-mode-symbolic"},
      {"checkmark.circle.fill", "vennic-checkmark-circle-filled-symbolic"},
      {"checklist", "vennic-checklist-symbolic"},
      {"bookmark", "bookmark-new-symbolic"},
      {"bookmark.fill", "vennic-bookmark-filled-symbolic"},
      {"bookmark.slash", "vennic-bookmark-slash-symbolic"},
      {"star", "non-starred-symbolic"},
      {"star.fill", "starred-symbolic"},
      {"star.slash", "starred-symbolic"},
      {"trash", "user-trash-symbolic"},
      {"plus", "list-add-symbolic"},
      {"gearshape", "emblem-system-symbolic"},
      {"dot.radiowaves.up.forward", "application-rss+xml-symbolic"},
      {"line.3.horizontal.decrease.circle", "vennic-filter-symbolic"},
      {"line.3.horizontal.decrease.circle.fill", "vennic-filter-filled-symbolic"},
      {"book", "vennic-book-symbolic"},
      {"text.book.closed", "vennic-text-book-closed-symbolic"},
      {"doc.text", "text-x-generic-symbolic"},
      {"link", "vennic-link-symbolic"},
      {"info.circle", "dialog-information-symbolic"},
      {"xmark", "window-close-symbolic"},
      {"safari", "web-browser-symbolic"},
      {"arrow.up.left.and.arrow.down.right", "view-fullscreen-symbolic"},
      {"arrow.down.right.and.arrow.up.left", "view-restore-symbolic"},
  }};

  // The icon name for a symbol; an unknown symbol gives the theme's "image-missing".
  static const char* iconName(std::string_view symbol);
};

}  // namespace vennic
