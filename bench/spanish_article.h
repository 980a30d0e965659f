#pragma once

// What the translation benchmarks share: whether Apertium's Spanish pair is installed, a
// 2,000-word Spanish article, and a watch on the main loop's longest wait.

#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "library/content_block.h"

namespace vennic {

// The article's paragraphs.
inline constexpr std::size_t kSpanishParagraphs = 20;

inline bool spanishInstalled() { return std::filesystem::exists("/usr/share/apertium/modes/spa-eng.mode"); }

// Twenty different paragraphs of about 100 words, made from everyday news sentences.
inline std::vector<ContentBlock> spanishArticle() {
  const std::vector<std::string> sentences = {
      "El gobierno anunció ayer nuevas medidas para mejorar la economía del país.",
      "Los ciudadanos esperan que los precios de la vivienda bajen este año.",
      "La ciudad abrirá tres parques nuevos antes del verano, según el alcalde.",
      "Muchos estudiantes viajan cada mañana en tren desde los pueblos cercanos.",
      "El equipo local ganó el partido gracias a un gol en el último minuto.",
      "Los científicos descubrieron una especie de pájaro que vive en las montañas.",
      "La empresa presentó un teléfono más rápido y barato que el anterior.",
      "Durante la noche llovió mucho y algunas calles del centro quedaron cerradas.",
      "El museo de arte moderno recibe miles de visitantes todos los fines de semana.",
      "Los médicos recomiendan caminar media hora al día para cuidar el corazón.",
  };
  std::vector<ContentBlock> blocks;
  for (std::size_t p = 0; p < kSpanishParagraphs; ++p) {
    std::string text;
    for (std::size_t s = 0; s < 8; ++s) {
      if (!text.empty()) text += ' ';
      text += sentences[(p * 3 + s * 7) % sentences.size()];
    }
    text += " Párrafo " + std::to_string(p + 1) + ".";
    blocks.push_back(ContentBlock{"p" + std::to_string(p), "p", text, SharedText(), std::nullopt});
  }
  return blocks;
}

// Runs the main loop's own 16 ms timer beside the work and keeps the longest gap between its ticks.
struct LoopWatch {
  std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
  std::chrono::steady_clock::duration longest{};
  guint source = g_timeout_add(16, &LoopWatch::tick, this);
  ~LoopWatch() { g_source_remove(source); }
  static gboolean tick(gpointer data) {
    auto* watch = static_cast<LoopWatch*>(data);
    const auto now = std::chrono::steady_clock::now();
    watch->longest = std::max(watch->longest, now - watch->last);
    watch->last = now;
    return G_SOURCE_CONTINUE;
  }
};

}  // namespace vennic
