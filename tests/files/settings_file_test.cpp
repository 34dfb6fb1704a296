/*
 * Tests how an rg_settings record is written to a file as key=value lines and read back from one.
 * The SettingsFile fixture supplies a temporary folder and a load() helper that writes a text,
 * fills a record with defaults and loads the text over it. Some tests start from a record, save it
 * and compare the lines or the reloaded record; the Loading tests run the kLoads table through
 * load(), one short file text per rule. Expected values often depend on the defaults, so changing
 * a default or a range in the engine means changing this table too.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/settings.h"
#include "files/settings_file.h"
#include "tests/support/files.h"

namespace {

using namespace std::string_literals;

// GoogleTest builds a new fixture object for each test, so no record or path is carried from one
// test to the next.
struct SettingsFile : ::testing::Test {
  // Must stay above dir and path: members are initialised in the order they are declared, and both
  // of those call into tmp.
  rg_test::temp_dir tmp;
  const std::string dir = tmp.path();
  const std::string path = tmp.file("Ringora.ini");
  // An empty dir stops the test here. Going on would turn paths such as dir + "/none.ini" into
  // names at the root of the file system.
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  void write(const std::string& text) { rg_test::write_file(path, text); }
  std::vector<std::string> lines() { return rg_test::read_lines(path); }
  // Overwrites the file at path, so a test that needs other content there has to write it after
  // this call.
  rg_settings load(const std::string& text) {
    write(text);
    rg_settings s;
    // A key that the text doesn't name keeps its default, which is what checks such as lock_midi
    // being 84 or threshold_db being -45 rest on.
    rg_settings_defaults(&s);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and can't be used
    // in a function that returns a record.
    EXPECT_EQ(rg_settings_load_record(&s, path.c_str()), 1);
    return s;
  }
};

TEST_F(SettingsFile, SavesTheFiftyEightLinesInOrder) {
  rg_settings s;
  rg_settings_defaults(&s);
  ASSERT_EQ(rg_settings_save_record(&s, path.c_str()), 1);
  std::vector<std::string> l = lines();
  // Fatal, because the loop below indexes l up to 62 and would read past the end of a shorter
  // file.
  ASSERT_EQ(l.size(), 63u);
  const char* expect[] = {"threshold_db=-45.0",
                          "gain_db=0.0",
                          "taps_per_reading=1",
                          "reso_per_reading=1",
                          "drum_green_c=10",
                          "drum_reso_semis=0",
                          "drum_reso_set=0",
                          "drum_per_reading=1",
                          "drum_lugs=8",
                          "drum_head=0",
                          "drum_target=0",
                          "drum_set_hz_batter=0.00",
                          "drum_set_hz_resonant=0.00",
                          "drum_reso_preset=0",
                          "metal_per_reading=1",
                          "lock=0",
                          "lock_midi=84",
                          "a4_hz=440.0",
                          "a4_secondary_hz=440.0",
                          "autosave=0",
                          "auto_pick=ringing",
                          "view=single",
                          "ref_note=9",
                          "ref_oct=4",
                          "ref_tone=0",
                          "out_volume=60",
                          "output_name=",
                          "live_response=steady",
                          "live_average_ms=1000",
                          "live_display_ms=100",
                          "reso_method=sweep",
                          "stretch_on=0",
                          "stretch_file=",
                          "stretch_edited=0",
                          "long_sound_s=4",
                          "bar_long_sustain=0",
                          "ignore_contact=1",
                          "timpani_attack_skip_ms=0",
                          "multi_select=0",
                          "expect_mode2_semis=24",
                          "expect_mode3_semis=40",
                          "reso_long_sound_s=4",
                          "timp_drum=0",
                          "timp_weight=30",
                          "timp_follow=1",
                          "metal_modes=5",
                          "metal_prefer=lowest",
                          "metal_listen_ms=1500",
                          "metal_bell_listen_ms=1500",
                          "metal_kind=0",
                          "metal_tube_weight=0",
                          "metal_church_weight=0",
                          "metal_floor_db=-30.0",
                          "metal_tube_floor_db=-40.0",
                          "metal_church_floor_db=-40.0",
                          "metal_crot_floor_db=-40.0",
                          "metal_pan_floor_db=-40.0",
                          "input_name=",
                          "cut_length_mm=400.0",
                          "cut_width_mm=60.0",
                          "cut_thickness_mm=22.00",
                          "cut_min_mm=5.00",
                          "cut_material=rosewood"};
  // The order counts as well as the text: a key that moves shows up as a mismatch at each position
  // it shifts.
  for (size_t i = 0; i < 63; ++i) EXPECT_EQ(l[i], expect[i]) << "line " << i + 1;
}

TEST_F(SettingsFile, RoundTripKeepsEveryField) {
  rg_settings s;
  rg_settings_defaults(&s);
  // The values have no more decimals than the file keeps for their key: one for a4_hz, two for
  // drum_set_hz_batter. An a4_hz of 442.55 would come back rounded and fail the byte comparison
  // below. They also lie inside the ranges that loading enforces.
  s.threshold_db = -52.5f;
  s.taps_per_reading = 3;
  s.reso_per_reading = 2;
  s.metal_per_reading = 4;
  s.lock = 1;
  s.lock_midi = 72;
  s.a4_hz = 442.5;
  s.a4_secondary_hz = 415.0;
  s.auto_pick = 1;
  s.view = RG_VIEW_DRUM;
  s.live_response = 0;
  s.reso_method = 1;
  s.metal_prefer = 0;
  s.drum_set_hz_batter = 123.45;
  s.metal_kind = RG_METAL_PAN;
  s.metal_pan_floor_db = -12.5f;
  s.cut_length_mm = 512.5;
  s.cut_thickness_mm = 19.25;
  s.cut_min_mm = 4.5;
  s.cut_material = 3;
  std::strcpy(s.input_name, "USB Mic (2)");
  // Bytes outside ASCII have to pass through both the writer and the loader unchanged.
  std::strcpy(s.output_name, "Speakers \xE2\x80\x93 HDMI");
  std::string longpath = "/home/maker/" + std::string(240, 'p') + ".csv";  // 256 characters
  // 256 characters fit, since stretch_file keeps up to 259 (see
  // VeryLongLineDoesNotSpillIntoTheNextKey).
  std::strcpy(s.stretch_file, longpath.c_str());
  ASSERT_EQ(rg_settings_save_record(&s, path.c_str()), 1);

  rg_settings back;
  rg_settings_defaults(&back);
  ASSERT_EQ(rg_settings_load_record(&back, path.c_str()), 1);
  // Compares the padding and the unused tail of each char array too, not just the values. Both
  // records must therefore start from rg_settings_defaults, and the loader must not leave stray
  // bytes behind a shorter string.
  EXPECT_EQ(std::memcmp(&s, &back, sizeof s), 0);
  EXPECT_EQ(std::string(back.stretch_file), longpath);  // a long path survives the next start
}

// One value per key, off its default and kept by validation, as the file
// spells it. gain_db has none: validation always makes it 0.
const std::map<std::string, std::string> kNonDefault = {
    {"threshold_db", "-52.5"},
    {"taps_per_reading", "3"},
    {"reso_per_reading", "2"},
    {"drum_green_c", "22"},
    {"drum_reso_semis", "-7"},
    {"drum_reso_set", "1"},
    {"drum_per_reading", "5"},
    {"drum_lugs", "12"},
    {"drum_head", "1"},
    {"drum_target", "2"},
    {"drum_set_hz_batter", "123.46"},
    {"drum_set_hz_resonant", "1999.99"},
    {"drum_reso_preset", "1"},
    {"metal_per_reading", "4"},
    {"lock", "1"},
    {"lock_midi", "72"},
    {"a4_hz", "442.5"},
    {"a4_secondary_hz", "415.2"},
    {"autosave", "1"},
    {"auto_pick", "strongest"},
    {"view", "drum"},
    {"ref_note", "11"},
    {"ref_oct", "8"},
    {"ref_tone", "3"},
    {"out_volume", "5"},
    {"output_name", "Speakers \xE2\x80\x93 HDMI"},
    {"live_response", "fast"},
    {"live_average_ms", "2300"},
    {"live_display_ms", "500"},
    {"reso_method", "tap"},
    {"stretch_on", "1"},
    {"stretch_file", "/home/maker/tables/bars one.csv"},
    {"stretch_edited", "1"},
    {"long_sound_s", "7"},
    {"bar_long_sustain", "1"},
    {"ignore_contact", "0"},
    {"timpani_attack_skip_ms", "12"},
    {"multi_select", "2"},
    {"expect_mode2_semis", "19"},
    {"expect_mode3_semis", "31"},
    {"reso_long_sound_s", "9"},
    {"timp_drum", "3"},
    {"timp_weight", "77"},
    {"timp_follow", "0"},
    {"metal_modes", "3"},
    {"metal_prefer", "strongest"},
    {"metal_listen_ms", "2500"},
    {"metal_bell_listen_ms", "1000"},
    {"metal_kind", "4"},
    {"metal_tube_weight", "45"},
    {"metal_church_weight", "99"},
    {"metal_floor_db", "-44.0"},
    {"metal_tube_floor_db", "-12.5"},
    {"metal_church_floor_db", "-33.3"},
    {"metal_crot_floor_db", "-0.5"},
    {"metal_pan_floor_db", "-49.5"},
    {"input_name", "USB Mic (2)"},
    {"cut_length_mm", "512.5"},
    {"cut_width_mm", "45.0"},
    {"cut_thickness_mm", "19.25"},
    {"cut_min_mm", "4.50"},
    {"cut_material", "brass"},
};

// Save, load, save: the file comes back byte for byte, for the defaults and
// with every key off its default. Each file is loaded over a record holding
// the other one's values, so a key the loader forgot shows as a changed line,
// and one the writer forgot as a missing line.
TEST_F(SettingsFile, SaveLoadSaveGivesTheSameBytes) {
  rg_settings d;
  rg_settings_defaults(&d);
  ASSERT_EQ(rg_settings_save_record(&d, path.c_str()), 1);
  const std::string defaults = rg_test::read_file(path);

  std::string changed;
  std::set<std::string> keys;
  // Builds the second file from the lines of the first, so it has the same keys in the same order
  // and only the values differ.
  for (const std::string& line : lines()) {
    const std::string key = line.substr(0, line.find('='));
    keys.insert(key);
    auto it = kNonDefault.find(key);
    if (it == kNonDefault.end()) {
      // A newly saved key lands here until it gets an entry in kNonDefault; only gain_db may go
      // without one.
      EXPECT_EQ(key, "gain_db") << "a saved key with no non-default value in this test";
      changed += line + "\n";
      continue;
    }
    // An entry equal to the default would make both files agree on that key, and a loader that
    // skipped it would go unnoticed.
    EXPECT_NE(line, key + "=" + it->second) << "not off its default";
    changed += key + "=" + it->second + "\n";
  }
  // The opposite direction: an entry whose key is no longer written would otherwise never be
  // looked at.
  for (const auto& kv : kNonDefault) EXPECT_EQ(keys.count(kv.first), 1u) << kv.first << " is not saved";

  // Holds references, so the strings must outlive the loop; defaults and changed are locals of the
  // test and do.
  struct Trip {
    const char* what;
    const std::string& file;
    const std::string& over;
  };
  // Both directions are needed. If the loader skipped lock_midi, the first trip would still save
  // the default 84 and pass, while the second would save 84 where its file says 72.
  for (const Trip& t : {Trip{"defaults", defaults, changed}, Trip{"every key changed", changed, defaults}}) {
    SCOPED_TRACE(t.what);
    rg_settings s = load(t.over);
    // Has to follow load(), which has just put the other text into the same file.
    write(t.file);
    ASSERT_EQ(rg_settings_load_record(&s, path.c_str()), 1);
    ASSERT_EQ(rg_settings_save_record(&s, path.c_str()), 1);
    EXPECT_EQ(rg_test::read_file(path), t.file);
  }
}

TEST_F(SettingsFile, MissingFileLeavesRecordUntouched) {
  rg_settings s;
  rg_settings_defaults(&s);
  // Off the default of -45, so a loader that reset the record before failing to open the file
  // would be caught.
  s.threshold_db = -60;
  EXPECT_EQ(rg_settings_load_record(&s, (dir + "/none.ini").c_str()), 0);
  EXPECT_FLOAT_EQ(s.threshold_db, -60);
}

TEST_F(SettingsFile, UnwritableFileIsReportedToTheCaller) {
  rg_settings s;
  rg_settings_defaults(&s);
  // The parent folders don't exist, and the save is expected to return 0 instead of creating them.
  EXPECT_EQ(rg_settings_save_record(&s, (dir + "/no/such/folder/x.ini").c_str()), 0);
}

// One row of the loading table: a label, the file text, and a check that runs on the loaded
// record. The checks are lambdas without captures, which is what lets them convert to a plain
// function pointer.
struct LoadCase {
  const char* what;
  // Becomes a std::string up to its first zero byte, so a text that must contain one needs a
  // string with a length, as in ZeroByteEndsTheLinesTextAndNeverTheLine.
  const char* text;
  void (*check)(const rg_settings&);
};

// GoogleTest finds this by argument lookup and prints the label; without it, a failing case would
// be shown as the raw bytes of the struct.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

class Loading : public SettingsFile, public ::testing::WithParamInterface<LoadCase> {};

// load() also expects a return of 1, so every row, even the empty file, must count as a successful
// load.
TEST_P(Loading, ReadsAsTheRulesSay) { GetParam().check(load(GetParam().text)); }

// Numbers are read first and brought into range afterwards, and the expected values show both
// steps. For example, lock_midi=0x40 reads as 0, because the number ends at the x, and is then
// raised to 12, the lowest value allowed.
const LoadCase kLoads[] = {
    {"clamped on load", "threshold_db=-100\na4_hz=500\n",
     [](const rg_settings& s) {
       // The nearest end of the range is taken: -100 rises to -80, and 500 drops to 480.
       EXPECT_FLOAT_EQ(s.threshold_db, -80);
       EXPECT_EQ(s.a4_hz, 480);
     }},
    {"old file: per-reading from taps", "taps_per_reading=3\n",
     [](const rg_settings& s) {
       EXPECT_EQ(s.taps_per_reading, 3);
       // Without keys of their own, these two take over the value of taps_per_reading, not their
       // default of 1.
       EXPECT_EQ(s.reso_per_reading, 3);
       EXPECT_EQ(s.metal_per_reading, 3);
     }},
    {"explicit per-reading kept", "taps_per_reading=3\nreso_per_reading=2\n",
     [](const rg_settings& s) {
       EXPECT_EQ(s.reso_per_reading, 2);
       EXPECT_EQ(s.metal_per_reading, 3);
     }},
    {"old metal keys: church bell", "metal_kind=4\nmetal_tubes=1\nmetal_bell_type=1\n",
     [](const rg_settings& s) { EXPECT_EQ(s.metal_kind, RG_METAL_CHURCH); }},
    {"old metal keys: tubes", "metal_tubes=1\nmetal_bell_type=0\n",
     [](const rg_settings& s) { EXPECT_EQ(s.metal_kind, RG_METAL_TUBE); }},
    {"old metal keys: plates", "metal_kind=3\nmetal_tubes=0\n",
     [](const rg_settings& s) { EXPECT_EQ(s.metal_kind, RG_METAL_PLATE); }},
    {"old bell floor", "metal_bell_floor_db=-22.5\n",
     [](const rg_settings& s) {
       // One old key fills three of the floors; the pan floor is not among them and keeps its
       // default of -40.
       EXPECT_FLOAT_EQ(s.metal_tube_floor_db, -22.5);
       EXPECT_FLOAT_EQ(s.metal_church_floor_db, -22.5);
       EXPECT_FLOAT_EQ(s.metal_crot_floor_db, -22.5);
       EXPECT_FLOAT_EQ(s.metal_pan_floor_db, -40);
     }},
    {"crlf view", "view=drum\r\n", [](const rg_settings& s) { EXPECT_EQ(s.view, RG_VIEW_DRUM); }},
    {"unknown view", "view=piano\n", [](const rg_settings& s) { EXPECT_EQ(s.view, RG_VIEW_SINGLE); }},
    {"space before = is another key", "threshold_db =-60\n",
     [](const rg_settings& s) { EXPECT_FLOAT_EQ(s.threshold_db, -45); }},
    {"gain ignored", "gain_db=12.0\n", [](const rg_settings& s) { EXPECT_EQ(s.gain_db, 0.0f); }},
    {"nan reads as 0", "a4_hz=nan\nthreshold_db=nan\nmetal_floor_db=nan\n",
     [](const rg_settings& s) {
       // The 0 that nan turns into is still clamped: up to 400 for a4_hz, down to -3 for
       // threshold_db, while metal_floor_db may be 0 and keeps it.
       EXPECT_EQ(s.a4_hz, 400);
       EXPECT_FLOAT_EQ(s.threshold_db, -3);
       EXPECT_FLOAT_EQ(s.metal_floor_db, 0);
     }},
    {"inf reads as 0", "a4_secondary_hz=inf\ndrum_set_hz_batter=-inf\nthreshold_db=infinity\n",
     [](const rg_settings& s) {
       EXPECT_EQ(s.a4_secondary_hz, 400);
       EXPECT_EQ(s.drum_set_hz_batter, 0);
       EXPECT_FLOAT_EQ(s.threshold_db, -3);
     }},
    {"huge exponent stays in range", "a4_hz=1e999\ndrum_set_hz_resonant=1e999\nlock_midi=99999999999\n",
     [](const rg_settings& s) {
       EXPECT_EQ(s.a4_hz, 480);
       // Unlike a4_hz, a value that is too large here falls back to 0 and not to the top of a
       // range.
       EXPECT_EQ(s.drum_set_hz_resonant, 0);
       // 99999999999 doesn't fit in 32 bits; it must end at the upper limit of 132, not wrap round
       // to some other note.
       EXPECT_EQ(s.lock_midi, 132);
     }},
    {"leading blanks, trailing junk", "a4_hz= \t 441.5Hz\ntaps_per_reading=  4 taps\n",
     [](const rg_settings& s) {
       // Spaces and tabs before the number are skipped, and reading stops at the first character
       // that can't belong to it, so the unit is dropped.
       EXPECT_EQ(s.a4_hz, 441.5);
       EXPECT_EQ(s.taps_per_reading, 4);
     }},
    {"exponent and fraction forms", "a4_hz=4.42e2\na4_secondary_hz=.43e3x\nthreshold_db=-5.e1\n",
     [](const rg_settings& s) {
       EXPECT_EQ(s.a4_hz, 442);
       // A number may start with its decimal point: .43e3 is 430, and the x ends it.
       EXPECT_EQ(s.a4_secondary_hz, 430);
       EXPECT_FLOAT_EQ(s.threshold_db, -50);
     }},
    {"hex is no number", "lock_midi=0x40\n", [](const rg_settings& s) { EXPECT_EQ(s.lock_midi, 12); }},
    {"flags from any non-zero", "lock=7\nautosave=-1\nstretch_on=0\n",
     [](const rg_settings& s) {
       // Stored as exactly 1, whatever non-zero number the file held, -1 included.
       EXPECT_EQ(s.lock, 1);
       EXPECT_EQ(s.autosave, 1);
       EXPECT_EQ(s.stretch_on, 0);
     }},
    {"words", "auto_pick=strongest\nlive_response=fast\nreso_method=tap\nmetal_prefer=strongest\n",
     [](const rg_settings& s) {
       EXPECT_EQ(s.auto_pick, 1);
       EXPECT_EQ(s.live_response, 0);
       EXPECT_EQ(s.reso_method, 1);
       // The same word maps to different numbers: strongest is 1 for auto_pick but 0 for
       // metal_prefer.
       EXPECT_EQ(s.metal_prefer, 0);
     }},
    {"word mismatch", "auto_pick=Strongest\nlive_response=FAST\n",
     [](const rg_settings& s) {
       // Words are matched with their case, so both keys end up at their default, ringing (0) and
       // steady (1).
       EXPECT_EQ(s.auto_pick, 0);
       EXPECT_EQ(s.live_response, 1);
     }},
    {"last value wins", "lock_midi=60\nlock_midi=70\n", [](const rg_settings& s) { EXPECT_EQ(s.lock_midi, 70); }},
    {"names cut at 63",
     "input_name="
     "0123456789012345678901234567890123456789012345678901234567890123456789\n",
     [](const rg_settings& s) { EXPECT_EQ(std::strlen(s.input_name), 63u); }},
    {"value with = inside", "input_name=Mic=A\n", [](const rg_settings& s) { EXPECT_STREQ(s.input_name, "Mic=A"); }},
    {"garbage and binary lines skipped", "\x01\x02\xff\xfe garbage\n\n=\nlock_midi\nlock_midi=60\n\x00\x01zz\n",
     [](const rg_settings& s) {
       // The bare lock_midi has no = and sets nothing; the proper line after it must still be
       // read.
       EXPECT_EQ(s.lock_midi, 60);
       EXPECT_EQ(s.taps_per_reading, 1);
     }},
    {"truncated last line", "lock_midi=60\nthreshold_db=-5",
     [](const rg_settings& s) {
       EXPECT_EQ(s.lock_midi, 60);
       // The last line counts without a newline, so a value cut short is taken as it stands: -5
       // lies within -80 to -3 and is kept.
       EXPECT_FLOAT_EQ(s.threshold_db, -5);
     }},
    {"empty file", "",
     [](const rg_settings& s) {
       rg_settings d;
       rg_settings_defaults(&d);
       // Also shows that the defaults pass validation unchanged, since a value moved by clamping
       // would differ here.
       EXPECT_EQ(std::memcmp(&s, &d, sizeof d), 0);
     }},
};

// Test names may hold only letters, digits and underscores, so each other character becomes an
// underscore: "old bell floor" gives old_bell_floor. Labels must still differ after that, because
// GoogleTest refuses duplicate names.
INSTANTIATE_TEST_SUITE_P(Settings, Loading, ::testing::ValuesIn(kLoads), [](const auto& info) {
  std::string n;
  // The cast matters: isalnum is undefined for a negative char.
  for (const char* c = info.param.what; *c; ++c) n += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return n;
});

TEST_F(SettingsFile, VeryLongLineDoesNotSpillIntoTheNextKey) {
  // A 256-byte piece reader would take the tail of this line as a line of its own.
  std::string text = "stretch_file=" + std::string(600, 'a') + "lock_midi=60\nthreshold_db=-50\n";
  rg_settings s = load(text);
  EXPECT_EQ(s.lock_midi, 84);
  // The value is everything after the first =, the lock_midi text included, cut to the 259
  // characters that the field keeps.
  EXPECT_EQ(std::strlen(s.stretch_file), 259u);
  EXPECT_FLOAT_EQ(s.threshold_db, -50);
}

// The s suffix gives the literal its full length; as a plain C string it would end at the first
// zero byte, and the later lines would never reach the file.
TEST_F(SettingsFile, ZeroByteEndsTheLinesTextAndNeverTheLine) {
  // The text before the zero is the value; the next line is a line of its own.
  rg_settings s = load("view=resonator\0junk\nthreshold_db=-20\ninput_name=Mic\0 (2)\n"s);
  EXPECT_EQ(s.view, RG_VIEW_RESONATOR);
  EXPECT_FLOAT_EQ(s.threshold_db, -20);
  EXPECT_STREQ(s.input_name, "Mic");
}

TEST_F(SettingsFile, FolderCannotBeReadAndLeavesTheRecord) {
  rg_settings s;
  rg_settings_defaults(&s);
  s.lock_midi = 70;
  // Cleared before each call, so that the errno checked afterwards can't be left over from earlier
  // code. Both calls return 0, and errno alone tells a folder from a missing file.
  errno = 0;
  EXPECT_EQ(rg_settings_load_record(&s, dir.c_str()), 0);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(s.lock_midi, 70);
  errno = 0;
  EXPECT_EQ(rg_settings_load_record(&s, (dir + "/none.ini").c_str()), 0);
  EXPECT_EQ(errno, ENOENT);
}

// A line break inside a name would start a new line in the file, and the rest of the name would be
// loaded as a setting.
TEST_F(SettingsFile, DeviceNameCannotInjectLines) {
  rg_settings s;
  rg_settings_defaults(&s);
  std::strcpy(s.input_name, "Evil\nthreshold_db=-3\nx");
  std::strcpy(s.output_name, "Out\r\nview=drum");
  ASSERT_EQ(rg_settings_save_record(&s, path.c_str()), 1);
  std::vector<std::string> l = lines();
  // Still one line per key, so neither name has added a line.
  ASSERT_EQ(l.size(), 63u);
  rg_settings back;
  rg_settings_defaults(&back);
  ASSERT_EQ(rg_settings_load_record(&back, path.c_str()), 1);
  EXPECT_FLOAT_EQ(back.threshold_db, -45);
  EXPECT_EQ(back.view, RG_VIEW_SINGLE);
  // The line breaks are dropped, not replaced, and the text around them closes up.
  EXPECT_STREQ(back.input_name, "Evilthreshold_db=-3x");
}

TEST_F(SettingsFile, EngineRecordForms) {
  rg_app app;
  ASSERT_EQ(rg_app_init(&app, 48000.0), 1);
  app.settings.lock_midi = 70;
  ASSERT_EQ(rg_settings_save(&app, path.c_str()), 1);
  // Changed between the save and the load, so the 70 checked below can only have come from the
  // file.
  app.settings.lock_midi = 90;
  ASSERT_EQ(rg_settings_load(&app, path.c_str()), 1);
  EXPECT_EQ(app.settings.lock_midi, 70);
  rg_app_free(&app);
}

}  // namespace
