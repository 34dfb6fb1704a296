#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/shell_core.h"

namespace {

bool is_dir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(DataFolder, Rules) {
  char tmpl[] = "/tmp/rg_base_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string base = std::string(tmpl) + "/";
  std::string portable_base = base + "p/";
  mkdir(portable_base.c_str(), 0755);
  std::string marker = portable_base + "portable";
  std::fclose(std::fopen(marker.c_str(), "w"));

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
    ASSERT_EQ(rg_data_folder(out, sizeof out, c.rg_home, c.base.c_str(), c.home), 1);
    EXPECT_EQ(std::string(out), c.expect) << (c.rg_home ? c.rg_home : "(unset)");
  }
  char small[8];
  EXPECT_EQ(rg_data_folder(small, sizeof small, "/far/too/long", "", ""), 0);
  EXPECT_STREQ(small, "");

  std::remove(marker.c_str());
  rmdir(portable_base.c_str());
  rmdir(tmpl);
}

TEST(DataFolder, NestedFolderIsCreatedWithItsParents) {
  char tmpl[] = "/tmp/rg_nest_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string deep = std::string(tmpl) + "/a/b/c";
  rg_make_folders(deep.c_str());
  EXPECT_TRUE(is_dir(deep));
  rg_make_folders(deep.c_str());  // again: already there, no harm
  EXPECT_TRUE(is_dir(deep));
  rg_make_folders("/proc/rg_cannot_be_made/x");  // fails quietly
  rmdir(deep.c_str());
  rmdir((std::string(tmpl) + "/a/b").c_str());
  rmdir((std::string(tmpl) + "/a").c_str());
  rmdir(tmpl);
}

TEST(WindowSize, FitsTheDisplay) {
  struct Case {
    int have, w, h, ew, eh;
  };
  const Case cases[] = {
      {1, 1920, 1080, 1024, 634}, {1, 800, 600, 760, 470},  // s = min(540/634, 760/1024)
      {1, 300, 200, 512, 317},                              // never below half
      {1, 1064, 694, 1024, 634},                            // exactly fits
      {0, 0, 0, 1024, 634},                                 // no bounds known
  };
  for (const Case& c : cases) {
    int w = 0, h = 0;
    rg_window_size(c.have, c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
  }
}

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
  for (int i = 0; i < 1000; ++i) x[i] = static_cast<float>(i);
  rg_ring_put(&ring, x.data(), 1000);
  Sink s;
  EXPECT_EQ(rg_ring_drain(&ring, 400, Sink::take, &s), 2);  // 40 samples wait for more
  ASSERT_EQ(s.got.size(), 960u);
  EXPECT_EQ(s.got[959], 959.0f);
  rg_ring_put(&ring, x.data(), 440);
  EXPECT_EQ(rg_ring_drain(&ring, 400, Sink::take, &s), 1);
  EXPECT_EQ(s.got[960], 960.0f);
  EXPECT_EQ(s.got[1000], 0.0f);
  rg_ring_free(&ring);
}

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
  std::vector<float> x(RG_RING_SIZE + 4800);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  rg_ring_put(&ring, x.data(), static_cast<uint32_t>(x.size()));
  Sink s;
  EXPECT_EQ(rg_ring_drain(&ring, 1, Sink::take, &s), 1);
  uint32_t w = ring.write;
  ASSERT_EQ(s.got.size(), static_cast<size_t>(RG_BLOCK));
  EXPECT_EQ(s.got[0], static_cast<float>(w - RG_RING_SIZE / 2));
  EXPECT_EQ(ring.read.load(), w - RG_RING_SIZE / 2 + RG_BLOCK);
  rg_ring_free(&ring);
}

TEST(Ring, ExactlyFullIsNotLapped) {
  rg_ring ring;
  ASSERT_EQ(rg_ring_alloc(&ring), 1);
  std::vector<float> x(RG_RING_SIZE, 1.0f);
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
  EXPECT_EQ(rg_ring_drain(&ring, RG_MAX_BLOCKS_PER_PASS, nullptr, nullptr), 400);
  EXPECT_EQ(rg_ring_drain(&ring, RG_MAX_BLOCKS_PER_PASS, nullptr, nullptr), 50);
  rg_ring_free(&ring);
}

TEST(TestPasses, OnlyAPositiveWholeNumberRunsATest) {
  struct Case {
    const char* text;
    int ok;
    uint64_t passes;
  };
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
  const Case cases[] = {
      {nullptr, 1, -1, 7}, {"", 1, -1, 7},   {"A4", 1, 9, 4},  {"C#5", 1, 1, 5}, {"Bb3", 1, 10, 3},
      {"69", 1, 9, 4},     {"C1", 1, 0, 1},  {"B9", 1, 11, 9}, {"B0", 0, 5, 7},  {"C10", 0, 5, 7},
      {"H4", 0, 5, 7},     {"A4 ", 0, 5, 7}, {"A", 0, 5, 7},
  };
  for (const Case& c : cases) {
    int note = 5, oct = 7;
    EXPECT_EQ(rg_test_tone(c.text, &note, &oct), c.ok) << (c.text ? c.text : "(unset)");
    EXPECT_EQ(note, c.note) << (c.text ? c.text : "(unset)");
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
  std::string marker = std::string(tmpl) + "/x; touch " + tmpl + "/injected";
  pid_t pid = rg_spawn_detached("touch", marker.c_str());
  ASSERT_GT(pid, 0);
  int tries = 0;
  while (!rg_reap(pid) && tries++ < 2000) usleep(1000);
  EXPECT_TRUE(rg_reap(pid));
  EXPECT_FALSE(is_dir(std::string(tmpl) + "/injected"));
  std::FILE* f = std::fopen((std::string(tmpl) + "/injected").c_str(), "r");
  EXPECT_EQ(f, nullptr);
  if (f) std::fclose(f);
  EXPECT_EQ(rg_spawn_detached("rg-no-such-program-here", "x"), -1);
  std::system((std::string("rm -rf ") + tmpl).c_str());
}

// A browser launcher that ends in failure (no browser found) is told apart
// from one that handed the address on, and the message line then shows it.
TEST(Outside, AFailedLauncherIsToldApart) {
  for (auto [program, want] : {std::pair{"false", 1}, std::pair{"true", 0}}) {
    pid_t pid = rg_spawn_detached(program, "https://veldane-percussive.example");
    ASSERT_GT(pid, 0);
    int failed = -1, tries = 0;
    while (!rg_reap_failed(pid, &failed) && tries++ < 2000) usleep(1000);
    EXPECT_EQ(failed, want) << program;
  }
  char text[128];
  rg_no_browser_text(text, sizeof text, "https://veldane-percussive.example");
  EXPECT_STREQ(text, "No web browser could be opened \xE2\x80\x94 the address is https://veldane-percussive.example");
}

TEST(Keys, CtrlQAndSuperQQuit) {
  struct {
    int key;
    bool ctrl, gui, quits;
  } cases[] = {
      {'q', true, false, true}, {'q', false, true, true}, {'q', false, false, false}, {'w', true, false, false}};
  for (const auto& c : cases) EXPECT_EQ(rg_quit_key(c.key, c.ctrl, c.gui), c.quits) << char(c.key) << c.ctrl << c.gui;
}

}  // namespace
