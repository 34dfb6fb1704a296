/*
 * Tests the shell's helper functions one at a time, without a window or a sound device: choosing
 * and creating the data folder, finding the desktop's documents folder, sizing the window, parsing
 * the test mode's values, passing samples through the ring, and starting and reaping child
 * programs. Functions that turn values into an answer are run over tables of cases, and the
 * parsers' tables include input that must be refused. Tests that need files work in a temporary
 * folder of their own. The ring tests go through alloc, put, drain and free in that order, with
 * Sink collecting what drain hands out.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell_core.h"
#include "tests/support/files.h"

namespace {

// A path that does not exist gives false, so the tests also use this to show that a folder was not
// made. stat follows symbolic links, so a link to a folder counts as one.
bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The order of choice is a non-empty RG_HOME, then the base folder if it holds a file named
// "portable", then Documents/Ringora under HOME, or under "." when there is no HOME.
TEST(DataFolder, Rules) {
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/rg_base_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string base = std::string(tmpl) + "/";
  std::string portable_base = base + "p/";
  mkdir(portable_base.c_str(), 0755);
  std::string marker = portable_base + "portable";
  // The marker is left empty: its presence alone makes the base folder the data folder.
  std::fclose(std::fopen(marker.c_str(), "w"));

  // A null rg_home or home stands for a variable that is not set, which the table keeps apart from
  // an empty one.
  struct Case {
    const char* rg_home;
    std::string base;
    const char* home;
    std::string expect;
  };
  const Case cases[] = {
      {"/data/ringora", base, "/home/u", "/data/ringora"},
      {"/data/ringora/", base, "/home/u", "/data/ringora"},     // trailing "/" dropped
      {"/", base, "/home/u", "/"},                              // but not the only character
      {"", base, "/home/u", "/home/u/Documents/Ringora"},       // empty RG_HOME ignored
      {nullptr, base, "/home/u", "/home/u/Documents/Ringora"},  // no portable file
      {nullptr, portable_base, "/home/u", portable_base.substr(0, portable_base.size() - 1)},
      {nullptr, "", nullptr, "./Documents/Ringora"},  // no HOME
  };
  for (const Case& c : cases) {
    char out[RG_PATH_BYTES];
    ASSERT_EQ(rg_data_folder(out, sizeof out, c.rg_home, c.base.c_str(), c.home, nullptr), 1);
    EXPECT_EQ(std::string(out), c.expect) << (c.rg_home ? c.rg_home : "(unset)");
  }
  // The path needs 14 bytes with its terminator and the buffer has 8. The call must fail and leave
  // an empty string, since a path cut short would name another folder.
  char small[8];
  EXPECT_EQ(rg_data_folder(small, sizeof small, "/far/too/long", "", "", nullptr), 0);
  EXPECT_STREQ(small, "");

  // rmdir removes only empty folders, so the marker goes first, then its folder, then the
  // temporary root.
  std::remove(marker.c_str());
  rmdir(portable_base.c_str());
  rmdir(tmpl);
}

// A folder or a file under a test's home, made with its parents.
void make_folder(const rg_test::temp_dir& home, const std::string& rel) {
  std::filesystem::create_directories(home.file(rel));
}
void make_file(const rg_test::temp_dir& home, const std::string& rel, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(home.file(rel)).parent_path());
  rg_test::write_file(home.file(rel), text);
}

// The documents folder the desktop names (user-dirs.dirs, as xdg-user-dirs
// writes it and the shell reads it): the Ringora folder goes there, and a
// Ringora folder the user already has in ~/Documents is kept until the
// documents folder has one.
TEST(DataFolder, GoesIntoTheDesktopsDocumentsFolderAndKeepsAnEarlierOne) {
  rg_test::temp_dir home;
  // The cases below create and delete whole trees under this folder, so the test stops at once if
  // there is none.
  ASSERT_FALSE(home.path().empty());
  const std::string documents = home.file("Dokumente");
  const std::string own = home.file("own");
  const std::string plain = home.file("Documents");
  struct Case {
    const char* what;
    const char* rg_home;
    const char* docs;
    std::vector<std::string> folders;  // under home before the start
    std::string expect;                // under home
  };
  const Case cases[] = {
      {"documents folder named", nullptr, documents.c_str(), {}, "Dokumente/Ringora"},
      {"none named", nullptr, nullptr, {}, "Documents/Ringora"},
      {"empty", nullptr, "", {}, "Documents/Ringora"},
      {"an earlier ~/Documents/Ringora is kept",
       nullptr,
       documents.c_str(),
       {"Documents/Ringora"},
       "Documents/Ringora"},
      {"unless the documents folder has its own",
       nullptr,
       documents.c_str(),
       {"Documents/Ringora", "Dokumente/Ringora"},
       "Dokumente/Ringora"},
      {"a ~/Documents without Ringora is not one", nullptr, documents.c_str(), {"Documents"}, "Dokumente/Ringora"},
      {"documents folder is ~/Documents", nullptr, plain.c_str(), {}, "Documents/Ringora"},
      {"RG_HOME still first", own.c_str(), documents.c_str(), {"Documents/Ringora"}, "own"},
  };
  for (const Case& c : cases) {
    // Each case starts without either folder, or one left by the case before would pass for the
    // user's earlier one. The error code keeps remove_all from throwing.
    std::error_code gone;
    for (const char* d : {"Documents", "Dokumente"}) std::filesystem::remove_all(home.file(d), gone);
    for (const std::string& f : c.folders) make_folder(home, f);
    char out[RG_PATH_BYTES];
    ASSERT_EQ(rg_data_folder(out, sizeof out, c.rg_home, "", home.path().c_str(), c.docs), 1) << c.what;
    EXPECT_EQ(std::string(out), home.file(c.expect)) << c.what;
  }
  // Choosing makes and moves nothing: the last case's folders are as it left them.
  EXPECT_FALSE(is_dir(documents));
  // RG_HOME named this folder in the last case and it was the answer, yet it must still not exist:
  // creating it is a separate step, left to the caller.
  EXPECT_FALSE(is_dir(own));
  EXPECT_TRUE(is_dir(home.file("Documents/Ringora")));
}

// The value must come out as an absolute path, with $HOME or ${HOME} the only expansion accepted.
// Command substitution, an unclosed quote or a relative path makes a line count for nothing. Of
// several usable lines the last wins, and an unusable one after a good one does not undo it.
TEST(UserDirs, ReadsTheDocumentsLineAsTheShellWould) {
  struct Case {
    const char* text;
    const char* expect;  // nullptr: none named
  };
  // The texts are escaped twice, once for C++ and once for the shell. The source characters \\\"
  // reach the parser as \" and end up as a plain quote in the path, while \\$5 arrives as \$5 and
  // gives $5.
  const Case cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/u/Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/u"},  // disabled: the home folder itself, as xdg-user-dir says
      {"XDG_DOCUMENTS_DIR=\"$HOME\"", "/home/u"},
      {"XDG_DOCUMENTS_DIR=$HOME/Bare\n", "/home/u/Bare"},
      {"XDG_DOCUMENTS_DIR=\"${HOME}/Braced\"\n", "/home/u/Braced"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\\\ \\$5\"\n", "/home/u/My \"Docs\" \\ $5"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/a\\b\"\n", "/home/u/a\\b"},  // a backslash before another character stays
      {"XDG_DOCUMENTS_DIR=$HOME/two\\ words\n", "/home/u/two words"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\xd0\x94\xd0\xbe\xd0\xba\"\n", "/home/u/\xd0\x94\xd0\xbe\xd0\xba"},
      {"  XDG_DOCUMENTS_DIR=\"$HOME/Indented\"\r\n", "/home/u/Indented"},
      // A whole file as xdg-user-dirs-update writes it.
      {"# This file is written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"\n",
       "/home/u/Dokumente"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/First\"\nXDG_DOCUMENTS_DIR=\"$HOME/Last\"\n", "/home/u/Last"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Good\"\nXDG_DOCUMENTS_DIR=\"Relative\"\n", "/home/u/Good"},
      {"# XDG_DOCUMENTS_DIR=\"$HOME/Commented\"\n", nullptr},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", nullptr},
      {"XDG_DOCUMENTS_DIRS=\"$HOME/Other\"\n", nullptr},
      {"XDG_DOCUMENTS_DIR=\"Relative/Docs\"\n", nullptr},
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", nullptr},
      {"XDG_DOCUMENTS_DIR=\"$HOME/$(echo x)\"\n", nullptr},
      {"XDG_DOCUMENTS_DIR=\"$HOME/`echo x`\"\n", nullptr},
      {"XDG_DOCUMENTS_DIR=\"$HOME/unclosed\n", nullptr},
      {"XDG_DOCUMENTS_DIR=\"\"\n", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    char out[RG_PATH_BYTES];
    const int got = rg_user_dirs_documents(out, sizeof out, c.text, "/home/u");
    if (c.expect) {
      EXPECT_EQ(got, 1) << c.text;
      EXPECT_EQ(std::string(out), c.expect) << c.text;
    } else {
      // The buffer is not initialised before the call, so a refusal has to write the empty string
      // itself; both this message and the next check read it.
      EXPECT_EQ(got, 0) << c.text << " gave " << out;
      EXPECT_STREQ(out, "");
    }
  }
  char out[RG_PATH_BYTES];
  // Without a home a line using $HOME cannot be resolved and is refused, but an absolute path does
  // not need one and is still accepted.
  EXPECT_EQ(rg_user_dirs_documents(out, sizeof out, "XDG_DOCUMENTS_DIR=\"$HOME/D\"\n", nullptr), 0) << "no home";
  EXPECT_EQ(rg_user_dirs_documents(out, sizeof out, "XDG_DOCUMENTS_DIR=\"/srv/d\"\n", nullptr), 1);
  char small[8];
  EXPECT_EQ(rg_user_dirs_documents(small, sizeof small, "XDG_DOCUMENTS_DIR=\"/far/too/long\"\n", "/h"), 0);
  EXPECT_STREQ(small, "");
}

// Where the file is found, and the environment's value when it names none.
TEST(UserDirs, FindsTheFileAsXdgUserDirDoes) {
  rg_test::temp_dir home;
  ASSERT_FALSE(home.path().empty());
  const std::string h = home.path();
  char out[RG_PATH_BYTES];
  // A dash stands for "no folder found", which cannot be mistaken for a result because those are
  // absolute paths. The calls share one buffer, so each result is copied into a string before the
  // next call.
  auto docs = [&](const char* config_home, const char* env) {
    return rg_documents_folder(out, sizeof out, h.c_str(), config_home, env) ? std::string(out) : std::string("-");
  };
  // No user-dirs.dirs exists yet, so these three calls show the environment's value alone: absent,
  // absolute with its trailing slash dropped, and relative, which is refused.
  EXPECT_EQ(docs(nullptr, nullptr), "-");
  EXPECT_EQ(docs(nullptr, "/env/docs/"), "/env/docs");
  EXPECT_EQ(docs(nullptr, "relative"), "-");

  // The two files name different folders, so the answer tells which of them was read.
  make_file(home, ".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  make_file(home, "cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
  EXPECT_EQ(docs(nullptr, "/env/docs"), h + "/Dokumente") << "the file decides over the environment";
  EXPECT_EQ(docs("", nullptr), h + "/Dokumente");
  EXPECT_EQ(docs(home.file("cfg").c_str(), nullptr), h + "/Elsewhere") << "XDG_CONFIG_HOME";
  EXPECT_EQ(docs("cfg", nullptr), h + "/Dokumente") << "a relative XDG_CONFIG_HOME is ignored";

  // The file is still there but has no documents line now, so the search falls through to the
  // environment's value, and to nothing when that is missing too.
  make_file(home, ".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n");
  EXPECT_EQ(docs(nullptr, "/env/docs"), "/env/docs");
  EXPECT_EQ(docs(nullptr, nullptr), "-");

  // A FIFO in the file's place is not read: the start would wait on it.
  std::filesystem::remove(home.file(".config/user-dirs.dirs"));
  // mkfifo fails on a name already in use, which is why the regular file was removed first.
  // Nothing ever writes to this FIFO, so code that opened it in the ordinary blocking way would
  // hang here instead of failing a check.
  ASSERT_EQ(mkfifo(home.file(".config/user-dirs.dirs").c_str(), 0600), 0);
  EXPECT_EQ(docs(nullptr, nullptr), "-");
}

TEST(DataFolder, NestedFolderIsCreatedWithItsParents) {
  char tmpl[] = "/tmp/rg_nest_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string deep = std::string(tmpl) + "/a/b/c";
  rg_make_folders(deep.c_str());
  EXPECT_TRUE(is_dir(deep));
  rg_make_folders(deep.c_str());  // again: already there, no harm
  EXPECT_TRUE(is_dir(deep));
  // /proc takes no new folders, even from root, so this fails whoever runs the tests. The call
  // only has to return.
  rg_make_folders("/proc/rg_cannot_be_made/x");  // fails quietly
  // Deepest first, as rmdir refuses a folder that still holds another.
  rmdir(deep.c_str());
  rmdir((std::string(tmpl) + "/a/b").c_str());
  rmdir((std::string(tmpl) + "/a").c_str());
  rmdir(tmpl);
}

TEST(WindowSize, FitsTheDisplay) {
  // have tells whether the display's bounds w and h are known; ew and eh are the window size
  // expected.
  struct Case {
    int have, w, h, ew, eh;
  };
  // 40 pixels of width and 60 of height are kept free. On 800x600 that leaves 760x540: 760/1024 is
  // about 0.742 and 540/634 about 0.852, so the smaller ratio decides and gives 760x470, the
  // height rounded down from 470.5. The double size needs 2048+40 by 1268+60 pixels, hence the
  // cases at 2088x1328.
  const Case cases[] = {
      {1, 1920, 1080, 1024, 634},  {1, 800, 600, 760, 470},     // s = min(540/634, 760/1024)
      {1, 300, 200, 512, 317},                                  // never below half
      {1, 1064, 694, 1024, 634},                                // exactly fits
      {0, 0, 0, 1024, 634},                                     // no bounds known
      {1, 3840, 2110, 2048, 1268},                              // room for the screen at 2x
      {1, 2088, 1328, 2048, 1268},                              // exactly room for it
      {1, 2087, 1328, 1024, 634},  {1, 2088, 1327, 1024, 634},  // a pixel short: 1x
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    rg_window_size(c.have, c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
  }
}

// Stands in for the consumer of the blocks. take is static so that it can be passed as a plain
// function pointer, with the Sink itself coming back through u; it appends a copy of each block.
struct Sink {
  std::vector<float> got;
  static void take(void* u, const float* b) {
    auto* s = static_cast<Sink*>(u);
    s->got.insert(s->got.end(), b, b + RG_BLOCK);
  }
};

TEST(Ring, DeliversWholeBlocksInOrder) {
  rg_ring ring;
  ASSERT_EQ(rg_ring_alloc(&ring), 1);
  std::vector<float> x(1000);
  // Every sample holds its own index, so a lost, repeated or misplaced one shows in the value
  // found.
  for (int i = 0; i < 1000; ++i) x[i] = static_cast<float>(i);
  rg_ring_put(&ring, x.data(), 1000);
  Sink s;
  EXPECT_EQ(rg_ring_drain(&ring, 400, Sink::take, &s), 2);  // 40 samples wait for more
  ASSERT_EQ(s.got.size(), 960u);
  EXPECT_EQ(s.got[959], 959.0f);
  // The 40 samples left over and these 440 make exactly one block of 480. Positions 960 to 999
  // come from the first put, and position 1000 is the first sample of the second.
  rg_ring_put(&ring, x.data(), 440);
  EXPECT_EQ(rg_ring_drain(&ring, 400, Sink::take, &s), 1);
  EXPECT_EQ(s.got[960], 960.0f);
  EXPECT_EQ(s.got[1000], 0.0f);
  rg_ring_free(&ring);
}

// The counters start 256 short of 2^32, so a block of 480 takes the write counter past zero to
// 224. The amount waiting must come from unsigned subtraction; comparing the counters directly
// would make the ring look empty.
TEST(Ring, WrapsAroundTheEnd) {
  rg_ring ring;
  ASSERT_EQ(rg_ring_alloc(&ring), 1);
  ring.write = ring.read = 0xFFFFFF00u;  // free-running counters near their wrap
  std::vector<float> x(RG_BLOCK);
  for (int i = 0; i < RG_BLOCK; ++i) x[i] = static_cast<float>(i + 1);
  rg_ring_put(&ring, x.data(), RG_BLOCK);
  Sink s;
  EXPECT_EQ(rg_ring_drain(&ring, 400, Sink::take, &s), 1);
  EXPECT_EQ(s.got, x);
  rg_ring_free(&ring);
}

TEST(Ring, LappedReaderResumesHalfARingBehind) {
  rg_ring ring;
  ASSERT_EQ(rg_ring_alloc(&ring), 1);
  // 4800 samples more than the ring holds, with nothing read in between, so the oldest have been
  // overwritten before the first drain.
  std::vector<float> x(RG_RING_SIZE + 4800);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  rg_ring_put(&ring, x.data(), static_cast<uint32_t>(x.size()));
  Sink s;
  EXPECT_EQ(rg_ring_drain(&ring, 1, Sink::take, &s), 1);
  uint32_t w = ring.write;
  ASSERT_EQ(s.got.size(), static_cast<size_t>(RG_BLOCK));
  // Values equal stream positions here, so the first one delivered shows where the reader resumed.
  // After the single block allowed, the read counter stands one block further on.
  EXPECT_EQ(s.got[0], static_cast<float>(w - RG_RING_SIZE / 2));
  EXPECT_EQ(ring.read.load(), w - RG_RING_SIZE / 2 + RG_BLOCK);
  rg_ring_free(&ring);
}

TEST(Ring, ExactlyFullIsNotLapped) {
  rg_ring ring;
  ASSERT_EQ(rg_ring_alloc(&ring), 1);
  std::vector<float> x(RG_RING_SIZE, 1.0f);
  // Marks the oldest sample. A full ring has overwritten nothing yet, so the 7 must come out
  // first; a reader that took this for being lapped would skip half the ring and deliver a 1.
  x[0] = 7.0f;
  rg_ring_put(&ring, x.data(), RG_RING_SIZE);
  Sink s;
  rg_ring_drain(&ring, 1, Sink::take, &s);
  EXPECT_EQ(s.got[0], 7.0f);
  rg_ring_free(&ring);
}

TEST(Ring, AtMost400BlocksAPass) {
  rg_ring ring;
  ASSERT_EQ(rg_ring_alloc(&ring), 1);
  std::vector<float> x(RG_BLOCK * 450, 0.0f);
  rg_ring_put(&ring, x.data(), static_cast<uint32_t>(x.size()));
  // Draining without a callback still consumes the blocks: of the 450 put in, the first pass takes
  // its limit of 400 and the next finds 50.
  EXPECT_EQ(rg_ring_drain(&ring, RG_MAX_BLOCKS_PER_PASS, nullptr, nullptr), 400);
  EXPECT_EQ(rg_ring_drain(&ring, RG_MAX_BLOCKS_PER_PASS, nullptr, nullptr), 50);
  rg_ring_free(&ring);
}

TEST(WindowSize, TheScreenIsDrawnAtTwoTimesInAWindowTwiceItsSize) {
  struct Case {
    int w, h, scale;
  };
  // Both sides must reach the double size: one pixel less in either width or height keeps the
  // scale at 1.
  const Case cases[] = {{1024, 634, 1}, {2047, 1268, 1}, {2048, 1267, 1}, {2048, 1268, 2}, {3840, 2160, 2}, {0, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(rg_render_scale(c.w, c.h), c.scale) << c.w << "x" << c.h;
  // The test mode may ask for either scale, and only for those.
  struct Asked {
    const char* text;
    int ok, scale;
  };
  const Asked asked[] = {{nullptr, 1, 0}, {"", 1, 0},  {"1", 1, 1},  {"2", 1, 2},
                         {"3", 0, 7},     {"0", 0, 7}, {"2x", 0, 7}, {" 2", 0, 7}};
  for (const Asked& a : asked) {
    // Preset to a value the function does not produce, so the cases expecting 7 show that refused
    // text leaves the output untouched. Unset or empty text is accepted and gives 0, no scale
    // asked for.
    int scale = 7;
    EXPECT_EQ(rg_test_scale(a.text, &scale), a.ok) << (a.text ? a.text : "(unset)");
    EXPECT_EQ(scale, a.scale) << (a.text ? a.text : "(unset)");
  }
}

TEST(TestPasses, OnlyAPositiveWholeNumberRunsATest) {
  struct Case {
    const char* text;
    int ok;
    uint64_t passes;
  };
  // The largest 64-bit value is accepted and the next one up refused, so an overflow neither wraps
  // nor sticks at the maximum. Signs, spaces and trailing characters are refused as well.
  const Case cases[] = {
      {nullptr, 1, 0},
      {"", 1, 0},
      {"1", 1, 1},
      {"150", 1, 150},
      {"18446744073709551615", 1, UINT64_MAX},
      {"0", 0, 7},
      {"-5", 0, 7},
      {"+5", 0, 7},
      {"abc", 0, 7},
      {"12x", 0, 7},
      {" 7", 0, 7},
      {"7 ", 0, 7},
      {"1.5", 0, 7},
      {"18446744073709551616", 0, 7},
  };
  for (const Case& c : cases) {
    uint64_t passes = 7;
    EXPECT_EQ(rg_test_passes(c.text, &passes), c.ok) << (c.text ? c.text : "(unset)");
    EXPECT_EQ(passes, c.passes) << (c.text ? c.text : "(unset)");
  }
}

TEST(ShellCore, TestToneNamesAReferenceNote) {
  struct Case {
    const char* text;
    int ok, note, oct;
  };
  // Notes count semitones from C = 0, so A is 9 and Bb is 10. A bare number is a MIDI note: 69 =
  // 12 * (4 + 1) + 9, which is A4. Octaves run from 1 to 9, and refused text leaves the preset 5
  // and 7 in place.
  const Case cases[] = {
      {nullptr, 1, -1, 7}, {"", 1, -1, 7},   {"A4", 1, 9, 4},  {"C#5", 1, 1, 5}, {"Bb3", 1, 10, 3},
      {"69", 1, 9, 4},     {"C1", 1, 0, 1},  {"B9", 1, 11, 9}, {"B0", 0, 5, 7},  {"C10", 0, 5, 7},
      {"H4", 0, 5, 7},     {"A4 ", 0, 5, 7}, {"A", 0, 5, 7},
  };
  for (const Case& c : cases) {
    int note = 5, oct = 7;
    EXPECT_EQ(rg_test_tone(c.text, &note, &oct), c.ok) << (c.text ? c.text : "(unset)");
    EXPECT_EQ(note, c.note) << (c.text ? c.text : "(unset)");
    // With no tone asked for, the note is -1 and the octave means nothing, so it is not compared.
    if (c.note >= 0) {
      EXPECT_EQ(oct, c.oct) << c.text;
    }
  }
}

}  // namespace

#include <sys/wait.h>

#include "app/outside.h"

namespace {

TEST(Outside, SpawnsWithoutAShellAndReaps) {
  // The argument reaches the program as one word, whatever it holds.
  char tmpl[] = "/tmp/rg_spawn_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  // A shell would split this at the semicolon and run the second touch, creating "injected".
  // Passed as one word it is just an odd path.
  std::string marker = std::string(tmpl) + "/x; touch " + tmpl + "/injected";
  pid_t pid = rg_spawn_detached("touch", marker.c_str());
  ASSERT_GT(pid, 0);
  // rg_reap does not wait, so it is polled every millisecond, up to about two seconds. Asked again
  // about a child already collected, it must still answer true.
  int tries = 0;
  while (!rg_reap(pid) && tries++ < 2000) usleep(1000);
  EXPECT_TRUE(rg_reap(pid));
  EXPECT_FALSE(is_dir(std::string(tmpl) + "/injected"));
  // touch makes a regular file, so it is looked for by opening it.
  std::FILE* f = std::fopen((std::string(tmpl) + "/injected").c_str(), "r");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
  // A program that cannot be found is reported by the call itself, not through a child that fails
  // later.
  EXPECT_EQ(rg_spawn_detached("rg-no-such-program-here", "x"), -1);
  std::error_code gone;
  std::filesystem::remove_all(tmpl, gone);
}

// A browser launcher that ends in failure (no browser found) is told apart
// from one that handed the address on, and the message line then shows it.
TEST(Outside, AFailedLauncherIsToldApart) {
  for (auto [program, want] : {std::pair{"false", 1}, std::pair{"true", 0}}) {
    pid_t pid = rg_spawn_detached(program, "https://veldane-percussive.example");
    ASSERT_GT(pid, 0);
    // Starts at -1, which matches neither expected result, so a child that is not reaped in time
    // fails the check.
    int failed = -1, tries = 0;
    while (!rg_reap_failed(pid, &failed) && tries++ < 2000) usleep(1000);
    EXPECT_EQ(failed, want) << program;
  }
  char text[128];
  rg_no_browser_text(text, sizeof text, "https://veldane-percussive.example");
  EXPECT_STREQ(text, "No web browser could be opened \xE2\x80\x94 the address is https://veldane-percussive.example");
}

// Either modifier is enough with q, q alone does nothing, and Ctrl does not make another key quit.
TEST(Keys, CtrlQAndSuperQQuit) {
  struct {
    int key;
    bool ctrl, gui, quits;
  } cases[] = {
      {'q', true, false, true}, {'q', false, true, true}, {'q', false, false, false}, {'w', true, false, false}};
  for (const auto& c : cases) EXPECT_EQ(rg_quit_key(c.key, c.ctrl, c.gui), c.quits) << char(c.key) << c.ctrl << c.gui;
}

}  // namespace
