// The settings panel read through its widget tree and driven through the
// pointer: its sections and rows with their texts, the section click and its
// scrolling, the wheel and the drag, and every control writing its setting,
// applying and saving it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/glyphs.h"
#include "engine/metal.h"
#include "engine/pipeline.h"
#include "tests/support/signals.h"
#include "ui/metal.h"
#include "ui_test.h"

using namespace ui_test;

namespace {

class Settings : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    build();
    pass();
    rg_ui_settings_toggle();
    pass();
  }
  ui_settings_panel& panel() { return ui().settings; }
  kit::Obj& column() { return *panel().column; }
  ui_settings_section& section(int id) { return panel().sections[id]; }

  // The column's visible area on the screen.
  kit::Area view() {
    kit::Area a = column().coords();
    return {a.x1, a.y1 + 14, a.x2, a.y2 - 14};
  }
  // Scrolls the column at once so that o is in view, then lets the screen settle.
  void reveal(kit::Obj& o) {
    kit::Area v = view(), a = o.coords();
    if (a.y1 < v.y1 || a.y2 > v.y2) column().scroll_to(column().scroll_y() + a.y1 - v.y1 - 40, false);
    pass();
  }
  // Opens a section as the user does, by clicking its header.
  void open(int id) {
    ui_settings_section& s = section(id);
    ASSERT_NE(s.body, nullptr);
    if (!s.body->is_hidden()) return;
    reveal(*s.header);
    click(*s.header);
    run(400);  // the scroll's animation
    ASSERT_FALSE(s.body->is_hidden());
  }
  void press(kit::Obj& o) {
    open_of(o);
    reveal(o);
    click(o);
  }
  // Opens the section that holds o.
  void open_of(kit::Obj& o) {
    for (int id = 0; id < UI_SECTION_COUNT; ++id)
      for (kit::Obj* p = &o; p && section(id).body; p = p->parent())
        if (p == section(id).body) return open(id);
  }
  // Where on the slider's track a value lies.
  static int32_t slider_x(kit::Slider& s, int v) {
    kit::Area a = s.coords();
    return a.x1 + int32_t(int64_t(v - s.min()) * a.w() / (s.max() - s.min()));
  }
};

void texts_of(kit::Obj& o, std::vector<std::string>& out) {
  for (size_t i = 0; i < o.child_count(); ++i) {
    kit::Obj& c = o.child(i);
    if (auto* l = dynamic_cast<kit::Label*>(&c)) out.emplace_back(l->text());
    texts_of(c, out);
  }
}

std::string title_of(ui_settings_section& s) {
  std::vector<std::string> t;
  texts_of(*s.header, t);
  return t.size() == 2 ? t[1] : "<none>";
}

const char* const kLongSoundHelp =
    "A sound that stays above the threshold longer than this is\n"
    "ignored (sanding machines). 1 to 10 seconds; normally 4.";
const char* const kListenHelp =
    "Each strike is measured over this long, even if it\nrings on. 0.5 to 3 s; normally 1.5.";

struct SectionCase {
  int id;
  const char* title;
  std::vector<int> row_heights;
  std::vector<std::string> texts;  // every label of the body, in the order of the tree
};

const std::vector<SectionCase>& section_cases() {
  static const std::vector<SectionCase> cases = {
      {UI_SECTION_BAR,
       "Bar tune settings",
       {40, 84, 64, 40, 124, 40, 34, 60, 60, 184},
       {"TAP DETECTION",
        "Long-sustaining bars",
        "Off",
        "On",
        "For bars that ring on, such as vibraphone: each tap is measured over 1.5 s, so let it ring and damp it "
        "before the next. Off for wooden bars (quicker).",
        "Too long to be a tap",
        RG_MINUS,
        "4 s",
        "+",
        kLongSoundHelp,
        "MEASURING",
        "Ignore contact sound",
        "Auto",
        "OFF",
        "Best left on Auto: it measures each tone from a few milliseconds after the strike, past the mallet's "
        "contact sound, so the reading is the bar's own tone. For very high, very short sounds: if no clear tone "
        "is found, turn it OFF to use the very start too.",
        "MULTI-TONE MODE SELECTION PREFERENCES",
        "Modes reported",
        "Strongest",
        "The three strongest clean ringing tones of the tap, low to high.",
        "Ignore close tones",
        "As Strongest, but never two within 2 semitones of each other: the weaker of a close pair is skipped and "
        "the next one gets its place.",
        "Prefer expected outcome",
        "The lowest clean mode, then the modes nearest the places set below, in semitones above it (each within "
        "5), each in its own column; \"not heard\" if none. Marimba 24 and 40; xylophone about 19 and 31.",
        "2nd mode",
        RG_MINUS,
        "24",
        "+",
        "2 Octaves",
        "3rd mode",
        RG_MINUS,
        "40",
        "+",
        "3 Octaves + Maj 3rd"}},
      {UI_SECTION_RESONATOR,
       "Resonator tune settings",
       {40, 64, 26},
       {"TAP DETECTION", "Too long to be a tap", RG_MINUS, "4 s", "+", kLongSoundHelp,
        "Kept separately from Bar tune's: each kind of tuning has its own."}},
      {UI_SECTION_TIMPANI,
       "Timpani tune settings",
       {40, 92, 92},
       {"THE READING", "Attack weighting", "30%  " RG_MIDDLE_DOT "  A 9%  M 42%  S 49%",
        "How the strike reading blends Attack, Middle and Sustain. 0%: Sustain only. 100%: Attack only.",
        "Attack: the first 80 ms. Middle: 0.25 to 0.6 s. Sustain: 0.6 to 1.2 s after the strike. The ring\n"
        "is always followed as well (the right half of the readout), so a pedal change shows as you make it.\n"
        "A strike is a sound over the threshold and 6 dB louder than just before it. The note is the\n"
        "principal tone, found by its overtones (about 1.5, 2 and 2.4 times it), in the drum's range."}},
      {UI_SECTION_BELLS,
       "Tubular bells, church bells, crotales and Steel/Hand Pan settings",
       {40, 64},
       {"STRIKE DETECTION", "Listen for", RG_MINUS, "1.5 s", "+", kListenHelp}},
      {UI_SECTION_METAL,
       "Metal (plates and other) settings",
       {40, 64, 40, 64, 80},
       {"STRIKE DETECTION", "Listen for", RG_MINUS, "1.5 s", "+", kListenHelp, "MODES", "Modes reported", RG_MINUS, "5",
        "+", "At most this many clean ringing modes; fewer\nwhen fewer ring. 2 to 5. Close tones are kept.", "Prefer",
        "Strongest", "Lowest",
        "Lowest: the lowest clean modes reaching the red line on the graph (drag it), even if higher are "
        "stronger."}},
      {UI_SECTION_SUSTAINED,
       "Sustained tune settings",
       {40, 70, 70},
       {"RESPONSE", "Averaging (Steady)", "1.0 s",
        "How long Steady averages a held note.\nLonger is calmer, slower to follow.", "Display update", "0.1 s",
        "0.25 s", "0.5 s", "1 s", "How often the number on screen\nchanges. A new note shows at once."}},
  };
  return cases;
}

// --- what the panel holds ---------------------------------------------------------

TEST_F(Settings, SixSectionsInOrderWithEveryRowAndTextThenTheSavingBlock) {
  // The desktop host builds no device section: the column starts with Bar tune.
  EXPECT_EQ(section(UI_SECTION_DEVICE).body, nullptr);
  std::vector<kit::Obj*> order;
  for (size_t i = 0; i < column().child_count(); ++i) order.push_back(&column().child(i));
  ASSERT_EQ(order.size(), 6u * 2 + 2);  // header and body per section, the heading and the save row
  for (size_t k = 0; k < section_cases().size(); ++k) {
    const SectionCase& c = section_cases()[k];
    ui_settings_section& s = section(c.id);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(order[2 * k], s.header);
    EXPECT_EQ(order[2 * k + 1], s.body);
    EXPECT_EQ(title_of(s), c.title);
    EXPECT_EQ(text_of(s.arrow), RG_SYMBOL_RIGHT);
    EXPECT_TRUE(s.body->is_hidden());  // all closed at first
    EXPECT_EQ(s.header->coords().w(), 944);
    EXPECT_EQ(s.header->coords().h(), 48);
    ASSERT_EQ(s.body->child_count(), c.row_heights.size());
    for (size_t r = 0; r < c.row_heights.size(); ++r) {
      EXPECT_EQ(s.body->child(r).h(), c.row_heights[r]) << "row " << r;
      EXPECT_EQ(s.body->child(r).w(), 944) << "row " << r;
    }
    std::vector<std::string> t;
    texts_of(*s.body, t);
    EXPECT_EQ(t, c.texts);
  }
  std::vector<std::string> save;
  texts_of(*order[12], save);
  texts_of(*order[13], save);
  EXPECT_EQ(save,
            (std::vector<std::string>{
                "SAVE TAPS TO FILE (FOR CHECKING PROBLEMS)", "Save every tap", "Off", "On", "Save the last tap", "",
                "Keeps a recording of each tap (WAV) and its measurement (TXT) in the \"Saved taps\" folder,\n"
                "to send in when a reading looks wrong. Not needed for tuning."}));
  EXPECT_EQ(order[13]->h(), 120);
}

// Nothing is cut by the column's edges or drawn under its scrollbar, no row
// runs into the next, and no two parts of a row overlap.
TEST_F(Settings, EveryRowFitsItsPlaceAndNoTwoControlsOfARowOverlap) {
  kit::Area col = column().coords();
  int32_t left = col.x1 + 24, scrollbar = col.x2 - 3 - 6;
  ASSERT_LT(scrollbar, panel().inner->coords().x2 - 1);  // inside the frame's border
  for (const SectionCase& c : section_cases()) {
    SCOPED_TRACE(c.title);
    open(c.id);
    kit::Obj& body = *section(c.id).body;
    for (size_t r = 0; r < body.child_count(); ++r) {
      kit::Obj& row = body.child(r);
      kit::Area ra = row.coords();
      EXPECT_EQ(ra.x1, left);
      for (size_t i = 0; i < row.child_count(); ++i) {
        kit::Area a = row.child(i).coords();
        EXPECT_TRUE(a.x1 >= left && a.x2 <= scrollbar && a.y1 >= ra.y1 && a.y2 <= ra.y2)
            << "row " << r << " child " << i << " at " << a.x1 << "," << a.y1 << " " << a.x2 << "," << a.y2;
        for (size_t j = 0; j < i; ++j)
          EXPECT_TRUE(intersect(a, row.child(j).coords()).empty()) << "row " << r << ": " << j << " and " << i;
      }
    }
  }
}

// --- opening, closing and scrolling ------------------------------------------------------

TEST_F(Settings, OpeningASectionClosesTheOtherAndBringsItsHeaderToTheTop) {
  open(UI_SECTION_BAR);
  EXPECT_EQ(text_of(section(UI_SECTION_BAR).arrow), RG_SYMBOL_DOWN);
  open(UI_SECTION_TIMPANI);
  EXPECT_TRUE(section(UI_SECTION_BAR).body->is_hidden());
  EXPECT_EQ(text_of(section(UI_SECTION_BAR).arrow), RG_SYMBOL_RIGHT);
  EXPECT_EQ(text_of(section(UI_SECTION_TIMPANI).arrow), RG_SYMBOL_DOWN);
  EXPECT_EQ(section(UI_SECTION_TIMPANI).header->coords().y1, view().y1);

  // Clicking the open section's header closes it and scrolls back to the top.
  click(*section(UI_SECTION_TIMPANI).header);
  run(400);
  EXPECT_TRUE(section(UI_SECTION_TIMPANI).body->is_hidden());
  EXPECT_EQ(text_of(section(UI_SECTION_TIMPANI).arrow), RG_SYMBOL_RIGHT);
  EXPECT_EQ(column().scroll_y(), 0);

  // The last section cannot reach the top: the column stops at its end, the
  // saving block in view.
  open(UI_SECTION_SUSTAINED);
  EXPECT_EQ(column().scroll_y(), column().scroll_max());
  EXPECT_LT(section(UI_SECTION_SUSTAINED).header->coords().y1, view().y1 + 48);
  EXPECT_GE(section(UI_SECTION_SUSTAINED).header->coords().y1, view().y1);

  // Closed and opened again, the panel keeps its open section and its place.
  int32_t kept = column().scroll_y();
  rg_ui_settings_toggle();
  rg_ui_settings_toggle();
  pass();
  EXPECT_FALSE(section(UI_SECTION_SUSTAINED).body->is_hidden());
  EXPECT_EQ(column().scroll_y(), kept);
}

TEST_F(Settings, TheWheelAndADragScrollTheColumnAndADragClicksNothing) {
  open(UI_SECTION_BAR);
  column().scroll_to(0, false);
  rg_ui_wheel(3);
  run(400);
  EXPECT_EQ(column().scroll_y(), 180);
  rg_ui_wheel(-1);
  run(400);
  EXPECT_EQ(column().scroll_y(), 120);

  // A drag that begins on the "On" button of long-sustaining bars scrolls
  // and leaves the setting alone.
  kit::Area on = panel().sustain_on->coords();
  int32_t x = (on.x1 + on.x2) / 2, y = (on.y1 + on.y2) / 2;
  down(x, y);
  run(40);
  move(x, y - 20);
  run(40);
  move(x, y - 120);
  run(40);
  up();
  run(100);
  EXPECT_EQ(column().scroll_y(), 120 + 100);
  EXPECT_EQ(settings().bar_long_sustain, 0);
  EXPECT_EQ(host.settings_saved, 0);

  rg_ui_settings_toggle();  // closed: the wheel does nothing
  rg_ui_wheel(-3);
  run(400);
  EXPECT_EQ(column().scroll_y(), 220);
}

// --- the controls ------------------------------------------------------------------------

TEST_F(Settings, EachChoiceWritesItsSettingAppliesAndSavesOnceAndTheSameChoiceDoesNothing) {
  ui_settings_panel& p = panel();
  struct Case {
    kit::Button* button;
    int32_t rg_settings::*field;
    int32_t want;
  };
  const Case cases[] = {
      {p.sustain_on, &rg_settings::bar_long_sustain, 1},
      {p.sustain_off, &rg_settings::bar_long_sustain, 0},
      {p.contact_off, &rg_settings::ignore_contact, 0},
      {p.contact_auto, &rg_settings::ignore_contact, 1},
      {p.options[1], &rg_settings::multi_select, 1},
      {p.options[2], &rg_settings::multi_select, 2},
      {p.prefer_strongest, &rg_settings::metal_prefer, 0},
      {p.display[2], &rg_settings::live_display_ms, 500},
      {p.display[3], &rg_settings::live_display_ms, 1000},
      {p.save_on, &rg_settings::autosave, 1},
      {p.save_off, &rg_settings::autosave, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text_of(&c.button->label()));
    int saved = host.settings_saved;
    press(*c.button);
    EXPECT_EQ(settings().*c.field, c.want);
    EXPECT_EQ(host.settings_saved, saved + 1);
    EXPECT_TRUE(c.button->has_state(kit::ST_CHECKED));
    click(*c.button);  // the same again: nothing more
    EXPECT_EQ(host.settings_saved, saved + 1);
  }
  // Multi-tone's working copy follows its setting.
  EXPECT_EQ(app->multi_select, 2);
  // The strip's ignore-contact button says what the panel chose.
  press(*p.contact_off);
  EXPECT_EQ(text_of(&ui().bar.contact->label()), "OFF");
}

TEST_F(Settings, SteppersStopAtTheEndsOfTheirRangesWithoutTouchingTheFile) {
  ui_settings_panel& p = panel();
  struct Case {
    int stepper;
    int32_t rg_settings::*field;
    int32_t start;
    bool plus;
    std::vector<int32_t> after_each;  // the value after each click
    const char* shown;                // the value shown at the end
  };
  const Case cases[] = {
      {UI_STEP_BAR_LONG, &rg_settings::long_sound_s, 9, true, {10, 10}, "10 s"},
      {UI_STEP_BAR_LONG, &rg_settings::long_sound_s, 2, false, {1, 1}, "1 s"},
      {UI_STEP_RESO_LONG, &rg_settings::reso_long_sound_s, 9, true, {10, 10}, "10 s"},
      {UI_STEP_RESO_LONG, &rg_settings::reso_long_sound_s, 2, false, {1, 1}, "1 s"},
      {UI_STEP_BELL_LISTEN, &rg_settings::metal_bell_listen_ms, 1500, true, {2000, 2500, 3000, 3000}, "3.0 s"},
      {UI_STEP_BELL_LISTEN, &rg_settings::metal_bell_listen_ms, 500, false, {500}, "0.5 s"},
      {UI_STEP_PLATE_LISTEN, &rg_settings::metal_listen_ms, 2500, true, {3000, 3000}, "3.0 s"},
      {UI_STEP_PLATE_LISTEN, &rg_settings::metal_listen_ms, 1000, false, {500, 500}, "0.5 s"},
      {UI_STEP_MODES, &rg_settings::metal_modes, 4, true, {5, 5}, "5"},
      {UI_STEP_MODES, &rg_settings::metal_modes, 3, false, {2, 2}, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stepper) + (c.plus ? " +" : " -"));
    settings().*c.field = c.start;
    ui_settings_sync(ui());
    int32_t before = c.start;
    for (int32_t want : c.after_each) {
      int saved = host.settings_saved;
      press(c.plus ? *p.steppers[c.stepper].plus : *p.steppers[c.stepper].minus);
      EXPECT_EQ(settings().*c.field, want);
      bool changed = want != before;
      EXPECT_EQ(host.settings_saved, saved + (changed ? 1 : 0));
      before = want;
    }
    EXPECT_EQ(text_of(p.steppers[c.stepper].value), c.shown);
  }
  // The long-sound limits the pipeline works with follow in milliseconds.
  EXPECT_EQ(app->long_sound_ms, 1000);
  EXPECT_EQ(app->reso_long_sound_ms, 1000);
}

TEST_F(Settings, ExpectedModesHoldWithinEachOtherAndWriteTheFileOnceOnRelease) {
  ui_settings_panel& p = panel();
  settings().multi_select = 2;
  settings().expect_mode2_semis = 23;
  settings().expect_mode3_semis = 25;
  ui_settings_sync(ui());
  open(UI_SECTION_BAR);
  reveal(*p.expected[1].plus);

  // "+" on the 2nd mode stops under the 3rd.
  click(*p.expected[0].plus);
  click(*p.expected[0].plus);
  EXPECT_EQ(settings().expect_mode2_semis, 24);
  EXPECT_EQ(host.settings_saved, 1);  // the one click that changed it
  EXPECT_EQ(app->expect_mode2_semis, 24);

  // Held, the 3rd climbs to 60 and stops; the file is written once, on release.
  kit::Area a = p.expected[1].plus->coords();
  down((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
  run(6000);
  EXPECT_EQ(settings().expect_mode3_semis, 60);
  EXPECT_EQ(host.settings_saved, 1);
  up();
  run(100);
  EXPECT_EQ(host.settings_saved, 2);
  EXPECT_EQ(text_of(p.expected[1].value), "60");
  EXPECT_EQ(text_of(p.expected[1].name), "5 Octaves");
  EXPECT_EQ(app->expect_mode3_semis, 60);

  // At the end a press changes nothing and writes nothing.
  click(*p.expected[1].plus);
  EXPECT_EQ(host.settings_saved, 2);
}

TEST_F(Settings, ExpectedModeNamesReadAsIntervalsAndAreDimmedUnlessChosen) {
  struct Case {
    int semis;
    const char* name;
  };
  const Case cases[] = {{24, "2 Octaves"}, {40, "3 Octaves + Maj 3rd"}, {19, "1 Octave + 5th"}, {12, "1 Octave"},
                        {5, "4th"},        {13, "1 Octave + semitone"}, {1, "semitone"}};
  for (const Case& c : cases) {
    settings().expect_mode2_semis = c.semis;
    settings().expect_mode3_semis = 60;
    ui_settings_sync(ui());
    EXPECT_EQ(text_of(panel().expected[0].name), c.name) << c.semis;
  }
  for (int m : {0, 1, 2}) {
    settings().multi_select = m;
    ui_settings_sync(ui());
    uint32_t want = m == 2 ? RG_COL_TEXT : RG_COL_CAPTION;
    EXPECT_EQ(panel().expected[0].name->resolved_text(), want) << m;
    EXPECT_EQ(panel().expected[1].name->resolved_text(), want) << m;
    EXPECT_EQ(panel().options[m]->has_state(kit::ST_CHECKED), true);
  }
}

// A reading is never made of taps measured two ways: the controls that
// change how a tap is measured start a new one when it has taps and is not
// complete; a mode selection does so only for a Multi-tone reading.
TEST_F(Settings, ChangesThatWouldMixTapsStartANewReading) {
  ui_settings_panel& p = panel();
  struct Case {
    kit::Button* button;
    int view;
    bool complete;
    bool reset;
    const char* what;
  };
  const Case cases[] = {
      {p.options[1], RG_VIEW_MULTI, false, true, "mode selection in Multi-tone"},
      {p.options[2], RG_VIEW_SINGLE, false, false, "mode selection in Single tone"},
      {p.sustain_on, RG_VIEW_SINGLE, false, true, "long-sustaining bars"},
      {p.sustain_off, RG_VIEW_MULTI, true, false, "long-sustaining bars, reading complete"},
      {p.contact_off, RG_VIEW_SINGLE, false, true, "ignore contact sound"},
      {p.contact_auto, RG_VIEW_SINGLE, true, false, "ignore contact sound, reading complete"},
  };
  for (const Case& c : cases) {
    settings().view = c.view;
    settings().taps_per_reading = 3;
    rg_app_apply_settings(app.get());
    rg_app_reset_block(app.get());
    app->reading.taps_collected = 1;
    app->reading.complete = c.complete;
    press(*c.button);
    EXPECT_EQ(app->reading.taps_collected, c.reset ? 0 : 1) << c.what;
  }
}

TEST_F(Settings, LongSustainingBarsDimTheBarsLongSoundRowOnly) {
  ui_settings_panel& p = panel();
  press(*p.sustain_on);
  kit::Obj& bar_row = *p.steppers[UI_STEP_BAR_LONG].row;
  EXPECT_EQ(bar_row.resolved_opa(), 102);
  EXPECT_TRUE(p.steppers[UI_STEP_BAR_LONG].plus->has_state(kit::ST_DISABLED));
  EXPECT_TRUE(p.steppers[UI_STEP_BAR_LONG].minus->has_state(kit::ST_DISABLED));
  int saved = host.settings_saved;
  click(*p.steppers[UI_STEP_BAR_LONG].plus);
  EXPECT_EQ(settings().long_sound_s, 4);
  EXPECT_EQ(host.settings_saved, saved);

  press(*p.steppers[UI_STEP_RESO_LONG].plus);
  EXPECT_EQ(p.steppers[UI_STEP_RESO_LONG].row->resolved_opa(), kit::kOpaCover);
  EXPECT_EQ(settings().reso_long_sound_s, 5);

  press(*p.sustain_off);
  EXPECT_EQ(bar_row.resolved_opa(), kit::kOpaCover);
  EXPECT_FALSE(p.steppers[UI_STEP_BAR_LONG].plus->has_state(kit::ST_DISABLED));
}

TEST_F(Settings, WeightingLabelSplitsTheReadingIntoItsThreeParts) {
  struct Case {
    int w;
    const char* text;
  };
  const Case cases[] = {
      {30, "30%  " RG_MIDDLE_DOT "  A 9%  M 42%  S 49%"},
      {50, "50%  " RG_MIDDLE_DOT "  A 25%  M 50%  S 25%"},
      {0, "0%  " RG_MIDDLE_DOT "  A 0%  M 0%  S 100%"},
      {100, "100%  " RG_MIDDLE_DOT "  A 100%  M 0%  S 0%"},
  };
  for (const Case& c : cases) {
    settings().timp_weight = c.w;
    ui_settings_sync(ui());
    EXPECT_EQ(text_of(panel().weight_value), c.text);
    EXPECT_EQ(panel().weight->value(), c.w);
  }
}

// Both sliders: dragging stores the value and shows it; only the release
// writes the file.
TEST_F(Settings, SlidersStoreWhileDraggedAndWriteTheFileOnlyOnRelease) {
  ui_settings_panel& p = panel();
  struct Case {
    kit::Slider* slider;
    int32_t rg_settings::*field;
    int to;  // slider value
    int32_t want;
    kit::Label* label;
    const char* shown;
  };
  const Case cases[] = {
      {p.average, &rg_settings::live_average_ms, 2, 200, p.average_value, "0.2 s"},
      {p.average, &rg_settings::live_average_ms, 50, 5000, p.average_value, "5.0 s"},
      {p.weight, &rg_settings::timp_weight, 75, 75, p.weight_value, "75%  " RG_MIDDLE_DOT "  A 56%  M 38%  S 6%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    open_of(*c.slider);
    reveal(*c.slider);
    int saved = host.settings_saved;
    kit::Area a = c.slider->coords();
    int32_t y = (a.y1 + a.y2) / 2;
    down(slider_x(*c.slider, c.slider->value()), y);
    run(40);
    move(slider_x(*c.slider, c.to), y);
    run(100);
    EXPECT_EQ(settings().*c.field, c.want);
    EXPECT_EQ(text_of(c.label), c.shown);
    EXPECT_EQ(host.settings_saved, saved);
    up();
    run(100);
    EXPECT_EQ(host.settings_saved, saved + 1);
  }
}

TEST_F(Settings, SyncShowsWhatAnotherControlChanged) {
  ui_settings_panel& p = panel();
  // The strip's ignore-contact button is the same setting.
  rg_ui_settings_toggle();
  run(100);
  click(*ui().bar.contact);
  EXPECT_EQ(settings().ignore_contact, 0);
  EXPECT_TRUE(p.contact_off->has_state(kit::ST_CHECKED));
  EXPECT_FALSE(p.contact_auto->has_state(kit::ST_CHECKED));

  // Opening the panel shows the settings as they are now.
  settings().long_sound_s = 7;
  settings().metal_listen_ms = 2000;
  settings().live_display_ms = 250;
  settings().metal_prefer = 0;
  rg_ui_settings_toggle();
  EXPECT_EQ(text_of(p.steppers[UI_STEP_BAR_LONG].value), "7 s");
  EXPECT_EQ(text_of(p.steppers[UI_STEP_PLATE_LISTEN].value), "2.0 s");
  EXPECT_TRUE(p.display[1]->has_state(kit::ST_CHECKED));
  EXPECT_FALSE(p.display[0]->has_state(kit::ST_CHECKED));
  EXPECT_TRUE(p.prefer_strongest->has_state(kit::ST_CHECKED));
  EXPECT_FALSE(p.prefer_lowest->has_state(kit::ST_CHECKED));
}

TEST_F(Settings, SavingEveryTapStartsTheCountAndSaysSo) {
  ui_settings_panel& p = panel();
  ui().saved_tap_count = 9;
  press(*p.save_on);
  EXPECT_EQ(settings().autosave, 1);
  EXPECT_EQ(ui().saved_tap_count, 0u);
  EXPECT_STREQ(app->message, "Saving every tap to the \"Saved taps\" folder");
  EXPECT_EQ(text_of(p.save_status), "Saving " RG_MIDDLE_DOT " 0 saved so far");

  // Each tap saved since shows in the count at once, while the panel is open.
  for (unsigned n = 1; n <= 3; ++n) {
    ++app->tap_serial;
    pass();
    EXPECT_EQ(ui().saved_tap_count, n);
    EXPECT_EQ(text_of(p.save_status), "Saving " RG_MIDDLE_DOT " " + std::to_string(n) + " saved so far");
  }
  host.save_tap_result = 0;  // nothing written: nothing counted
  ++app->tap_serial;
  pass();
  EXPECT_EQ(text_of(p.save_status), "Saving " RG_MIDDLE_DOT " 3 saved so far");
  int messages = app->message_serial, saved = host.settings_saved;
  click(*p.save_on);  // again: only the sync
  EXPECT_EQ(app->message_serial, messages);
  EXPECT_EQ(host.settings_saved, saved);
  EXPECT_EQ(text_of(p.save_status), "Saving " RG_MIDDLE_DOT " 3 saved so far");

  click(*p.save_off);
  EXPECT_EQ(settings().autosave, 0);
  EXPECT_STREQ(app->message, "Stopped saving every tap");
  EXPECT_EQ(text_of(p.save_status), "");
}

TEST_F(Settings, SaveTheLastTapAsksTheHostAndTheStatusSaysWhatHappened) {
  ui_settings_panel& p = panel();
  host.expect_quiet = 0;  // the host posts its own message
  reveal(*p.save_last);
  click(*p.save_last);
  EXPECT_EQ(host.taps_saved, 1);
  EXPECT_EQ(text_of(p.save_status), "No tap to save yet");

  std::vector<float> tap(480, 0.1f);
  float* engine_tap = app->last_tap;
  int engine_len = app->last_tap_len;
  // The host may make the tap as it saves (a timpani strike still ringing).
  host.on_save_tap = [&] {
    app->last_tap = tap.data();
    app->last_tap_len = int(tap.size());
  };
  click(*p.save_last);
  EXPECT_EQ(text_of(p.save_status), "Last tap saved to the \"Saved taps\" folder");
  {
    // Whole, clear of the column's scrollbar (6 px wide, 3 px in from its
    // right edge) and of the help under it.
    const kit::Area text = p.save_status->text_box(), col = p.column->coords();
    EXPECT_LE(text.x2, col.x2 - 3 - 6 - 4);
    EXPECT_EQ(p.save_status->shown(), p.save_status->text());
    kit::Obj& row = *p.save_status->parent();
    for (size_t i = 0; i < row.child_count(); ++i) {
      auto* l = dynamic_cast<kit::Label*>(&row.child(i));
      if (l && l != p.save_status && l->coords().y1 >= row.coords().y1 + 40) {
        EXPECT_LE(text.y2, l->text_box().y1) << l->text();
      }
    }
  }
  host.on_save_tap = nullptr;
  p.save_status->text("No tap to save yet");
  host.save_tap_result = 0;  // the host could not write it: the status stays
  click(*p.save_last);
  EXPECT_EQ(text_of(p.save_status), "No tap to save yet");
  host.save_tap_result = 1;
  click(*p.save_last);
  EXPECT_EQ(host.taps_saved, 4);
  EXPECT_EQ(text_of(p.save_status), "Last tap saved to the \"Saved taps\" folder");
  app->last_tap = engine_tap;  // the engine does not own the test's buffer
  app->last_tap_len = engine_len;
}

// The metal rows judge the strikes already made again: a plate struck once,
// its listed modes follow the mode count and the choice of strongest or
// lowest at once, on the view under the panel, without striking again.
TEST_F(Settings, MetalModesAndPreferenceJudgeTheStrikesAlreadyMade) {
  ui_settings_panel& p = panel();
  settings().metal_kind = RG_METAL_PLATE;
  settings().metal_per_reading = 1;
  settings().metal_modes = 3;
  settings().metal_prefer = 0;
  ui_switch_view(ui(), RG_VIEW_METALS);
  ui_settings_sync(ui());
  pass();

  // Six modes at C4 G4 D5 A5 E6 A6; the lowest rings 14 dB under the
  // others, above the red line but not among the five strongest.
  rg_test::tap_shape shape;
  shape.preroll_s = 0.3;
  shape.sound_s = 2.0;
  std::vector<float> x = rg_test::make_tap({{261.63, 0.02, 1.0},
                                            {392.00, 0.10, 1.0},
                                            {587.33, 0.09, 1.0},
                                            {880.00, 0.08, 1.0},
                                            {1318.51, 0.09, 1.0},
                                            {1760.00, 0.08, 1.0}},
                                           shape);
  x.resize(x.size() + 24000, 0.0f);
  for (size_t i = 0; i < x.size(); i += 480) rg_app_audio(app.get(), &x[i], int(std::min<size_t>(480, x.size() - i)));
  pass();
  ASSERT_EQ(app->metal.metal_strikes, 1);

  // The note letters the view's columns show, left to right.
  auto letters = [&] {
    std::string s;
    for (const ui_metal::column& c : ui().metal.cols) s += text_of(c.letter);
    return s;
  };
  EXPECT_EQ(letters(), "GDA");  // the three strongest, low to high

  struct Step {
    kit::Button* button;
    int modes, prefer;
    const char* letters;
  };
  const Step steps[] = {
      {p.steppers[UI_STEP_MODES].plus, 4, 0, "GDAE"},
      {p.prefer_lowest, 4, 1, "CGDA"},
      {p.steppers[UI_STEP_MODES].minus, 3, 1, "CGD"},
      {p.prefer_strongest, 3, 0, "GDA"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.letters);
    int saved = host.settings_saved, serial = app->reading_serial;
    press(*s.button);
    EXPECT_EQ(settings().metal_modes, s.modes);
    EXPECT_EQ(settings().metal_prefer, s.prefer);
    EXPECT_EQ(host.settings_saved, saved + 1);
    EXPECT_GT(app->reading_serial, serial);
    EXPECT_EQ(app->metal.shown_count, s.modes);
    EXPECT_EQ(app->metal.consensus_count, s.modes);
    EXPECT_EQ(letters(), s.letters);
    EXPECT_EQ(app->metal.metal_strikes, 1);  // judged again, not struck again
  }

  // At the end of the range nothing is judged again.
  settings().metal_modes = 2;
  ui_settings_sync(ui());
  rg_app_metal_rechoose(app.get());
  pass();
  int serial = app->reading_serial;
  press(*p.steppers[UI_STEP_MODES].minus);
  EXPECT_EQ(app->reading_serial, serial);
}

// The Sustained rows reach the Sustained view under the panel: it names the
// new averaging time once the slider is let go; the display interval is the
// setting the engine reads at every hop.
TEST_F(Settings, SustainedRowsReachTheSustainedView) {
  ui_settings_panel& p = panel();
  ui_switch_view(ui(), RG_VIEW_SUSTAINED);
  pass();
  EXPECT_EQ(text_of(ui().sustained.avg_caption), "AVERAGED " RG_MIDDLE_DOT " 1.0 S");
  open_of(*p.average);
  reveal(*p.average);
  kit::Area a = p.average->coords();
  int32_t y = (a.y1 + a.y2) / 2;
  down(slider_x(*p.average, p.average->value()), y);
  run(40);
  move(slider_x(*p.average, 30), y);
  run(100);
  up();
  run(100);
  EXPECT_EQ(settings().live_average_ms, 3000);
  EXPECT_EQ(text_of(ui().sustained.avg_caption), "AVERAGED " RG_MIDDLE_DOT " 3.0 S");
  press(*p.display[3]);
  EXPECT_EQ(settings().live_display_ms, 1000);
}

// --- a host with a section of its own -------------------------------------------------------

kit::Obj* built_panel = nullptr;
kit::Obj* built_section = nullptr;
int built_width = 0;
void* built_user = nullptr;

void build_device(void* user, kit::Obj* panel, kit::Obj* section, int width, const rg_host_ops*) {
  built_user = user;
  built_panel = panel;
  built_section = section;
  built_width = width;
  kit::label(*section, "Input gain").pos(0, 0);
}

TEST_F(Settings, AHostWithDeviceSettingsGetsTheFirstSection) {
  for (const char* title : {"Audio interface", static_cast<const char*>(nullptr)}) {
    rg_ui_create(nullptr, nullptr, nullptr);
    disp.reset();
    ops = host.ops();
    ops.device_settings_title = title;
    ops.build_device_settings = build_device;
    disp = kit::Display::create(fb.data(), W, H);
    rg_ui_create(disp.get(), app.get(), &ops);
    ui_settings_section& dev = section(UI_SECTION_DEVICE);
    ASSERT_NE(dev.body, nullptr);
    EXPECT_EQ(&column().child(0), dev.header);
    EXPECT_EQ(title_of(dev), title ? title : "Device settings");
    EXPECT_EQ(built_section, dev.body);
    EXPECT_EQ(built_panel, panel().inner);
    EXPECT_EQ(built_width, 944);
    EXPECT_EQ(built_user, static_cast<void*>(&host));
  }
}

kit::Obj* made_in = nullptr;
void* made_user = nullptr;

void make_button(void* user, kit::Obj* parent) {
  made_user = user;
  made_in = parent;
}

// The host's own Settings button goes in the top bar, in place of the
// screen's, and is made with the host's own pointer.
TEST_F(Settings, AHostThatMakesItsOwnSettingsButtonGetsTheTopBar) {
  rg_ui_create(nullptr, nullptr, nullptr);
  disp.reset();
  ops = host.ops();
  ops.make_settings_button = make_button;
  disp = kit::Display::create(fb.data(), W, H);
  rg_ui_create(disp.get(), app.get(), &ops);
  EXPECT_EQ(made_user, static_cast<void*>(&host));
  EXPECT_EQ(made_in, ui().top_bar);
  EXPECT_EQ(ui().settings_button, nullptr);
}

}  // namespace
