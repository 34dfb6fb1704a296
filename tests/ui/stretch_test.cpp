// The stretch table editor on the whole screen built headless: opened from
// the Bar tune strip's "Edit", its rows and cells, press-and-hold on a cell,
// the switch, Load, Save as and Done, read from the widget tree (its
// test-mode screenshot is checked in tests/shell).
#include <cstdio>
#include <cstring>

#include "ui/palette.h"
#include "ui/stretch.h"
#include "fit.h"
#include "ui_test.h"

using namespace ui_test;

namespace {

#define MINUS "\xE2\x88\x92"
#define ELLIPSIS "\xE2\x80\xA6"
#define EM "\xE2\x80\x94"

// What the editor asks of the host beyond the fake host's operations.
struct TableHost : ui_test::FakeHost {
  int stretch_saves = 0;
  int loads = 0, saves_as = 0;
  int load_result = 0;
  const char* stretch_fails = nullptr;  // the message of a working table that cannot be written
  void (*on_load)(rg_app&) = nullptr;
  rg_app* app = nullptr;
  static TableHost& table_of(void* u) { return static_cast<TableHost&>(of(u)); }
  static int save_stretch(void* u) {
    TableHost& t = table_of(u);
    ++t.stretch_saves;
    if (!t.stretch_fails) return 1;
    rg_app_message(t.app, t.stretch_fails);  // as the shell says why
    return 0;
  }
  static int load_stretch(void* u) {
    TableHost& t = table_of(u);
    ++t.loads;
    if (t.on_load) t.on_load(*t.app);
    return t.load_result;
  }
  static int save_stretch_as(void* u) {
    TableHost& t = table_of(u);
    ++t.saves_as;
    if (t.on_save_as) t.on_save_as(*t.app);
    return 1;
  }
  void (*on_save_as)(rg_app&) = nullptr;
};

class Editor : public Screen {
 protected:
  TableHost table;

  void SetUp() override {
    Screen::SetUp();
    build();
    table.app = app.get();
    ops = table.ops();  // the table's host answers every operation from here
    ops.save_stretch = TableHost::save_stretch;
    ops.load_stretch = TableHost::load_stretch;
    ops.save_stretch_as = TableHost::save_stretch_as;
    pass();
  }
  ui_stretch& ed() { return ui().stretch; }
  // "Edit" in the Bar tune strip: (758, 90) 70 × 32 of the strip at (156, 490).
  void open() { click(156 + 758 + 35, 490 + 90 + 16); }
  kit::Button& cell_button(int m, bool plus) {
    return static_cast<kit::Button&>(ed().cells[m].panel->child(plus ? 3 : 1));
  }
  kit::Button& title_button(const char* text) {
    kit::Obj& p = *ed().panel;
    for (size_t i = 0; i < p.child_count(); ++i) {
      auto* b = dynamic_cast<kit::Button*>(&p.child(i));
      if (b && std::strcmp(b->label().text(), text) == 0) return *b;
    }
    ADD_FAILURE() << "no button " << text;
    return *ed().sw.off;
  }
  int row_y(int j) { return ed().rows[j].panel->y(); }
  bool notice_shows() { return ed().notice->visible(); }
  std::string notice() { return text_of(ed().notice_text); }
  void hold_and_release(kit::Button& b) {
    kit::Area a = at(b);
    down((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
    run(100);
    up();
    run(100);
  }
  std::string summary(int j) { return text_of(ed().rows[j].summary); }
};

TEST(StretchSummary, RowsSayTheRangeOfTheirOffsets) {
  struct summary_case {
    const char* what;
    int octave;
    std::vector<std::pair<int, int>> set;  // MIDI note, cents
    const char* text;
    uint32_t colour;
  };
  const summary_case cases[] = {
      {"untouched", 4, {}, "all 0 c", RG_COL_CAPTION},
      {"all the same",
       0,
       {{12, 3}, {13, 3}, {14, 3}, {15, 3}, {16, 3}, {17, 3}, {18, 3}, {19, 3}, {20, 3}, {21, 3}, {22, 3}, {23, 3}},
       "all +3 c",
       RG_COL_TEXT},
      {"all flat",
       1,
       {{24, -7},
        {25, -7},
        {26, -7},
        {27, -7},
        {28, -7},
        {29, -7},
        {30, -7},
        {31, -7},
        {32, -7},
        {33, -7},
        {34, -7},
        {35, -7}},
       "all " MINUS "7 c",
       RG_COL_TEXT},
      {"a spread", 5, {{72, -2}, {80, 5}}, MINUS "2 to +5 c", RG_COL_TEXT},
      {"one note up", 5, {{83, 1}}, "0 to +1 c", RG_COL_TEXT},
      {"a neighbour's note is not the row's", 5, {{84, 9}, {71, -9}}, "all 0 c", RG_COL_CAPTION},
      {"the last row ends at C10", 9, {{132, 4}}, "0 to +4 c", RG_COL_TEXT},
      {"the ends of the range", 3, {{48, -50}, {59, 50}}, MINUS "50 to +50 c", RG_COL_TEXT},
  };
  for (const summary_case& c : cases) {
    SCOPED_TRACE(c.what);
    int8_t table[RG_STRETCH_SIZE] = {};
    for (auto [midi, cents] : c.set) table[midi] = int8_t(cents);
    char text[48];
    EXPECT_EQ(ui_stretch_summary(text, sizeof text, table, c.octave), c.colour);
    EXPECT_STREQ(text, c.text);
  }
}

TEST_F(Editor, EditOpensItOnTopWithEveryRowClosed) {
  ASSERT_TRUE(ed().panel->is_hidden());
  ed().open_octave = 3;
  open();
  ASSERT_TRUE(ed().panel->visible());
  EXPECT_EQ(ed().open_octave, -1);
  EXPECT_TRUE(ed().grid->is_hidden());
  EXPECT_EQ(&ed().panel->parent()->child(ed().panel->parent()->child_count() - 1), ed().panel);
  for (int j = 0; j < UI_STRETCH_ROWS; ++j) {
    EXPECT_EQ(row_y(j), 66 + 30 * j);
    EXPECT_EQ(summary(j), "all 0 c");
    EXPECT_EQ(ed().rows[j].summary->resolved_text(), RG_COL_CAPTION);
    EXPECT_EQ(text_of(ed().rows[j].arrow), RG_SYMBOL_RIGHT);
  }
  EXPECT_EQ(text_of(ed().file_name), "Not saved to a file");
  EXPECT_EQ(ed().file_name->resolved_text(), RG_COL_CAPTION);
  EXPECT_TRUE(ed().edited->is_hidden());
  // It takes the clicks over the views: the strip's "On" under it is not hit.
  click(156 + 700 + 25, 490 + 90 + 16);
  EXPECT_EQ(settings().stretch_on, 0);
  // Done hides it, and the strip's controls are reached again.
  click(title_button("Done"));
  EXPECT_TRUE(ed().panel->is_hidden());
  click(156 + 700 + 25, 490 + 90 + 16);
  EXPECT_EQ(settings().stretch_on, 1);
}

TEST_F(Editor, RowsOpenAndCloseAndMoveTheRowsBelow) {
  app->stretch[61] = 4;  // C♯4
  open();
  click(*ed().rows[4].panel);
  ASSERT_EQ(ed().open_octave, 4);
  EXPECT_FALSE(ed().grid->is_hidden());
  EXPECT_EQ(ed().grid->y(), 66 + 30 * 4 + 32);
  {
    // The cells' bare numbers have a caption that names their unit, in the
    // place no octave's cells take.
    kit::Label* unit = nullptr;
    ui_test::each_label(*ed().grid, [&](kit::Label& l) {
      if (std::string(l.text()) == "OFFSETS\nIN CENTS") unit = &l;
    });
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(unit->visible());
    for (int m = 0; m < UI_STRETCH_CELLS; ++m)
      EXPECT_TRUE(kit::intersect(unit->coords(), ed().cells[m].panel->coords()).empty()) << m;
  }
  for (int j = 0; j < UI_STRETCH_ROWS; ++j) {
    SCOPED_TRACE(j);
    EXPECT_EQ(row_y(j), 66 + 30 * j + (j > 4 ? 130 : 0));
    EXPECT_EQ(ed().rows[j].panel->resolved_bg(), j == 4 ? RG_COL_FIELD : RG_COL_PANEL);
    EXPECT_EQ(text_of(ed().rows[j].arrow), j == 4 ? RG_SYMBOL_DOWN : RG_SYMBOL_RIGHT);
  }
  EXPECT_EQ(summary(4), "0 to +4 c");
  const char* names[] = {"C4",
                         "C\xE2\x99\xAF"
                         "4",
                         "D4",
                         "D\xE2\x99\xAF"
                         "4",
                         "E4",
                         "F4",
                         "F\xE2\x99\xAF"
                         "4",
                         "G4",
                         "G\xE2\x99\xAF"
                         "4",
                         "A4",
                         "A\xE2\x99\xAF"
                         "4",
                         "B4"};
  for (int m = 0; m < 12; ++m) {
    SCOPED_TRACE(m);
    EXPECT_TRUE(ed().cells[m].panel->visible());
    EXPECT_EQ(text_of(ed().cells[m].name), names[m]);
    EXPECT_EQ(text_of(ed().cells[m].value), m == 1 ? "+4" : "0");
    EXPECT_EQ(ed().cells[m].value->resolved_text(), m == 1 ? RG_COL_ORANGE : RG_COL_CAPTION);
  }
  EXPECT_TRUE(ed().cells[12].panel->is_hidden());
  // The second line of cells sits under the first.
  EXPECT_EQ(ed().cells[7].panel->x(), 0);
  EXPECT_EQ(ed().cells[7].panel->y(), 64);
  EXPECT_EQ(ed().cells[6].panel->x(), 690);

  // The last row holds thirteen notes, up to C10.
  click(*ed().rows[9].panel);
  ASSERT_EQ(ed().open_octave, 9);
  EXPECT_TRUE(ed().cells[12].panel->visible());
  EXPECT_EQ(text_of(ed().cells[12].name), "C10");
  EXPECT_EQ(text_of(ed().cells[0].name), "C9");
  EXPECT_EQ(row_y(9), 66 + 270);
  // Clicking the open row closes it.
  click(*ed().rows[9].panel);
  EXPECT_EQ(ed().open_octave, -1);
  EXPECT_TRUE(ed().grid->is_hidden());
  EXPECT_EQ(row_y(9), 66 + 270);
}

TEST_F(Editor, HoldingPlusStopsAtFiftyAndSavesOnceOnRelease) {
  app->stretch[69] = 49;  // A4
  open();
  click(*ed().rows[4].panel);
  const int saves = table.settings_saved;
  kit::Area a = at(cell_button(9, true));
  down((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
  run(1500);  // many repeats
  EXPECT_EQ(app->stretch[69], 50);
  EXPECT_EQ(table.stretch_saves, 0);
  EXPECT_EQ(settings().stretch_edited, 1);
  EXPECT_EQ(text_of(ed().cells[9].value), "+50");
  EXPECT_EQ(summary(4), "0 to +50 c");
  up();
  run(100);
  EXPECT_EQ(table.stretch_saves, 1);
  EXPECT_EQ(table.settings_saved, saves + 1);
  EXPECT_EQ(app->stretch[69], 50);

  // "−" steps down once per press and again while held.
  a = at(cell_button(9, false));
  down((a.x1 + a.x2) / 2, (a.y1 + a.y2) / 2);
  run(100);
  EXPECT_EQ(app->stretch[69], 49);
  run(500);  // the first repeat comes after 450 ms
  EXPECT_LT(app->stretch[69], 49);
  up();
  run(100);
  EXPECT_EQ(table.stretch_saves, 2);
  // The reading's targets follow at once: the readouts are rebuilt.
  EXPECT_EQ(rg_app_stretch_of(app.get(), 69), 0);  // the stretch is off
  settings().stretch_on = 1;
  EXPECT_EQ(rg_app_stretch_of(app.get(), 69), app->stretch[69]);
}

TEST_F(Editor, FileNameAndEditedMark) {
  std::snprintf(settings().stretch_file, sizeof settings().stretch_file, "/t/Marimba five octave.csv");
  open();
  EXPECT_EQ(text_of(ed().file_name), "Marimba five octa" ELLIPSIS);  // 17 bytes and "…"
  EXPECT_EQ(ed().file_name->resolved_text(), RG_COL_TEXT);
  EXPECT_TRUE(ed().edited->is_hidden());
  click(*ed().rows[0].panel);
  click(cell_button(0, true));
  EXPECT_EQ(settings().stretch_edited, 1);
  ASSERT_TRUE(ed().edited->visible());
  kit::Area name = at(*ed().file_name), mark = at(*ed().edited);
  EXPECT_EQ(mark.x1, name.x2 + 10);
  EXPECT_LE(std::abs((mark.y1 + mark.y2) - (name.y1 + name.y2)), 1);
  // Edited but never saved to a file: no mark.
  settings().stretch_file[0] = 0;
  ui_stretch_rebuild(ui());
  EXPECT_TRUE(ed().edited->is_hidden());
  EXPECT_EQ(text_of(ed().file_name), "Not saved to a file");
}

TEST_F(Editor, SwitchLoadAndSaveAs) {
  open();
  EXPECT_TRUE(ed().sw.off->has_state(kit::ST_CHECKED));
  const int saves = table.settings_saved;
  click(*ed().sw.on);
  EXPECT_EQ(settings().stretch_on, 1);
  EXPECT_STREQ(app->message, "Stretch table on");
  EXPECT_EQ(table.settings_saved, saves + 1);
  EXPECT_TRUE(ed().sw.on->has_state(kit::ST_CHECKED));
  EXPECT_FALSE(ed().sw.off->has_state(kit::ST_CHECKED));

  // Load rebuilds the editor whatever came of it; a table loaded also
  // brings the readouts up to date (the strip's file name here).
  table.on_load = [](rg_app& a) {
    a.stretch[100] = -6;
    std::snprintf(a.settings.stretch_file, sizeof a.settings.stretch_file, "/m/Xylo.csv");
  };
  click(title_button("Load"));
  EXPECT_EQ(table.loads, 1);
  EXPECT_EQ(summary(7), MINUS "6 to 0 c");
  EXPECT_EQ(text_of(ed().file_name), "Xylo");
  EXPECT_EQ(text_of(ui().bar.stretch.file), "");  // nothing loaded: the readouts were not rebuilt
  table.load_result = 1;
  click(title_button("Load"));
  EXPECT_EQ(table.loads, 2);
  EXPECT_EQ(text_of(ui().bar.stretch.file), "Xylo");

  click(title_button("Save as"));
  EXPECT_EQ(table.saves_as, 1);
  EXPECT_TRUE(ed().panel->visible());
}

// The editor covers the message line: what its own actions posted is shown
// in it, and an edit that could not be kept is never silent.
TEST_F(Editor, AnEditThatCannotBeKeptIsShownInTheEditor) {
  open();
  click(*ed().rows[4].panel);
  // Kept: nothing to show.
  hold_and_release(cell_button(9, true));
  EXPECT_EQ(table.stretch_saves, 1);
  EXPECT_FALSE(notice_shows());

  table.stretch_fails = "Could not save the stretch table: No space left on device";
  const int settings_saves = table.settings_saved;
  hold_and_release(cell_button(9, true));
  EXPECT_EQ(table.settings_saved, settings_saves + 1);
  EXPECT_EQ(table.stretch_saves, 2);
  ASSERT_TRUE(notice_shows());
  EXPECT_EQ(notice(), "Could not save the stretch table: No space left on device");
  // Above everything else of the editor, over the first row only: the cells
  // and the title row's buttons stay clear of it.
  EXPECT_EQ(&ed().panel->child(ed().panel->child_count() - 1), ed().notice);
  const kit::Area n = at(*ed().notice), first = at(*ed().rows[0].panel), grid = at(*ed().grid);
  EXPECT_EQ(n.y1, first.y1);
  EXPECT_EQ(n.y2, first.y2);
  EXPECT_LT(n.y2, grid.y1);
  EXPECT_GT(n.y1, at(title_button("Load")).y2);
  // The next action takes it away; a click on it does too.
  hold_and_release(cell_button(9, false));
  EXPECT_EQ(table.stretch_saves, 3);
  EXPECT_TRUE(notice_shows());  // failed again, said again
  click(*ed().notice);
  EXPECT_FALSE(notice_shows());
  EXPECT_EQ(ed().open_octave, 4) << "the click on the notice opened a row under it";
}

TEST_F(Editor, TheOutcomeOfLoadSaveAsAndTheSwitchIsShownInTheEditor) {
  struct action_case {
    const char* what;
    const char* button;
    void (*host)(rg_app&);  // what the host does (and says)
    const char* shown;      // nullptr: nothing
  };
  const action_case cases[] = {
      {"a table loaded", "Load", [](rg_app& a) { rg_app_message(&a, "Loaded stretch table Xylo.csv (3 notes)"); },
       "Loaded stretch table Xylo.csv (3 notes)"},
      {"a load the working file refused", "Load",
       [](rg_app& a) {
         rg_app_message(&a, "Could not save the stretch table: File too large " EM " Xylo.csv not loaded");
       },
       "Could not save the stretch table: File too large " EM " Xylo.csv not loaded"},
      {"a cancelled dialog", "Load", [](rg_app&) {}, nullptr},
      {"a table saved", "Save as", [](rg_app& a) { rg_app_message(&a, "Saved stretch table Xylo.csv"); },
       "Saved stretch table Xylo.csv"},
      {"the switch", "On", nullptr, "Stretch table on"},
  };
  open();
  for (const action_case& c : cases) {
    SCOPED_TRACE(c.what);
    table.on_load = c.host;
    table.on_save_as = c.host;
    click(std::strcmp(c.button, "On") == 0 ? static_cast<kit::Obj&>(*ed().sw.on) : title_button(c.button));
    EXPECT_EQ(notice_shows(), c.shown != nullptr);
    if (c.shown) {
      EXPECT_EQ(notice(), c.shown);
    }
    click(*ed().rows[2].panel);  // the next action
    EXPECT_FALSE(notice_shows());
    click(*ed().rows[2].panel);
  }
  // Done takes it away with the editor; it is not there when the editor opens again.
  click(title_button("Load"));
  click(title_button("Done"));
  open();
  EXPECT_FALSE(notice_shows());
}

}  // namespace
