// kit::Obj: the one kind of object every widget is made of.
//
// An object has a place relative to its parent's content area (the parent's
// outer top-left plus its border and padding, minus its scroll), a size, a
// style per state, flags, event handlers and children that it owns. Objects
// start with no style: transparent, no border, no padding, not scrollable;
// plain objects take clicks, labels, lines and images do not. Nothing is ever
// deleted while its display lives; views are hidden and shown.
//
// Setters return the object so that a layout reads as one line:
//   kit::label(bar, "INPUT").font(&rg_font_label).color(0x5e646b).letter_space(2).pos(16, 84);
// A setter that changes nothing redraws nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/draw.h"
#include "kit/font.h"
#include "kit/geom.h"

namespace kit {

class Display;
class Obj;

enum class Ev : uint8_t { Pressed, Pressing, Released, Clicked, PressLost, ValueChanged };

struct Event {
  Ev code;
  Obj* target;
  void* user;   // the datum given with the handler
  Point point;  // the pointer on the screen (input events)
};
using EventCb = void (*)(const Event& e);

// States; each may style background, border, text colour and opacity.
// Per property: disabled over pressed over checked over default.
enum State : uint8_t { ST_DEFAULT = 0, ST_CHECKED = 1, ST_PRESSED = 2, ST_DISABLED = 4 };

enum class Align : uint8_t {
  // inside the parent's content area (or inside another object with align_to)
  TopLeft,
  TopMid,
  TopRight,
  LeftMid,
  Center,
  RightMid,
  BottomLeft,
  BottomMid,
  BottomRight,
  // outside another object (align_to)
  OutLeftTop,
  OutLeftMid,
  OutLeftBottom,
  OutRightTop,
  OutRightMid,
  OutRightBottom,
  OutTopLeft,
  OutTopMid,
  OutTopRight,
  OutBottomLeft,
  OutBottomMid,
  OutBottomRight,
};

constexpr int32_t kRadiusCircle = 0x7FFF;  // fully round: capped at half the shorter side

struct StyleSlot {
  enum : uint8_t { BG = 1, BG_OPA = 2, BORDER_W = 4, BORDER_C = 8, TEXT = 16, OPA = 32 };
  uint8_t set = 0;
  Opa bg_opa = 0;
  uint8_t border_w = 0;
  Opa opa = kOpaCover;
  Color bg = 0, border_c = 0, text = 0;
};

// Setters every widget shares, re-declared by each widget so that a chain
// keeps the widget's own type.
#define KIT_SETTERS(T)                                           \
  T& pos(int32_t x, int32_t y) {                                 \
    Obj::pos(x, y);                                              \
    return *this;                                                \
  }                                                              \
  T& x(int32_t v) {                                              \
    Obj::x(v);                                                   \
    return *this;                                                \
  }                                                              \
  T& y(int32_t v) {                                              \
    Obj::y(v);                                                   \
    return *this;                                                \
  }                                                              \
  T& size(int32_t w, int32_t h) {                                \
    Obj::size(w, h);                                             \
    return *this;                                                \
  }                                                              \
  T& width(int32_t v) {                                          \
    Obj::width(v);                                               \
    return *this;                                                \
  }                                                              \
  T& height(int32_t v) {                                         \
    Obj::height(v);                                              \
    return *this;                                                \
  }                                                              \
  T& width_content() {                                           \
    Obj::width_content();                                        \
    return *this;                                                \
  }                                                              \
  T& height_content() {                                          \
    Obj::height_content();                                       \
    return *this;                                                \
  }                                                              \
  T& align(Align a, int32_t xo = 0, int32_t yo = 0) {            \
    Obj::align(a, xo, yo);                                       \
    return *this;                                                \
  }                                                              \
  T& align_to(Obj& b, Align a, int32_t xo = 0, int32_t yo = 0) { \
    Obj::align_to(b, a, xo, yo);                                 \
    return *this;                                                \
  }                                                              \
  T& pad(int32_t v) {                                            \
    Obj::pad(v);                                                 \
    return *this;                                                \
  }                                                              \
  T& pad(int32_t t, int32_t b, int32_t l, int32_t r) {           \
    Obj::pad(t, b, l, r);                                        \
    return *this;                                                \
  }                                                              \
  T& bg(Color c, State s = ST_DEFAULT) {                         \
    Obj::bg(c, s);                                               \
    return *this;                                                \
  }                                                              \
  T& bg_opa(Opa o, State s = ST_DEFAULT) {                       \
    Obj::bg_opa(o, s);                                           \
    return *this;                                                \
  }                                                              \
  T& border(int32_t w, Color c, State s = ST_DEFAULT) {          \
    Obj::border(w, c, s);                                        \
    return *this;                                                \
  }                                                              \
  T& border_width(int32_t w, State s = ST_DEFAULT) {             \
    Obj::border_width(w, s);                                     \
    return *this;                                                \
  }                                                              \
  T& border_color(Color c, State s = ST_DEFAULT) {               \
    Obj::border_color(c, s);                                     \
    return *this;                                                \
  }                                                              \
  T& radius(int32_t r) {                                         \
    Obj::radius(r);                                              \
    return *this;                                                \
  }                                                              \
  T& opa(Opa o, State s = ST_DEFAULT) {                          \
    Obj::opa(o, s);                                              \
    return *this;                                                \
  }                                                              \
  T& text_color(Color c, State s = ST_DEFAULT) {                 \
    Obj::text_color(c, s);                                       \
    return *this;                                                \
  }                                                              \
  T& font(const Font* f) {                                       \
    Obj::font(f);                                                \
    return *this;                                                \
  }                                                              \
  T& hidden(bool v) {                                            \
    Obj::hidden(v);                                              \
    return *this;                                                \
  }                                                              \
  T& clickable(bool v) {                                         \
    Obj::clickable(v);                                           \
    return *this;                                                \
  }                                                              \
  T& scrollable(bool v) {                                        \
    Obj::scrollable(v);                                          \
    return *this;                                                \
  }                                                              \
  T& overflow(bool v) {                                          \
    Obj::overflow(v);                                            \
    return *this;                                                \
  }                                                              \
  T& clip_corner(bool v) {                                       \
    Obj::clip_corner(v);                                         \
    return *this;                                                \
  }                                                              \
  T& scroll_drag(bool v) {                                       \
    Obj::scroll_drag(v);                                         \
    return *this;                                                \
  }                                                              \
  T& ext_click(int32_t v) {                                      \
    Obj::ext_click(v);                                           \
    return *this;                                                \
  }                                                              \
  T& checked(bool v) {                                           \
    Obj::checked(v);                                             \
    return *this;                                                \
  }                                                              \
  T& disabled(bool v) {                                          \
    Obj::disabled(v);                                            \
    return *this;                                                \
  }                                                              \
  T& on(Ev e, EventCb cb, void* user = nullptr) {                \
    Obj::on(e, cb, user);                                        \
    return *this;                                                \
  }                                                              \
  T& user_data(void* u) {                                        \
    Obj::user_data(u);                                           \
    return *this;                                                \
  }                                                              \
  using Obj::x;                                                  \
  using Obj::y;                                                  \
  using Obj::user_data;                                          \
  using Obj::font;

class Obj {
 public:
  static constexpr int kKind = 0;

  Obj(Display& d, Obj* parent);
  virtual ~Obj();
  Obj(const Obj&) = delete;
  Obj& operator=(const Obj&) = delete;

  // --- geometry -------------------------------------------------------
  Obj& pos(int32_t x, int32_t y);  // top-left in the parent's content area
  Obj& x(int32_t v);
  Obj& y(int32_t v);
  Obj& size(int32_t w, int32_t h);
  Obj& width(int32_t v);
  Obj& height(int32_t v);
  Obj& width_content();  // width fits the content (text, children)
  Obj& height_content();
  // Keeps the object aligned in its parent's content area; x and y become
  // offsets from that place. The place follows later size changes.
  Obj& align(Align a, int32_t xo = 0, int32_t yo = 0);
  // Keeps the object aligned to another one (left of it, right of it, ...).
  Obj& align_to(Obj& base, Align a, int32_t xo = 0, int32_t yo = 0);
  Obj& pad(int32_t v);
  Obj& pad(int32_t top, int32_t bottom, int32_t left, int32_t right);

  // --- style ----------------------------------------------------------
  Obj& bg(Color c, State s = ST_DEFAULT);  // also makes the background opaque in that state
  Obj& bg_opa(Opa o, State s = ST_DEFAULT);
  Obj& border(int32_t w, Color c, State s = ST_DEFAULT);
  Obj& border_width(int32_t w, State s = ST_DEFAULT);
  Obj& border_color(Color c, State s = ST_DEFAULT);
  Obj& radius(int32_t r);
  Obj& opa(Opa o, State s = ST_DEFAULT);           // opacity of the object and all it holds
  Obj& text_color(Color c, State s = ST_DEFAULT);  // children's labels inherit it
  Obj& font(const Font* f);                        // children's labels inherit it
  // The scrollbar of a scrollable object: colour, opacity, width.
  Obj& scrollbar(Color c, Opa o, int32_t w);
  // Children in a column: hidden ones take no room; gap between rows.
  Obj& flex_column(int32_t gap);

  // --- flags and states -------------------------------------------------
  Obj& hidden(bool v);
  Obj& clickable(bool v);
  Obj& scrollable(bool v);
  Obj& overflow(bool v);     // children may draw and be hit outside the object
  Obj& clip_corner(bool v);  // children are clipped to the rounded corners
  // A scrollable object that also scrolls when a press on it, or on anything
  // inside it, is dragged up or down: once the pointer has moved further than
  // Display::kDragScrollPx from where the press began, the press is taken
  // from its object (press-lost, no click) and the content follows the
  // pointer until the release. Objects that keep their drags (sliders) are
  // never taken from.
  Obj& scroll_drag(bool v);
  Obj& ext_click(int32_t v);  // extra click area on every side
  Obj& checked(bool v);
  Obj& disabled(bool v);

  // --- events -----------------------------------------------------------
  Obj& on(Ev e, EventCb cb, void* user = nullptr);
  Obj& user_data(void* u) {
    user_ = u;
    return *this;
  }
  void* user_data() const { return user_; }

  // --- stacking, scrolling ---------------------------------------------
  Obj& to_front();
  void scroll_by(int32_t dy, bool animate);  // content moves down by dy (up for dy < 0)
  void scroll_to(int32_t y, bool animate);   // bounded by the content
  int32_t scroll_y() const { return scroll_y_; }
  int32_t scroll_max();  // largest scroll position

  // --- reading back -----------------------------------------------------
  Area coords();  // on the screen, with the layout brought up to date
  int32_t x() const { return x_; }
  int32_t y() const { return y_; }
  int32_t w();  // resolved size
  int32_t h();
  bool is_hidden() const { return flags_ & F_HIDDEN; }
  bool visible() const;  // it and all its parents shown
  bool is_clickable() const { return flags_ & F_CLICKABLE; }
  bool has_state(State s) const { return (state_ & s) == s && s != 0; }
  uint8_t state() const { return state_; }
  Obj* parent() const { return parent_; }
  size_t child_count() const { return children_.size(); }
  Obj& child(size_t i) const { return *children_[i]; }
  Display& display() const { return *disp_; }
  const Font* font() const;  // own or inherited
  Color resolved_text() const;
  Color resolved_bg() const;
  Color resolved_border_color() const;
  int32_t resolved_border_width() const;
  Opa resolved_opa() const;
  int32_t radius_value() const { return radius_; }

  void invalidate();  // redraw the object's area

  // Creates a child of type T; on missing memory returns a spare object of
  // the display that is never drawn (Display::out_of_memory() then says so).
  template <class T, class... A>
  T& add(A&&... a) noexcept;

 protected:
  friend class Display;
  enum : uint16_t {
    F_HIDDEN = 1,
    F_CLICKABLE = 2,
    F_SCROLLABLE = 4,
    F_OVERFLOW = 8,
    F_CLIP_CORNER = 16,
    F_FLEX = 32,
    F_W_CONTENT = 64,
    F_H_CONTENT = 128,
    F_DRAG_SCROLL = 256,
  };

  // Widget hooks.
  virtual void draw(Canvas& cv, Opa opa);       // background, border, content
  virtual void draw_post(Canvas& cv, Opa opa);  // over the children (scrollbar)
  virtual void content_size(int32_t avail_w, int32_t& w, int32_t& h);
  virtual int32_t ext_draw() const { return 0; }  // pixels drawn outside the area
  virtual void on_press(Point) {}
  virtual void on_pressing(Point) {}
  virtual void on_release(Point) {}
  virtual void on_click(Point) {}
  virtual void on_press_lost() {}
  virtual void on_popup_close() {}                   // a press elsewhere closes an open list
  virtual bool keeps_drag() const { return false; }  // a drag on it never scrolls a parent

  void send(Ev e, Point p = {});
  void layout_changed();
  void set_state(uint8_t s);
  Area content_area() const;  // on the screen, before scroll
  void draw_box(Canvas& cv, const Area& a, Opa opa);
  int32_t content_h_of_children() const;
  const StyleSlot* slot_for(uint8_t prop) const;

  Display* disp_;
  Obj* parent_;
  std::vector<std::unique_ptr<Obj>> children_;

  int32_t x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  Align align_ = Align::TopLeft;
  Obj* base_ = nullptr;
  int16_t pad_t_ = 0, pad_b_ = 0, pad_l_ = 0, pad_r_ = 0;
  int16_t ext_click_ = 0, gap_ = 0;
  int32_t radius_ = 0;
  uint16_t flags_ = 0;
  uint8_t state_ = 0;
  StyleSlot st_[4];  // default, checked, pressed, disabled
  const Font* font_ = nullptr;
  Color sb_color_ = 0x7f868d;
  Opa sb_opa_ = 153;
  uint8_t sb_w_ = 6;

  struct Handler {
    Ev code;
    EventCb cb;
    void* user;
  };
  std::vector<Handler> handlers_;
  void* user_ = nullptr;

  // layout results
  Area coords_;
  Area vis_;                 // coords_ with what it draws outside, clipped by the parents: what a change redraws
  int32_t rw_ = 0, rh_ = 0;  // resolved size
  int32_t lx_ = 0, ly_ = 0;  // place given by a flex parent
  int32_t content_h_ = 0;    // height of the children's extent (scroll range)
  uint32_t gen_ = 0;
  int32_t scroll_y_ = 0;
  int32_t anim_from_ = 0, anim_to_ = 0;
  uint32_t anim_start_ = 0;
  struct Timer* anim_ = nullptr;

  void set_scroll(int32_t y);  // bounded, no animation

 private:
  static void anim_step(struct Timer* t, void* user);
};

// A plain object in parent: no style, clickable (labels, lines and images
// are not, so a click on a button's label reaches the button).
Obj& obj(Obj& parent);

}  // namespace kit
