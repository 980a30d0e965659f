#include "app/splash_view.h"

#include <pangomm/attrlist.h>

#include "library/localization.h"
#include "widgets/text_language.h"

namespace vennic {
namespace {

// Shapes of the splash, in pixels.
constexpr int kLogoWidth = 260;
// The logo's frame is 260 square with the brand name pulled 24 up into it; our logo image leaves
// that strip out, so its frame is 24 shorter and the name simply follows it.
constexpr int kLogoHeight = 236;
constexpr int kRuleMargin = 18;
constexpr int kStackLift = 28;  // the whole stack sits this much above the centre

const SplashView::Wording kChinese{"Songti SC, Noto Serif CJK SC, serif", 38, "高质量阅读",
                                   "来自世界各地优秀博主的分享", "Vennic，高质量阅读"};
const SplashView::Wording kEnglish{"Georgia, DejaVu Serif, serif", 34, "High-quality reading",
                                   "From the world's best bloggers", "Vennic. High-quality reading"};

// 16-bit channels of an sRGB colour given as fractions.
Pango::Attribute colour(double red, double green, double blue) {
  return Pango::Attribute::create_attr_foreground(static_cast<guint16>(red * 65535),
                                                  static_cast<guint16>(green * 65535),
                                                  static_cast<guint16>(blue * 65535));
}

Pango::AttrList attributes(std::initializer_list<Pango::Attribute> list) {
  Pango::AttrList result;
  for (auto attribute : list) result.insert(attribute);
  return result;
}

void hideFromAccessibility(Gtk::Widget& widget) {
  gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

}  // namespace

const SplashView::Wording& SplashView::wording(const std::string& localeIdentifier) {
  return localeIdentifier.starts_with("zh") ? kChinese : kEnglish;
}

SplashView::SplashView(const std::string& localeIdentifier) {
  add_css_class("vennic-splash");
  page_.add_css_class("vennic-splash");
  page_.set_hexpand(true);
  page_.set_vexpand(true);

  logo_.set_resource("/app/vennic/Vennic/images/logo.svg");
  logo_.set_content_fit(Gtk::ContentFit::CONTAIN);
  logo_.set_can_shrink(true);
  logo_.set_size_request(kLogoWidth, kLogoHeight);
  logo_.set_halign(Gtk::Align::CENTER);

  rule_.add_css_class("vennic-splash-rule");
  rule_.set_size_request(34, 1);
  rule_.set_halign(Gtk::Align::CENTER);
  rule_.set_margin_top(kRuleMargin);
  rule_.set_margin_bottom(kRuleMargin);

  for (Gtk::Label* label : {&brand_, &tagline_, &subline_}) {
    label->set_justify(Gtk::Justification::CENTER);
    label->set_halign(Gtk::Align::CENTER);
    label->set_wrap(true);
  }
  lines_.set_halign(Gtk::Align::CENTER);
  lines_.append(tagline_);
  lines_.append(subline_);

  stack_.set_halign(Gtk::Align::CENTER);
  stack_.set_valign(Gtk::Align::CENTER);
  stack_.set_vexpand(true);
  // Centred in the page, then lifted: a bottom margin of twice the lift moves the centre up by it.
  stack_.set_margin_bottom(2 * kStackLift);
  stack_.append(logo_);
  stack_.append(brand_);
  stack_.append(rule_);
  stack_.append(lines_);
  page_.append(stack_);
  set_child(page_);

  // One accessible element for the whole splash.
  for (Gtk::Widget* part : {static_cast<Gtk::Widget*>(&logo_), static_cast<Gtk::Widget*>(&brand_),
                            static_cast<Gtk::Widget*>(&rule_), static_cast<Gtk::Widget*>(&lines_)}) {
    hideFromAccessibility(*part);
  }
  setLocale(localeIdentifier);
}

void SplashView::setLocale(const std::string& localeIdentifier) {
  const Wording& words = wording(localeIdentifier);
  // The wording's own language, which this view chooses, not the lookup.
  TextLanguage::mark(*this, &words == &kChinese ? TextLanguage::kChinese : "en");
  brandFamily_ = words.brandFamily;
  brandSize_ = words.brandSize;
  // The texts pass through the string tables as the framework's own lookup would; they have no
  // entries there and show as written.
  brand_.set_text(L("Vennic"));
  auto brandAttributes = attributes({Pango::Attribute::create_attr_family(brandFamily_),
                                    Pango::Attribute::create_attr_size_absolute(brandSize_ * PANGO_SCALE),
                                    colour(0.37, 0.59, 0.47)});
  brand_.set_attributes(brandAttributes);
  tagline_.set_text(L(words.tagline));
  auto taglineAttributes = attributes({Pango::Attribute::create_attr_size_absolute(14 * PANGO_SCALE),
                                      Pango::Attribute::create_attr_weight(Pango::Weight::MEDIUM),
                                      colour(0.23, 0.23, 0.23)});
  tagline_.set_attributes(taglineAttributes);
  subline_.set_text(L(words.subline));
  auto sublineAttributes = attributes({Pango::Attribute::create_attr_size_absolute(12 * PANGO_SCALE),
                                      Pango::Attribute::create_attr_weight(Pango::Weight::NORMAL),
                                      colour(0.58, 0.58, 0.58)});
  subline_.set_attributes(sublineAttributes);
  accessibleLabel_ = L(words.accessibleLabel);
  gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 accessibleLabel_.c_str(), -1);
}

std::string SplashView::brandFontFamily() const { return brandFamily_; }

}  // namespace vennic
