#pragma once

#include <webkit/webkit.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/async.h"
#include "platform/error.h"
#include "platform/glib_error.h"
#include "platform/result.h"
#include "reader/position_value.h"

namespace vennic {

// A JavaScript value handed back by a web view, with its reference held.
class ScriptValue {
 public:
  explicit ScriptValue(JSCValue* value) noexcept : value_(value) {}  // takes the reference
  ScriptValue(ScriptValue&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
  ScriptValue& operator=(ScriptValue&& other) noexcept {
    std::swap(value_, other.value_);
    return *this;
  }
  ScriptValue(const ScriptValue&) = delete;
  ScriptValue& operator=(const ScriptValue&) = delete;
  ~ScriptValue() {
    if (value_) g_object_unref(value_);
  }
  JSCValue* get() const noexcept { return value_; }

  // The text of a string value; none for every other value (undefined, null, arrays, ...).
  std::optional<std::string> string() const;

 private:
  JSCValue* value_;
};

// What the reader's two web views share: their settings and how a script's answer is read.
class WebScript {
 public:
  WebScript() = delete;

  // Settings for a view that shows or parses article HTML: JavaScript in markup (script
  // elements, event handler attributes, javascript: addresses) never runs. Scripts of the host
  // (user scripts and evaluations) still do. A new reference.
  static WebKitSettings* newSettings();

  // Runs `script` in the view's main frame. The value, or the engine's own error: a throw or a
  // script that does not compile (WebKitJavascriptError 699, "about:blank:1:24: Error: boom"), or
  // a value it cannot hand over, such as a promise (601).
  static Task<Result<ScriptValue, Error>> evaluate(WebKitWebView* view, std::string script);
  // The end of webkit_web_view_evaluate_javascript, for callers that wait in a callback.
  static Result<ScriptValue, Error> finish(WebKitWebView* view, GAsyncResult* result);

  // The members of an object value that a reading position is read from. None when the value is
  // missing or is not a plain object (arrays and functions are not).
  static std::optional<PositionValue> positionValue(JSCValue* value);
};

}  // namespace vennic
