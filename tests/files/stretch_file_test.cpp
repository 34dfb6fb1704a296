#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/notes.h"
#include "files/stretch_file.h"
#include "tests/support/files.h"

namespace {

constexpr int kA4 = 69;

struct StretchFile : ::testing::Test {
  rg_test::temp_dir tmp;
  const std::string dir = tmp.path();
  const std::string path = tmp.file("Ringora stretch.csv");
  int8_t table[RG_STRETCH_SIZE];

  void SetUp() override {
    ASSERT_FALSE(dir.empty());
    fill(7);
  }
  void fill(int8_t v) { std::memset(table, v, sizeof table); }
  void write(const std::string& text) { rg_test::write_file(path, text); }
  std::vector<std::string> lines() { return rg_test::read_lines(path); }
  // Loads text into a table of 7s; returns the count.
  int load(const std::string& text) {
    write(text);
    fill(7);
    return rg_stretch_load(table, path.c_str());
  }
  bool all_sevens() const {
    for (int8_t v : table)
      if (v != 7) return false;
    return true;
  }
};

TEST_F(StretchFile, SaveWritesHeaderAndOneLinePerNoteAndLoadsBack) {
  int8_t saved[RG_STRETCH_SIZE] = {};
  for (int m = RG_STRETCH_LO; m <= RG_STRETCH_HI; ++m) saved[m] = static_cast<int8_t>((m * 7) % 101 - 50);
  ASSERT_EQ(rg_stretch_save(saved, path.c_str()), 1);

  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 122u);
  EXPECT_EQ(l[0], "Note,Cents");
  EXPECT_EQ(l[1], "C0," + std::to_string(saved[12]));
  EXPECT_EQ(l[2], "C#0," + std::to_string(saved[13]));
  EXPECT_EQ(l[kA4 - 11], "A4," + std::to_string(saved[kA4]));
  EXPECT_EQ(l[121], "C10," + std::to_string(saved[132]));
  std::ifstream raw(path, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all.back(), '\n');
  EXPECT_EQ(all.find('\r'), std::string::npos);

  fill(9);
  EXPECT_EQ(rg_stretch_load(table, path.c_str()), 121);
  for (int m = 0; m < RG_STRETCH_SIZE; ++m) EXPECT_EQ(table[m], saved[m]) << "MIDI " << m;
}

TEST_F(StretchFile, FlatTableSavesAsZeros) {
  int8_t flat[RG_STRETCH_SIZE] = {};
  ASSERT_EQ(rg_stretch_save(flat, path.c_str()), 1);
  std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 122u);
  EXPECT_EQ(l[1], "C0,0");
  EXPECT_EQ(l[121], "C10,0");
}

// (A full disk, a link at the temporary name and a FIFO in the table's
// place: tests/files/whole_file_test.cpp, for every writer.)
TEST_F(StretchFile, FailedSaveReportsZeroAndLeavesNothingBehind) {
  errno = 0;
  EXPECT_EQ(rg_stretch_save(table, (dir + "/no such folder/x.csv").c_str()), 0);
  EXPECT_EQ(errno, ENOENT);

  // The target is a folder: 0, and no temporary file is left behind.
  std::string folder = dir + "/taken";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  errno = 0;
  EXPECT_EQ(rg_stretch_save(table, folder.c_str()), 0);
  EXPECT_EQ(errno, EISDIR);
  struct stat st;
  EXPECT_NE(stat((folder + ".part").c_str(), &st), 0);
  rmdir(folder.c_str());
}

TEST_F(StretchFile, SaveThroughALinkWritesItsTargetAndKeepsPermissions) {
  int8_t saved[RG_STRETCH_SIZE] = {};
  saved[kA4] = 9;
  auto mode_of = [](const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  auto is_link = [](const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  };
  ASSERT_EQ(mkdir((dir + "/tables").c_str(), 0700), 0);
  const std::string target = dir + "/tables/bars.csv";
  rg_test::write_file(target, "A4,5\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);

  struct Case {
    const char* what;
    std::string link_text;  // what the link holds
  };
  for (const Case& c : {Case{"relative link", "tables/bars.csv"}, Case{"absolute link", target}}) {
    SCOPED_TRACE(c.what);
    std::remove(path.c_str());
    ASSERT_EQ(symlink(c.link_text.c_str(), path.c_str()), 0);
    ASSERT_EQ(rg_stretch_save(saved, path.c_str()), 1);
    EXPECT_TRUE(is_link(path));
    EXPECT_EQ(mode_of(target), 0640u);
    fill(0);
    EXPECT_EQ(rg_stretch_load(table, target.c_str()), 121);
    EXPECT_EQ(table[kA4], saved[kA4]);
    saved[kA4]++;  // the next save must be seen to land
  }
  // A link whose target does not exist yet: the save creates the target.
  std::remove(path.c_str());
  ASSERT_EQ(symlink("tables/new.csv", path.c_str()), 0);
  ASSERT_EQ(rg_stretch_save(saved, path.c_str()), 1);
  EXPECT_TRUE(is_link(path));
  EXPECT_EQ(rg_stretch_load(table, (dir + "/tables/new.csv").c_str()), 121);

  // A plain file keeps its permissions too.
  std::remove(path.c_str());
  write("A4,5\n");
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  ASSERT_EQ(rg_stretch_save(saved, path.c_str()), 1);
  EXPECT_EQ(mode_of(path), 0600u);
  // A loop of links cannot be saved through.
  const std::string a = dir + "/a.csv", b = dir + "/b.csv";
  ASSERT_EQ(symlink(b.c_str(), a.c_str()), 0);
  ASSERT_EQ(symlink(a.c_str(), b.c_str()), 0);
  EXPECT_EQ(rg_stretch_save(saved, a.c_str()), 0);
}

struct Spelling {
  const char* line;
  int midi;
  int cents;
};

TEST_F(StretchFile, LenientSpellingsOfANoteLine) {
  const Spelling cases[] = {
      {"A4;+3", kA4, 3},
      {"\"a4\",3", kA4, 3},
      {"A4 = 3", kA4, 3},
      {"A4,3", kA4, 3},
      {"\t A4\t3", kA4, 3},
      {"A4,3\r", kA4, 3},
      {"A4,3,extra", kA4, 3},
      {"B#3,4", 60, 4},
      {"Cb4,-4", 59, -4},
      {"bb3,2", 58, 2},
      {"C0,1", 12, 1},
      {"C10,-1", 132, -1},
      {"A4,75", kA4, 50},
      {"A4,-80", kA4, -50},
      {"A4,99999999999999999999", kA4, 50},
      {"A4,-99999999999", kA4, -50},
  };
  for (const Spelling& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(load(std::string(c.line) + "\n"), 1);
    for (int m = 0; m < RG_STRETCH_SIZE; ++m) EXPECT_EQ(table[m], m == c.midi ? c.cents : 0) << "MIDI " << m;
  }
}

TEST_F(StretchFile, LinesThatNameNoUsableNoteAreIgnored) {
  const char* const cases[] = {
      "Note,Cents",
      "",
      "A11,3",   // octave 11 is past C10
      "A-1,3",   // negative octave
      "D10,3",   // past C10 within octave 10
      "Cb0,3",   // below C0
      "B#10,3",  // above C10
      "A\xE2\x99\xAF"
      "4,3",            // U+266F instead of '#'
      "H4,3",           // no such letter
      "A,3",            // no octave
      "A4",             // no cents
      "A4,",            // no cents
      "A4,x3",          // no number
      "A4,- 3",         // sign without a number
      "A4294967305,3",  // octave that would wrap into range
      "A4,\xE2\x88\x92"
      "3",  // U+2212 minus is no sign here
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    EXPECT_EQ(load(std::string(c) + "\n"), 0);
    EXPECT_TRUE(all_sevens());
  }
}

// What a load changed or left out: clamped cents and skipped lines, but not
// the header, empty lines or rows of empty cells.
TEST_F(StretchFile, ALoadSaysWhatItClampedAndSkipped) {
  struct {
    const char* text;
    int count, clamped, skipped;
  } cases[] = {
      {"Note,Cents\nA4,3\n\n,,\nC5,-2\n", 2, 0, 0},
      {"Note,Cents\nA4,80\nC5,-51\nD5,50\n", 3, 2, 0},
      {"Note,Cents\nA4,3\nH4,2\nA11,3\nC5,x\n", 1, 0, 3},
      {"A4,3\nrubbish\n", 1, 0, 1},  // no header: the words after a note line are no header
      {"Tuning of my marimba\nNote,Cents\nA4,99\n", 1, 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    rg_stretch_load_notes notes{-1, -1};
    EXPECT_EQ(rg_stretch_load_noting(table, path.c_str(), &notes), c.count);
    EXPECT_EQ(notes.clamped, c.clamped);
    EXPECT_EQ(notes.skipped, c.skipped);
  }
}

TEST_F(StretchFile, OnlyNamedNotesSurviveAndRepeatsCountTwice) {
  EXPECT_EQ(load("Note,Cents\nA4,12\n"), 1);
  for (int m = 0; m < RG_STRETCH_SIZE; ++m) EXPECT_EQ(table[m], m == kA4 ? 12 : 0) << "MIDI " << m;

  EXPECT_EQ(load("A4,1\nC4,-2\nA4,5"), 3);  // no final newline either
  EXPECT_EQ(table[kA4], 5);
  EXPECT_EQ(table[60], -2);
}

TEST_F(StretchFile, LineEndingsAndByteOrderMark) {
  EXPECT_EQ(load("\xEF\xBB\xBF"
                 "C4,1\r\nD4,2\rE4,3\n"),
            3);
  EXPECT_EQ(table[60], 1);
  EXPECT_EQ(table[62], 2);
  EXPECT_EQ(table[64], 3);
}

TEST_F(StretchFile, EmptyMissingOrUnreadableFileLeavesTheTable) {
  EXPECT_EQ(load(""), 0);
  EXPECT_TRUE(all_sevens());
  EXPECT_EQ(load("Note,Cents\n\n"), 0);
  EXPECT_TRUE(all_sevens());

  fill(7);
  EXPECT_EQ(rg_stretch_load(table, (dir + "/missing.csv").c_str()), -1);
  EXPECT_TRUE(all_sevens());
  // A folder opens on some systems but cannot be read.
  errno = 0;
  EXPECT_EQ(rg_stretch_load(table, dir.c_str()), -1);
  EXPECT_EQ(errno, EISDIR);
  EXPECT_TRUE(all_sevens());
}

TEST_F(StretchFile, NoteAndCentsAtTheStartOfAnyLineAreRead) {
  // What follows the cents is ignored, however long and whatever it holds.
  struct Case {
    const char* what;
    std::string line;
  };
  const Case cases[] = {
      {"200 empty cells of a spreadsheet export", "A4,3" + std::string(200, ',')},
      {"a stray control byte", "A4,3\x01"},
      {"a zero byte", std::string("A4,3\0junk", 9)},
      {"escape and delete", "A4,3\x1b\x7f"},
      {"a line of 100000 bytes", "A4,3" + std::string(100000, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(c.line + "\nG4,5\n"), 2);
    EXPECT_EQ(table[kA4], 3);
    EXPECT_EQ(table[67], 5);
  }
}

TEST_F(StretchFile, TheRestOfALongLineIsNeverALineOfItsOwn) {
  // The tail of the long line looks like a note line; only the line's start counts.
  std::string longline = "C4,1" + std::string(2000, ' ') + "A4,20";
  EXPECT_EQ(load(longline + "\nD4,2\n"), 2);
  EXPECT_EQ(table[60], 1);
  EXPECT_EQ(table[kA4], 0);
  EXPECT_EQ(table[62], 2);
  // A control byte inside the note or before the cents still spoils the line.
  EXPECT_EQ(load("A\x01"
                 "4,9\nA4,\x01"
                 "9\nA4\x7f,9\nG4,5\n"),
            1);
  EXPECT_EQ(table[kA4], 0);
}

}  // namespace
