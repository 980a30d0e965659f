#pragma once

#include <cstddef>
#include <vector>

namespace vennic {

class MacActionBar;

// The window's own buttons over a row of column headers, placed by WindowButtonPlacement: the
// start side in the header of the first column on screen, the end side in the last one's, both in
// a column alone. Whoever shows or hides a column (detail-only reading, a hidden detail column)
// says so through setShown(); a column whose header changes (the detail column swapping its empty
// strip for the reader's header) hands the new one over through setHeader().
//
// The headers stay the caller's and must outlive this object or be replaced first.
class WindowButtonHeaders {
 public:
  // One header per column, from the start edge to the end edge, all of them shown; a null header
  // is a column without one.
  explicit WindowButtonHeaders(std::vector<MacActionBar*> headers);

  void setHeader(std::size_t column, MacActionBar* header);
  // Which columns are on screen, in the order of the headers.
  void setShown(std::vector<bool> shown);
  const std::vector<bool>& shown() const { return shown_; }

 private:
  void apply(std::size_t column);

  std::vector<MacActionBar*> headers_;
  std::vector<bool> shown_;
};

}  // namespace vennic
