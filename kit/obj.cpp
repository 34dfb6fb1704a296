/*
 * Keeps what widgets share: place and size, a style per state, flags, handlers, scrolling and the
 * drawing of the box. Setters store a value and, where it shows, ask the display for a redraw, a
 * layout or both. Drawing and scrolling work from the layout results (coords_, rh_, content_h_).
 * coords(), w(), h() and scroll_max() call update_layout() first, while content_area(),
 * invalidate() and the draw methods take the results as they stand.
 */
#include "kit/obj.h"

#include <cmath>

#include "kit/display.h"

namespace kit {

namespace {

constexpr float kScrollAnimMs = 250.f;      // an animated scroll eases out over this time
constexpr uint32_t kScrollAnimStepMs = 10;  // and moves this often

// Picks the slot a setter writes. With several bits set the strongest wins: ST_PRESSED |
// ST_DISABLED gives 3.
int slot_index(State s) {
  if (s & ST_DISABLED) return 3;
  if (s & ST_PRESSED) return 2;
  if (s & ST_CHECKED) return 1;
  return 0;
}

}  // namespace

Obj::Obj(Display& d, Obj* parent) : disp_(&d), parent_(parent) {}
Obj::~Obj() = default;

// A plain object takes clicks, as a widget library's base object does;
// labels, lines and images do not.
Obj& obj(Obj& parent) { return parent.add<Obj>().clickable(true); }

void Obj::layout_changed() { disp_->layout_dirty(); }

// --- geometry -----------------------------------------------------------------

Obj& Obj::pos(int32_t x, int32_t y) {
  // The same x and y still count as a change when the object was aligned, since pos() also drops
  // the alignment and its base.
  if (x_ == x && y_ == y && align_ == Align::TopLeft && !base_) return *this;
  x_ = x;
  y_ = y;
  align_ = Align::TopLeft;
  base_ = nullptr;
  layout_changed();
  return *this;
}

// Leaves the alignment alone, so on an aligned object v is the offset from its aligned place.
Obj& Obj::x(int32_t v) {
  if (x_ != v) {
    x_ = v;
    layout_changed();
  }
  return *this;
}

Obj& Obj::y(int32_t v) {
  if (y_ != v) {
    y_ = v;
    layout_changed();
  }
  return *this;
}

Obj& Obj::size(int32_t w, int32_t h) { return width(w).height(h); }

Obj& Obj::width(int32_t v) {
  v = std::max<int32_t>(0, v);
  // A width equal to the stored one still matters in content mode, as it switches the object to a
  // fixed width.
  if (w_ == v && !(flags_ & F_W_CONTENT)) return *this;
  w_ = v;
  flags_ &= ~F_W_CONTENT;
  layout_changed();
  return *this;
}

Obj& Obj::height(int32_t v) {
  v = std::max<int32_t>(0, v);
  if (h_ == v && !(flags_ & F_H_CONTENT)) return *this;
  h_ = v;
  flags_ &= ~F_H_CONTENT;
  layout_changed();
  return *this;
}

Obj& Obj::width_content() {
  if (!(flags_ & F_W_CONTENT)) {
    flags_ |= F_W_CONTENT;
    layout_changed();
  }
  return *this;
}

Obj& Obj::height_content() {
  if (!(flags_ & F_H_CONTENT)) {
    flags_ |= F_H_CONTENT;
    layout_changed();
  }
  return *this;
}

Obj& Obj::align(Align a, int32_t xo, int32_t yo) {
  if (align_ == a && !base_ && x_ == xo && y_ == yo) return *this;
  align_ = a;
  base_ = nullptr;
  x_ = xo;
  y_ = yo;
  layout_changed();
  return *this;
}

Obj& Obj::align_to(Obj& base, Align a, int32_t xo, int32_t yo) {
  // An object aligned to itself would depend on its own place, so it is aligned in its parent
  // instead.
  Obj* b = &base == this ? nullptr : &base;
  if (align_ == a && base_ == b && x_ == xo && y_ == yo) return *this;
  align_ = a;
  base_ = b;
  x_ = xo;
  y_ = yo;
  layout_changed();
  return *this;
}

Obj& Obj::pad(int32_t v) { return pad(v, v, v, v); }

Obj& Obj::pad(int32_t t, int32_t b, int32_t l, int32_t r) {
  if (pad_t_ == t && pad_b_ == b && pad_l_ == l && pad_r_ == r) return *this;
  pad_t_ = int16_t(t);
  pad_b_ = int16_t(b);
  pad_l_ = int16_t(l);
  pad_r_ = int16_t(r);
  invalidate();
  layout_changed();
  return *this;
}

// --- style ------------------------------------------------------------------

Obj& Obj::bg(Color c, State s) {
  StyleSlot& sl = st_[slot_index(s)];
  if ((sl.set & StyleSlot::BG) && (sl.set & StyleSlot::BG_OPA) && sl.bg == c && sl.bg_opa == kOpaCover) return *this;
  // The top byte is dropped; stored colours are 24-bit.
  sl.bg = c & 0xFFFFFF;
  sl.bg_opa = kOpaCover;
  sl.set |= StyleSlot::BG | StyleSlot::BG_OPA;
  invalidate();
  return *this;
}

Obj& Obj::bg_opa(Opa o, State s) {
  StyleSlot& sl = st_[slot_index(s)];
  if ((sl.set & StyleSlot::BG_OPA) && sl.bg_opa == o) return *this;
  sl.bg_opa = o;
  sl.set |= StyleSlot::BG_OPA;
  invalidate();
  return *this;
}

Obj& Obj::border(int32_t w, Color c, State s) { return border_width(w, s).border_color(c, s); }

Obj& Obj::border_width(int32_t w, State s) {
  StyleSlot& sl = st_[slot_index(s)];
  auto v = uint8_t(std::clamp<int32_t>(w, 0, 255));
  if ((sl.set & StyleSlot::BORDER_W) && sl.border_w == v) return *this;
  invalidate();
  sl.border_w = v;
  sl.set |= StyleSlot::BORDER_W;
  layout_changed();  // children are placed inside the border
  return *this;
}

Obj& Obj::border_color(Color c, State s) {
  StyleSlot& sl = st_[slot_index(s)];
  if ((sl.set & StyleSlot::BORDER_C) && sl.border_c == c) return *this;
  sl.border_c = c & 0xFFFFFF;
  sl.set |= StyleSlot::BORDER_C;
  invalidate();
  return *this;
}

Obj& Obj::radius(int32_t r) {
  // The upper limit is applied in draw_box(), so kRadiusCircle is kept as given and stays round
  // after a resize.
  r = std::max<int32_t>(0, r);
  if (radius_ != r) {
    radius_ = r;
    invalidate();
  }
  return *this;
}

Obj& Obj::opa(Opa o, State s) {
  StyleSlot& sl = st_[slot_index(s)];
  if ((sl.set & StyleSlot::OPA) && sl.opa == o) return *this;
  sl.opa = o;
  sl.set |= StyleSlot::OPA;
  invalidate();
  return *this;
}

Obj& Obj::text_color(Color c, State s) {
  StyleSlot& sl = st_[slot_index(s)];
  if ((sl.set & StyleSlot::TEXT) && sl.text == c) return *this;
  sl.text = c & 0xFFFFFF;
  sl.set |= StyleSlot::TEXT;
  invalidate();
  return *this;
}

Obj& Obj::font(const Font* f) {
  if (font_ == f) return *this;
  invalidate();
  font_ = f;
  layout_changed();
  return *this;
}

Obj& Obj::scrollbar(Color c, Opa o, int32_t w) {
  sb_color_ = c & 0xFFFFFF;
  sb_opa_ = o;
  sb_w_ = uint8_t(std::clamp<int32_t>(w, 1, 64));
  invalidate();
  return *this;
}

Obj& Obj::flex_column(int32_t gap) {
  if ((flags_ & F_FLEX) && gap_ == gap) return *this;
  flags_ |= F_FLEX;
  gap_ = int16_t(gap);
  layout_changed();
  return *this;
}

// Each property is looked up by itself, so a state needs to set only what differs. If the pressed
// slot has just a background, a pressed and checked object takes that background, but its border
// from the checked slot or, failing that, the default one.
const StyleSlot* Obj::slot_for(uint8_t prop) const {
  if ((state_ & ST_DISABLED) && (st_[3].set & prop)) return &st_[3];
  if ((state_ & ST_PRESSED) && (st_[2].set & prop)) return &st_[2];
  if ((state_ & ST_CHECKED) && (st_[1].set & prop)) return &st_[1];
  if (st_[0].set & prop) return &st_[0];
  return nullptr;
}

// Each ancestor answers for its own state, so a pressed button's text colour reaches a label
// inside it that is not pressed itself. A colour set on the label comes first; with none in the
// chain the text is black.
Color Obj::resolved_text() const {
  for (const Obj* o = this; o; o = o->parent_)
    if (const StyleSlot* s = o->slot_for(StyleSlot::TEXT)) return s->text;
  return 0;
}

Color Obj::resolved_bg() const {
  const StyleSlot* s = slot_for(StyleSlot::BG);
  return s ? s->bg : 0;
}

Color Obj::resolved_border_color() const {
  const StyleSlot* s = slot_for(StyleSlot::BORDER_C);
  return s ? s->border_c : 0;
}

int32_t Obj::resolved_border_width() const {
  const StyleSlot* s = slot_for(StyleSlot::BORDER_W);
  return s ? s->border_w : 0;
}

// Gives this object's opacity alone; unlike text colour and font, it does not look at the parents.
Opa Obj::resolved_opa() const {
  const StyleSlot* s = slot_for(StyleSlot::OPA);
  return s ? s->opa : kOpaCover;
}

const Font* Obj::font() const {
  for (const Obj* o = this; o; o = o->parent_)
    if (o->font_) return o->font_;
  return nullptr;
}

// --- flags and states -----------------------------------------------------------

namespace {

void invalidate_tree(Obj& o) {
  o.invalidate();
  // Children of an object that lets them overflow may lie outside it.
  for (size_t i = 0; i < o.child_count(); ++i) {
    Obj& c = o.child(i);
    if (!c.is_hidden()) invalidate_tree(c);
  }
}

}  // namespace

Obj& Obj::hidden(bool v) {
  if (bool(flags_ & F_HIDDEN) == v) return *this;
  if (v) {
    // Has to run before the flag is set, because invalidate() does nothing for an object that is
    // not visible. When showing, the flag is cleared first for the same reason.
    invalidate_tree(*this);
    flags_ |= F_HIDDEN;
    // A press on something inside is taken away at the next pointer read.
  } else {
    flags_ &= ~F_HIDDEN;
    invalidate_tree(*this);
  }
  layout_changed();
  return *this;
}

Obj& Obj::clickable(bool v) {
  if (v)
    flags_ |= F_CLICKABLE;
  else
    flags_ &= ~F_CLICKABLE;
  return *this;
}

Obj& Obj::scrollable(bool v) {
  if (bool(flags_ & F_SCROLLABLE) == v) return *this;
  if (v)
    flags_ |= F_SCROLLABLE;
  else
    flags_ &= ~F_SCROLLABLE;
  invalidate();
  layout_changed();
  return *this;
}

Obj& Obj::overflow(bool v) {
  if (bool(flags_ & F_OVERFLOW) == v) return *this;
  // invalidate() clips by this flag, so a call before and one after the change cover the
  // children's area outside the object whichever way it goes.
  invalidate_tree(*this);
  if (v)
    flags_ |= F_OVERFLOW;
  else
    flags_ &= ~F_OVERFLOW;
  layout_changed();
  invalidate_tree(*this);
  return *this;
}

Obj& Obj::clip_corner(bool v) {
  if (bool(flags_ & F_CLIP_CORNER) == v) return *this;
  if (v)
    flags_ |= F_CLIP_CORNER;
  else
    flags_ &= ~F_CLIP_CORNER;
  invalidate();
  return *this;
}

Obj& Obj::scroll_drag(bool v) {
  if (v)
    flags_ |= F_DRAG_SCROLL;
  else
    flags_ &= ~F_DRAG_SCROLL;
  return *this;
}

Obj& Obj::ext_click(int32_t v) {
  ext_click_ = int16_t(std::clamp<int32_t>(v, 0, 1000));
  return *this;
}

// Sends no event, so calling checked() or disabled() from code runs no handlers.
void Obj::set_state(uint8_t s) {
  if (s == state_) return;
  invalidate();
  state_ = s;
  invalidate();
  layout_changed();  // a state may change the border width
}

Obj& Obj::checked(bool v) {
  set_state(v ? (state_ | ST_CHECKED) : (state_ & ~ST_CHECKED));
  return *this;
}

Obj& Obj::disabled(bool v) {
  set_state(v ? (state_ | ST_DISABLED) : (state_ & ~ST_DISABLED));
  return *this;
}

bool Obj::visible() const {
  for (const Obj* o = this; o; o = o->parent_)
    if (o->flags_ & F_HIDDEN) return false;
  return true;
}

// --- events -------------------------------------------------------------------

Obj& Obj::on(Ev e, EventCb cb, void* user) {
  // A handler added twice runs twice. On missing memory it is not added, and the display is told.
  if (!cb) return *this;
  try {
    handlers_.push_back({e, cb, user});
  } catch (...) {
    disp_->note_oom();
  }
  return *this;
}

void Obj::send(Ev e, Point p) {
  // Handlers may add handlers; index rather than iterate.
  for (size_t i = 0; i < handlers_.size(); ++i) {
    // Copied, because the callback may add a handler and so move the vector's storage. The size is
    // read again each round, so a handler added for the same event runs within this send.
    Handler h = handlers_[i];
    if (h.code != e) continue;
    Event ev{e, this, h.user, p};
    h.cb(ev);
  }
}

// --- stacking, scrolling -------------------------------------------------------

Obj& Obj::to_front() {
  if (!parent_) return *this;
  auto& sib = parent_->children_;
  // Moves the object to the end of its parent's list and shifts the later ones down: moving A
  // turns A, B, C into B, C, A. The bound leaves out the last place, so an object already there
  // changes nothing.
  for (size_t i = 0; i + 1 < sib.size(); ++i) {
    if (sib[i].get() == this) {
      std::unique_ptr<Obj> me = std::move(sib[i]);
      for (size_t j = i; j + 1 < sib.size(); ++j) sib[j] = std::move(sib[j + 1]);
      sib.back() = std::move(me);
      invalidate_tree(*this);
      layout_changed();
      break;
    }
  }
  return *this;
}

int32_t Obj::scroll_max() {
  disp_->update_layout();
  int32_t bw = resolved_border_width();
  // Content plus padding, less the height inside the border: content 300, padding 10 above and
  // below, height 200 and border 1 give 320 - 198 = 122. Content that fits gives 0.
  return std::max<int32_t>(0, pad_t_ + content_h_ + pad_b_ - (rh_ - 2 * bw));
}

void Obj::set_scroll(int32_t y) {
  y = std::clamp<int32_t>(y, 0, scroll_max());
  if (y == scroll_y_) return;
  // The display is told before scroll_y_ changes, and only when the position really moves.
  disp_->press_scrolled(*this);
  scroll_y_ = y;
  invalidate();
  layout_changed();
}

void Obj::anim_step(Timer* t, void* user) {
  auto* o = static_cast<Obj*>(user);
  float k = std::min(1.f, float(o->disp_->now() - o->anim_start_) / kScrollAnimMs);
  // Half way through the time k is 0.5 and e is 0.875, so a scroll from 0 to 200 already stands at
  // 175.
  float e = 1.f - (1.f - k) * (1.f - k) * (1.f - k);  // ease out
  o->set_scroll(o->anim_from_ + int32_t(std::lround(float(o->anim_to_ - o->anim_from_) * e)));
  if (k >= 1.f) {
    o->disp_->timer_delete(t);
    // Cleared along with the timer, since scroll_to() deletes whatever anim_ points to.
    o->anim_ = nullptr;
  }
}

void Obj::scroll_to(int32_t y, bool animate) {
  y = std::clamp<int32_t>(y, 0, scroll_max());
  // A new scroll replaces the running one; left alive, the old timer would keep pulling towards
  // its own target.
  if (anim_) {
    disp_->timer_delete(anim_);
    anim_ = nullptr;
  }
  if (!animate || y == scroll_y_) {
    set_scroll(y);
    return;
  }
  anim_from_ = scroll_y_;
  anim_to_ = y;
  anim_start_ = disp_->now();
  anim_ = disp_->timer_create(kScrollAnimStepMs, anim_step, this);
  // Without a timer the scroll jumps straight to its end.
  if (!anim_) set_scroll(y);
}

void Obj::scroll_by(int32_t dy, bool animate) {
  // Builds on the target of a running animation, so quick steps add up: at 20 on the way to 60, a
  // dy of -60 aims for 120, if the content is long enough.
  int32_t from = anim_ ? anim_to_ : scroll_y_;
  scroll_to(from - dy, animate);
}

// --- reading back -------------------------------------------------------------

Area Obj::coords() {
  disp_->update_layout();
  return coords_;
}

int32_t Obj::w() {
  disp_->update_layout();
  return rw_;
}

int32_t Obj::h() {
  disp_->update_layout();
  return rh_;
}

Area Obj::content_area() const {
  int32_t bw = resolved_border_width();
  return {coords_.x1 + bw + pad_l_, coords_.y1 + bw + pad_t_, coords_.x2 - bw - pad_r_, coords_.y2 - bw - pad_b_};
}

void Obj::invalidate() {
  if (!visible()) return;
  // coords_ is the place from the last layout. The area grows by what is drawn outside it and is
  // then cut to each parent that clips its children.
  Area a = coords_.grown(ext_draw());
  for (const Obj* p = parent_; p; p = p->parent_)
    if (!(p->flags_ & F_OVERFLOW)) a = intersect(a, p->coords_);
  disp_->invalidate(a);
}

// --- drawing ------------------------------------------------------------------

void Obj::draw_box(Canvas& cv, const Area& a, Opa opa) {
  float r = clamp_radius(a, radius_);
  // Opacity and colour are looked up separately, so a pressed slot with just an opacity keeps the
  // colour of a weaker state. With no opacity set there is no background, even if a colour is.
  const StyleSlot* bo = slot_for(StyleSlot::BG_OPA);
  if (bo && bo->bg_opa) fill_round_rect(cv, a, r, resolved_bg(), opa_mul(bo->bg_opa, opa));
  int32_t bw = resolved_border_width();
  if (bw > 0) border_round_rect(cv, a, r, bw, resolved_border_color(), opa);
}

void Obj::draw(Canvas& cv, Opa opa) { draw_box(cv, coords_, opa); }

void Obj::draw_post(Canvas& cv, Opa opa) {
  if (!(flags_ & F_SCROLLABLE)) return;
  int32_t bw = resolved_border_width();
  int32_t vis = rh_ - 2 * bw;
  int32_t max = std::max<int32_t>(0, pad_t_ + content_h_ + pad_b_ - vis);
  if (max <= 0 || vis <= 4) return;
  int32_t track = vis - 4;
  // The bar is to its track as the visible height is to the whole, but at least twice as long as
  // wide. With vis 204 and max 200 the track is 200 and the bar 100; scroll 100 puts it 50 down
  // the track, scroll 200 at the end. The products are 64-bit so that tall content does not
  // overflow.
  int32_t len = std::max<int32_t>(int32_t(int64_t(track) * vis / (vis + max)), 2 * sb_w_);
  len = std::min(len, track);
  int32_t top = coords_.y1 + bw + 2 + int32_t(int64_t(track - len) * scroll_y_ / max);
  Area bar{coords_.x2 - bw - 3 - sb_w_, top, coords_.x2 - bw - 3, top + len};
  fill_round_rect(cv, bar, clamp_radius(bar, kRadiusCircle), sb_color_, opa_mul(sb_opa_, opa));
}

int32_t Obj::content_h_of_children() const { return content_h_; }

void Obj::content_size(int32_t, int32_t& w, int32_t& h) {
  w = 0;
  h = 0;
  for (auto& c : children_) {
    if (c->flags_ & F_HIDDEN) continue;
    // Aligned children are placed from the size of the parent or of another object; counting them
    // could make this size depend on itself.
    if (c->align_ != Align::TopLeft || c->base_) continue;
    w = std::max(w, c->x_ + c->rw_);
    if (!(flags_ & F_FLEX)) h = std::max(h, c->y_ + c->rh_);
  }
  // Children of a column do not stand at their own y_, so the height comes from content_h_, a
  // layout result.
  if (flags_ & F_FLEX) h = content_h_;
}

}  // namespace kit
