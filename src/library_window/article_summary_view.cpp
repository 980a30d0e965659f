/*
 * Draws an article summary straight into the snapshot with Pango layouts. setValues stores new
 * values and marks the layouts stale when a text or mark changed; measuring and drawing both go
 * through layOut, which rebuilds them only when they are stale or the width differs. The height
 * added up in layOut and the y steps in snapshot_vfunc follow the same sequence of lines and gaps,
 * so a change to one must be made in the other as well.
 */
#include "library_window/article_summary_view.h"

#include <gtk/gtk.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>

#include "widgets/symbol_table.h"
#include "widgets/typography.h"

namespace vennic {
namespace {

constexpr int kTitleLines = 3;
constexpr int kOriginalLines = 2;

Glib::RefPtr<Pango::Layout> makeLayout(const Gtk::Widget& widget, const std::string& text,
                                       const Pango::FontDescription& font, std::string_view language,
                                       int width, int lines) {
  auto layout = const_cast<Gtk::Widget&>(widget).create_pango_layout(text);
  Typography::apply(*layout, font, language);
  // Pango reads a width of -1 as no limit, so a width used up by the marks must not go negative.
  // At 20 pixels with the dot and both marks, 20 - 12 - 30 gives -22, which becomes 1 and
  // ellipsizes.
  layout->set_width(std::max(width, 1) * PANGO_SCALE);
  layout->set_ellipsize(Pango::EllipsizeMode::END);
  if (lines > 1) {
    layout->set_wrap(Pango::WrapMode::WORD_CHAR);
    layout->set_height(-lines);  // at most this many lines, the last one ellipsized
  } else {
    layout->set_height(-1);
  }
  return layout;
}

int pixelHeight(const Glib::RefPtr<Pango::Layout>& layout) {
  int width = 0;
  int height = 0;
  layout->get_pixel_size(width, height);
  return height;
}

// Scales the colour's own alpha instead of replacing it, so a colour that is already translucent
// stays so: 0.8 at opacity 0.55 becomes 0.44.
Gdk::RGBA withOpacity(Gdk::RGBA color, double opacity) {
  color.set_alpha(color.get_alpha() * opacity);
  return color;
}

// The icon is looked up as symbolic so that it can be painted in the given colour, and at the
// widget's scale factor so that it stays sharp. The paintable draws from the origin, hence the
// translation, which save and restore keep from shifting what is drawn next.
void drawSymbol(GtkSnapshot* snapshot, Gtk::Widget& widget, std::string_view symbol, float x, float y, int size,
                const Gdk::RGBA& color) {
  auto theme = Gtk::IconTheme::get_for_display(widget.get_display());
  auto icon = theme->lookup_icon(SymbolTable::iconName(symbol), size, widget.get_scale_factor(),
                                 Gtk::TextDirection::LTR, Gtk::IconLookupFlags::FORCE_SYMBOLIC);
  if (!icon) return;
  graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
  gtk_snapshot_save(snapshot);
  gtk_snapshot_translate(snapshot, &at);
  const GdkRGBA rgba = *color.gobj();
  gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon->gobj()), GDK_SNAPSHOT(snapshot), size, size,
                                           &rgba, 1);
  gtk_snapshot_restore(snapshot);
}

}  // namespace

ArticleSummaryView::ArticleSummaryView() {
  add_css_class("article-summary");
  set_hexpand(true);
}

void ArticleSummaryView::setValues(const ArticleRowValues& values) {
  if (values == values_) return;
  // The dot and marks count as text here because they narrow the feed line. The selection,
  // highlight and opacity are left out: they change no size, so the existing layouts are only
  // redrawn. A new field that affects the layout has to be added to this test.
  const bool textChanged = values.feedTitle != values_.feedTitle || values.title != values_.title ||
                           values.translatedTitle != values_.translatedTitle || values.dateText != values_.dateText ||
                           values.titleLanguage != values_.titleLanguage ||
                           values.interfaceLanguage != values_.interfaceLanguage ||
                           values.starred != values_.starred || values.readLater != values_.readLater ||
                           values.unreadDot != values_.unreadDot;
  values_ = values;
  if (textChanged) {
    dirty_ = true;
    queue_resize();
  }
  queue_draw();
}

// Each mark brings its own gap, so the leftmost one also keeps clear of the feed text: star and
// bookmark together take 2 * 11 + 2 * 4 = 30 pixels.
int ArticleSummaryView::marksWidth() const {
  const int marks = (values_.starred ? 1 : 0) + (values_.readLater ? 1 : 0);
  return marks == 0 ? 0 : marks * kMarkSize + marks * kMarkSpacing;
}

void ArticleSummaryView::layOut(int width) const {
  if (!dirty_ && layouts_.width == width) return;
  dirty_ = false;
  // Starting from an empty set matters: original and date are filled only when there is text for
  // them, and their null pointers tell the height sum and the drawing to skip them.
  layouts_ = Layouts();
  layouts_.width = width;
  const auto caption = Typography::font(nullptr, Typography::kCaptionSize);
  const auto serif = Typography::font(Typography::kSerifFamilies, Typography::kBodySize);
  // 6 + 4 + 2 = 12 pixels, the same distance by which snapshot_vfunc moves the feed text to the
  // right of the dot.
  const int dot = values_.unreadDot ? kDotSize + kMarkSpacing + 2 : 0;
  const int feedWidth = width - dot - marksWidth();
  layouts_.feed = makeLayout(*this, values_.feedTitle, caption,
                             Typography::languageOfText(values_.feedTitle, values_.interfaceLanguage), feedWidth, 1);
  if (values_.translatedTitle) {
    layouts_.title = makeLayout(*this, *values_.translatedTitle, serif, values_.interfaceLanguage, width, kTitleLines);
    layouts_.original = makeLayout(*this, values_.title, caption, values_.titleLanguage, width, kOriginalLines);
  } else {
    layouts_.title = makeLayout(*this, values_.title, serif, values_.titleLanguage, width, kTitleLines);
  }
  if (!values_.dateText.empty()) {
    layouts_.date = makeLayout(*this, values_.dateText, caption, values_.interfaceLanguage, width, 1);
  }
  // With a feed line of 14 pixels, a title of 40, a date of 14 and no original, the total is 8 +
  // 14 + 7 + 40 + 7 + 14 + 8 = 98.
  int height = kVerticalPadding + pixelHeight(layouts_.feed) + kLineSpacing + pixelHeight(layouts_.title);
  if (layouts_.original) height += kTitleGap + pixelHeight(layouts_.original);
  if (layouts_.date) height += kLineSpacing + pixelHeight(layouts_.date);
  layouts_.height = height + kVerticalPadding;
}

int ArticleSummaryView::heightForWidth(int width) {
  layOut(width);
  return layouts_.height;
}

Gtk::SizeRequestMode ArticleSummaryView::get_request_mode_vfunc() const {
  return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH;
}

void ArticleSummaryView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                       int& minimumBaseline, int& naturalBaseline) const {
  minimumBaseline = naturalBaseline = -1;
  if (orientation == Gtk::Orientation::HORIZONTAL) {
    // Any width will do: every line ellipsizes.
    minimum = 40;
    natural = 280;
    return;
  }
  // A negative forSize means no width was given; the natural width stands in, so the height
  // reported is the one that fits it.
  layOut(forSize < 0 ? 280 : forSize);
  minimum = natural = layouts_.height;
}

void ArticleSummaryView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& wrapped) {
  const int width = get_width();
  // The last measurement may have been for another width than the one allocated, so the layouts
  // are checked again before drawing.
  layOut(width);
  GtkSnapshot* snapshot = wrapped->gobj();
  const Gdk::RGBA primary = get_style_context()->get_color();
  const Gdk::RGBA secondary = withOpacity(primary, values_.secondaryOpacity);
  auto draw = [&](const Glib::RefPtr<Pango::Layout>& layout, float x, float y, const Gdk::RGBA& color) {
    graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
    gtk_snapshot_save(snapshot);
    gtk_snapshot_translate(snapshot, &at);
    gtk_snapshot_append_layout(snapshot, layout->gobj(), color.gobj());
    gtk_snapshot_restore(snapshot);
  };

  float y = kVerticalPadding;
  const int feedHeight = pixelHeight(layouts_.feed);
  float x = 0;
  if (values_.unreadDot) {
    Gdk::RGBA green;
    // A theme need not define this colour, so a fixed green stands in.
    if (!get_style_context()->lookup_color("success_color", green)) green.set("#26a269");
    const float top = y + (feedHeight - kDotSize) / 2.0f;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(x + 1, top, kDotSize, kDotSize);
    GskRoundedRect circle;
    gsk_rounded_rect_init_from_rect(&circle, &bounds, kDotSize / 2.0f);
    // A corner radius of half the side turns the filled square into a circle. The push needs its
    // matching pop, or the clip would stay on for the rest of the drawing.
    gtk_snapshot_push_rounded_clip(snapshot, &circle);
    gtk_snapshot_append_color(snapshot, green.gobj(), &bounds);
    gtk_snapshot_pop(snapshot);
    x += kDotSize + kMarkSpacing + 2;
  }
  draw(layouts_.feed, x, y, secondary);
  // Marks are placed from the right edge inwards, and the star moves left only when the bookmark
  // is there. At width 300 the bookmark sits at 289 and the star at 274, or at 289 when alone.
  float markX = static_cast<float>(width - kMarkSize);
  const float markY = y + (feedHeight - kMarkSize) / 2.0f;
  if (values_.readLater) {
    drawSymbol(snapshot, *this, "bookmark.fill", markX, markY, kMarkSize, secondary);
    markX -= kMarkSize + kMarkSpacing;
  }
  if (values_.starred) drawSymbol(snapshot, *this, "star.fill", markX, markY, kMarkSize, secondary);

  y += feedHeight + kLineSpacing;
  draw(layouts_.title, 0, y, primary);
  y += pixelHeight(layouts_.title);
  if (layouts_.original) {
    y += kTitleGap;
    draw(layouts_.original, 0, y, secondary);
    y += pixelHeight(layouts_.original);
  }
  if (layouts_.date) {
    y += kLineSpacing;
    draw(layouts_.date, 0, y, secondary);
  }
}

}  // namespace vennic
