// Every writer of the files layer writes whole or not at all, through a
// temporary file it creates itself; every reader refuses what is not a
// regular file before it reads, and what is longer than its format holds.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/settings.h"
#include "files/settings_file.h"
#include "files/stretch_file.h"
#include "files/wav.h"
#include "files/whole_file.h"
#include "tests/support/file_limit.h"
#include "tests/support/files.h"

namespace {

constexpr int kA4 = 69;

// A writer of the files layer and how to tell that its file holds what it wrote.
struct Writer {
  const char* what;
  std::function<int(const char*)> save;
  std::function<bool(const std::string&)> written;
};

std::vector<Writer> writers() {
  return {
      {"settings",
       [](const char* p) {
         rg_settings s;
         rg_settings_defaults(&s);
         s.lock_midi = 61;
         return rg_settings_save_record(&s, p);
       },
       [](const std::string& p) {
         rg_settings s;
         rg_settings_defaults(&s);
         return rg_settings_load_record(&s, p.c_str()) == 1 && s.lock_midi == 61;
       }},
      {"stretch table",
       [](const char* p) {
         int8_t t[RG_STRETCH_SIZE] = {};
         t[kA4] = 7;
         return rg_stretch_save(t, p);
       },
       [](const std::string& p) {
         int8_t t[RG_STRETCH_SIZE] = {};
         return rg_stretch_load(t, p.c_str()) == 121 && t[kA4] == 7;
       }},
      {"WAV",
       [](const char* p) {
         std::vector<float> x(4800, 0.25f);
         return rg_wav_write_float(p, x.data(), int(x.size()), 48000.0);
       },
       [](const std::string& p) {
         rg_wav w;
         return rg_wav_read(p.c_str(), &w, nullptr, 0) == 1 && w.samples.size() == 4800;
       }},
  };
}

bool is_link(const std::string& p) {
  struct stat st;
  return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct WholeFile : ::testing::Test {
  rg_test::temp_dir tmp;
  const std::string dir = tmp.path();
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
  }
};

TEST_F(WholeFile, ALinkPlantedAtTheTemporaryNameIsNeverFollowed) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    const std::string path = tmp.file(std::string(w.what) + ".out");
    const std::string victim = tmp.file(std::string(w.what) + ".victim");
    rg_test::write_file(victim, "precious");
    ASSERT_EQ(symlink(victim.c_str(), (path + ".part").c_str()), 0);
    ASSERT_EQ(w.save(path.c_str()), 1);
    EXPECT_TRUE(w.written(path));
    EXPECT_EQ(rg_test::read_file(victim), "precious");
    EXPECT_TRUE(is_link(path + ".part"));
  }
  // Nothing but the files, the victims and the planted links.
  EXPECT_EQ(names().size(), 3 * writers().size());
}

TEST_F(WholeFile, AFullDiskKeepsTheOldFileWhole) {
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.what);
    const std::string path = tmp.file(std::string(w.what) + ".out");
    const std::string old(3000, 'o');  // longer than the limit: only new bytes are refused
    rg_test::write_file(path, old);
    int saved, why;
    {
      rg_test::file_size_limit full(64);
      errno = 0;
      saved = w.save(path.c_str());
      why = errno;
    }
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(why, EFBIG);
    EXPECT_EQ(rg_test::read_file(path), old);
  }
  EXPECT_EQ(names().size(), writers().size()) << "a temporary file was left behind";
}

TEST_F(WholeFile, WhatIsNoRegularFileIsNeverReplaced) {
  const std::string fifo = tmp.file("fifo"), folder = tmp.file("folder"), link = tmp.file("link");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(symlink("fifo", link.c_str()), 0);
  struct target_case {
    const std::string& path;
    int why;
  };
  alarm(20);  // a writer that opened the FIFO would wait for a reader for ever
  for (const target_case& c :
       {target_case{fifo, RG_NOT_A_FILE}, target_case{folder, EISDIR}, target_case{link, RG_NOT_A_FILE}}) {
    SCOPED_TRACE(c.path);
    for (const Writer& w : writers()) {
      SCOPED_TRACE(w.what);
      errno = 0;
      EXPECT_EQ(w.save(c.path.c_str()), 0);
      EXPECT_EQ(errno, c.why);
    }
  }
  alarm(0);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_TRUE(is_link(link));
  EXPECT_EQ(names(), (std::set<std::string>{"fifo", "folder", "link"}));
  EXPECT_STREQ(rg_file_reason(RG_NOT_A_FILE), "not a regular file");
  EXPECT_STREQ(rg_file_reason(ENOSPC), "No space left on device");
}

TEST_F(WholeFile, ANewFileTakesTheUsualModeAndCanRefuseToReplace) {
  const std::string path = tmp.file("table.csv");
  const mode_t old_mask = umask(027);
  {
    rg_whole_file f(path.c_str());
    ASSERT_TRUE(f.open());
    std::fputs("new\n", f.get());
    EXPECT_TRUE(f.commit(false));  // nothing there yet
  }
  umask(old_mask);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Told not to replace: the file that is there stays, and nothing is left.
  rg_whole_file again(path.c_str());
  ASSERT_TRUE(again.open());
  std::fputs("newer\n", again.get());
  errno = 0;
  EXPECT_FALSE(again.commit(false));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(rg_test::read_file(path), "new\n");
  EXPECT_EQ(names(), std::set<std::string>{"table.csv"});
}

// Each reader comes back at once from what would block it or never end; a
// hang is ended by the alarm instead of the test's time limit.
TEST_F(WholeFile, ReadersRefuseWhatIsNotAFileAndWhatIsTooLong) {
  const std::string fifo = tmp.file("fifo"), folder = tmp.file("folder"), big = tmp.file("big");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // One byte more than any settings file or table may hold (a hole: no disk used).
  const int fd = open(big.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, (1 << 20) + 1), 0);
  close(fd);
  struct reader_case {
    std::string path;
    int why;              // errno of the settings and stretch readers
    const char* wav_why;  // the WAV reader's reason
  };
  const reader_case cases[] = {
      {fifo, RG_NOT_A_FILE, "not a regular file"},
      {"/dev/zero", RG_NOT_A_FILE, "not a regular file"},
      {folder, EISDIR, "not a regular file"},
      {big, EFBIG, "not a RIFF WAVE file"},
  };
  alarm(20);
  for (const reader_case& c : cases) {
    SCOPED_TRACE(c.path);
    rg_settings s;
    rg_settings_defaults(&s);
    s.lock_midi = 70;
    errno = 0;
    EXPECT_EQ(rg_settings_load_record(&s, c.path.c_str()), 0);
    EXPECT_EQ(errno, c.why);
    EXPECT_EQ(s.lock_midi, 70);
    int8_t table[RG_STRETCH_SIZE] = {};
    table[kA4] = 5;
    errno = 0;
    EXPECT_EQ(rg_stretch_load(table, c.path.c_str()), -1);
    EXPECT_EQ(errno, c.why);
    EXPECT_EQ(table[kA4], 5);
    rg_wav w;
    char why[128] = "";
    EXPECT_EQ(rg_wav_read(c.path.c_str(), &w, why, sizeof why), 0);
    EXPECT_STREQ(why, c.wav_why);
  }
  alarm(0);
  // A table of the longest length still reads.
  std::string text = "Note,Cents\nA4,3\n";
  text.resize(1 << 20, ' ');
  rg_test::write_file(big, text);
  int8_t table[RG_STRETCH_SIZE] = {};
  EXPECT_EQ(rg_stretch_load(table, big.c_str()), 1);
  EXPECT_EQ(table[kA4], 3);
}

}  // namespace
