// RIFF WAVE files: a reader for recordings and a writer for saved taps.
//
// `rg_wav_read` decodes integer PCM of 8 (unsigned), 16, 24 or 32 bits and
// 32 or 64-bit IEEE float at 8000 to 384000 Hz, in the plain and the
// extensible form, and averages the channels into one mono float signal, or
// takes one of them (integers scaled to −1 … 1). Every size in the file is
// checked against the file's real length, so a damaged or hostile file gives
// one clear reason instead of a crash or a misread, and what is not a
// regular file (a FIFO, a device, a folder) is refused before anything is
// read from it. A data size of 0xFFFFFFFF or 0
// (a streamed or unfinished recording) is read to the end of the file.
// Unknown chunks are skipped; "fmt " may sit anywhere before "data".
//
//   rg_wav w;
//   char why[128];
//   if (!rg_wav_read(path, &w, why, sizeof why)) printf("%s: %s\n", path, why);
//
// `rg_wav_write_float` writes mono 32-bit float with a "fact" chunk, the form
// of the program's saved taps.
#pragma once

#include <cstdint>
#include <vector>

// The sample rates of the recordings the engine measures; a file at any
// other rate is refused.
constexpr uint32_t RG_WAV_MIN_RATE = 8000;
constexpr uint32_t RG_WAV_MAX_RATE = 384000;

struct rg_wav {
  std::vector<float> samples;  // mono: the mean of the channels per frame
  double rate = 0;             // frames per second
  int channels = 0;            // channels in the file
  int bits = 0;                // bits per stored sample
  int is_float = 0;            // 1 for IEEE float samples
  // 1: the header's data size was 0xFFFFFFFF or 0 (a streamed recording, or
  // one whose recorder stopped before writing it) and the samples were read
  // to the end of the file.
  int size_unknown = 0;
};

// 1 with *out filled; 0 with the reason in why (when given, cut to
// why_size) and *out untouched.
int rg_wav_read(const char* path, rg_wav* out, char* why, int why_size);

// The same with one channel (1 for the first) in place of the mean: a
// second lead wired in opposite polarity would cancel the first in the
// mean. 0 is the mean; a channel the file does not have is refused ("no
// channel 3: the file has 2").
int rg_wav_read_channel(const char* path, int channel, rg_wav* out, char* why, int why_size);

// The same read a block at a time, in constant memory, for recordings of
// any length: rg_wav_stream_open checks the file as rg_wav_read_channel
// does and fills *head (without samples), or gives nullptr with the reason;
// rg_wav_stream_read decodes up to max_frames more (the mean or the
// channel) and gives how many, 0 at the end, or −1 with the reason (a file
// cut short while it was read). Each stream is its own: one per thread.
struct rg_wav_stream;
rg_wav_stream* rg_wav_stream_open(const char* path, int channel, rg_wav* head, char* why, int why_size);
int64_t rg_wav_stream_frames(const rg_wav_stream* s);  // frames still to read
int64_t rg_wav_stream_read(rg_wav_stream* s, float* out, int64_t max_frames, char* why, int why_size);
void rg_wav_stream_close(rg_wav_stream* s);

// Write n mono samples at rate (rounded to whole hertz); 1 on success, 0 when
// the file cannot be written or the arguments cannot be stored. The file is
// written whole or not at all (files/whole_file.h): no partial file is left
// behind, under any name.
int rg_wav_write_float(const char* path, const float* x, int n, double rate);
