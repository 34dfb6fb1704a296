// A recording read a block at a time, so that a file of any length takes
// the same small memory. The WAVs the project's own reader knows (integer
// PCM and IEEE float, files/wav.h) are read by it, with its checks, its
// messages and its recovery of a streamed file's missing data size; every
// other form libsndfile reads (FLAC, AIFF, compressed WAV, …) and a
// recording on standard input ("-") are read through libsndfile. Either way
// the signal is the mean of the channels, or one of them.
//
//   SoundIn in;
//   std::string why;
//   if (!in.open(path, 0, &why)) ...;
//   while ((n = in.read(block, 480, &why)) > 0) ...;
//
// Each SoundIn reads its own file: one per thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct rg_wav_stream;
struct sf_private_tag;

class SoundIn {
 public:
  SoundIn() = default;
  SoundIn(const SoundIn&) = delete;
  SoundIn& operator=(const SoundIn&) = delete;
  ~SoundIn();

  // channel 0: the mean of the channels; 1 …: that channel alone. false with
  // the reason.
  bool open(const char* path, int channel, std::string* why);
  // Up to n frames into out; fewer only at the end of the recording, 0 when
  // it is over, −1 with the reason when the file cannot be read on.
  int64_t read(float* out, int64_t n, std::string* why);

  double rate() const { return rate_; }
  // The header gave no data size (a streamed or unfinished recording) and
  // the samples are read to the end of the file.
  bool size_unknown() const { return size_unknown_; }

 private:
  bool open_sndfile(int fd, int channel, std::string* why);
  int64_t read_sndfile(float* out, int64_t n, std::string* why);

  rg_wav_stream* wav_ = nullptr;
  sf_private_tag* snd_ = nullptr;
  std::FILE* file_ = nullptr;  // holds the descriptor libsndfile reads
  double rate_ = 0;
  bool size_unknown_ = false;
  int channels_ = 0;
  int channel_ = 0;
  std::vector<float> frames_;  // interleaved, from libsndfile
};
