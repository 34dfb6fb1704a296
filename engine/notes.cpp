#include "engine/notes.h"

#include <cmath>

#include "engine/app.h"

double rg_freq_from_midi(int midi, double a4) {
  return a4 * std::exp2((midi - 69) / 12.0);
}

int rg_app_stretch_of(const rg_app* app, int midi) {
  if (!app || !app->settings.stretch_on) return 0;
  if (midi < RG_STRETCH_LO || midi > RG_STRETCH_HI) return 0;
  return app->stretch[midi];
}

double rg_app_target_hz(const rg_app* app, int midi) {
  if (!app) return 0.0;
  double f = rg_freq_from_midi(midi, app->settings.a4_hz);
  return f * std::exp2(rg_app_stretch_of(app, midi) / 1200.0);
}
