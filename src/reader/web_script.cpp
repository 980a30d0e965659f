/*
 * Runs scripts in a web view and turns the engine's answers into owned C++ values. evaluate()
 * suspends until the view calls back, then passes the result to finish(), which yields either a
 * ScriptValue or a converted GError. positionValue() reads the members of a JavaScript object into
 * a PositionValue.
 */
#include "reader/web_script.h"

namespace vennic {

std::optional<std::string> ScriptValue::string() const {
  if (!value_ || !jsc_value_is_string(value_)) return std::nullopt;
  // The string is newly allocated, so it is copied and then released with g_free.
  char* text = jsc_value_to_string(value_);
  std::string result = text ? text : "";
  g_free(text);
  return result;
}

WebKitSettings* WebScript::newSettings() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript_markup(settings, FALSE);
  return settings;
}

Result<ScriptValue, Error> WebScript::finish(WebKitWebView* view, GAsyncResult* result) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(view, result, &error);
  if (error) {
    Error converted = errorFromGError(error);
    g_error_free(error);
    if (value) g_object_unref(value);
    return converted;
  }
  return ScriptValue(value);
}

Task<Result<ScriptValue, Error>> WebScript::evaluate(WebKitWebView* view, std::string script) {
  // The task holds the view while the script runs, so its answer always arrives.
  g_object_ref(view);
  // The lambda borrows the script, which stays alive in the coroutine's frame across the co_await.
  auto start = [view, &script](GAsyncReadyCallback callback, gpointer data) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, callback, data);
  };
  auto result = co_await gioAsync(start);
  Result<ScriptValue, Error> answer = finish(view, result);
  g_object_unref(view);
  co_return answer;
}

std::optional<PositionValue> WebScript::positionValue(JSCValue* value) {
  if (!value || !jsc_value_is_object(value) || jsc_value_is_array(value) || jsc_value_is_function(value)) {
    return std::nullopt;
  }
  // Read from the value itself: a JSON round trip would turn NaN and the infinities into null.
  const auto number = [value](const char* name) -> std::optional<double> {
    JSCValue* member = jsc_value_object_get_property(value, name);
    std::optional<double> result;
    if (member && jsc_value_is_number(member)) result = jsc_value_to_double(member);
    if (member) g_object_unref(member);
    return result;
  };
  PositionValue position;
  // A member that is missing or is not a number leaves its field empty, and the others are still
  // read.
  position.fraction = number("fraction");
  position.offset = number("offset");
  JSCValue* anchor = jsc_value_object_get_property(value, "anchor");
  if (anchor) {
    // The temporary ScriptValue takes over the reference and drops it at the end of the statement;
    // an anchor that is not a string gives none.
    position.anchor = ScriptValue(anchor).string();
  }
  return position;
}

}  // namespace vennic
