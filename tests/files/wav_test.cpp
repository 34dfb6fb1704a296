/*
 * Builds small WAV files byte by byte in a temporary folder, hands them to the reader, the stream
 * and the float writer of files/wav.h, and checks the decoded samples, header values and failure
 * reasons. The byte builder feeds fmt_body, riff and wav, whose strings the fixture writes to one
 * path that a test then reads back. Table-driven tests reuse that path, so each case overwrites
 * the last before it reads. In these calls the reader returns 1 or 0, while a stream read returns
 * a frame count, 0 at the end or -1 on failure.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "files/wav.h"
#include "tests/support/files.h"

namespace {

// Little-endian byte builder for WAV fixtures.
struct Bytes {
  std::string b;
  // Copies exactly four bytes, so an id must have at least four characters; that is why "fmt "
  // keeps its trailing space.
  Bytes& tag(const char* t) {
    b.append(t, 4);
    return *this;
  }
  // Keeps only the low 16 bits, so negative samples can be given as bit patterns: 0xC000 is stored
  // as 00 C0 and reads back as -16384.
  Bytes& u16(uint32_t v) {
    b += char(v & 0xff);
    b += char((v >> 8) & 0xff);
    return *this;
  }
  Bytes& u32(uint32_t v) {
    u16(v & 0xffff);
    return u16(v >> 16);
  }
  Bytes& s24(int32_t v) {
    // The conversion to unsigned wraps modulo 2^32, which keeps the two's complement bits: -1
    // becomes FF FF FF once the top byte is dropped. Values must lie within -0x800000 to 0x7FFFFF
    // to survive.
    uint32_t u = uint32_t(v);
    b += char(u & 0xff);
    b += char((u >> 8) & 0xff);
    b += char((u >> 16) & 0xff);
    return *this;
  }
  Bytes& f32(float f) {
    uint32_t u;
    // Copies the bit pattern rather than converting the value, so NaN and infinity reach the file
    // unchanged.
    std::memcpy(&u, &f, 4);
    return u32(u);
  }
  Bytes& raw(const std::string& s) {
    b += s;
    return *this;
  }
  Bytes& chunk(const char* id, const std::string& body, bool pad = true) {
    // The size field counts the body without its pad byte: "abc" is stored with size 3 but takes
    // four bytes, so that the next chunk starts on an even offset.
    tag(id).u32(uint32_t(body.size())).raw(body);
    if (pad && body.size() % 2) b += '\0';
    return *this;
  }
};

// A fmt body: plain (16 bytes), with an empty extension (18) or extensible (40).
std::string fmt_body(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, int form = 16, uint32_t sub = 0,
                     int block_align = -1) {
  // A negative block_align means derive it: 24-bit stereo gives 2 * 3 = 6. The division drops part
  // bytes, so 12 bits would count as one byte, and the 12-bit case passes 2 itself.
  uint16_t align = block_align >= 0 ? uint16_t(block_align) : uint16_t(channels * (bits / 8));
  Bytes f;
  f.u16(tag).u16(channels).u32(rate).u32(rate * align).u16(align).u16(bits);
  // The extension length counts what follows this field: 2 bytes of valid bits, 4 of channel mask
  // and 16 of sub-format make 22, which brings the body to 16 + 2 + 22 = 40.
  if (form >= 18) f.u16(form == 40 ? 22 : 0);
  if (form == 40) {
    f.u16(bits).u32(channels == 2 ? 3 : 4).u32(sub);
    // The length is passed because the literal starts with a zero byte; without it the string
    // would come out empty and the body twelve bytes short.
    f.raw(std::string("\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 12));
  }
  return f.b;
}

// The RIFF size covers the four bytes of "WAVE" and the chunks, but not the eight bytes of the tag
// and the size itself, so a file without chunks says 4.
std::string riff(const std::string& chunks) {
  return Bytes().tag("RIFF").u32(uint32_t(4 + chunks.size())).tag("WAVE").raw(chunks).b;
}

std::string wav(const std::string& fmt, const std::string& data) {
  return riff(Bytes().chunk("fmt ", fmt).chunk("data", data).b);
}

// Members are initialised in the order they are declared, so tmp must stay above dir and path,
// which are both taken from it.
struct WavFile : ::testing::Test {
  rg_test::temp_dir tmp;
  const std::string dir = tmp.path();
  const std::string path = tmp.file("x.wav");
  // A fatal failure here keeps the test body from running, so no test goes on without a folder.
  void SetUp() override { ASSERT_FALSE(dir.empty()); }
  void write(const std::string& bytes) { rg_test::write_file(path, bytes); }
  std::string contents() { return rg_test::read_file(path); }
};

// The channel count is that of the file, while expect holds one value per frame, since the reader
// mixes the channels down to one.
struct Good {
  const char* name;
  std::string bytes;
  double rate;
  int channels, bits, is_float;
  std::vector<float> expect;
};

TEST_F(WavFile, DecodesEverySupportedForm) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Integer samples are divided by half their range: 16384 / 32768 is 0.5, and 8-bit 0xC0 is (192
  // - 128) / 128 = 0.5. Channels are averaged, so 24-bit 0.5 and 0.25 give 0.375. Floats above 1
  // are not clipped, but NaN and values outside a float's range become the largest float. The
  // doubles are written low word first; the last one is 2^128, just too large for a float.
  const Good cases[] = {
      {"16-bit mono",
       wav(fmt_body(1, 1, 44100, 16), Bytes().u16(0).u16(16384).u16(0x8000).u16(32767).b),
       44100,
       1,
       16,
       0,
       {0.f, 0.5f, -1.f, 32767 / 32768.f}},
      {"24-bit mono",
       wav(fmt_body(1, 1, 48000, 24), Bytes().s24(0x400000).s24(-0x800000).s24(1).s24(-1).b),
       48000,
       1,
       24,
       0,
       {0.5f, -1.f, 1 / 8388608.f, -1 / 8388608.f}},
      {"32-bit mono",
       wav(fmt_body(1, 1, 96000, 32), Bytes().u32(0x40000000).u32(0x80000000u).u32(0xC0000000u).b),
       96000,
       1,
       32,
       0,
       {0.5f, -1.f, -0.5f}},
      {"float mono, non-finite to the largest float",
       wav(fmt_body(3, 1, 22050, 32, 18), Bytes().f32(0.25f).f32(-1.5f).f32(nan).f32(-inf).b),
       22050,
       1,
       32,
       1,
       {0.25f, -1.5f, FLT_MAX, -FLT_MAX}},
      {"8-bit unsigned mono",
       wav(fmt_body(1, 1, 8000, 8), Bytes().raw(std::string("\x80\xC0\x00\xFF", 4)).b),
       8000,
       1,
       8,
       0,
       {0.f, 0.5f, -1.f, 127 / 128.f}},
      {"64-bit float mono, beyond a float's range to the largest float",
       wav(fmt_body(3, 1, 48000, 64),
           Bytes().u32(0).u32(0x3FD00000u).u32(0).u32(0xC0080000u).u32(0).u32(0x47F00000u).b),
       48000,
       1,
       64,
       1,
       {0.25f, -3.f, FLT_MAX}},
      {"16-bit stereo averaged",
       wav(fmt_body(1, 2, 44100, 16), Bytes().u16(16384).u16(0xC000).u16(16384).u16(0).b),
       44100,
       2,
       16,
       0,
       {0.f, 0.25f}},
      {"extensible 24-bit stereo",
       wav(fmt_body(0xFFFE, 2, 48000, 24, 40, 1), Bytes().s24(0x400000).s24(0x200000).b),
       48000,
       2,
       24,
       0,
       {0.375f}},
      {"extensible float, three channels",
       wav(fmt_body(0xFFFE, 3, 48000, 32, 40, 3), Bytes().f32(0.3f).f32(0.6f).f32(0.9f).b),
       48000,
       3,
       32,
       1,
       {0.6f}},
      {"odd extra chunks, fmt after one",
       riff(Bytes()
                .chunk("LIST", "abc")
                .chunk("fmt ", fmt_body(1, 1, 8000, 16))
                .chunk("junk", "x")
                .chunk("data", Bytes().u16(16384).b)
                .b),
       8000,
       1,
       16,
       0,
       {0.5f}},
      {"cut-off last frame dropped",
       wav(fmt_body(1, 2, 44100, 16), Bytes().u16(16384).u16(16384).u16(1).b),
       44100,
       2,
       16,
       0,
       {0.5f}},
      {"empty data chunk", wav(fmt_body(1, 1, 44100, 16), ""), 44100, 1, 16, 0, {}},
      {"highest rate", wav(fmt_body(1, 1, 384000, 16), Bytes().u16(16384).b), 384000, 1, 16, 0, {0.5f}},
      {"wrong RIFF size and data after it",
       Bytes()
           .tag("RIFF")
           .u32(0)
           .tag("WAVE")
           .chunk("fmt ", fmt_body(1, 1, 44100, 16))
           .chunk("data", Bytes().u16(0x8000).b)
           .b,
       44100,
       1,
       16,
       0,
       {-1.f}},
  };
  for (const Good& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.bytes);
    rg_wav w;
    char why[128] = "";
    ASSERT_EQ(rg_wav_read(path.c_str(), &w, why, sizeof why), 1) << why;
    EXPECT_EQ(w.rate, c.rate);
    EXPECT_EQ(w.channels, c.channels);
    EXPECT_EQ(w.bits, c.bits);
    EXPECT_EQ(w.is_float, c.is_float);
    // Must be fatal, because the loop below indexes w.samples by the expected length.
    ASSERT_EQ(w.samples.size(), c.expect.size());
    // Allows a few units in the last place, since averages such as (0.3 + 0.6 + 0.9) / 3 are
    // rounded.
    for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_FLOAT_EQ(w.samples[i], c.expect[i]) << "sample " << i;
  }
}

struct Bad {
  const char* name;
  std::string bytes;
  const char* reason;  // the reason must start with this
};

TEST_F(WavFile, HostileFilesGiveOneClearReason) {
  const std::string pcm16 = fmt_body(1, 1, 44100, 16);
  // Four bytes of sound data, good as two 16-bit mono frames, so that a case fails for its header
  // and not for its data.
  const std::string two = Bytes().u16(1).u16(2).b;
  // The rates 7999 and 384001 sit one step outside the limits, whose own values 8000 and 384000
  // are accepted in the test above. Block align 8 is wrong for 24-bit stereo, which needs 6. A
  // data chunk that comes before fmt counts as having no fmt, so the order of these two matters.
  const Bad cases[] = {
      {"empty", "", "empty file"},
      {"text", "Note,Cents\nA4,3\n", "not a RIFF WAVE file"},
      {"two bytes", "RI", "not a RIFF WAVE file"},
      {"RIFF of another kind", Bytes().tag("RIFF").u32(4).tag("AVI ").b, "not a RIFF WAVE file"},
      {"truncated header", Bytes().tag("RIFF").u32(100).b, "truncated header"},
      {"nothing after WAVE", riff(""), "no fmt chunk"},
      {"data before fmt", riff(Bytes().chunk("data", two).chunk("fmt ", pcm16).b), "no fmt chunk"},
      {"no data chunk", riff(Bytes().chunk("fmt ", pcm16).chunk("LIST", "abcd").b), "no data chunk"},
      {"12-bit", wav(fmt_body(1, 1, 44100, 12, 16, 0, 2), two), "unsupported sample format: 12-bit"},
      {"ADPCM", wav(fmt_body(2, 1, 44100, 16), two), "unsupported format tag 2"},
      {"extensible of another kind", wav(fmt_body(0xFFFE, 1, 44100, 16, 40, 2), two),
       "unsupported extensible sub-format 2"},
      {"extensible without its extension", wav(fmt_body(0xFFFE, 1, 44100, 16), two), "fmt chunk too short"},
      {"short fmt", riff(Bytes().chunk("fmt ", pcm16.substr(0, 14)).chunk("data", two).b), "fmt chunk too short"},
      {"0 channels", wav(fmt_body(1, 0, 44100, 16), two), "0 channels"},
      {"rate 0", wav(fmt_body(1, 1, 0, 16), two), "unsupported sample rate: 0 Hz"},
      {"rate 1 Hz", wav(fmt_body(1, 1, 1, 16), two), "unsupported sample rate: 1 Hz"},
      {"just below 8000 Hz", wav(fmt_body(1, 1, 7999, 16), two), "unsupported sample rate: 7999 Hz"},
      {"just above 384000 Hz", wav(fmt_body(1, 1, 384001, 16), two), "unsupported sample rate: 384001 Hz"},
      {"200 MHz", wav(fmt_body(1, 1, 200000000, 16), two), "unsupported sample rate: 200000000 Hz"},
      {"4 GHz", wav(fmt_body(1, 1, 4000000000u, 16), two), "unsupported sample rate: 4000000000 Hz"},
      {"block align off", wav(fmt_body(1, 2, 44100, 24, 16, 0, 8), std::string(16, '\0')), "block align 8"},
      {"data size past the end", riff(Bytes().chunk("fmt ", pcm16).tag("data").u32(1000).raw(two).b),
       "truncated data chunk"},
      {"fmt size 0xFFFFFFFF", riff(Bytes().tag("fmt ").u32(0xFFFFFFFFu).raw(pcm16).b), "truncated fmt chunk"},
      {"unknown chunk size 0xFFFFFFFF",
       riff(Bytes().chunk("fmt ", pcm16).tag("LIST").u32(0xFFFFFFFFu).chunk("data", two).b),
       "wrong chunk size: \"LIST\""},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.bytes);
    rg_wav w;
    // Marker values that a refused read must leave alone, so a caller can keep its earlier
    // recording when a new one fails to load.
    w.samples = {9.f};
    w.rate = 1234;
    char why[128] = "";
    EXPECT_EQ(rg_wav_read(path.c_str(), &w, why, sizeof why), 0);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test; text after the expected reason is allowed.
    EXPECT_EQ(std::string(why).rfind(c.reason, 0), 0u) << "reason: " << why;
    EXPECT_EQ(w.samples, std::vector<float>{9.f}) << "result touched on failure";
    EXPECT_EQ(w.rate, 1234);
  }
}

// A streamed recording (data size 0xFFFFFFFF) or one whose recorder
// stopped before writing the size (0) is read to the end of the file, a
// cut-off last frame dropped, and says so; a data chunk that is truly empty
// stays empty, and any other size stays exact.
TEST_F(WavFile, AMissingDataSizeIsReadToTheEndOfTheFile) {
  const std::string stereo = fmt_body(1, 2, 48000, 16);
  // The averages are 0 and 0.25, while the second channel alone starts at -0.5, so a mix and a
  // single channel can't be mistaken for each other.
  const std::string frames = Bytes().u16(0x4000).u16(0xC000).u16(0x2000).u16(0x2000).b;  // (0.5, -0.5), (0.25, 0.25)
  struct Case {
    const char* name;
    uint32_t size_field;
    std::string after;  // the bytes after the data chunk's header
    std::vector<float> samples;
    int size_unknown;
  };
  // In the exact case the size 4 covers one stereo frame, and the four bytes left over must be
  // neither decoded nor refused. In the cut-off case ten bytes hold two frames of four and a
  // remainder of two.
  const Case cases[] = {
      {"streamed", 0xFFFFFFFFu, frames, {0.0f, 0.25f}, 1},
      {"unfinished", 0, frames, {0.0f, 0.25f}, 1},
      {"cut-off last frame", 0xFFFFFFFFu, frames + "\x01\x02", {0.0f, 0.25f}, 1},
      {"empty", 0, "", {}, 0},
      {"exact", 4, frames, {0.0f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The data header is put together by hand because chunk() would write the true size.
    write(riff(Bytes().chunk("fmt ", stereo).tag("data").u32(c.size_field).raw(c.after).b));
    rg_wav w;
    char why[128] = "";
    ASSERT_EQ(rg_wav_read(path.c_str(), &w, why, sizeof why), 1) << why;
    // Exact comparison works here, as 0 and 0.25 have exact binary forms.
    EXPECT_EQ(w.samples, c.samples);
    EXPECT_EQ(w.size_unknown, c.size_unknown);
    // One channel of it, as --channel reads it.
    ASSERT_EQ(rg_wav_read_channel(path.c_str(), 2, &w, why, sizeof why), 1) << why;
    // The empty case must still read with success, but it has no first sample to look at.
    if (!c.samples.empty()) {
      EXPECT_EQ(w.samples[0], -0.5f);
    }
  }
}

TEST_F(WavFile, MissingFileFolderAndSmallReasonBuffer) {
  rg_wav w;
  char why[128] = "";
  EXPECT_EQ(rg_wav_read((dir + "/missing.wav").c_str(), &w, why, sizeof why), 0);
  EXPECT_EQ(std::string(why).rfind("cannot open", 0), 0u) << why;
  EXPECT_EQ(rg_wav_read(dir.c_str(), &w, why, sizeof why), 0);
  EXPECT_STREQ(why, "not a regular file");

  write("");
  // Room for five characters and the terminator, so "empty file" is cut to "empty". The fill with
  // 'x' would expose a missing terminator.
  char small[6];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(rg_wav_read(path.c_str(), &w, small, sizeof small), 0);
  EXPECT_STREQ(small, "empty");
  // A caller that wants no reason may pass a null buffer with size 0; the read still just returns
  // 0.
  EXPECT_EQ(rg_wav_read(path.c_str(), &w, nullptr, 0), 0);
}

// Every cut-off prefix and every single damaged byte of a valid file is
// either read or refused with a reason; never a crash or a read past the end.
TEST_F(WavFile, DamagedCopiesOfAValidFileAreHandled) {
  // The file is 92 bytes: 12 of RIFF header, 12 of padded LIST, 48 of fmt and 20 of data, the last
  // holding two frames of six bytes.
  const std::string good = riff(Bytes()
                                    .chunk("LIST", "abc")
                                    .chunk("fmt ", fmt_body(0xFFFE, 2, 48000, 24, 40, 1))
                                    .chunk("data", Bytes().s24(1).s24(2).s24(3).s24(4).b)
                                    .b);
  // The data chunk ends with the file, so a prefix that is even one byte short no longer holds the
  // 12 bytes its size promises and must be refused.
  for (size_t len = 0; len < good.size(); ++len) {
    write(good.substr(0, len));
    rg_wav w;
    char why[128] = "";
    EXPECT_EQ(rg_wav_read(path.c_str(), &w, why, sizeof why), 0) << "prefix " << len;
    EXPECT_NE(why[0], '\0') << "prefix " << len;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    // Some of these values equal the byte already there, which leaves the file whole, so success
    // has to be accepted as well as refusal.
    for (unsigned char v : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
      std::string bad = good;
      bad[at] = char(v);
      write(bad);
      rg_wav w;
      char why[128] = "";
      int ok = rg_wav_read(path.c_str(), &w, why, sizeof why);
      if (ok) {
        // The sound data is two frames long, and a damaged header must not make the reader find
        // more.
        EXPECT_LE(w.samples.size(), 2u) << "byte " << at;
      } else {
        EXPECT_NE(why[0], '\0') << "byte " << at;
      }
    }
  }
}

TEST_F(WavFile, WriterMakesTheSavedTapLayoutAndReadsBack) {
  std::vector<float> x(1001);
  // The peak is 1.25, so a writer that clipped to the range -1 to 1 would fail the comparison
  // below.
  for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.01f * float(i)) * 1.25f;
  // The fractional rate shows rounding: 47999.6 must be stored as 48000, where cutting it off
  // would give 47999.
  ASSERT_EQ(rg_wav_write_float(path.c_str(), x.data(), int(x.size()), 47999.6), 1);

  const std::string b = contents();
  // Each byte goes through uint8_t first, because a signed char of 0x80 or more would otherwise
  // spread its sign over the higher bytes.
  auto at32 = [&](size_t o) {
    return uint32_t(uint8_t(b[o])) | uint32_t(uint8_t(b[o + 1])) << 8 | uint32_t(uint8_t(b[o + 2])) << 16 |
           uint32_t(uint8_t(b[o + 3])) << 24;
  };
  // The header takes 58 bytes: 12 for RIFF and WAVE, 8 + 18 for fmt, 8 + 4 for fact and 8 for the
  // data header. The offsets below follow from this, with fact at 38 and data at 50.
  ASSERT_EQ(b.size(), 58 + 4 * x.size());
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  // The file length less the first eight bytes: for 1001 samples, 4062 - 8 = 4054.
  EXPECT_EQ(at32(4), 4 * x.size() + 50);
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(at32(16), 18u);
  EXPECT_EQ(at32(24), 48000u);
  EXPECT_EQ(at32(28), 4u * 48000);
  EXPECT_EQ(b.substr(38, 4), "fact");
  EXPECT_EQ(at32(46), x.size());
  EXPECT_EQ(b.substr(50, 4), "data");
  EXPECT_EQ(at32(54), 4 * x.size());

  rg_wav w;
  char why[128] = "";
  ASSERT_EQ(rg_wav_read(path.c_str(), &w, why, sizeof why), 1) << why;
  EXPECT_EQ(w.rate, 48000);
  EXPECT_EQ(w.is_float, 1);
  // Float samples are stored bit for bit, so they must come back exactly equal.
  EXPECT_EQ(w.samples, x);

  // A null pointer is accepted when the count is 0. Since w still holds the 1001 samples read
  // before, the empty result also shows that a successful read replaces them.
  ASSERT_EQ(rg_wav_write_float(path.c_str(), nullptr, 0, 44100), 1);
  ASSERT_EQ(rg_wav_read(path.c_str(), &w, why, sizeof why), 1) << why;
  EXPECT_TRUE(w.samples.empty());
}

TEST_F(WavFile, WriterRefusesWhatItCannotStore) {
  float one = 0.5f;
  EXPECT_EQ(rg_wav_write_float(path.c_str(), &one, -1, 48000), 0);
  EXPECT_EQ(rg_wav_write_float(path.c_str(), nullptr, 1, 48000), 0);
  EXPECT_EQ(rg_wav_write_float(path.c_str(), &one, 1, 0), 0);
  EXPECT_EQ(rg_wav_write_float(path.c_str(), &one, 1, std::nan("")), 0);
  // Only one float stands behind the pointer, so the count has to be refused before any sample is
  // read.
  EXPECT_EQ(rg_wav_write_float(path.c_str(), &one, std::numeric_limits<int>::max(), 48000), 0);  // 4n overflows
  EXPECT_EQ(rg_wav_write_float((dir + "/no such folder/x.wav").c_str(), &one, 1, 48000), 0);
  // No write to this path in the test is meant to succeed, so a file found here could only come
  // from a refused one.
  EXPECT_NE(access(path.c_str(), F_OK), 0) << "a refused write left a file";
}

}  // namespace

namespace {

// The stream reads what the whole-file reader reads, however its blocks
// fall against the reader's own 64 KiB reads and the frames of the file,
// and it fails, rather than giving silence, when the file is cut short
// under it.
TEST_F(WavFile, AStreamReadsWhatTheWholeFileReaderReads) {
  // 24-bit stereo, 30011 frames: 180 kB, several of the reader's blocks,
  // with a rising ramp on the left and a falling one on the right.
  Bytes data;
  const int frames = 30011;
  // Both ramps stay inside the 24-bit range: the left runs from -3000000 to 4532510, the right
  // from 2000000 to -910970. Neighbouring frames differ, so a lost, repeated or shifted frame
  // shows up.
  for (int i = 0; i < frames; ++i) data.s24(i * 251 - 3000000).s24(2000000 - i * 97);
  write(riff(Bytes().chunk("fmt ", fmt_body(1, 2, 48000, 24)).tag("data").u32(0xFFFFFFFFu).raw(data.b).b));
  for (int channel : {0, 1, 2}) {
    rg_wav whole;
    char why[128] = "";
    ASSERT_EQ(rg_wav_read_channel(path.c_str(), channel, &whole, why, sizeof why), 1) << why;
    // A frame is six bytes, which does not divide 65536, so block edges fall inside frames. A step
    // of 21846 frames is 131076 bytes, four more than two blocks, and 100000 frames is more than
    // the file holds.
    for (int64_t step : {1, 479, 480, 21846, 100000}) {
      SCOPED_TRACE("channel " + std::to_string(channel) + ", " + std::to_string(step) + " frames a read");
      rg_wav head;
      rg_wav_stream* s = rg_wav_stream_open(path.c_str(), channel, &head, why, sizeof why);
      ASSERT_NE(s, nullptr) << why;
      EXPECT_EQ(head.rate, 48000);
      EXPECT_EQ(head.channels, 2);
      EXPECT_EQ(head.size_unknown, 1);
      EXPECT_TRUE(head.samples.empty());
      // The size field says nothing here, so the count has to come from the length of the file.
      EXPECT_EQ(rg_wav_stream_frames(s), frames);
      std::vector<float> got, block(static_cast<size_t>(step));
      int64_t n;
      while ((n = rg_wav_stream_read(s, block.data(), step, why, sizeof why)) > 0)
        got.insert(got.end(), block.begin(), block.begin() + n);
      // The loop stops at the end and on failure alike; only 0 means that the whole recording was
      // read.
      EXPECT_EQ(n, 0) << why;
      EXPECT_EQ(got, whole.samples);
      rg_wav_stream_close(s);
    }
  }

  // Cut short after its header was read: the next read that reaches the
  // missing part says so.
  char why[128] = "";
  rg_wav head;
  rg_wav_stream* s = rg_wav_stream_open(path.c_str(), 0, &head, why, sizeof why);
  ASSERT_NE(s, nullptr) << why;
  // The header is 44 bytes (12 + 8 + 16 + 8), so 1000 of the 30011 frames remain while the open
  // stream still counts on them all.
  ASSERT_EQ(truncate(path.c_str(), 44 + 6 * 1000), 0);
  std::vector<float> block(4000);
  // The 1000 frames that are left are not handed over as a short read, which a caller could take
  // for a normal one.
  EXPECT_EQ(rg_wav_stream_read(s, block.data(), 4000, why, sizeof why), -1);
  EXPECT_STREQ(why, "truncated data chunk");
  rg_wav_stream_close(s);

  // What the whole-file reader refuses, the stream refuses with the same
  // reason.
  write("Note,Cents\nA4,3\n");
  // The buffer still holds the reason from the failed read above, so the check below also shows
  // that a refused open writes its own.
  EXPECT_EQ(rg_wav_stream_open(path.c_str(), 0, &head, why, sizeof why), nullptr);
  EXPECT_STREQ(why, "not a RIFF WAVE file");
}

}  // namespace
