// Saved taps: taps struck through the whole engine and saved, then the WAV
// read back byte by byte and the text file line by line; the names a tap is
// saved under; and the failures that must leave no WAV that looks whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/drum.h"
#include "engine/notes.h"
#include "engine/pipeline.h"
#include "files/saved_tap.h"
#include "files/wav.h"
#include "tests/support/files.h"
#include "tests/support/signals.h"
#include "tests/support/timpani_signals.h"

namespace {

// The stem save() passes for each tap. It is fixed so that the tests can write out the expected
// names whole; StemCarriesTimeAndSerial shows how such a stem is made from a time and a serial.
constexpr const char* kStem = "2026-03-05_141502_t007";

// Each byte goes through uint8_t first, because char may be signed: a byte of 0x80 would widen to
// 0xFFFFFF80 and spoil the bytes above it. The bytes 80 BB 00 00 give 0xBB80, which is 48000.
// Nothing checks the length here, so the caller must know that `at` + 3 lies within the string.
uint32_t le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

// The keys keep the order and any repeats of the lines, so comparing them with an expected list
// also checks the order in the file. A line without '=' comes back whole, because substr takes
// npos as "to the end", and so shows up as a wrong key.
std::vector<std::string> keys_of(const std::vector<std::string>& lines) {
  std::vector<std::string> keys;
  for (const std::string& l : lines) keys.push_back(l.substr(0, l.find('=')));
  return keys;
}
// Splits at the first '=', so a value may hold more of them. Lines without one are dropped, and of
// a repeated key the last value stays. Reading a key that is not there with [] gives an empty
// string rather than a failure, so whether a line exists is checked with keys_of or count.
std::map<std::string, std::string> values_of(const std::vector<std::string>& lines) {
  std::map<std::string, std::string> v;
  for (const std::string& l : lines) {
    size_t eq = l.find('=');
    if (eq != std::string::npos) v[l.substr(0, eq)] = l.substr(eq + 1);
  }
  return v;
}
// With the error code given, a folder that cannot be opened yields an empty list instead of an
// exception. The names are sorted because a directory is listed in no set order, and the tests
// compare whole lists.
std::vector<std::string> files_in(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The loudest frequency between lo and hi Hz in the 0.8 s from `from` on
// (Hann window, the Goertzel recurrence): a scan in 0.5 Hz steps, then a
// golden-section refinement around the best.
double loudest_hz(const std::vector<float>& x, int from, double rate, double lo, double hi) {
  // At 48000 Hz this is 38400 samples, or whatever is left after `from` if that is less. A
  // recording that ends at or before `from` gives 0, which is no frequency in the range asked for.
  const int n = std::min(int(x.size()) - from, int(0.8 * rate));
  if (n <= 0) return 0;
  std::vector<double> w(static_cast<size_t>(n));
  // The window keeps the side lobes of one tone from shifting the peak of another. Over 0.8 s its
  // main lobe is about 5 Hz wide between the nulls (4 / 0.8), so the 0.5 Hz scan below cannot step
  // over a peak.
  for (int i = 0; i < n; ++i) w[size_t(i)] = (0.5 - 0.5 * std::cos(2 * M_PI * (i + 0.5) / n)) * x[size_t(from + i)];
  // The squared magnitude at f from the last two states of the recurrence. Here f need not fall on
  // a whole number of cycles in the window, which is what lets the refinement below try any
  // frequency between the scan steps.
  const auto power = [&](double f) {
    const double k = 2 * std::cos(2 * M_PI * f / rate);
    double s1 = 0, s2 = 0;
    for (double v : w) {
      const double s0 = v + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
  };
  // Starting below zero lets the first frequency tried become the best so far. If hi is under lo,
  // nothing is tried and lo stays.
  double best = lo, best_p = -1;
  for (double f = lo; f <= hi; f += 0.5)
    if (const double p = power(f); p > best_p) best = f, best_p = p;
  // g is about 0.618. With the scan's best at 150 Hz the bracket runs from 149.5 to 150.5 and the
  // inner points are 149.882 and 150.118. Each pass keeps 0.618 of the bracket and computes one
  // new power, so 1 Hz shrinks below 0.001 Hz in 15 passes. Near D3 that is about 0.01 cent, far
  // finer than the 1 cent the caller allows.
  const double g = (std::sqrt(5.0) - 1) / 2;
  double a = best - 0.5, b = best + 0.5, c = b - g * (b - a), d = a + g * (b - a);
  double pc = power(c), pd = power(d);
  while (b - a > 1e-3) {
    if (pc > pd) {
      // The peak lies below d, so d becomes the upper end and the old c, with its power, serves as
      // the new d. The order matters: b must take d before d is overwritten, and the new c is
      // worked out from the new b.
      b = d, d = c, pd = pc, c = b - g * (b - a), pc = power(c);
    } else {
      // The mirror case: the peak lies above c, so c becomes the lower end and the old d moves
      // into its place with its power before a new d is computed.
      a = c, c = d, pc = pd, d = a + g * (b - a), pd = power(d);
    }
  }
  return (a + b) / 2;
}

// A fresh engine and a temporary folder for each test. A test puts a tap into `app`, through
// strike() or set_last_tap(), then calls save(), which fills `name`; text() and the WAV reads find
// their files by that name, so they come after a save.
struct SavedTap : ::testing::Test {
  rg_app app;
  rg_test::temp_dir dir;
  char name[RG_TAP_NAME_BYTES] = {};

  void SetUp() override {
    ASSERT_EQ(rg_app_init(&app, 48000.0), 1);
    rg_app_apply_settings(&app);
  }
  void TearDown() override { rg_app_free(&app); }
  // Sets the view directly and not through rg_app_enter_view, so nothing a view clears on entry
  // can be counted on. Tests that need a clean start call for it themselves, as with
  // rg_app_timp_clear.
  void view(int v) {
    app.settings.view = v;
    rg_app_apply_settings(&app);
  }
  // A struck tone through the engine in blocks of 480, then silence that
  // ends the tap.
  void strike(std::vector<rg_test::partial> p) {
    rg_test::tap_shape shape;
    shape.preroll_s = 0.2;
    shape.sound_s = 2.0;
    shape.noise_db = -90;
    std::vector<float> x = rg_test::make_tap(p, shape);
    // One second of zeros at 48 kHz. The loop below hands over the last block at its true length,
    // so no sample is dropped when the total is not a multiple of 480.
    x.resize(x.size() + 48000, 0.0f);
    for (size_t i = 0; i < x.size(); i += 480) rg_app_audio(&app, &x[i], int(std::min<size_t>(480, x.size() - i)));
  }
  // A last tap set by hand: n samples and the analysis the engine keeps.
  void set_last_tap(int n, const rg_analysis& a) {
    // The engine's buffer is replaced, not written into, so n may be larger than what it held.
    // delete[] accepts a null pointer, and the new buffer comes from new[] so that a later
    // delete[] matches it.
    delete[] app.last_tap;
    app.last_tap = new float[size_t(n)];
    // A sine of 0.05 radians a sample, about 382 Hz at 48 kHz. It need not agree with the
    // analysis: a tap whose analysis says 440 Hz is still named A4, which shows that the name
    // comes from the result and not from the samples.
    for (int i = 0; i < n; ++i) app.last_tap[i] = float(std::sin(i * 0.05) * 0.25);
    app.last_tap_len = app.last_tap_cap = n;
    // Kind 0 is the tap described by last_result. The tests find kind 3 after a timpani strike and
    // 4 after struck metal, and those are named and described from their own results.
    app.last_tap_kind = 0;
    app.last_result = a;
  }
  // Returns 1 when the WAV was saved, even if the text file was not. On 0 with nothing to save,
  // `name` is emptied, so a name from an earlier save does not linger.
  int save(const std::string& folder) { return rg_app_save_last_tap(&app, folder.c_str(), kStem, name, sizeof name); }
  std::vector<std::string> text() { return rg_test::read_lines(dir.file(std::string(name) + ".txt")); }
};

TEST_F(SavedTap, WavHoldsTheLastTapInTheSavedLayout) {
  rg_analysis a{};
  a.valid = 1;
  a.freq_hz = 440.0;
  set_last_tap(48000, a);
  ASSERT_EQ(save(dir.path()), 1);
  const std::string b = rg_test::read_file(dir.file(std::string(name) + ".wav"));
  // The header is 58 bytes: 12 for RIFF and WAVE, 26 for the format chunk with its 18-byte body,
  // 12 for fact and 8 for the data chunk's head. Each sample then takes 4 bytes. The test stops
  // here on a wrong size, because the reads below index without checking.
  ASSERT_EQ(b.size(), 58u + 4u * 48000u);
  struct field {
    size_t at;
    int bytes;
    uint32_t value;
  };
  // Offset, width and value of each number in the header. The RIFF size leaves out the first 8
  // bytes of the file: 58 + 192000 - 8 = 192050, written here as 4 * 48000 + 50. The rest says one
  // channel of 32-bit float samples, 4 bytes a frame and 192000 bytes a second.
  const field fields[] = {
      {4, 4, 4 * 48000 + 50}, {16, 4, 18},        {20, 2, 3},  {22, 2, 1}, {24, 4, 48000},
      {28, 4, 4 * 48000},     {32, 2, 4},         {34, 2, 32}, {36, 2, 0}, {42, 4, 4},
      {46, 4, 48000},         {54, 4, 4 * 48000},
  };
  for (const field& f : fields)
    EXPECT_EQ(f.bytes == 4 ? le32(b, f.at) : le16(b, f.at), f.value) << "header field at " << f.at;
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(b.substr(38, 4), "fact");
  EXPECT_EQ(b.substr(50, 4), "data");
  for (int i : {0, 1, 4799, 47999}) {
    float v;
    // The samples start at byte 58, which is not a multiple of 4, so they are copied out rather
    // than read through a float pointer. The values must match exactly, since floats are stored
    // without rounding.
    std::memcpy(&v, b.data() + 58 + 4 * i, 4);
    EXPECT_EQ(v, app.last_tap[i]) << "sample " << i;
  }
}

TEST_F(SavedTap, SingleToneTapIsNamedByItsNoteAndDescribedLineByLine) {
  strike({{441.0, 0.5, 0.5}});
  ASSERT_EQ(app.last_result.valid, 1) << app.message;
  ASSERT_EQ(save(dir.path()), 1);
  // 441 Hz is A4 +3.93 c at 440 Hz.
  EXPECT_STREQ(name, "2026-03-05_141502_t007_A4_+3.9c");
  const std::vector<std::string> lines = text();
  std::vector<std::string> keys = {
      "sample_rate", "preroll_samples", "threshold_db", "gain_db",   "a4_hz",     "mode",
      "stretch_on",  "valid",           "error",        "freq_hz",   "coarse_hz", "decay_ms",
      "snr_db",      "fit_quality",     "cycles_used",  "window_ms", "clipped",   "ignore_contact",
  };
  // This line is written only when some contact sound was skipped, so the expected list follows
  // the engine's own result instead of fixing it either way.
  if (app.last_result.contact_skip_ms > 0) keys.push_back("contact_skip_ms");
  EXPECT_EQ(keys_of(lines), keys);
  auto v = values_of(lines);
  EXPECT_EQ(v["sample_rate"], "48000");
  EXPECT_EQ(v["preroll_samples"], std::to_string(app.detector.preroll));
  EXPECT_EQ(v["a4_hz"], "440.0");
  EXPECT_EQ(v["mode"], "auto-ringing");
  EXPECT_EQ(v["valid"], "1");
  EXPECT_EQ(v["error"], "0");
  EXPECT_NEAR(std::stod(v["freq_hz"]), 441.0, 0.001);
  char f[32];
  // The check above ties the value to the tone that was struck, within 0.001 Hz; this one ties the
  // text to the engine's result, digit for digit at four decimals.
  std::snprintf(f, sizeof f, "%.4f", app.last_result.freq_hz);
  EXPECT_EQ(v["freq_hz"], f);
  EXPECT_EQ(v["ignore_contact"], app.params.skip_contact ? "auto" : "off");
  for (const std::string& l : lines) EXPECT_EQ(l.find_first_of("\r\t"), std::string::npos) << l;
}

// The signal-to-noise ratio is written when the pre-roll showed the noise
// floor, and left empty (not known) when it could not, never as 0 dB.
TEST_F(SavedTap, SnrIsWrittenOnlyWhenKnown) {
  for (int known : {1, 0}) {
    SCOPED_TRACE(known);
    rg_analysis a{};
    a.valid = 1;
    a.freq_hz = 440.0;
    // The ratio is set in both passes, so the empty value in the second shows that snr_known alone
    // decides. 61.25 is exact in binary and lies half-way between two tenths; printing rounds it
    // to the even one, hence 61.2.
    a.snr_db = 61.25;
    a.snr_known = known;
    set_last_tap(48000, a);
    ASSERT_EQ(save(dir.path()), 1);
    EXPECT_EQ(values_of(text())["snr_db"], known ? "61.2" : "");
  }
}

TEST_F(SavedTap, MultiToneTapListsEveryMode) {
  view(RG_VIEW_MULTI);
  strike({{400.0, 0.4, 0.8}, {1600.0, 0.2, 0.5}, {3600.0, 0.1, 0.3}});
  ASSERT_GE(app.last_mode_count, 2) << app.message;
  ASSERT_EQ(save(dir.path()), 1);
  const std::vector<std::string> lines = text();
  std::vector<std::string> keys = {
      "sample_rate", "preroll_samples", "threshold_db", "gain_db",   "a4_hz",     "mode",
      "stretch_on",  "valid",           "error",        "freq_hz",   "coarse_hz", "decay_ms",
      "snr_db",      "fit_quality",     "cycles_used",  "window_ms", "clipped",   "ignore_contact",
  };
  if (app.last_result.contact_skip_ms > 0) keys.push_back("contact_skip_ms");
  keys.push_back("view");
  keys.push_back("modes");
  // Modes are numbered from 1 in the text and from 0 in the array. Each mode may carry a contact
  // line of its own, which follows its three others.
  for (int m = 1; m <= app.last_mode_count; ++m) {
    for (const char* k : {"_hz", "_decay_ms", "_fit"}) keys.push_back("mode" + std::to_string(m) + k);
    if (app.last_modes[m - 1].contact_skip_ms > 0) keys.push_back("mode" + std::to_string(m) + "_contact_skip_ms");
  }
  EXPECT_EQ(keys_of(lines), keys);
  auto v = values_of(lines);
  EXPECT_EQ(v["view"], "multi");
  EXPECT_EQ(v["modes"], std::to_string(app.last_mode_count));
  EXPECT_NEAR(std::stod(v["mode1_hz"]), 400.0, 0.01);
  EXPECT_NEAR(std::stod(v["mode2_hz"]), 1600.0, 0.05);
  // The name is the first mode's note: G4 is 392 Hz, so 400 Hz is G4 +35.0 c.
  EXPECT_STREQ(name, "2026-03-05_141502_t007_G4_+35.0c");
}

// Drum head tune: a centre hit that sets the drum's note, then lug 1 of the
// batter head, each saved with what it was taken for and the drum after it.
TEST_F(SavedTap, DrumTapsSayWhatTheyWereTakenFor) {
  view(RG_VIEW_DRUM);
  // The strike after this call is taken as the centre hit, and the next one as lug 1 with no
  // further call, as the `tapped` lines below show.
  rg_app_drum_advance(&app);
  strike({{150.0, 0.4, 0.5}});
  ASSERT_EQ(app.drum.drum_note_hz > 0, true) << app.message;
  ASSERT_EQ(save(dir.path()), 1);
  EXPECT_STREQ(name, "2026-03-05_141502_t007_drum_centre_D3_+37.0c");
  std::vector<std::string> lines = text();
  // The lines both drum taps share, up to `tapped`. After it a centre hit has the drum's note and
  // a lug hit its head and target; then both go on with drum_keys. Unlike a single-tone tap there
  // is no ignore_contact line.
  const std::vector<std::string> analysis_keys = {
      "sample_rate", "preroll_samples", "threshold_db", "gain_db",   "a4_hz",    "mode",   "stretch_on",
      "valid",       "error",           "freq_hz",      "coarse_hz", "decay_ms", "snr_db", "fit_quality",
      "cycles_used", "window_ms",       "clipped",      "view",      "tapped"};
  const std::vector<std::string> drum_keys = {"lugs",          "reso_preset",      "ratio",          "drum_note_now_hz",
                                              "centre_hit_hz", "taps_per_reading", "batter_lugs_hz", "resonant_lugs_hz",
                                              "lug_band_hz",   "lug_level_db",     "strongest_hz",   "message"};
  std::vector<std::string> keys = analysis_keys;
  keys.push_back("drum_note_hz");
  keys.insert(keys.end(), drum_keys.begin(), drum_keys.end());
  if (app.last_result.contact_skip_ms > 0) keys.push_back("contact_skip_ms");
  EXPECT_EQ(keys_of(lines), keys);
  auto v = values_of(lines);
  EXPECT_EQ(v["view"], "drum");
  EXPECT_EQ(v["tapped"], "centre");
  EXPECT_EQ(v["drum_note_hz"], "0.0000");  // the note this hit set was not there before it
  // The nearest note to the 150 Hz hit, not the hit itself: D3 is 146.8324 Hz, and 150 Hz lies
  // 37.0 cents above it, which is the figure in the name.
  EXPECT_EQ(v["drum_note_now_hz"], "146.8324");
  EXPECT_EQ(v["ratio"], "0.0000");  // no lug yet
  EXPECT_EQ(v["batter_lugs_hz"], "0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000");
  EXPECT_EQ(v["lug_band_hz"], "0.00 0.00");  // no band for a centre hit
  EXPECT_EQ(v["message"],
            "The drum gives D3 +37 c now: its note is set to the nearest note - change it at the top right");

  // 247 Hz lies inside the band for lugs that the 150 Hz centre hit gives, 172.5 to 375 Hz. It is
  // B3 (246.94 Hz) and 0.4 cents.
  strike({{247.0, 0.4, 0.35}});
  ASSERT_EQ(app.drum.lug_hz[0][0] > 0, true) << app.message;
  ASSERT_EQ(save(dir.path()), 1);
  EXPECT_STREQ(name, "2026-03-05_141502_t007_drum_lug1B_B3_+0.4c");
  lines = text();
  keys = analysis_keys;
  keys.insert(keys.end(), {"head", "lug_target_hz"});
  keys.insert(keys.end(), drum_keys.begin(), drum_keys.end());
  if (app.last_result.contact_skip_ms > 0) keys.push_back("contact_skip_ms");
  EXPECT_EQ(keys_of(lines), keys);
  v = values_of(lines);
  EXPECT_EQ(v["tapped"], "lug 1");
  EXPECT_EQ(v["head"], "batter");
  EXPECT_EQ(v["lug_target_hz"], "0.0000");  // the head had no reading before it
  EXPECT_EQ(v["lugs"], "8");
  EXPECT_EQ(v["taps_per_reading"], "1");
  EXPECT_EQ(v["lug_band_hz"], "172.50 375.00");  // 1.15 and 2.5 times the centre hit
  EXPECT_EQ(v["batter_lugs_hz"].substr(0, 8), "247.000 ");
  EXPECT_NEAR(std::stod(v["ratio"]), 247.0 / 150.0, 1e-3);
  EXPECT_EQ(v["resonant_lugs_hz"], "0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000");
  EXPECT_EQ(v["message"], "");
}

TEST_F(SavedTap, MetalStrikeListsTheModesItShows) {
  view(RG_VIEW_METALS);
  app.settings.metal_kind = RG_METAL_PLATE;
  rg_app_apply_settings(&app);
  rg_app_metal_rebell(&app);
  strike({{440.0, 0.4, 0.9}, {1210.0, 0.25, 0.6}, {2370.0, 0.15, 0.4}});
  ASSERT_EQ(app.last_tap_kind, 4);
  const int n = app.metal.shown_count;
  // The number of modes shown goes into the name as well as the lines, so it is taken from the
  // engine. At least two are needed for the mode2_hz check below.
  ASSERT_GE(n, 2) << app.message;
  ASSERT_EQ(save(dir.path()), 1);
  EXPECT_EQ(std::string(name), std::string(kStem) + "_metal_A4_+0.0c_" + std::to_string(n) + "modes");
  const std::vector<std::string> lines = text();
  std::vector<std::string> keys = {"sample_rate", "preroll_samples", "threshold_db", "gain_db",   "a4_hz",
                                   "kind",        "modes_asked",     "prefer",       "listen_ms", "modes"};
  for (int m = 1; m <= n; ++m)
    for (const char* k : {"_hz", "_decay_ms", "_fit"}) keys.push_back("mode" + std::to_string(m) + k);
  EXPECT_EQ(keys_of(lines), keys);
  auto v = values_of(lines);
  EXPECT_EQ(v["kind"], "struck metal");
  EXPECT_EQ(v["modes_asked"], std::to_string(app.settings.metal_modes));
  EXPECT_EQ(v["prefer"], app.settings.metal_prefer ? "lowest" : "strongest");
  EXPECT_EQ(v["listen_ms"], std::to_string(app.settings.metal_listen_ms));
  EXPECT_EQ(v["modes"], std::to_string(n));
  EXPECT_NEAR(std::stod(v["mode1_hz"]), 440.0, 0.01);
  EXPECT_NEAR(std::stod(v["mode2_hz"]), 1210.0, 0.05);

  // The bells, crotales and pans listen for a time of their own.
  app.settings.metal_kind = RG_METAL_CHURCH;
  // Nothing is struck again: the same tap is saved once more, so kind and listening time are read
  // from the settings as they stand at the save, not as they were at the strike.
  app.settings.metal_bell_listen_ms = 2500;
  ASSERT_EQ(save(dir.path()), 1);
  EXPECT_EQ(values_of(text())["listen_ms"], "2500");

  // A strike whose modes all lie under the floor shows none.
  app.metal.shown_count = 0;
  ASSERT_EQ(save(dir.path()), 1);
  EXPECT_EQ(std::string(name), std::string(kStem) + "_metal-no-reading");
  EXPECT_EQ(values_of(text())["modes"], "0");
}

TEST_F(SavedTap, TimpaniStrikeCarriesItsMeasurementAndBlend) {
  view(RG_VIEW_TIMPANI);
  rg_app_timp_clear(&app);
  rg_test::timpani_shape s;
  s.f0_hz = 146.8323839587038;  // D3
  std::vector<float> x = rg_test::white_noise(int(2.0 * 48000), 3e-4, 5);
  rg_test::add_timpani(x, 24000, s, 48000);
  // Only whole blocks are fed. The 2 s signal is 96000 samples, exactly 200 blocks, with the
  // strike at sample 24000, so the engine hears 1.5 s of ring.
  for (size_t i = 0; i + 480 <= x.size(); i += 480) rg_app_audio(&app, &x[i], 480);
  ASSERT_EQ(app.last_tap_kind, 3);
  ASSERT_EQ(app.timp.sustain_state, RG_TIMP_SUSTAIN_MEASURED);
  ASSERT_EQ(save(dir.path()), 1);
  EXPECT_EQ(std::string(name), std::string(kStem) + "_timpani_D3_+0.0c");
  const std::vector<std::string> lines = text();
  std::vector<std::string> keys = {"sample_rate",
                                   "preroll_samples",
                                   "threshold_db",
                                   "gain_db",
                                   "a4_hz",
                                   "kind",
                                   "strike_at_sample",
                                   "mode",
                                   "drum",
                                   "weight",
                                   "stretch_on",
                                   "attack_skip_ms",
                                   "attack_clamp",
                                   "middle_hz",
                                   "sustain_late_hz",
                                   "sustain_state",
                                   "strike_reading_hz",
                                   "shares_attack_middle_sustain",
                                   "valid",
                                   "error",
                                   "principal_hz",
                                   "settled_hz",
                                   "attack_hz",
                                   "attack_minus_middle_cents",
                                   "attack_raw_minus_middle_cents",
                                   "have_attack",
                                   "attack_clipped",
                                   "clipped",
                                   "partners",
                                   "ratios",
                                   "level_db",
                                   "thump_hz",
                                   "joint_modes",
                                   "before_taken_away",
                                   "peak_amp",
                                   "noise_amp"};
  // How many tones were sounding before the strike depends on the measurement, so their lines are
  // counted from it; the curve lines always come last.
  for (int k = 1; k <= app.timp.timp_saved.before.count; ++k) keys.push_back("before_tone" + std::to_string(k) + "_hz");
  keys.push_back("curve_hz");
  keys.push_back("curve_t_s");
  EXPECT_EQ(keys_of(lines), keys);
  auto v = values_of(lines);
  EXPECT_EQ(v["kind"], "timpani strike");
  EXPECT_EQ(v["strike_at_sample"], std::to_string(app.timp.strike_at_sample));
  EXPECT_EQ(v["preroll_samples"], v["strike_at_sample"]);  // where the strike sits in the recording
  EXPECT_EQ(v["mode"], "auto");
  EXPECT_EQ(v["sustain_state"], "1");
  EXPECT_EQ(v["shares_attack_middle_sustain"], "0.090 0.420 0.490");
  EXPECT_NEAR(std::stod(v["strike_reading_hz"]), s.f0_hz, 0.001);
  EXPECT_EQ(v["partners"], "3");
  EXPECT_EQ(v["attack_clamp"], "1");
  // Sixty curve values and their sixty times, 15 ms to 6 s.
  std::vector<std::string> curve, times;
  for (const char* key : {"curve_hz", "curve_t_s"}) {
    // Character 6 is 'h' in curve_hz and 't' in curve_t_s, which picks the list to fill.
    std::vector<std::string>& out = key[6] == 'h' ? curve : times;
    std::string rest = v[key];
    // Splits at single spaces. For "a b" the first pass takes "a" and moves to index 2; the second
    // finds no space, takes the rest and ends the loop. An empty value would give one empty
    // string, which the size checks below reject.
    for (size_t at = 0; at != std::string::npos;) {
      const size_t sp = rest.find(' ', at);
      out.push_back(rest.substr(at, sp == std::string::npos ? sp : sp - at));
      at = sp == std::string::npos ? sp : sp + 1;
    }
  }
  ASSERT_EQ(curve.size(), 60u);
  ASSERT_EQ(times.size(), 60u);
  EXPECT_EQ(times.front(), "0.0150");
  EXPECT_EQ(times.back(), "6.0000");
  EXPECT_NEAR(std::stod(curve[30]), s.f0_hz, 0.01);

  // A measurement that failed names the strike so and leaves the blend out.
  app.timp.timp_saved.valid = 0;
  app.timp.timp_saved.error = RG_TIMP_NO_PRINCIPAL;
  ASSERT_EQ(save(dir.path()), 1);
  EXPECT_EQ(std::string(name), std::string(kStem) + "_timpani-no-reading");
  auto failed = values_of(text());
  // Asked with count, because [] would give an empty string both for a missing line and for one
  // left blank.
  EXPECT_EQ(failed.count("strike_reading_hz"), 0u);
  EXPECT_EQ(failed["error"], "2");
}

// Two strikes, C3 then D3, and the file pair of each way the last one is
// saved: the recording and its text hold the one strike the view showed,
// named by its strike reading; its frequency, measured in the WAV from the
// line that says where the strike sits, is that strike's.
TEST_F(SavedTap, ATimpaniFilePairHoldsTheStrikeTheViewShows) {
  const double c3 = 130.8127826502993, d3 = 146.8323839587038;
  struct Case {
    const char* name;
    double d3_at_s;  // the second strike
    double save_at_s;
    bool leave;  // the view is left first, then saved
    bool asked;  // "Save the last tap" (else the quiet save of every tap)
    double hz;
    const char* suffix;
  };
  // The first strike is at 0.5 s in each case. In the first two, 0.9 s of the second has been
  // heard and the file must hold D3. In the third the sound stops 50 ms after the second strike,
  // and what was saved must still be C3.
  const Case cases[] = {
      {"Save the last tap 0.9 s after the second strike", 2.0, 2.9, false, true, d3, "_timpani_D3_+0.0c"},
      {"the view left 0.9 s after the second strike", 2.0, 2.9, true, false, d3, "_timpani_D3_+0.0c"},
      {"the first taken at the second, before its sustain", 1.5, 1.55, false, false, c3, "_timpani_C3_+0.0c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the engine is freed and set up again for each; otherwise
    // strikes and results of one case would reach the next.
    TearDown();
    SetUp();
    view(RG_VIEW_TIMPANI);
    rg_app_timp_clear(&app);
    rg_test::timpani_shape first, second;
    first.f0_hz = c3;
    second.f0_hz = d3;
    second.amp = 0.9;  // to stand out of the first's ring
    std::vector<float> x = rg_test::white_noise(int(c.save_at_s * 48000), 3e-4, 5);
    rg_test::add_timpani(x, 24000, first, 48000);
    rg_test::add_timpani(x, int(c.d3_at_s * 48000), second, 48000);
    for (size_t i = 0; i + 480 <= x.size(); i += 480) rg_app_audio(&app, &x[i], 480);
    if (c.leave) {
      view(RG_VIEW_SINGLE);
      const std::vector<float> silence(480, 0.0f);
      // One more block after the change of view, so that the engine has run in the new view before
      // the save. The strike must still be there as kind 3.
      rg_app_audio(&app, silence.data(), 480);
    }
    if (c.asked) rg_app_timp_ready_to_save(&app);  // as the host does for "Save the last tap"
    ASSERT_EQ(app.last_tap_kind, 3);
    ASSERT_EQ(save(dir.path()), 1);
    EXPECT_EQ(std::string(name), std::string(kStem) + c.suffix);

    auto v = values_of(text());
    rg_wav wav;
    ASSERT_EQ(rg_wav_read(dir.file(std::string(name) + ".wav").c_str(), &wav, nullptr, 0), 1);
    const int onset = std::stoi(v["preroll_samples"]);
    EXPECT_EQ(onset, 24000);  // half a second before the strike
    // The 0.8 s from the onset fit before anything else happens: in the third case they end at 1.3
    // s of the signal, and the second strike comes at 1.5 s. The range from 100 to 180 Hz takes in
    // both C3 and D3, so a recording of the wrong strike would be found and miss by 200 cents.
    EXPECT_NEAR(rg_cents(loudest_hz(wav.samples, onset, wav.rate, 100, 180), c.hz), 0.0, 1.0);
    EXPECT_NEAR(rg_cents(std::stod(v["principal_hz"]), c.hz), 0.0, 1.0);
    EXPECT_NEAR(rg_cents(std::stod(v["strike_reading_hz"]), c.hz), 0.0, 1.0);
  }
}

// What a tap's settings and results put in its name and lines.
TEST_F(SavedTap, NamesAndLinesFollowTheTapAndTheSettings) {
  // One tap with its settings and what the save must show. `present` holds whole lines, key and
  // value; `absent` holds keys alone, so it rules the line out whatever its value. `setup` is a
  // plain function pointer, so its lambdas must capture nothing.
  struct tap_case {
    const char* what;
    int view;
    rg_analysis a;
    void (*setup)(rg_app&);
    const char* name_end;
    std::vector<std::string> present, absent;
  };
  auto nothing = [](rg_app&) {};
  rg_analysis sharp{};
  sharp.valid = 1;
  sharp.freq_hz = 440.0 * std::exp2(4.0 / 12.0);  // C♯5
  rg_analysis none{};
  // Only the error is set: valid stays 0 and there is no frequency, so the name must end in
  // no-reading.
  none.error = 4;
  rg_analysis flat_low{};
  flat_low.valid = 1;
  flat_low.freq_hz = 220.0 * std::exp2(-12.3 / 1200.0);
  rg_analysis close = sharp;
  close.close_state = 1;
  close.close_hz = 556.0;
  close.close_db = -6.5;
  close.single_fit = 0.8f;
  // Copied from `sharp` and not from `close`, so only the state differs: 1 writes the second
  // tone's figures, 2 only says that it is uncertain.
  rg_analysis unsure = sharp;
  unsure.close_state = 2;
  unsure.contact_skip_ms = 3.5f;
  const tap_case cases[] = {
      {"a sharp is s", RG_VIEW_SINGLE, sharp, nothing, "_Cs5_+0.0c", {"mode=auto-ringing"}, {"lock_midi"}},
      {"no tone", RG_VIEW_SINGLE, none, nothing, "_no-reading", {"valid=0", "error=4"}, {}},
      {"flat and low", RG_VIEW_SINGLE, flat_low, nothing, "_A3_-12.3c", {}, {}},
      {"locked, strongest ignored",
       RG_VIEW_SINGLE,
       sharp,
       [](rg_app& a) {
         // Both modes are asked for and the lock must win. 73 is the note of the tap itself, four
         // semitones above A4 at 69.
         a.settings.lock = 1;
         a.settings.lock_midi = 73;
         a.settings.auto_pick = 1;
       },
       "_Cs5_+0.0c",
       {"mode=locked", "lock_midi=73"},
       {}},
      {"strongest",
       RG_VIEW_SINGLE,
       sharp,
       [](rg_app& a) { a.settings.auto_pick = 1; },
       "_Cs5_+0.0c",
       {"mode=auto-strongest"},
       {}},
      {"stretch on",
       RG_VIEW_SINGLE,
       sharp,
       [](rg_app& a) { a.settings.stretch_on = 1; },
       "_Cs5_+0.0c",
       {"stretch_on=1"},
       {}},
      {"clock corrected",
       RG_VIEW_SINGLE,
       sharp,
       [](rg_app& a) { rg_app_set_clock(&a, 1, 2.25); },
       "_Cs5_+0.0c",
       {"input_clock_c=2.250", "input_clock_corrected=1"},
       {}},
      {"clock too far out",
       RG_VIEW_SINGLE,
       sharp,
       [](rg_app& a) { rg_app_set_clock(&a, 1, -14.5); },
       "_Cs5_+0.0c",
       {"input_clock_c=-14.500", "input_clock_corrected=0"},
       {}},
      {"no clock estimate", RG_VIEW_SINGLE, sharp, nothing, "_Cs5_+0.0c", {}, {"input_clock_c"}},
      {"close tone found",
       RG_VIEW_SINGLE,
       close,
       nothing,
       "_Cs5_+0.0c",
       {"close_hz=556.0000", "close_db=-6.5", "single_fit=0.8000"},
       {"close_tones"}},
      {"close tones uncertain",
       RG_VIEW_SINGLE,
       unsure,
       nothing,
       "_Cs5_+0.0c",
       {"close_tones=uncertain", "contact_skip_ms=3.5"},
       {"close_hz"}},
      {"contact sound not skipped",
       RG_VIEW_SINGLE,
       sharp,
       [](rg_app& a) { a.settings.ignore_contact = 0; },
       "_Cs5_+0.0c",
       {"ignore_contact=off"},
       {}},
      {"resonator", RG_VIEW_RESONATOR, sharp, nothing, "_Cs5_+0.0c", {"valid=1"}, {"ignore_contact", "view", "modes"}},
  };
  for (const tap_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Settings and clock changes from one case must not carry into the next, so each starts from a
    // new engine. The view and the case's own settings are written first and applied together.
    rg_app_free(&app);
    ASSERT_EQ(rg_app_init(&app, 48000.0), 1);
    app.settings.view = c.view;
    c.setup(app);
    rg_app_apply_settings(&app);
    set_last_tap(960, c.a);
    ASSERT_EQ(save(dir.path()), 1);
    const std::string n = name;
    EXPECT_EQ(n.substr(0, std::strlen(kStem)), kStem);
    EXPECT_EQ(n.substr(std::strlen(kStem)), c.name_end);
    const std::vector<std::string> lines = text();
    auto keys = keys_of(lines);
    for (const std::string& p : c.present) EXPECT_NE(std::find(lines.begin(), lines.end(), p), lines.end()) << p;
    // Keys are compared whole, so ruling out "modes" does not trip over the "mode" line.
    for (const std::string& k : c.absent) EXPECT_EQ(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
  }
}

TEST_F(SavedTap, StemCarriesTimeAndSerial) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  // Months count from 0 here, so 2 is March; years count from 1900.
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 15;
  t.tm_sec = 2;
  char stem[64];
  // The serial is written as its last three digits, padded with zeros: 1007 gives t007 and 12
  // gives t012. Serials a thousand apart therefore differ only by the time in the stem.
  const std::pair<int, const char*> cases[] = {{1007, "2026-03-05_141502_t007"},
                                               {12, "2026-03-05_141502_t012"},
                                               {0, "2026-03-05_141502_t000"},
                                               {999, "2026-03-05_141502_t999"}};
  for (const auto& [serial, want] : cases) {
    rg_saved_tap_stem(stem, sizeof stem, t, serial);
    EXPECT_STREQ(stem, want);
  }
  // The stem is kept to 40 bytes in the name.
  rg_analysis a{};
  a.valid = 1;
  a.freq_hz = 440;
  set_last_tap(10, a);
  const std::string long_stem(60, 'x');
  ASSERT_EQ(rg_app_save_last_tap(&app, dir.path().c_str(), long_stem.c_str(), name, sizeof name), 1);
  EXPECT_EQ(std::string(name), std::string(40, 'x') + "_A4_+0.0c");
}

TEST_F(SavedTap, NothingToSaveWritesNothing) {
  ASSERT_EQ(app.last_tap_len, 0);
  // Filled beforehand, so that the empty name below shows that the save cleared it.
  std::strcpy(name, "stale");
  EXPECT_EQ(save(dir.path()), 0);
  EXPECT_STREQ(name, "");
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST_F(SavedTap, FolderThatIsMissingOrAFileSavesNothing) {
  rg_analysis a{};
  // There is a tap to save, so the zeros below can only come from the folder.
  set_last_tap(480, a);
  EXPECT_EQ(save(dir.file("no such folder")), 0);
  rg_test::write_file(dir.file("plain file"), "x");
  EXPECT_EQ(save(dir.file("plain file")), 0);
  EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"plain file"});
}

// A disk that fills half-way through the WAV: the save fails and leaves
// neither a cut-off WAV nor its temporary file. The file-size limit stands
// in for the full disk (a write past it fails as on a full one).
TEST_F(SavedTap, FullDiskLeavesNoHalfWrittenWav) {
  rg_analysis a{};
  a.valid = 1;
  a.freq_hz = 440;
  set_last_tap(48000, a);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process when a write passes the limit. Ignored, the write
  // fails with an error instead, which is what the save has to handle.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // 65536 bytes, about a third of the 192058 the WAV needs, so the failure comes after much of it
  // is written. Only the soft limit is lowered, which lets the process raise it again afterwards.
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the handler are back, so that the
  // test's own output is not cut short by the limit.
  const int r = save(dir.path());
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, old_handler);
  EXPECT_EQ(r, 0);
  EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST_F(SavedTap, TextThatCannotBeWrittenLeavesTheWav) {
  rg_analysis a{};
  a.valid = 1;
  a.freq_hz = 440;
  set_last_tap(480, a);
  // A folder where the text file goes: it cannot replace it.
  const std::string base = std::string(kStem) + "_A4_+0.0c";
  ASSERT_EQ(mkdir(dir.file(base + ".txt").c_str(), 0755), 0);
  EXPECT_EQ(save(dir.path()), 1);
  EXPECT_STREQ(name, base.c_str());
  // The .txt here is the folder made above, still in place. The save counts as done because the
  // WAV is whole, as reading it back confirms.
  EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{base + ".txt", base + ".wav"}));
  rg_wav w;
  ASSERT_EQ(rg_wav_read(dir.file(base + ".wav").c_str(), &w, nullptr, 0), 1);
  EXPECT_EQ(w.samples.size(), 480u);
}

}  // namespace
