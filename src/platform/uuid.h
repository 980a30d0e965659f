#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vennic {

// A UUID read only in the canonical 8-4-4-4-12 form (either case) and always written upper-case.
class Uuid {
 public:
  static std::optional<Uuid> parse(std::string_view text);
  static Uuid random();  // version 4

  std::string text() const;  // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
  const std::array<std::uint8_t, 16>& bytes() const { return bytes_; }

  bool operator==(const Uuid&) const = default;
  auto operator<=>(const Uuid&) const = default;

 private:
  explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
  std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace vennic

template <>
struct std::hash<vennic::Uuid> {
  std::size_t operator()(const vennic::Uuid& id) const noexcept {
    std::size_t h = 1469598103934665603ull;
    for (auto b : id.bytes()) h = (h ^ b) * 1099511628211ull;
    return h;
  }
};
