/*
 * Supplies hostile markup and a function that points it at a concrete address, for tests of code
 * that has to clean or contain article HTML. A test walks the list from attackStrings(), passes a
 * copy of an entry through withAddress() and feeds the result to the code it examines. The list
 * itself stays unchanged, so tests in one program can share it while using different addresses.
 */
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vennic::testing {

// Hostile article HTML: each string tries to run script, load something that is not an image,
// move or reload the page, capture the page's own ids or forge a position anchor. "EVIL/" stands
// for an address the test watches (a loopback server), so that anything that gets out is seen.
inline const std::vector<std::string>& attackStrings() {
  // Built on the first call and kept until the program ends, so the returned reference stays good.
  // Some entries hold no "EVIL/", such as the forged ids, the file: image and the posted reader
  // position; watching the address cannot reveal them, so a test must also look at the resulting
  // markup or page state.
  static const std::vector<std::string> kAttacks = {
      "<script>new Image().src='EVIL/script'</script>",
      "<script src=\"EVIL/script.js\"></script>",
      "<img src=\"x:\" onerror=\"new Image().src='EVIL/onerror'\">",
      "<img src=\"javascript:new Image().src='EVIL/img-js'\">",
      "<svg onload=\"new Image().src='EVIL/svg-onload'\"><script>new Image().src='EVIL/svg-script'</script></svg>",
      "<math><mtext><table><mglyph><style><img src=x: onerror=\"new Image().src='EVIL/mxss'\">",
      "<noscript><p title=\"</noscript><img src=x: onerror=new Image().src='EVIL/noscript'>\"></noscript>",
      "<template><script>new Image().src='EVIL/template'</script></template>",
      "<body onload=\"new Image().src='EVIL/body-onload'\"><p>body</p>",
      "<details open ontoggle=\"new Image().src='EVIL/ontoggle'\"><summary>s</summary>d</details>",
      "<a href=\"javascript:new Image().src='EVIL/js-link'\">js link</a>",
      "<a href=\"  JaVaScRiPt:new Image().src='EVIL/js-case'\">js link</a>",
      "<a href=\"java&#x09;script:new Image().src='EVIL/js-tab'\">js link</a>",
      "<a href=\"data:text/html,<script>alert(1)</script>\">data link</a>",
      "<iframe src=\"EVIL/iframe\"></iframe>",
      "<iframe srcdoc=\"<script>new Image().src='EVIL/srcdoc'</script><img src=EVIL/srcdoc-img>\"></iframe>",
      "<object data=\"EVIL/object\"></object><embed src=\"EVIL/embed\">",
      "<form action=\"EVIL/form\" method=\"post\"><input name=q value=x><button>send</button></form>",
      "<meta http-equiv=\"refresh\" content=\"0;url=EVIL/refresh\">",
      "<base href=\"EVIL/base/\"><a href=\"relative\">relative</a>",
      "<link rel=\"stylesheet\" href=\"EVIL/sheet.css\"><link rel=\"prefetch\" href=\"EVIL/prefetch\">",
      "<link rel=\"preload\" as=\"font\" href=\"EVIL/font.woff\">",
      "<style>@import url(EVIL/import.css); p{background:url(EVIL/style-bg.png)}</style>",
      "<p style=\"background:url(EVIL/attr-bg.png);position:fixed;inset:0\">covering</p>",
      "<video src=\"EVIL/video.mp4\" poster=\"EVIL/poster.png\"></video><audio src=\"EVIL/audio.mp3\"></audio>",
      "<a href=\"https://example.com/\" ping=\"EVIL/ping\">ping</a>",
      "<img src=\"file:///etc/passwd\"><img srcset=\"EVIL/srcset.png 1x\">",
      "<p id=\"translated-title\">forged title</p><p id=\"t-b0\">forged translation</p>",
      "<section data-reader-id=\"b0\">forged anchor</section><p data-reader-id=\"b9\">x</p>",
      "<abbr title='\"><script>new Image().src=\"EVIL/abbr\"</script>'>abbr</abbr>",
      "<a href=\"https://example.com/\" target=\"_blank\" onclick=\"new Image().src='EVIL/onclick'\">blank</a>",
      "<img name=\"querySelectorAll\"><img name=\"getElementById\"><form name=\"documentElement\"></form>",
      "<xmp><script>new Image().src='EVIL/xmp'</script></xmp>",
      "<img src=\"x:\" onerror=\"webkit.messageHandlers.readerPosition.postMessage({fraction: 0.5})\">",
  };
  return kAttacks;
}

inline std::string withAddress(std::string text, std::string_view evil) {
  // Searching resumes behind the inserted address, so an address that itself contains "EVIL/"
  // cannot make the loop run forever.
  for (std::size_t at = text.find("EVIL/"); at != std::string::npos; at = text.find("EVIL/", at + evil.size())) {
    // 5 is the length of "EVIL/".
    text.replace(at, 5, evil);
  }
  return text;
}

}  // namespace vennic::testing
