#pragma once

#include <string>
#include <vector>

namespace vennic {

// What one alert shows: plain texts (never markup, never a printf format) and its buttons in order.
// Texts arrive in the interface language.
struct AlertContent {
  struct Response {
    std::string id;
    std::string label;
    bool destructive = false;
    bool operator==(const Response&) const = default;
  };

  std::string heading;
  std::string body;
  std::vector<Response> responses;
  // The button that Return answers; empty: none (the first button then holds the focus).
  std::string defaultResponse;
  // The answer given by Escape and by closing the alert any other way.
  std::string closeResponse = "close";

  bool operator==(const AlertContent&) const = default;
};

}  // namespace vennic
