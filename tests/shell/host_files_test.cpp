// The shell's file operations with a stand-in file dialog: small programs
// named zenity or kdialog, first on the PATH, that record the arguments they
// were started with and answer as a dialog would (a path, nothing, garbage).
// Every name on the way is full of quotes, spaces and shell characters, and
// must reach the dialog and the file system unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/host_files.h"
#include "app/outside.h"
#include "engine/app.h"
#include "engine/pipeline.h"
#include "files/settings_file.h"
#include "files/stretch_file.h"
#include "tests/support/file_limit.h"
#include "tests/support/files.h"
#include "tests/support/signals.h"
#include "tests/support/timpani_signals.h"

namespace {

// The UTF-8 bytes of an em dash. It is a macro, not a constant, so that it joins the string
// literals beside it at compile time.
#define EM "\xE2\x80\x94"

// A name no shell would pass through unquoted.
const std::string kWild = "it's \"a\" $(touch gotcha); `x` & y|z *";

bool ends_with_csv(const std::string& s) { return s.size() >= 4 && s.compare(s.size() - 4, 4, ".csv") == 0; }

// Splits at NUL, the one byte a program argument cannot hold, so line breaks, quotes and empty
// arguments come back as they were given. Text after the last NUL is dropped, and an empty file
// gives an empty list.
std::vector<std::string> split_nul(const std::string& s) {
  std::vector<std::string> out;
  size_t at = 0;
  for (size_t nul; (nul = s.find('\0', at)) != std::string::npos; at = nul + 1) out.push_back(s.substr(at, nul - at));
  return out;
}

struct HostFiles : ::testing::Test {
  rg_test::temp_dir tmp;
  std::string bin, data, answer, status, argv_file;
  std::string settings, stretch, tables, taps;
  rg_app app;
  rg_host_files h{};
  int dialogs_closed = 0;
  std::string old_path;

  void SetUp() override {
    bin = tmp.file("bin");
    mkdir(bin.c_str(), 0755);
    answer = tmp.file("answer");
    status = tmp.file("status");
    argv_file = tmp.file("argv");
    data = tmp.file("data " + kWild);
    mkdir(data.c_str(), 0755);
    settings = data + "/Ringora.ini";
    stretch = data + "/Ringora stretch.csv";
    tables = data + "/Stretch tables";
    taps = data + "/Saved taps";
    ASSERT_EQ(rg_app_init(&app, 48000.0), 1);
    rg_app_apply_settings(&app);
    h = {&app, settings.c_str(), stretch.c_str(), tables.c_str(), taps.c_str(), closed, this};
    const char* p = std::getenv("PATH");
    old_path = p ? p : "";
    setenv("PATH", bin.c_str(), 1);  // only the stand-ins can be found
  }
  void TearDown() override {
    setenv("PATH", old_path.c_str(), 1);
    rg_app_free(&app);
  }
  static void closed(void* user) { ++static_cast<HostFiles*>(user)->dialogs_closed; }

  // A stand-in dialog: records its arguments, prints the answer file and
  // exits with the status file's number.
  void dialog(const char* name, const std::string& reply, int exit_code = 0) {
    // cat is started by its full path because the PATH holds nothing but bin. The argument, answer
    // and status files lie directly in tmp, not in data: their paths stand between single quotes
    // here, which the quote in WILD would end early. The arguments are written before the answer,
    // so they can be read back after a cancel too.
    const std::string script = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + argv_file +
                               "'\n/bin/cat '" + answer + "'\nexit $(/bin/cat '" + status + "')\n";
    const std::string file = bin + "/" + name;
    rg_test::write_file(file, script);
    chmod(file.c_str(), 0755);
    rg_test::write_file(answer, reply);
    rg_test::write_file(status, std::to_string(exit_code));
  }
  std::vector<std::string> argv() { return split_nul(rg_test::read_file(argv_file)); }
  std::string message() const { return app.message; }
  // Clears the rest of the table, so that a value left by an earlier case cannot pass for this
  // one's.
  void table_with(int midi, int cents) {
    for (int8_t& c : app.stretch) c = 0;
    app.stretch[midi] = int8_t(cents);
  }
};

TEST_F(HostFiles, DialogsAreGivenTheirArgumentsUnchanged) {
  const std::string folder = data + "/" + kWild;
  const std::string name = kWild + ".csv";
  struct dialog_case {
    const char* program;
    int save;
    std::vector<std::string> want;
  };
  const dialog_case cases[] = {
      {"zenity",
       0,
       {"--file-selection", "--title=Load stretch table", "--filename=" + folder + "/",
        "--file-filter=CSV or text | *.csv *.CSV *.txt"}},
      {"zenity",
       1,
       {"--file-selection", "--save", "--confirm-overwrite", "--title=Save stretch table",
        "--filename=" + folder + "/" + name}},
      {"kdialog", 0, {"--title", "Load stretch table", "--getopenfilename", folder, "*.csv *.CSV *.txt"}},
      {"kdialog", 1, {"--title", "Save stretch table", "--getsavefilename", folder + "/" + name}},
  };
  for (const dialog_case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.save ? " save" : " open"));
    std::filesystem::remove(bin + "/zenity");
    std::filesystem::remove(bin + "/kdialog");
    dialog(c.program, folder + "/chosen " + kWild + "\n");
    char out[1024];
    EXPECT_EQ(rg_choose_file(c.save, c.save ? "Save stretch table" : "Load stretch table", folder.c_str(), name.c_str(),
                             out, sizeof out),
              RG_CHOSEN);
    EXPECT_EQ(std::string(out), folder + "/chosen " + kWild);
    EXPECT_EQ(argv(), c.want);
  }
  // With both on the PATH, zenity is the one asked.
  dialog("zenity", "/z.csv\n");
  char out[1024];
  EXPECT_EQ(rg_choose_file(0, "Load stretch table", "/", nullptr, out, sizeof out), RG_CHOSEN);
  EXPECT_STREQ(out, "/z.csv");
  EXPECT_EQ(argv()[0], "--file-selection");
  // Nothing the names held was run.
  EXPECT_FALSE(std::filesystem::exists("gotcha"));
  EXPECT_FALSE(std::filesystem::exists(tmp.file("gotcha")));
}

TEST_F(HostFiles, LoadTakesTheChosenTableAndRemembersIt) {
  const std::string file = data + "/Marimba " + kWild + ".csv";
  rg_test::write_file(file, "Note,Cents\nA4,3\nC5,-2\nG#6,7\n");
  app.settings.stretch_edited = 1;
  dialog("zenity", file + "\n");
  ASSERT_EQ(rg_host_load_stretch(&h), 1);
  EXPECT_EQ(dialogs_closed, 1);
  EXPECT_EQ(message(), "Loaded stretch table Marimba " + kWild + ".csv (3 notes)");
  EXPECT_EQ(app.stretch[69], 3);
  EXPECT_EQ(app.stretch[72], -2);
  EXPECT_EQ(app.stretch[92], 7);
  // A table with lines out of range or unreadable says what became of them.
  rg_test::write_file(file, "Note,Cents\nA4,3\nC5,-80\nG#6,7\nX9,1\n");
  dialog("zenity", file + "\n");
  ASSERT_EQ(rg_host_load_stretch(&h), 1);
  EXPECT_EQ(message(), "Loaded stretch table Marimba " + kWild +
                           ".csv (3 notes; 1 clamped to \xC2\xB1"
                           "50 c; 1 line skipped)");
  EXPECT_EQ(app.stretch[72], -50);
  EXPECT_EQ(std::string(app.settings.stretch_file), file);
  EXPECT_EQ(app.settings.stretch_edited, 0);
  // The working table and the settings file follow.
  int8_t working[RG_STRETCH_SIZE] = {};
  EXPECT_EQ(rg_stretch_load(working, stretch.c_str()), 121);
  EXPECT_EQ(working[69], 3);
  rg_settings s;
  rg_settings_defaults(&s);
  ASSERT_EQ(rg_settings_load_record(&s, settings.c_str()), 1);
  EXPECT_EQ(std::string(s.stretch_file), file);
  // The first dialog started in the stretch-tables folder, which now exists;
  // the next starts where the table came from.
  EXPECT_TRUE(std::filesystem::is_directory(tables));
  rg_host_load_stretch(&h);
  EXPECT_EQ(argv()[2], "--filename=" + data + "/");
}

// Answers that change nothing: each leaves the table and the settings as
// they were, and says why (a cancel says nothing).
TEST_F(HostFiles, AnswersThatChangeNothing) {
  struct answer_case {
    const char* what;
    std::string reply;
    int exit_code;
    std::string said;  // "" for no message at all
  };
  rg_test::write_file(data + "/empty.csv", "Note,Cents\nnothing here\n");
  const answer_case cases[] = {
      {"cancelled", "", 1, ""},
      {"closed with nothing", "\n", 0, ""},
      {"cancelled after printing", data + "/empty.csv\n", 1, ""},
      {"a missing file", data + "/gone " + kWild + ".csv\n", 0,
       "No notes found in gone " + kWild + ".csv " EM " table unchanged"},
      {"a file without notes", data + "/empty.csv\n", 0, "No notes found in empty.csv " EM " table unchanged"},
      {"garbage", "(zenity:4242): Gtk-WARNING **: cannot open display\n", 0,
       "The file dialog gave no usable path " EM " nothing changed"},
      {"a control character", "/tmp/a\x1b[2Jb.csv\n", 0, "The file dialog gave no usable path " EM " nothing changed"},
      {"a name with a line break", data + "/two\nlines.csv\n", 0,
       "A file name with a line break cannot come back from the file dialog " EM " nothing changed"},
      {"too long", "/" + std::string(1100, 'a') + "\n", 0,
       "The file dialog gave no usable path " EM " nothing changed"},
  };
  for (const answer_case& c : cases) {
    SCOPED_TRACE(c.what);
    table_with(69, 5);
    std::strcpy(app.settings.stretch_file, "/before/Before.csv");
    app.settings.stretch_edited = 1;
    rg_app_message(&app, "before");
    const int serial = app.message_serial;
    dialogs_closed = 0;
    dialog("zenity", c.reply, c.exit_code);
    EXPECT_EQ(rg_host_load_stretch(&h), 0);
    EXPECT_EQ(dialogs_closed, 1);
    if (c.said.empty()) {
      EXPECT_EQ(app.message_serial, serial);
    } else {
      EXPECT_EQ(message(), c.said);
    }
    EXPECT_EQ(app.stretch[69], 5);
    EXPECT_STREQ(app.settings.stretch_file, "/before/Before.csv");
    EXPECT_EQ(app.settings.stretch_edited, 1);
    EXPECT_FALSE(std::filesystem::exists(stretch));
    EXPECT_FALSE(std::filesystem::exists(settings));
  }
}

TEST_F(HostFiles, NoDialogProgramIsReported) {
  EXPECT_EQ(rg_host_load_stretch(&h), 0);
  EXPECT_EQ(message(), "No file dialog found " EM " install zenity or kdialog");
  rg_app_message(&app, "");
  EXPECT_EQ(rg_host_save_stretch_as(&h), 0);
  EXPECT_EQ(message(), "No file dialog found " EM " install zenity or kdialog");
  // The callback is due even when no dialog could be started: one load and one save make 2.
  EXPECT_EQ(dialogs_closed, 2);
  // A file of that name that cannot be run is no dialog either.
  rg_test::write_file(bin + "/zenity", "#!/bin/sh\n");
  EXPECT_EQ(rg_host_load_stretch(&h), 0);
  EXPECT_EQ(message(), "No file dialog found " EM " install zenity or kdialog");
}

TEST_F(HostFiles, SaveAsEndsTheNameInCsv) {
  struct name_case {
    std::string chosen, saved, said;
  };
  const std::string d = data + "/";
  const name_case cases[] = {
      {d + "Xylo", d + "Xylo.csv", "Xylo.csv"},
      {d + "Xylo.csv", d + "Xylo.csv", "Xylo.csv"},
      {d + "Xylo.CSV", d + "Xylo.CSV.csv", "Xylo.CSV.csv"},
      {d + kWild + ".txt", d + kWild + ".txt.csv", kWild + ".txt.csv"},
  };
  for (const name_case& c : cases) {
    SCOPED_TRACE(c.chosen);
    table_with(70, -4);
    app.settings.stretch_edited = 1;
    dialog("zenity", c.chosen + "\n");
    ASSERT_EQ(rg_host_save_stretch_as(&h), 1) << message();
    EXPECT_EQ(message(), "Saved stretch table " + c.said);
    EXPECT_EQ(std::string(app.settings.stretch_file), c.saved);
    EXPECT_EQ(app.settings.stretch_edited, 0);
    int8_t back[RG_STRETCH_SIZE] = {};
    EXPECT_EQ(rg_stretch_load(back, c.saved.c_str()), 121);
    EXPECT_EQ(back[70], -4);
  }
}

TEST_F(HostFiles, SaveAsOffersTheLastNameAndReportsAFailure) {
  // No table named yet: the default name in the stretch-tables folder.
  dialog("zenity", "", 1);
  EXPECT_EQ(rg_host_save_stretch_as(&h), 0);
  EXPECT_EQ(argv()[4], "--filename=" + tables + "/Stretch table.csv");
  // The last table's folder and name.
  const std::string last = data + "/" + kWild + "/Old " + kWild + ".csv";
  std::strcpy(app.settings.stretch_file, last.c_str());
  EXPECT_EQ(rg_host_save_stretch_as(&h), 0);
  EXPECT_EQ(argv()[4], "--filename=" + last);
  // A folder that does not exist: nothing is remembered.
  const std::string bad = data + "/no such folder/T.csv";
  dialog("zenity", bad + "\n");
  EXPECT_EQ(rg_host_save_stretch_as(&h), 0);
  EXPECT_EQ(message(), "Could not save " + bad);
  EXPECT_EQ(std::string(app.settings.stretch_file), last);
  EXPECT_FALSE(std::filesystem::exists(settings));
}

// "Save as" with a name typed without ".csv": the dialog confirmed that name,
// so a table already there under the name the program writes stays.
TEST_F(HostFiles, SaveAsNeverReplacesAFileTheDialogDidNotConfirm) {
  struct confirm_case {
    const char* what;
    std::string chosen;  // the dialog's answer
    bool there;          // a table named <chosen>.csv or <chosen> exists
    bool saved;
    std::string said;
  };
  const std::string d = data + "/";
  const confirm_case cases[] = {
      {"typed without .csv, a table there", d + "marimba", true, false,
       "marimba.csv already exists " EM " not replaced; to replace it, choose it by its full name"},
      {"typed without .csv, nothing there", d + "xylo", false, true, "Saved stretch table xylo.csv"},
      {"the full name, confirmed", d + "vibes.csv", true, true, "Saved stretch table vibes.csv"},
  };
  for (const confirm_case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string written = ends_with_csv(c.chosen) ? c.chosen : c.chosen + ".csv";
    if (c.there) rg_test::write_file(written, "Note,Cents\nA4,9\n");
    std::strcpy(app.settings.stretch_file, "/before/Before.csv");
    table_with(69, -4);
    dialog("zenity", c.chosen + "\n");
    EXPECT_EQ(rg_host_save_stretch_as(&h), c.saved ? 1 : 0);
    EXPECT_EQ(message(), c.said);
    int8_t back[RG_STRETCH_SIZE] = {};
    rg_stretch_load(back, written.c_str());
    EXPECT_EQ(back[69], c.saved ? -4 : 9);
    EXPECT_EQ(std::string(app.settings.stretch_file), c.saved ? written : "/before/Before.csv");
  }
}

// The working table on a full disk: nothing claims a table that a restart
// would not find.
TEST_F(HostFiles, AWorkingTableThatCannotBeWrittenIsReportedAndNotTakenIntoUse) {
  rg_test::write_file(stretch, "Note,Cents\nC4,1\n");
  const std::string file = data + "/mytable.csv";
  rg_test::write_file(file, "Note,Cents\nA4,3\nC5,-2\n");
  std::strcpy(app.settings.stretch_file, "/before/Before.csv");
  table_with(60, 1);
  dialog("zenity", file + "\n");
  {
    rg_test::file_size_limit full(256);  // below the 122 lines of a table
    EXPECT_EQ(rg_host_load_stretch(&h), 0);
    EXPECT_EQ(message(), "Could not save the stretch table: File too large " EM " mytable.csv not loaded");
    // A cell's edit that cannot be kept says so too.
    table_with(60, 2);
    rg_app_message(&app, "");
    EXPECT_EQ(rg_host_save_stretch(&h), 0);
    EXPECT_EQ(message(), "Could not save the stretch table: File too large");
  }
  EXPECT_EQ(app.stretch[69], 0);
  EXPECT_STREQ(app.settings.stretch_file, "/before/Before.csv");
  EXPECT_EQ(rg_test::read_file(stretch), "Note,Cents\nC4,1\n");
  EXPECT_FALSE(std::filesystem::exists(settings));

  // The table written but not the settings that name it: loaded, and the
  // message says what was not kept.
  const std::string gone = data + "/gone/Ringora.ini";
  h.settings_path = gone.c_str();
  EXPECT_EQ(rg_host_load_stretch(&h), 1);
  EXPECT_EQ(message(),
            "Loaded stretch table mytable.csv (2 notes), but could not save the settings: No such file "
            "or directory");
  EXPECT_EQ(app.stretch[69], 3);
  EXPECT_EQ(std::string(app.settings.stretch_file), file);
}

TEST_F(HostFiles, AFailedSettingsSaveIsPostedOnceWhileItShows) {
  rg_test::write_file(settings, "lock_midi=70\n");
  {
    rg_test::file_size_limit full(256);
    EXPECT_EQ(rg_host_save_settings(&app, settings.c_str()), 0);
    EXPECT_EQ(message(), "Could not save the settings: File too large");
    // The steps of a drag that each save: no new message while it shows.
    const int serial = app.message_serial;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rg_host_save_settings(&app, settings.c_str()), 0);
    EXPECT_EQ(app.message_serial, serial);
    // Once another message took its place, the next failure is told again.
    rg_app_message(&app, "Stretch table on");
    EXPECT_EQ(rg_host_save_settings(&app, settings.c_str()), 0);
    EXPECT_EQ(message(), "Could not save the settings: File too large");
  }
  EXPECT_EQ(rg_test::read_file(settings), "lock_midi=70\n");
  // A save that works says nothing.
  const int serial = app.message_serial;
  EXPECT_EQ(rg_host_save_settings(&app, settings.c_str()), 1);
  EXPECT_EQ(app.message_serial, serial);
}

TEST_F(HostFiles, SaveTapNamesTheFileAndSaysWhereItWent) {
  // No tap yet: quiet says nothing, a request says so.
  const int serial = app.message_serial;
  // The second argument is quiet and the third the time of saving.
  EXPECT_EQ(rg_host_save_tap(&h, 1, 0), 0);
  EXPECT_EQ(app.message_serial, serial);
  EXPECT_EQ(rg_host_save_tap(&h, 0, 0), 0);
  EXPECT_EQ(message(), "No tap to save yet");
  EXPECT_FALSE(std::filesystem::exists(taps));

  // The buffer is handed over to app and not freed here. Length and capacity must both match its
  // 480 floats.
  app.last_tap = new float[480]();
  app.last_tap_len = app.last_tap_cap = 480;
  app.last_result.valid = 1;
  app.last_result.freq_hz = 441.0;
  // Only the last three digits reach the file name: 1007 becomes t007.
  app.reading_serial = 1007;
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 15;
  t.tm_sec = 2;
  // Leaves it to mktime() to find out whether summer time applies, so that the local hour in the
  // file name comes out as 14 in any time zone.
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  ASSERT_EQ(rg_host_save_tap(&h, 0, when), 1);
  // The month field counts from 0, so 2 is March. 441 Hz lies 1200 * log2(441 / 440) = 3.93 cents
  // above A4, written as +3.9c.
  const std::string name = "2026-03-05_141502_t007_A4_+3.9c";
  EXPECT_EQ(message(), "Saved  Saved taps/" + name + ".wav");
  EXPECT_TRUE(std::filesystem::exists(taps + "/" + name + ".wav"));
  EXPECT_TRUE(std::filesystem::exists(taps + "/" + name + ".txt"));
  // Quiet: saved without a word.
  app.reading_serial = 1008;
  rg_app_message(&app, "kept");
  // The time and the pitch are the same as before, so only the serial, now t008, keeps this file
  // apart from the first.
  EXPECT_EQ(rg_host_save_tap(&h, 1, when), 1);
  EXPECT_EQ(message(), "kept");
  EXPECT_TRUE(std::filesystem::exists(taps + "/2026-03-05_141502_t008_A4_+3.9c.wav"));
}

// "Save the last tap" while a measured strike still rings saves that strike,
// the one the view shows; the quiet save of every tap waits until the
// strike is taken.
TEST_F(HostFiles, SaveTheLastTapWritesTheTimpaniStrikeShownWhileItRings) {
  app.settings.view = RG_VIEW_TIMPANI;
  rg_app_apply_settings(&app);
  rg_app_timp_clear(&app);
  rg_test::timpani_shape d3;
  d3.f0_hz = 146.8323839587038;
  std::vector<float> x = rg_test::white_noise(48000, 3e-4, 5);
  rg_test::add_timpani(x, 12000, d3, 48000);
  for (size_t i = 0; i + 480 <= x.size(); i += 480) rg_app_audio(&app, &x[i], 480);
  ASSERT_EQ(app.timp.timp_have_reading, 1);
  EXPECT_EQ(rg_host_save_tap(&h, 1, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(taps));
  ASSERT_EQ(rg_host_save_tap(&h, 0, 0), 1);
  EXPECT_NE(message().find("_timpani_D3_+0.0c.wav"), std::string::npos) << message();
  EXPECT_EQ(app.last_tap_kind, 3);
  EXPECT_EQ(app.timp.strike_at_sample, 12000);
}

TEST_F(HostFiles, SaveTapIntoAFolderThatCannotBeMadeIsReportedEvenQuietly) {
  app.last_tap = new float[480]();
  app.last_tap_len = app.last_tap_cap = 480;
  const std::string blocked = data + "/blocked";
  // A regular file in the place of the parent folder makes creation fail whatever rights the tests
  // run with, where a write-protected folder would not stop root.
  rg_test::write_file(blocked, "a file where the folder would go");
  const std::string folder = blocked + "/Saved taps";
  h.taps_folder = folder.c_str();
  // Quiet holds back the word of success and of a missing tap, but not a failure. The message is
  // cleared in each pass, so the quiet one has to post its own.
  for (int quiet : {0, 1}) {
    rg_app_message(&app, "");
    EXPECT_EQ(rg_host_save_tap(&h, quiet, 0), 0);
    EXPECT_EQ(message(), "Could not save to " + folder);
  }
}

}  // namespace
