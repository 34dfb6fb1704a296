#include "files/wav.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <new>
#include <utility>

#include "files/whole_file.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Recordings far beyond any tap; a bigger file is refused before anything is
// allocated for it.
constexpr uint64_t kMaxFileBytes = uint64_t{2} << 30;
// Mono output is 4 bytes a frame: at most 1 GiB of samples.
constexpr uint64_t kMaxFrames = uint64_t{1} << 28;

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters: 44 AC
// gives 0xAC44, which is 44100.
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
  put16(p, v);
  put16(p + 2, v >> 16);
}

// Carries the caller's message buffer through the reading steps. A null buffer or a size of 0
// drops the text without changing the outcome, and a long message is cut to fit.
class Reason {
 public:
  Reason(char* buf, int size) : buf_(buf), size_(size) {}
  // Always returns false, so a check can report and give up in one statement. The format attribute
  // counts the hidden this as argument 1, hence 2 and 3.
  bool fail(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
    if (buf_ && size_ > 0) {
      va_list ap;
      va_start(ap, fmt);
      std::vsnprintf(buf_, static_cast<size_t>(size_), fmt, ap);
      va_end(ap);
    }
    return false;
  }

 private:
  char* buf_;
  int size_;
};

// Closes the stream on every way out, including an exception from an allocation. Pass it by
// reference: a copy would close the same stream twice.
struct File {
  std::FILE* f = nullptr;
  ~File() {
    if (f) std::fclose(f);
  }
  // Seeks from the start of the file, so it does not depend on where the last read stopped. Fewer
  // than n bytes counts as failure.
  bool read_at(uint64_t pos, void* dst, size_t n) {
    if (fseeko(f, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
    return std::fread(dst, 1, n, f) == n;
  }
};

struct Format {
  uint16_t tag = 0;  // 1 or 3 after the extensible form is unwrapped
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t block_align = 0;
  uint16_t bits = 0;
};

bool parse_fmt(const unsigned char* b, uint32_t size, Format* fmt, Reason& why) {
  if (size < 16) return why.fail("fmt chunk too short (%u bytes)", static_cast<unsigned>(size));
  fmt->tag = le16(b);
  fmt->channels = le16(b + 2);
  fmt->rate = le32(b + 4);
  fmt->block_align = le16(b + 12);
  fmt->bits = le16(b + 14);
  if (fmt->tag == kFormatExtensible) {
    if (size < 40)
      return why.fail("fmt chunk too short for the extensible form (%u bytes)", static_cast<unsigned>(size));
    // The sub-format GUID begins with the plain format code.
    uint32_t sub = le32(b + 24);
    if (sub != kFormatPcm && sub != kFormatFloat)
      return why.fail("unsupported extensible sub-format %u", static_cast<unsigned>(sub));
    fmt->tag = static_cast<uint16_t>(sub);
  }
  if (fmt->tag != kFormatPcm && fmt->tag != kFormatFloat)
    return why.fail("unsupported format tag %u", static_cast<unsigned>(fmt->tag));
  if (fmt->channels == 0) return why.fail("0 channels");
  // Outside these rates the engine cannot measure, and sizes derived from an
  // absurd rate would take gigabytes or overflow.
  if (fmt->rate < RG_WAV_MIN_RATE || fmt->rate > RG_WAV_MAX_RATE)
    return why.fail("unsupported sample rate: %u Hz", static_cast<unsigned>(fmt->rate));
  if (fmt->tag == kFormatPcm && fmt->bits != 8 && fmt->bits != 16 && fmt->bits != 24 && fmt->bits != 32)
    return why.fail("unsupported sample format: %u-bit", static_cast<unsigned>(fmt->bits));
  if (fmt->tag == kFormatFloat && fmt->bits != 32 && fmt->bits != 64)
    return why.fail("unsupported sample format: %u-bit float", static_cast<unsigned>(fmt->bits));
  uint32_t frame = uint32_t{fmt->channels} * (fmt->bits / 8u);
  if (fmt->block_align != frame)
    return why.fail("block align %u does not match %u channels of %u bits", static_cast<unsigned>(fmt->block_align),
                    static_cast<unsigned>(fmt->channels), static_cast<unsigned>(fmt->bits));
  return true;
}

int32_t le24(const unsigned char* p) {
  uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16;
  // FF FF FF becomes 0xFFFFFF00 after the left shift, which is -256, and the signed shift back
  // gives -1.
  return static_cast<int32_t>(u << 8) >> 8;  // sign from bit 23
}

// One stored sample as a float; integers scaled so that full scale is ±1.
float decode(const unsigned char* p, const Format& fmt) {
  if (fmt.tag == kFormatFloat) {
    float v;
    if (fmt.bits == 64) {
      const uint64_t u = uint64_t{le32(p)} | uint64_t{le32(p + 4)} << 32;
      double d;
      std::memcpy(&d, &u, sizeof d);
      // Beyond the range of a float is as damaged as infinity.
      v = std::isfinite(d) && std::fabs(d) <= FLT_MAX ? static_cast<float>(d)
          : std::isnan(d)                             ? NAN
          : d < 0                                     ? -INFINITY
                                                      : INFINITY;
    } else {
      const uint32_t u = le32(p);
      std::memcpy(&v, &u, sizeof v);
    }
    // NaN or infinity would poison every sum a reader makes: they become
    // the largest float, still a sample no converter gives, which the
    // engine silences and reports where it sits, as it does any other.
    if (std::isfinite(v)) return v;
    return std::signbit(v) && !std::isnan(v) ? -FLT_MAX : FLT_MAX;
  }
  switch (fmt.bits) {
    case 8:  // unsigned, 128 the middle
      return static_cast<float>((int{p[0]} - 128) / 128.0);
    case 16:
      return static_cast<float>(static_cast<int16_t>(le16(p)) / 32768.0);
    case 24:
      return static_cast<float>(le24(p) / 8388608.0);
    default:
      return static_cast<float>(static_cast<int32_t>(le32(p)) / 2147483648.0);
  }
}

// Frames of one block read from the file.
constexpr uint64_t kBlockBytes = uint64_t{1} << 16;

// channel 0: the mean of the channels; 1 … channels: that channel alone.
void decode_frames(const unsigned char* buf, uint64_t n, const Format& fmt, int channel, float* out) {
  const uint32_t frame = fmt.block_align;
  const uint32_t sample_bytes = fmt.bits / 8u;
  const double scale = 1.0 / fmt.channels;
  for (uint64_t i = 0; i < n; ++i) {
    const unsigned char* p = buf + i * frame;
    if (channel > 0) {
      out[i] = decode(p + (channel - 1) * sample_bytes, fmt);
      continue;
    }
    double sum = 0;
    for (uint32_t c = 0; c < fmt.channels; ++c) sum += decode(p + c * sample_bytes, fmt);
    out[i] = static_cast<float>(sum * scale);
  }
}

// The header walked up to the data chunk: the file is left there.
bool open_wav(const char* path, int channel, File& file, Format& fmt, uint64_t* frames, rg_wav* w, Reason& why) {
  uint64_t size = 0;
  // Only a regular file: opening a FIFO or a device would wait for a writer
  // or read without end.
  file.f = rg_file_open_regular(path, &size);
  if (!file.f) {
    if (errno == RG_NOT_A_FILE || errno == EISDIR) return why.fail("not a regular file");
    return why.fail("cannot open: %s", std::strerror(errno));
  }
  if (size == 0) return why.fail("empty file");
  if (size > kMaxFileBytes) return why.fail("file too large (over 2 GiB)");

  unsigned char head[12];
  size_t got = std::fread(head, 1, sizeof head, file.f);
  if (got >= 4 && std::memcmp(head, "RIFF", 4) != 0) return why.fail("not a RIFF WAVE file");
  if (got < 12) return why.fail(got < 4 ? "not a RIFF WAVE file" : "truncated header");
  if (std::memcmp(head + 8, "WAVE", 4) != 0) return why.fail("not a RIFF WAVE file");

  // The RIFF size is often wrong in files from streaming recorders; the
  // chunks are walked up to the real end of the file instead.
  bool have_fmt = false;
  uint64_t pos = 12;
  while (pos + 8 <= size) {
    unsigned char ch[8];
    if (!file.read_at(pos, ch, sizeof ch)) return why.fail("cannot read the file");
    const uint32_t size_field = le32(ch + 4);
    const uint64_t body = pos + 8;
    const bool fits = body + size_field <= size;
    if (std::memcmp(ch, "data", 4) == 0) {
      if (!have_fmt) return why.fail("no fmt chunk before the data chunk");
      // A recorder that streams its file, or stopped before it could go
      // back and write the size, leaves 0xFFFFFFFF or 0 there: the samples
      // run to the end of the file.
      uint32_t len = size_field;
      if ((size_field == 0xFFFFFFFFu || size_field == 0) && body < size) {
        len = static_cast<uint32_t>(size - body);
        w->size_unknown = 1;
      }
      if (body + len > size) return why.fail("truncated data chunk");
      w->rate = fmt.rate;
      w->channels = fmt.channels;
      w->bits = fmt.bits;
      w->is_float = fmt.tag == kFormatFloat;
      if (channel > fmt.channels)
        return why.fail("no channel %d: the file has %u", channel, static_cast<unsigned>(fmt.channels));
      *frames = len / fmt.block_align;  // a cut-off last frame is dropped
      if (fseeko(file.f, static_cast<off_t>(body), SEEK_SET) != 0) return why.fail("cannot read the data chunk");
      return true;
    }
    if (std::memcmp(ch, "fmt ", 4) == 0) {
      if (!fits) return why.fail("truncated fmt chunk");
      unsigned char b[40] = {};
      size_t n = size_field < sizeof b ? size_field : sizeof b;
      if (!file.read_at(body, b, n)) return why.fail("cannot read the file");
      if (!parse_fmt(b, size_field, &fmt, why)) return false;
      have_fmt = true;
    } else if (!fits) {
      char id[5];
      for (int i = 0; i < 4; ++i) id[i] = (ch[i] >= 0x20 && ch[i] < 0x7f) ? static_cast<char>(ch[i]) : '?';
      id[4] = '\0';
      return why.fail("wrong chunk size: \"%s\" runs past the end of the file", id);
    }
    pos = body + size_field + (size_field & 1u);  // chunks are padded to an even length
  }
  return why.fail(have_fmt ? "no data chunk" : "no fmt chunk");
}

}  // namespace

struct rg_wav_stream {
  File file;
  Format fmt;
  int channel = 0;
  uint64_t left = 0;  // frames not yet read
  std::vector<unsigned char> buf;
};

rg_wav_stream* rg_wav_stream_open(const char* path, int channel, rg_wav* head, char* why, int why_size) {
  Reason reason(why, why_size);
  if (!path || !head) return reason.fail("no file"), nullptr;
  if (channel < 0) return reason.fail("no channel %d", channel), nullptr;
  try {
    std::unique_ptr<rg_wav_stream> s(new rg_wav_stream);
    rg_wav w;
    if (!open_wav(path, channel, s->file, s->fmt, &s->left, &w, reason)) return nullptr;
    s->channel = channel;
    s->buf.resize(static_cast<size_t>((kBlockBytes / s->fmt.block_align + 1) * s->fmt.block_align));
    *head = std::move(w);
    return s.release();
  } catch (const std::bad_alloc&) {
    return reason.fail("out of memory"), nullptr;
  } catch (...) {
    return reason.fail("cannot read the file"), nullptr;
  }
}

int64_t rg_wav_stream_frames(const rg_wav_stream* s) { return s ? static_cast<int64_t>(s->left) : 0; }

int64_t rg_wav_stream_read(rg_wav_stream* s, float* out, int64_t max_frames, char* why, int why_size) {
  Reason reason(why, why_size);
  if (!s || max_frames < 0 || (max_frames > 0 && !out)) return reason.fail("no file"), -1;
  const uint32_t frame = s->fmt.block_align;
  const uint64_t per_block = s->buf.size() / frame;
  uint64_t done = 0;
  while (done < static_cast<uint64_t>(max_frames) && s->left > 0) {
    uint64_t n = std::min({s->left, per_block, static_cast<uint64_t>(max_frames) - done});
    const size_t bytes = static_cast<size_t>(n * frame);
    if (std::fread(s->buf.data(), 1, bytes, s->file.f) != bytes) return reason.fail("truncated data chunk"), -1;
    decode_frames(s->buf.data(), n, s->fmt, s->channel, out + done);
    done += n;
    s->left -= n;
  }
  return static_cast<int64_t>(done);
}

void rg_wav_stream_close(rg_wav_stream* s) { delete s; }

namespace {

bool read_wav(const char* path, int channel, rg_wav* w, Reason& why) {
  File file;
  Format fmt;
  uint64_t frames = 0;
  if (!open_wav(path, channel, file, fmt, &frames, w, why)) return false;
  if (frames > kMaxFrames) return why.fail("recording too long (%llu frames)", static_cast<unsigned long long>(frames));
  w->samples.resize(static_cast<size_t>(frames));
  const uint64_t per_block = kBlockBytes / fmt.block_align + 1;
  std::vector<unsigned char> buf(static_cast<size_t>(per_block * fmt.block_align));
  for (uint64_t done = 0; done < frames;) {
    uint64_t n = frames - done < per_block ? frames - done : per_block;
    size_t bytes = static_cast<size_t>(n * fmt.block_align);
    if (std::fread(buf.data(), 1, bytes, file.f) != bytes) return why.fail("truncated data chunk");
    decode_frames(buf.data(), n, fmt, channel, w->samples.data() + done);
    done += n;
  }
  return true;
}

}  // namespace

int rg_wav_read(const char* path, rg_wav* out, char* why, int why_size) {
  return rg_wav_read_channel(path, 0, out, why, why_size);
}

int rg_wav_read_channel(const char* path, int channel, rg_wav* out, char* why, int why_size) {
  Reason reason(why, why_size);
  if (!path || !out) return reason.fail("no file"), 0;
  if (channel < 0) return reason.fail("no channel %d", channel), 0;
  try {
    rg_wav w;
    if (!read_wav(path, channel, &w, reason)) return 0;
    *out = std::move(w);
    return 1;
  } catch (const std::bad_alloc&) {
    return reason.fail("out of memory"), 0;
  } catch (...) {
    return reason.fail("cannot read the file"), 0;
  }
}

int rg_wav_write_float(const char* path, const float* x, int n, double rate) {
  if (!path || n < 0 || (n > 0 && !x)) return 0;
  // Every size must fit its 32-bit field: the RIFF size is 4n + 50.
  if (static_cast<uint64_t>(n) > (uint64_t{0xFFFFFFFF} - 50) / 4) return 0;
  // Written as a negation so that NaN is refused too. The upper bound keeps the byte rate, 4 * hz,
  // within its 32-bit field.
  if (!(rate >= 1.0) || rate + 0.5 >= 0xFFFFFFFF / 4.0) return 0;
  const uint32_t hz = static_cast<uint32_t>(rate + 0.5);
  const uint32_t data = 4u * static_cast<uint32_t>(n);

  unsigned char h[58];
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 58 - 8 = 50, plus the data. 100 samples give
  // 400 + 50 = 450.
  put32(h + 4, data + 50);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 18);
  put16(h + 20, kFormatFloat);
  put16(h + 22, 1);
  put32(h + 24, hz);
  put32(h + 28, 4 * hz);
  put16(h + 32, 4);
  put16(h + 34, 32);
  put16(h + 36, 0);
  std::memcpy(h + 38, "fact", 4);
  put32(h + 42, 4);
  put32(h + 46, static_cast<uint32_t>(n));
  std::memcpy(h + 50, "data", 4);
  put32(h + 54, data);

  // Written under a temporary name and renamed when complete, so a full disk
  // never leaves a file whose header promises samples that are not there.
  rg_whole_file file(path);
  if (!file.open()) return 0;
  std::FILE* f = file.get();
  bool ok = std::fwrite(h, 1, sizeof h, f) == sizeof h;
  unsigned char buf[4096];
  for (int i = 0; ok && i < n;) {
    int k = 0;
    // Both counters advance together, up to 1024 samples a block; the outer loop ends when i
    // reaches n or a write falls short. With n = 0 only the header is written.
    for (; k < static_cast<int>(sizeof buf / 4) && i < n; ++k, ++i) {
      uint32_t u;
      std::memcpy(&u, &x[i], sizeof u);
      put32(buf + 4 * k, u);
    }
    ok = std::fwrite(buf, 1, static_cast<size_t>(4 * k), f) == static_cast<size_t>(4 * k);
  }
  // The commit runs only after complete writes; a failed one skips it.
  ok = ok && file.commit();
  return ok ? 1 : 0;
}
