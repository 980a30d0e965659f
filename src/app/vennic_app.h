#pragma once

namespace vennic {

// The application object. Placeholder until the shell lands: opens a plain window.
class VennicApp {
 public:
  static int runMain(int argc, char* argv[]);
};

}  // namespace vennic
