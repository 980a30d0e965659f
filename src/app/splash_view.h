#pragma once

#include <string>

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>
#include <gtkmm/windowhandle.h>

namespace vennic {

// The branded splash on a white page: the logo, the brand name, a short rule and two lines. It is
// Chinese when the interface language is Chinese and English otherwise, and switches at once when
// the language changes. Its colours are fixed: the page stays white under the dark theme.
// Dragging it moves the window, as the window has no title bar.
class SplashView : public Gtk::WindowHandle {
 public:
  explicit SplashView(const std::string& localeIdentifier);

  // Shows the wording of `localeIdentifier` ("zh-Hans" or "en").
  void setLocale(const std::string& localeIdentifier);

  // The texts in use, for tests.
  std::string brandFontFamily() const;
  int brandFontSize() const { return brandSize_; }
  std::string tagline() const { return tagline_.get_text(); }
  std::string accessibleLabel() const { return accessibleLabel_; }

  // The wording of one language.
  struct Wording {
    const char* brandFamily;  // a Pango family list ending in its generic family
    int brandSize;            // pixels
    const char* tagline;
    const char* subline;
    const char* accessibleLabel;
  };
  static const Wording& wording(const std::string& localeIdentifier);

 private:
  Gtk::Box page_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Box stack_{Gtk::Orientation::VERTICAL, 0};
  Gtk::Picture logo_;
  Gtk::Label brand_;
  Gtk::Box rule_;
  Gtk::Box lines_{Gtk::Orientation::VERTICAL, 10};
  Gtk::Label tagline_;
  Gtk::Label subline_;
  std::string brandFamily_;
  int brandSize_ = 0;
  std::string accessibleLabel_;
};

}  // namespace vennic
