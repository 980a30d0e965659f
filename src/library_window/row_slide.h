#pragma once

namespace vennic {

// The horizontal slide of an article row, fed with pixel deltas: sliding the content toward the
// trailing edge reveals the leading action, toward the leading edge the three trailing ones. On
// release a slide settles open (the revealed buttons then wait for a click) or closed; a leading
// slide released past the full-slide distance runs the leading action at once. The trailing actions
// never run by a slide alone.
//
// Positive offsets move the content toward the trailing edge (to the right).
class RowSlide {
 public:
  static constexpr double kLeadingWidth = 76;        // the revealed leading button
  static constexpr double kTrailingWidth = 3 * 56;   // the three revealed trailing buttons
  static constexpr double kFullSlide = 150;          // a leading slide this far runs the action
  static constexpr double kLeadingLimit = 220;       // how far the content follows
  // A drag becomes a slide past this distance; below it, it stays a click.
  static constexpr double kDragThreshold = 8;

  enum class Revealed { none, leading, trailing };

  // A slide (or a further one from where the last settled) begins.
  void begin();
  // The content moved by `dx` pixels.
  void move(double dx);
  // The slide ends: settles open or closed, and tells whether the leading action is to run now.
  bool end();
  // Closes at once (a click on a revealed button, a rebind).
  void close();

  bool sliding() const { return sliding_; }
  double offset() const { return offset_; }
  Revealed revealed() const;
  // Past the full-slide distance: releasing now runs the leading action.
  bool armed() const { return offset_ >= kFullSlide; }

 private:
  double offset_ = 0;
  bool sliding_ = false;
};

}  // namespace vennic
