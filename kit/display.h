// kit::Display: the buffer, the object tree, the timers, the pointer and the
// areas waiting to be redrawn. Everything of one screen lives here; there is
// no state outside it, so any number of displays may coexist.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/obj.h"
#include "kit/pointer.h"

namespace kit {

struct Timer;
using TimerCb = void (*)(Timer* t, void* user);

// Called after an area of the buffer was redrawn; `last` is true for the
// last area of the frame. The buffer may be read as soon as it is called.
using FlushCb = void (*)(void* user, const Area& area, bool last);

class Display {
 public:
  static constexpr uint32_t kReadPeriod = 33;    // ms between pointer reads
  static constexpr uint32_t kRenderPeriod = 33;  // ms between render passes
  // A press that moves further than this up or down inside an object that
  // scrolls by dragging becomes a drag of that object (Obj::scroll_drag).
  static constexpr int32_t kDragScrollPx = 10;

  // A display drawing into buf: w * h pixels 0x00RRGGBB, row after row.
  // Returns nullptr when memory is short or the arguments are unusable.
  static std::unique_ptr<Display> create(uint32_t* buf, int32_t w, int32_t h) noexcept;
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  void set_flush_cb(FlushCb cb, void* user) {
    flush_cb_ = cb;
    flush_user_ = user;
  }
  void set_read_cb(ReadCb cb, void* user) {
    read_cb_ = cb;
    read_user_ = user;
  }
  // The time now in milliseconds, from any counter that only goes up (it may wrap).
  void tick(uint32_t now_ms) { now_ = now_ms; }
  uint32_t now() const { return now_; }
  // Runs every timer that is due, among them the kit's own pointer read and
  // render pass. Returns the milliseconds until the next timer is due.
  uint32_t timer_handler();

  Obj& screen() { return *screen_; }
  Obj& top_layer() { return *top_; }  // above the screen: open drop-down lists
  void set_base_color(Color c);       // under everything (black at first)

  // Timers run from timer_handler; a timer's next run counts from its last.
  // Deleting a timer from any callback is safe. create returns nullptr when
  // memory is short.
  Timer* timer_create(uint32_t period_ms, TimerCb cb, void* user);
  void timer_period(Timer* t, uint32_t period_ms);
  void timer_delete(Timer* t);

  void invalidate(const Area& a);
  void invalidate_all();
  void update_layout();  // positions and sizes brought up to date now
  void render();         // redraw the waiting areas now and flush them
  void read_pointer();   // read the pointer now and act on it

  // Draws from now on at `scale` device pixels per layout pixel (1 or 2)
  // into buf: (w * scale) × (h * scale) pixels. The layout, the areas, the
  // hit tests and the pointer stay in layout pixels; the whole screen is
  // redrawn. Returns false (and changes nothing) for other scales or no buf.
  bool set_scale(uint32_t* buf, int32_t scale);
  int32_t scale() const { return scale_; }

  int32_t width() const { return w_; }  // in layout pixels
  int32_t height() const { return h_; }
  uint32_t* buffer() const { return buf_; }  // width() * scale() pixels a row
  bool out_of_memory() const { return oom_; }
  Obj* pressed_obj() const { return press_obj_; }
  Obj* dragged_obj() const { return drag_obj_; }  // the object being scrolled by a drag
  const std::vector<Area>& dirty_areas() const { return dirty_; }
  // Areas flushed by the last render pass (kept for inspection).
  const std::vector<Area>& last_flushed() const { return flushed_; }

  // Object top-most under a screen point that takes clicks (or nullptr).
  Obj* hit_test(Point p);

  template <class T>
  T& spare() noexcept;

  // Internal: an open drop-down list and its owner.
  void set_open_list(Obj* list, Obj* owner) {
    open_list_ = list;
    open_owner_ = owner;
  }
  void note_oom() { oom_ = true; }
  void layout_dirty() { layout_dirty_ = true; }
  // Ends a press that a scroll of `scroller` took away from under the pointer.
  void press_scrolled(Obj& scroller);

 private:
  friend class Obj;
  Display() = default;
  bool init(uint32_t* buf, int32_t w, int32_t h);
  void measure(Obj& o);
  void place(Obj& o);
  void place_tree(Obj& o);
  void draw_tree(Obj& o, Canvas& cv, Opa opa);
  struct CornerSave;
  CornerSave save_corners(const Obj& o, const Area& cc);
  void restore_corners(const Obj& o, const CornerSave& cs);
  void render_area(const Area& a);
  Obj* hit(Obj& o, Point p);
  void pointer(const PointerState& s);
  void press_at(Point p);
  void release_at(Point p);
  void lose_press();
  bool start_drag(Obj& pressed, Point p);
  static void read_timer(Timer* t, void* user);
  static void render_timer(Timer* t, void* user);

  uint32_t* buf_ = nullptr;
  int32_t w_ = 0, h_ = 0;
  int32_t scale_ = 1;
  Color base_ = 0;
  std::unique_ptr<Obj> screen_, top_;
  std::unique_ptr<Obj> spares_[8];

  std::vector<std::unique_ptr<Timer>> timers_;
  int running_ = 0;  // timer_handler depth

  std::vector<Area> dirty_, flushed_;
  bool layout_dirty_ = true;
  uint32_t gen_ = 0;
  std::vector<uint8_t> mask_;
  std::vector<uint32_t> corners_;
  size_t corners_top_ = 0;

  FlushCb flush_cb_ = nullptr;
  void* flush_user_ = nullptr;
  ReadCb read_cb_ = nullptr;
  void* read_user_ = nullptr;
  uint32_t now_ = 0;

  PointerState last_;
  Obj* press_obj_ = nullptr;
  Point press_point_{};  // where the present press began
  Obj* drag_obj_ = nullptr;
  int32_t drag_from_y_ = 0, drag_scroll_from_ = 0;
  Obj* open_list_ = nullptr;
  Obj* open_owner_ = nullptr;
  bool oom_ = false;
};

template <class T>
T& Display::spare() noexcept {
  static_assert(T::kKind >= 0 && T::kKind < 8);
  return static_cast<T&>(*spares_[T::kKind]);
}

template <class T, class... A>
T& Obj::add(A&&... a) noexcept {
  try {
    auto p = std::make_unique<T>(*disp_, this, std::forward<A>(a)...);
    T& r = *p;
    children_.push_back(std::move(p));
    layout_changed();
    return r;
  } catch (...) {
    disp_->note_oom();
    return disp_->template spare<T>();
  }
}

}  // namespace kit
