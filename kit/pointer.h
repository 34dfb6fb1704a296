// The pointer as the kit reads it, and the shell's side of it.
//
// The display reads the pointer on its own timer (Display::kReadPeriod), so a
// quick click can go down and up between two reads. kit::PointerInput takes
// the window's button and motion events as they come and holds a release
// back by one read when no read has seen the press yet: the press is still
// seen, then the release.
//
//   kit::PointerInput pointer(1024, 634);
//   disp->set_read_cb(kit::PointerInput::read_cb, &pointer);
//   on a button press: pointer.down(x, y); on motion: pointer.move(x, y);
//   on a button release: pointer.up(x, y).
#pragma once

#include <cstdint>

namespace kit {

struct PointerState {
  int32_t x = 0, y = 0;
  bool pressed = false;
};
// Fills in where the pointer is and whether it is pressed.
using ReadCb = void (*)(void* user, PointerState& state);

class PointerInput {
 public:
  // Positions are kept inside a w × h picture.
  PointerInput(int32_t w, int32_t h) : w_(w), h_(h) {}

  void move(int32_t x, int32_t y);
  void down(int32_t x, int32_t y);
  void up(int32_t x, int32_t y);
  void up();  // where the pointer is

  // What the display sees at a read; a held-back release takes effect after it.
  void read(PointerState& s);
  static void read_cb(void* user, PointerState& s) { static_cast<PointerInput*>(user)->read(s); }

  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  bool pressed() const { return down_; }  // as the next read sees it

 private:
  int32_t w_, h_;
  int32_t x_ = 0, y_ = 0;
  bool down_ = false;
  bool down_seen_ = false;   // a read has seen the present press
  bool up_pending_ = false;  // released before any read saw the press
};

}  // namespace kit
