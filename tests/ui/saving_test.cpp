// Saving every tap on the whole screen: each tap struck through the engine
// is saved once, when its reading arrives, however often the controls that
// judge it again are dragged afterwards (and while it still rings).
#include <functional>
#include <string>
#include <vector>

#include "engine/metal.h"
#include "engine/pipeline.h"
#include "tests/support/signals.h"
#include "tests/support/timpani_signals.h"
#include "ui_test.h"

namespace {

class Saving : public ui_test::Screen {
 protected:
  std::vector<float> sound;
  size_t fed = 0;

  void enter(int view, int metal_kind) {
    settings().autosave = 1;
    settings().metal_kind = metal_kind;
    rg_app_apply_settings(app.get());
    build();
    ui_switch_view(ui(), view);
    pass();
  }
  // Feeds the sound up to `seconds` in blocks of 480, a pass of the main
  // loop after each.
  void feed_to(double seconds) {
    const size_t end = std::min(sound.size(), size_t(seconds * 48000));
    for (; fed < end; fed += 480) {
      rg_app_audio(app.get(), &sound[fed], int(std::min<size_t>(480, end - fed)));
      pass();
    }
  }
  // A slider or a handle dragged from one end of it to the other and back,
  // in steps the main loop sees one by one, then let go.
  void drag(kit::Obj& o) {
    ASSERT_TRUE(o.visible());
    const kit::Area a = o.coords();
    const int32_t y = (a.y1 + a.y2) / 2, x = (a.x1 + a.x2) / 2;
    const bool across = a.x2 - a.x1 > a.y2 - a.y1;
    down(x, y);
    run(40);
    for (int step = -8; step <= 8; ++step) {
      const int32_t d = (8 - (step < 0 ? -step : step)) * 6;
      if (across)
        move(a.x1 + d * (a.x2 - a.x1) / 48, y);
      else
        move(x, y + d);
      run(20);
    }
    up();
    run(40);
  }
};

// A tap, then every control that judges it again dragged: one save. A
// second tap is a second save.
TEST_F(Saving, ATapIsSavedOnceHoweverItIsJudgedAgain) {
  using objs = std::vector<kit::Obj*>;
  struct Case {
    const char* name;
    int view, metal_kind;
    std::function<std::vector<float>()> sound;
    double judged_at_s, taken_by_s;  // a drag while it rings, and when its reading has come
    std::function<std::vector<kit::Obj*>(ui_state&)> controls;
  };
  const auto bell = [] {
    return rg_test::struck({{200, 0.2, 2.0}, {400, 0.3, 1.5}, {480, 0.2, 1.2}, {600, 0.2, 1.0}, {800, 0.3, 0.9}});
  };
  const auto drum = [] { return rg_test::struck({{150, 0.4, 0.4}}); };
  const Case cases[] = {
      {"church bell: the weight and the red line", RG_VIEW_METALS, RG_METAL_CHURCH, bell, 0.5, 2.0,
       [](ui_state& u) {
         return objs{u.metal.weight, u.metal.floor_area};
       }},
      {"drum: green within", RG_VIEW_DRUM, RG_METAL_PLATE, drum, 0.3, 3.0,
       [](ui_state& u) { return objs{u.drum.green}; }},
      {"timpani: the attack weighting", RG_VIEW_TIMPANI, RG_METAL_PLATE,
       [] {
         std::vector<float> x = rg_test::white_noise(3 * 48000, 3e-4, 5);
         rg_test::add_timpani(x, 24000, rg_test::timpani_shape{}, 48000);
         return x;
       },
       1.3, 2.0, [](ui_state& u) { return objs{u.timpani.weight}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rg_ui_create(nullptr, nullptr, nullptr);
    rg_app_free(app.get());
    ASSERT_TRUE(rg_app_init(app.get(), 48000.0));
    host = ui_test::FakeHost{};
    enter(c.view, c.metal_kind);
    sound = c.sound();
    fed = 0;
    feed_to(c.judged_at_s);
    for (kit::Obj* o : c.controls(ui()))
      if (o->visible()) drag(*o);
    feed_to(c.taken_by_s);
    ASSERT_EQ(host.taps_saved, 1) << app->message;
    for (kit::Obj* o : c.controls(ui())) drag(*o);
    EXPECT_EQ(host.taps_saved, 1);
    EXPECT_EQ(ui().saved_tap_count, 1u);

    fed = 0;
    feed_to(c.taken_by_s);
    EXPECT_EQ(host.taps_saved, 2);
  }
}

}  // namespace
