#include "kit/display.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <new>

#include "kit/button.h"
#include "kit/dropdown.h"
#include "kit/image.h"
#include "kit/label.h"
#include "kit/line.h"
#include "kit/slider.h"

namespace kit {

namespace {

constexpr int64_t kMergeSlackPx = 64;  // two areas are joined when the union costs at most this much more to draw
constexpr size_t kMaxDirtyAreas = 32;  // beyond this many waiting areas they become one
constexpr int kLayoutPasses = 3;       // a layout that keeps changing itself is left after this many passes

}  // namespace

struct Timer {
  uint32_t period;
  uint32_t last;
  TimerCb cb;
  void* user;
  bool dead;
};

std::unique_ptr<Display> Display::create(uint32_t* buf, int32_t w, int32_t h) noexcept {
  if (!buf || w <= 0 || h <= 0) return nullptr;
  std::unique_ptr<Display> d(new (std::nothrow) Display());
  if (!d) return nullptr;
  try {
    if (!d->init(buf, w, h)) return nullptr;
  } catch (...) {
    return nullptr;
  }
  return d;
}

bool Display::init(uint32_t* buf, int32_t w, int32_t h) {
  buf_ = buf;
  w_ = w;
  h_ = h;
  screen_ = std::make_unique<Obj>(*this, nullptr);
  screen_->size(w, h);
  top_ = std::make_unique<Obj>(*this, nullptr);
  top_->size(w, h);
  spares_[Obj::kKind] = std::make_unique<Obj>(*this, nullptr);
  spares_[Label::kKind] = std::make_unique<Label>(*this, nullptr);
  spares_[Button::kKind] = std::make_unique<Button>(*this, nullptr);
  spares_[DropList::kKind] = std::make_unique<DropList>(*this, nullptr, nullptr);
  spares_[Dropdown::kKind] = std::make_unique<Dropdown>(*this, nullptr);
  spares_[Slider::kKind] = std::make_unique<Slider>(*this, nullptr);
  spares_[Line::kKind] = std::make_unique<Line>(*this, nullptr);
  spares_[Image::kKind] = std::make_unique<Image>(*this, nullptr, nullptr);
  dirty_.reserve(64);
  flushed_.reserve(64);
  if (!timer_create(kReadPeriod, read_timer, this) || !timer_create(kRenderPeriod, render_timer, this)) return false;
  invalidate_all();
  return true;
}

Display::~Display() = default;

bool Display::set_scale(uint32_t* buf, int32_t scale) {
  if (!buf || scale < 1 || scale > 2) return false;
  buf_ = buf;
  scale_ = scale;
  invalidate_all();
  return true;
}

void Display::set_base_color(Color c) {
  if (base_ != (c & 0xFFFFFF)) {
    base_ = c & 0xFFFFFF;
    invalidate_all();
  }
}

// --- timers -------------------------------------------------------------------

Timer* Display::timer_create(uint32_t period_ms, TimerCb cb, void* user) {
  if (!cb) return nullptr;
  try {
    auto t = std::make_unique<Timer>(Timer{period_ms, now_, cb, user, false});
    Timer* r = t.get();
    timers_.push_back(std::move(t));
    return r;
  } catch (...) {
    oom_ = true;
    return nullptr;
  }
}

void Display::timer_period(Timer* t, uint32_t period_ms) {
  if (t) t->period = period_ms;
}

void Display::timer_delete(Timer* t) {
  for (size_t i = 0; i < timers_.size(); ++i) {
    if (timers_[i].get() != t) continue;
    if (running_) {
      t->dead = true;  // swept when the handler is done
    } else {
      timers_.erase(timers_.begin() + long(i));
    }
    return;
  }
}

uint32_t Display::timer_handler() {
  ++running_;
  size_t n = timers_.size();
  for (size_t i = 0; i < n && i < timers_.size(); ++i) {
    Timer* t = timers_[i].get();
    if (t->dead) continue;
    if (uint32_t(now_ - t->last) >= t->period) {
      t->last = now_;
      t->cb(t, t->user);
    }
  }
  --running_;
  uint32_t next = UINT32_MAX;
  if (running_ == 0) {
    std::erase_if(timers_, [](const std::unique_ptr<Timer>& t) { return t->dead; });
  }
  for (auto& t : timers_) {
    if (t->dead) continue;
    uint32_t since = now_ - t->last;
    next = std::min(next, since >= t->period ? 0u : t->period - since);
  }
  return next;
}

void Display::read_timer(Timer*, void* user) { static_cast<Display*>(user)->read_pointer(); }
void Display::render_timer(Timer*, void* user) { static_cast<Display*>(user)->render(); }

// --- dirty areas -----------------------------------------------------------------

void Display::invalidate(const Area& a0) {
  Area a = intersect(a0, Area{0, 0, w_, h_});
  if (a.empty()) return;
  for (const Area& d : dirty_)
    if (d.contains(a)) return;
  // Join with the areas it overlaps or nearly touches, while the union
  // costs no more to draw than the parts.
  bool merged = true;
  while (merged) {
    merged = false;
    for (size_t i = 0; i < dirty_.size(); ++i) {
      Area j = join(dirty_[i], a);
      if (j.size() <= dirty_[i].size() + a.size() + kMergeSlackPx) {
        a = j;
        dirty_.erase(dirty_.begin() + long(i));
        merged = true;
        break;
      }
    }
  }
  if (dirty_.size() >= kMaxDirtyAreas) {
    for (const Area& d : dirty_) a = join(a, d);
    dirty_.clear();
  }
  try {
    dirty_.push_back(a);
  } catch (...) {
    oom_ = true;
    dirty_.clear();
    dirty_.push_back(Area{0, 0, w_, h_});  // reserved capacity: cannot fail
  }
}

void Display::invalidate_all() {
  dirty_.clear();
  invalidate(Area{0, 0, w_, h_});
}

// --- layout ---------------------------------------------------------------------

void Display::measure(Obj& o) {
  const int32_t content_h_before = o.content_h_;
  for (auto& c : o.children_) measure(*c);
  if (o.flags_ & Obj::F_FLEX) {
    int32_t y = 0;
    bool any = false;
    for (auto& c : o.children_) {
      if (c->flags_ & Obj::F_HIDDEN) continue;
      if (any) y += o.gap_;
      c->lx_ = 0;
      c->ly_ = y;
      y += c->rh_;
      any = true;
    }
    o.content_h_ = y;
  }
  int32_t bw = o.resolved_border_width();
  int32_t frame_w = 2 * bw + o.pad_l_ + o.pad_r_;
  int32_t frame_h = 2 * bw + o.pad_t_ + o.pad_b_;
  int32_t avail = (o.flags_ & Obj::F_W_CONTENT) ? -1 : std::max<int32_t>(0, o.w_ - frame_w);
  int32_t cw = 0, ch = 0;
  o.content_size(avail, cw, ch);
  o.content_h_ = ch;
  // A scrollable object's scrollbar is sized by its content: when that grows
  // or shrinks, the bar is redrawn too, not only the children that moved.
  if ((o.flags_ & Obj::F_SCROLLABLE) && o.content_h_ != content_h_before) o.invalidate();
  o.rw_ = (o.flags_ & Obj::F_W_CONTENT) ? cw + frame_w : o.w_;
  o.rh_ = (o.flags_ & Obj::F_H_CONTENT) ? ch + frame_h : o.h_;
}

namespace {

// Where an alignment puts a w × h object against a base (bx, by, bw, bh),
// on each axis: at the base's start, centred, at its end (inside), or just
// before its start or after its end (outside). Centring rounds each half down.
enum class Edge : uint8_t { Start, Mid, End, Before, After };

int32_t place_on(Edge e, int32_t b, int32_t bl, int32_t l) {
  switch (e) {
    case Edge::Start:
      return b;
    case Edge::Mid:
      return b + bl / 2 - l / 2;
    case Edge::End:
      return b + bl - l;
    case Edge::Before:
      return b - l;
    case Edge::After:
      return b + bl;
  }
  return b;
}

struct Rule {
  Edge x, y;
};

// One rule per Align, in the enumeration's order.
constexpr Rule kRules[] = {
    {Edge::Start, Edge::Start},   // TopLeft
    {Edge::Mid, Edge::Start},     // TopMid
    {Edge::End, Edge::Start},     // TopRight
    {Edge::Start, Edge::Mid},     // LeftMid
    {Edge::Mid, Edge::Mid},       // Center
    {Edge::End, Edge::Mid},       // RightMid
    {Edge::Start, Edge::End},     // BottomLeft
    {Edge::Mid, Edge::End},       // BottomMid
    {Edge::End, Edge::End},       // BottomRight
    {Edge::Before, Edge::Start},  // OutLeftTop
    {Edge::Before, Edge::Mid},    // OutLeftMid
    {Edge::Before, Edge::End},    // OutLeftBottom
    {Edge::After, Edge::Start},   // OutRightTop
    {Edge::After, Edge::Mid},     // OutRightMid
    {Edge::After, Edge::End},     // OutRightBottom
    {Edge::Start, Edge::Before},  // OutTopLeft
    {Edge::Mid, Edge::Before},    // OutTopMid
    {Edge::End, Edge::Before},    // OutTopRight
    {Edge::Start, Edge::After},   // OutBottomLeft
    {Edge::Mid, Edge::After},     // OutBottomMid
    {Edge::End, Edge::After},     // OutBottomRight
};
static_assert(std::size(kRules) == size_t(Align::OutBottomRight) + 1);

void align_in(Align a, int32_t bx, int32_t by, int32_t bw, int32_t bh, int32_t w, int32_t h, int32_t& x, int32_t& y) {
  const Rule& r = kRules[size_t(a)];
  x = place_on(r.x, bx, bw, w);
  y = place_on(r.y, by, bh, h);
}

}  // namespace

void Display::place(Obj& o) {
  if (o.gen_ == gen_) return;
  o.gen_ = gen_;  // first, so that a cycle of alignments ends
  int32_t x = o.x_, y = o.y_;
  Area clip{0, 0, w_, h_};
  if (Obj* p = o.parent_) {
    place(*p);
    int32_t bw = p->resolved_border_width();
    int32_t ox = p->coords_.x1 + bw + p->pad_l_;
    int32_t oy = p->coords_.y1 + bw + p->pad_t_ - p->scroll_y_;
    int32_t cw = p->rw_ - 2 * bw - p->pad_l_ - p->pad_r_;
    int32_t ch = p->rh_ - 2 * bw - p->pad_t_ - p->pad_b_;
    if (o.base_) {
      place(*o.base_);
      const Area& b = o.base_->coords_;
      align_in(o.align_, b.x1, b.y1, b.w(), b.h(), o.rw_, o.rh_, x, y);
      x += o.x_;
      y += o.y_;
    } else if ((p->flags_ & Obj::F_FLEX) && !(o.flags_ & Obj::F_HIDDEN)) {
      x = ox + o.lx_;
      y = oy + o.ly_;
    } else {
      align_in(o.align_, ox, oy, cw, ch, o.rw_, o.rh_, x, y);
      x += o.x_;
      y += o.y_;
    }
    for (const Obj* q = p; q; q = q->parent_)
      if (!(q->flags_ & Obj::F_OVERFLOW)) clip = intersect(clip, q->coords_);
  }
  Area nc{x, y, x + o.rw_, y + o.rh_};
  Area nv = intersect(nc.grown(o.ext_draw()), clip);
  if (nc != o.coords_ || nv != o.vis_) {
    if (o.visible()) {
      invalidate(o.vis_);
      invalidate(nv);
    }
    o.coords_ = nc;
    o.vis_ = nv;
  }
}

void Display::place_tree(Obj& o) {
  place(o);
  for (auto& c : o.children_) place_tree(*c);
}

void Display::update_layout() {
  // Measuring may mark the layout dirty again (a label's text cache); loop
  // a bounded number of times.
  for (int pass = 0; pass < kLayoutPasses && layout_dirty_; ++pass) {
    layout_dirty_ = false;
    ++gen_;
    measure(*screen_);
    measure(*top_);
    place_tree(*screen_);
    place_tree(*top_);
  }
}

// --- rendering ------------------------------------------------------------------

// Rounded clipping of an object's children: the corner squares are kept as
// they were before the children are drawn, then the children's picture and
// the kept one are mixed by the shape's coverage.
struct Display::CornerSave {
  Area sq[4];
  size_t base = 0;
  float r = 0.f;
  bool saved = false;
};

Display::CornerSave Display::save_corners(const Obj& o, const Area& cc) {
  CornerSave cs;
  cs.base = corners_top_;
  // In device pixels: the object's box and the clip at the display's scale.
  const int32_t s = scale_;
  cs.r = (o.flags_ & Obj::F_CLIP_CORNER) ? clamp_radius(o.coords_, o.radius_) * float(s) : 0.f;
  int32_t k = int32_t(std::ceil(cs.r));
  if (k <= 0) return cs;
  const Area a{o.coords_.x1 * s, o.coords_.y1 * s, o.coords_.x2 * s, o.coords_.y2 * s};
  const Area dc{cc.x1 * s, cc.y1 * s, cc.x2 * s, cc.y2 * s};
  int32_t lx2 = a.x1 + k, rx1 = std::max(lx2, a.x2 - k);
  int32_t ty2 = a.y1 + k, by1 = std::max(ty2, a.y2 - k);
  cs.sq[0] = intersect(Area{a.x1, a.y1, lx2, ty2}, dc);
  cs.sq[1] = intersect(Area{rx1, a.y1, a.x2, ty2}, dc);
  cs.sq[2] = intersect(Area{a.x1, by1, lx2, a.y2}, dc);
  cs.sq[3] = intersect(Area{rx1, by1, a.x2, a.y2}, dc);
  size_t need = 0;
  for (auto& q : cs.sq) need += size_t(std::max<int64_t>(0, q.size()));
  try {
    if (corners_.size() < cs.base + need) corners_.resize(cs.base + need);
  } catch (...) {
    oom_ = true;
    return cs;
  }
  cs.saved = true;
  size_t i = cs.base;
  for (auto& q : cs.sq)
    for (int32_t yy = q.y1; yy < q.y2; ++yy)
      for (int32_t xx = q.x1; xx < q.x2; ++xx) corners_[i++] = buf_[int64_t(yy) * w_ * scale_ + xx];
  corners_top_ = cs.base + need;
  return cs;
}

void Display::restore_corners(const Obj& o, const CornerSave& cs) {
  if (!cs.saved) return;
  const int32_t s = scale_;
  const Area a{o.coords_.x1 * s, o.coords_.y1 * s, o.coords_.x2 * s, o.coords_.y2 * s};
  size_t i = cs.base;
  for (auto& q : cs.sq)
    for (int32_t yy = q.y1; yy < q.y2; ++yy)
      for (int32_t xx = q.x1; xx < q.x2; ++xx) {
        uint32_t before = corners_[i++];
        uint32_t& px = buf_[int64_t(yy) * w_ * s + xx];
        float m = round_rect_coverage(a, cs.r, xx, yy);
        if (m < 1.f) px = blend(before, px, unsigned(m * 255.f + 0.5f));
      }
  corners_top_ = cs.base;
}

void Display::draw_tree(Obj& o, Canvas& cv, Opa opa) {
  if (o.flags_ & Obj::F_HIDDEN) return;
  Opa op = opa_mul(opa, o.resolved_opa());
  if (op == 0) return;
  bool over = o.flags_ & Obj::F_OVERFLOW;
  Area ext = o.coords_.grown(o.ext_draw());
  bool self = !intersect(ext, cv.clip).empty();
  if (!self && !over) return;
  if (self) o.draw(cv, op);
  if (!o.children_.empty()) {
    Area saved = cv.clip;
    Area cc = over ? cv.clip : intersect(cv.clip, o.coords_);
    if (!cc.empty()) {
      cv.clip = cc;
      CornerSave corners = save_corners(o, cc);
      for (auto& c : o.children_) draw_tree(*c, cv, op);
      restore_corners(o, corners);
      cv.clip = saved;
    }
  }
  if (self) o.draw_post(cv, op);
}

void Display::render_area(const Area& a) {
  Canvas cv{buf_, w_ * scale_, a, &mask_, scale_};
  fill_rect(cv, a, base_, kOpaCover);
  draw_tree(*screen_, cv, kOpaCover);
  draw_tree(*top_, cv, kOpaCover);
}

void Display::render() {
  update_layout();
  if (dirty_.empty()) return;
  flushed_.clear();
  flushed_.swap(dirty_);
  for (size_t i = 0; i < flushed_.size(); ++i) {
    render_area(flushed_[i]);
    if (flush_cb_) flush_cb_(flush_user_, flushed_[i], i + 1 == flushed_.size());
  }
}

// --- pointer --------------------------------------------------------------------

Obj* Display::hit(Obj& o, Point p) {
  if (o.flags_ & Obj::F_HIDDEN) return nullptr;
  bool inside = o.coords_.grown(o.ext_click_).contains(p);
  if (!inside && !(o.flags_ & Obj::F_OVERFLOW)) return nullptr;
  for (size_t i = o.children_.size(); i-- > 0;)
    if (Obj* r = hit(*o.children_[i], p)) return r;
  if (inside && (o.flags_ & Obj::F_CLICKABLE)) return &o;
  return nullptr;
}

Obj* Display::hit_test(Point p) {
  update_layout();
  if (Obj* r = hit(*top_, p)) return r;
  return hit(*screen_, p);
}

void Display::read_pointer() {
  PointerState s = last_;
  if (read_cb_) read_cb_(read_user_, s);
  pointer(s);
}

void Display::lose_press() {
  Obj* o = press_obj_;
  if (!o) return;
  press_obj_ = nullptr;
  o->set_state(o->state_ & ~ST_PRESSED);
  o->on_press_lost();
  o->send(Ev::PressLost, Point{last_.x, last_.y});
}

void Display::press_scrolled(Obj& scroller) {
  for (Obj* o = press_obj_ ? press_obj_->parent_ : nullptr; o; o = o->parent_) {
    if (o == &scroller) {
      lose_press();
      return;
    }
  }
}

// A press that has moved far enough up or down inside an object scrolled by
// dragging becomes that object's drag: the press is taken from what it began
// on, and the content follows the pointer from here.
bool Display::start_drag(Obj& pressed, Point p) {
  if (pressed.keeps_drag() || std::abs(p.y - press_point_.y) <= kDragScrollPx) return false;
  Obj* o = &pressed;
  while (o && !((o->flags_ & Obj::F_SCROLLABLE) && (o->flags_ & Obj::F_DRAG_SCROLL) && o->scroll_max() > 0))
    o = o->parent_;
  if (!o) return false;
  lose_press();
  o->scroll_to(o->scroll_y_, false);  // a running scroll stops where it is
  drag_obj_ = o;
  drag_from_y_ = p.y;
  drag_scroll_from_ = o->scroll_y_;
  return true;
}

void Display::pointer(const PointerState& s) {
  Point p{s.x, s.y};
  bool was = last_.pressed;
  last_ = s;
  if (press_obj_ && (!press_obj_->visible() || press_obj_->has_state(ST_DISABLED))) lose_press();
  if (drag_obj_ && !drag_obj_->visible()) drag_obj_ = nullptr;
  if (s.pressed && !was) {
    drag_obj_ = nullptr;
    press_point_ = p;
    press_at(p);
  } else if (s.pressed && was) {
    if (drag_obj_) {
      drag_obj_->scroll_to(drag_scroll_from_ - (p.y - drag_from_y_), false);
    } else if (Obj* t = press_obj_) {
      if (start_drag(*t, p)) return;
      t->on_pressing(p);
      if (press_obj_ == t) t->send(Ev::Pressing, p);
    }
  } else if (!s.pressed && was) {
    if (drag_obj_)
      drag_obj_ = nullptr;  // a drag ends without a click
    else
      release_at(p);
  }
}

// A new press: an open list closes unless the press is on it or its owner;
// the press goes to the topmost clickable object under the point.
void Display::press_at(Point p) {
  Obj* t = hit_test(p);
  if (open_list_ && t != open_list_ && t != open_owner_ && open_owner_) open_owner_->on_popup_close();
  if (!t || t->has_state(ST_DISABLED)) return;
  press_obj_ = t;
  t->set_state(t->state_ | ST_PRESSED);
  t->on_press(p);
  if (press_obj_ != t) return;
  t->send(Ev::Pressed, p);
  if (press_obj_ == t) t->send(Ev::Pressing, p);
}

// The end of a press: released wherever the pointer is, clicked when it is
// over the object still.
void Display::release_at(Point p) {
  Obj* t = press_obj_;
  if (!t) return;
  press_obj_ = nullptr;
  update_layout();
  bool over = t->coords_.grown(t->ext_click_).contains(p);
  t->set_state(t->state_ & ~ST_PRESSED);
  t->on_release(p);
  t->send(Ev::Released, p);
  if (over && t->visible() && !t->has_state(ST_DISABLED)) {
    t->on_click(p);
    t->send(Ev::Clicked, p);
  }
}

}  // namespace kit
