// Every text a user must read stands out from what it is drawn on by at
// least 4.5 : 1 (relative luminance, as the web's contrast rule reckons
// it), in every view as the screen draws it: the text's colour from the
// widget, faded by the opacity of it and its parents, over the background
// the render left under it. Texts of disabled controls are out of use and
// are not counted.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "fit.h"
#include "ui_test.h"

namespace {

double channel(uint32_t c, int shift) {
  const double v = ((c >> shift) & 0xFF) / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double luminance(uint32_t c) { return 0.2126 * channel(c, 16) + 0.7152 * channel(c, 8) + 0.0722 * channel(c, 0); }
double contrast(uint32_t a, uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
uint32_t blend(uint32_t fg, uint32_t bg, int opa) {
  uint32_t out = 0;
  for (int s : {0, 8, 16}) {
    const int f = (fg >> s) & 0xFF, b = (bg >> s) & 0xFF;
    out |= uint32_t((f * opa + b * (255 - opa) + 127) / 255) << s;
  }
  return out;
}

TEST(Contrast, TheRuleAsReckoned) {
  EXPECT_NEAR(contrast(0xFFFFFF, 0x000000), 21.0, 1e-9);
  EXPECT_NEAR(contrast(0x5e646b, 0x1a1d21), 2.83, 0.01);  // the captions as they were
  EXPECT_EQ(blend(0xFFFFFF, 0x000000, 102), 0x666666u);
}

class Screens : public ui_test::Screen {
 protected:
  // The faint texts of what is shown now: "text" on #bg, its ratio.
  std::map<std::string, double> faint() { return faint(disp->screen()); }
  // The same for the texts under root (a panel drawn over the rest).
  std::map<std::string, double> faint(kit::Obj& root) {
    render();
    std::map<std::string, double> out;
    ui_test::each_label(root, [&](kit::Label& l) {
      if (!l.text()[0] || !l.visible()) return;
      int opa = 255;
      kit::Area b = kit::intersect(l.text_box(), kit::Area{0, 0, W, H});
      for (kit::Obj* o = &l; o; o = o->parent()) {
        if (o->has_state(kit::ST_DISABLED)) return;
        opa = opa * o->resolved_opa() / 255;
        if (o != &l) b = kit::intersect(b, o->coords());  // what the containers let show
      }
      if (b.empty()) return;
      // The background: the colour most of the text's box shows.
      std::map<uint32_t, int> seen;
      for (int y = b.y1; y < b.y2; ++y)
        for (int x = b.x1; x < b.x2; ++x) ++seen[px(x, y) & 0xFFFFFF];
      uint32_t bg = 0;
      int most = -1;
      for (auto [c, n] : seen)
        if (n > most) most = n, bg = c;
      const uint32_t fg = blend(l.resolved_text() & 0xFFFFFF, bg, opa);
      const double r = contrast(fg, bg);
      if (r < 4.5) {
        char key[200];
        std::snprintf(key, sizeof key, "\"%.40s\" #%06x on #%06x", l.text(), unsigned(fg), unsigned(bg));
        out[key] = r;
      }
    });
    return out;
  }
  static std::string str(const std::map<std::string, double>& m) {
    std::string s;
    for (auto& [k, r] : m) s += k + " " + std::to_string(r).substr(0, 4) + " : 1\n";
    return s;
  }
};

// Each view as it opens, and with a reading in it.
TEST_F(Screens, EveryTextInEveryViewIsReadable) {
  std::map<std::string, double> all;
  for (int v = 0; v < RG_VIEW_COUNT; ++v) {
    settings().view = v;
    rg_app_apply_settings(app.get());
    build();
    run(40);
    for (auto& f : faint()) all[f.first] = f.second;
  }
  EXPECT_TRUE(all.empty()) << str(all);
}

// The settings panel with each of its sections open, and the stretch table
// editor with an octave open.
TEST_F(Screens, PanelsAreReadable) {
  build();
  run(40);
  std::map<std::string, double> all;
  for (int section : {-1, 0, 1, 2, 3, 4, 6}) {
    rg_ui_settings_show(section);
    run(400);
    for (auto& f : faint(*ui().settings.panel)) all[f.first] = f.second;
  }
  rg_ui_settings_toggle();
  run(400);
  rg_ui_stretch_show(4);
  run(400);
  for (auto& f : faint(*ui().stretch.panel)) all[f.first] = f.second;
  EXPECT_TRUE(all.empty()) << str(all);
}

}  // namespace
