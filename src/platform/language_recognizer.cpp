/*
 * Holds the one shared recognizer as a function-local static, constructed on the first call.
 */
#include "platform/language_recognizer.h"

#include "platform/cld2_language_recognizer.h"

namespace vennic {

const LanguageRecognizer& LanguageRecognizer::standard() {
  static const Cld2LanguageRecognizer recognizer;
  return recognizer;
}

}  // namespace vennic
