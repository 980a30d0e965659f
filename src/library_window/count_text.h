#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vennic {

// A count for the sidebar in the number format of a locale; the process's locale (from LANG) by
// default. Under C.UTF-8 that is plain digits without grouping.
class CountText {
 public:
  // `locale` is an ICU locale id ("de_DE"); empty means the process's default.
  explicit CountText(std::string locale = {});
  ~CountText();
  CountText(const CountText&) = delete;
  CountText& operator=(const CountText&) = delete;

  std::string format(std::int64_t count) const;

 private:
  struct Formatter;
  std::unique_ptr<Formatter> formatter_;
};

}  // namespace vennic
