#include "tools/ringora-analyze/sound_in.h"

#include <sndfile.h>
#include <unistd.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

#include "files/wav.h"
#include "files/whole_file.h"

namespace {

// NaN or infinity would poison every sum downstream: as the project's own
// reader does, they become the largest float, which the engine treats as
// any other damaged sample.
float finite(float v) {
  if (std::isfinite(v)) return v;
  return std::signbit(v) && !std::isnan(v) ? -FLT_MAX : FLT_MAX;
}

}  // namespace

SoundIn::~SoundIn() {
  if (wav_) rg_wav_stream_close(wav_);
  if (snd_) sf_close(snd_);
  if (file_) std::fclose(file_);
}

bool SoundIn::open(const char* path, int channel, std::string* why) {
  channel_ = channel;
  if (std::strcmp(path, "-") == 0) {
    if (!open_sndfile(STDIN_FILENO, channel, why)) {
      if (why->rfind("no channel", 0) != 0 && why->rfind("unsupported", 0) != 0)
        *why = "cannot read a recording from standard input: " + *why;
      return false;
    }
    return true;
  }
  rg_wav head;
  char reason[160] = "";
  wav_ = rg_wav_stream_open(path, channel, &head, reason, sizeof reason);
  if (wav_) {
    rate_ = head.rate;
    size_unknown_ = head.size_unknown != 0;
    return true;
  }
  // Not a WAV the project's reader knows: libsndfile may know it. A file
  // that cannot be opened, or that libsndfile does not know either, keeps
  // the project reader's reason.
  uint64_t size = 0;
  file_ = rg_file_open_regular(path, &size);
  std::string sf_why;
  if (file_ && size > 0 && open_sndfile(fileno(file_), channel, &sf_why)) return true;
  if (snd_) {
    // libsndfile read the header, and the recording is one the engine
    // cannot take (its rate, or the channel asked for).
    *why = sf_why;
    return false;
  }
  *why = reason;
  return false;
}

bool SoundIn::open_sndfile(int fd, int channel, std::string* why) {
  SF_INFO info{};
  {
    // A failed open leaves its reason in libsndfile's one global error:
    // files read at once on threads (--jobs) open one at a time.
    static std::mutex opening;
    std::lock_guard<std::mutex> hold(opening);
    snd_ = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!snd_) {
      *why = sf_strerror(nullptr);
      return false;
    }
  }
  if (info.samplerate < static_cast<int>(RG_WAV_MIN_RATE) || info.samplerate > static_cast<int>(RG_WAV_MAX_RATE)) {
    *why = "unsupported sample rate: " + std::to_string(info.samplerate) + " Hz";
    return false;
  }
  if (info.channels < 1) {
    *why = "0 channels";
    return false;
  }
  if (channel > info.channels) {
    *why = "no channel " + std::to_string(channel) + ": the file has " + std::to_string(info.channels);
    return false;
  }
  rate_ = info.samplerate;
  channels_ = info.channels;
  return true;
}

int64_t SoundIn::read(float* out, int64_t n, std::string* why) {
  if (wav_) {
    char reason[160] = "";
    const int64_t got = rg_wav_stream_read(wav_, out, n, reason, sizeof reason);
    if (got < 0) *why = reason;
    return got;
  }
  return read_sndfile(out, n, why);
}

int64_t SoundIn::read_sndfile(float* out, int64_t n, std::string* why) {
  if (!snd_ || channels_ < 1) {
    *why = "cannot read the file";
    return -1;
  }
  frames_.resize(static_cast<size_t>(n) * static_cast<size_t>(channels_));
  // A pipe may give less than was asked before its end.
  int64_t done = 0;
  while (done < n) {
    const sf_count_t got = sf_readf_float(snd_, frames_.data() + done * channels_, n - done);
    if (got <= 0) break;
    done += got;
  }
  if (sf_error(snd_) != SF_ERR_NO_ERROR) {
    *why = sf_strerror(snd_);
    return -1;
  }
  const double scale = 1.0 / channels_;
  for (int64_t i = 0; i < done; ++i) {
    const float* f = frames_.data() + i * channels_;
    if (channel_ > 0) {
      out[i] = finite(f[channel_ - 1]);
      continue;
    }
    double sum = 0;
    for (int c = 0; c < channels_; ++c) sum += finite(f[c]);
    out[i] = static_cast<float>(sum * scale);
  }
  return done;
}
