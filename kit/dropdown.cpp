/*
 * Runs a choice field and the scrolling list it opens, two objects that point at each other. The
 * field holds the options, the selection and the entry colours; the list reads them through its
 * owner and keeps the state of the current press. A click on the field toggles the list; opening
 * it sizes, places and shows it, then registers it with the display. A press and release on one
 * entry goes back to the field, which stores the index, closes the list and then sends the event.
 */
#include "kit/dropdown.h"

#include <cstring>

#include "kit/display.h"
#include "kit/text.h"

namespace kit {

namespace {

constexpr int32_t kDragStartPx = 6;      // a press on the list that moves further scrolls it instead of choosing
constexpr int32_t kNoFontLine = 16;      // an entry's line height when no font is set
constexpr int32_t kFieldArrowRoom = 20;  // a field sized to its text leaves this much for the arrow

}  // namespace

Dropdown& dropdown(Obj& parent) { return parent.add<Dropdown>(); }

// --- the list -----------------------------------------------------------------

DropList::DropList(Display& d, Obj* parent, Dropdown* owner) : Obj(d, parent), owner_(owner) {
  flags_ |= F_CLICKABLE | F_HIDDEN | F_SCROLLABLE;
}

int32_t DropList::entry_height() const {
  const Font* f = font();
  if (!f && owner_) f = owner_->font();
  // With no font and the default padding of 8, an entry is 16 + 2 * 8 = 32 pixels high. Drawing,
  // hit testing and open() share this value, so rows and presses stay aligned.
  return (f ? f->line_height : kNoFontLine) + 2 * (owner_ ? owner_->entry_pad_ : 0);
}

void DropList::content_size(int32_t, int32_t& w, int32_t& h) {
  // The width is left at 0 because open() sets the list's width explicitly.
  w = 0;
  h = owner_ ? owner_->option_count() * entry_height() : 0;
}

int DropList::entry_at(Point p) {
  Area ca = content_area();
  if (!coords_.contains(p) || !owner_) return -1;
  // Screen position to content position: with 32-pixel entries, scroll 40 and a press 30 below the
  // content's top, rel is 70, so entry 2. Top padding on an unscrolled list gives a negative rel
  // and no entry.
  int32_t rel = p.y - ca.y1 + scroll_y_;
  if (rel < 0) return -1;
  int i = int(rel / std::max<int32_t>(1, entry_height()));
  return i < owner_->option_count() ? i : -1;
}

void DropList::draw(Canvas& cv, Opa opa) {
  draw_box(cv, coords_, opa);
  if (!owner_) return;
  const Font* f = font();
  if (!f) f = owner_->font();
  if (!f) return;
  int32_t bw = resolved_border_width();
  Area inner{coords_.x1 + bw, coords_.y1 + bw, coords_.x2 - bw, coords_.y2 - bw};
  Area saved = cv.clip;
  // Keeps partly scrolled rows off the border. The canvas belongs to the caller, so its clip is
  // put back at the end.
  cv.clip = intersect(cv.clip, inner);
  if (!cv.clip.empty()) {
    Area ca = content_area();
    int32_t eh = entry_height();
    Color text = slot_for(StyleSlot::TEXT) ? resolved_text() : owner_->resolved_text();
    for (int i = 0; i < owner_->option_count(); ++i) {
      int32_t y = ca.y1 - scroll_y_ + i * eh;
      // Rows run downwards, so the first one below the clip ends the loop, while rows above it are
      // merely skipped.
      if (y >= cv.clip.y2) break;
      if (y + eh <= cv.clip.y1) continue;
      Color c = text;
      Area row{inner.x1, y, inner.x2, y + eh};
      // The pressed colours win over the selected ones, but only once they have been set; until
      // then a pressed selected entry keeps its selected look.
      if (i == pressed_ && owner_->pr_set_) {
        fill_rect(cv, row, owner_->pr_bg_, opa);
        c = owner_->pr_text_;
      } else if (i == owner_->sel_ && owner_->sel_set_) {
        fill_rect(cv, row, owner_->sel_bg_, opa);
        c = owner_->sel_text_;
      }
      const std::string& s = owner_->opts_[size_t(i)];
      draw_text_line(cv, *f, s.data(), s.size(), ca.x1, y + owner_->entry_pad_, c, opa);
    }
  }
  cv.clip = saved;
}

void DropList::on_press(Point p) {
  press_y_ = p.y;
  press_scroll_ = scroll_y_;
  dragged_ = false;
  pressed_ = entry_at(p);
  invalidate();
}

void DropList::on_pressing(Point p) {
  // A move of 6 pixels is still a press, 7 starts a drag. A list with nothing to scroll stays in
  // press mode. Once set, dragged_ holds until the next press, so moving back does not turn a drag
  // into a choice.
  if (!dragged_ && std::abs(p.y - press_y_) > kDragStartPx && scroll_max() > 0) {
    dragged_ = true;
    pressed_ = -1;
    invalidate();
  }
  // Measured from where the press began, not from the last move: starting at scroll 50, a pointer
  // 20 pixels higher gives 70.
  if (dragged_) set_scroll(press_scroll_ - (p.y - press_y_));
}

void DropList::on_release(Point p) {
  int i = entry_at(p);
  // Sliding from one entry to another before letting go chooses nothing.
  bool pick = !dragged_ && i >= 0 && i == pressed_;
  pressed_ = -1;
  invalidate();
  if (pick && owner_) owner_->choose(i);
}

// --- the field ----------------------------------------------------------------

Dropdown::Dropdown(Display& d, Obj* parent) : Obj(d, parent) {
  flags_ |= F_CLICKABLE;
  // open() relies on the list having a parent and returns at once without one.
  if (parent)
    list_ = &d.top_layer().add<DropList>(this);
  else
    list_ = &d.spare<DropList>();
}

// Parses into a local vector and swaps it in at the end, so running out of memory leaves the old
// options in place. Null or "" gives one empty option, and "a\nb\n" gives three, the last one
// empty.
Dropdown& Dropdown::options(const char* joined) {
  if (!joined) joined = "";
  std::vector<std::string> v;
  try {
    const char* s = joined;
    for (;;) {
      const char* nl = std::strchr(s, '\n');
      if (!nl) {
        v.emplace_back(s);
        break;
      }
      v.emplace_back(s, size_t(nl - s));
      s = nl + 1;
    }
  } catch (...) {
    disp_->note_oom();
    return *this;
  }
  if (v == opts_) return *this;
  opts_.swap(v);
  // A selection past the new end falls back to the first option without an event.
  if (sel_ >= int(opts_.size())) sel_ = 0;
  invalidate();
  list_->invalidate();
  list_->layout_changed();
  return *this;
}

Dropdown& Dropdown::selected(int i) {
  if (i < 0 || i >= int(opts_.size()) || i == sel_) return *this;
  sel_ = i;
  invalidate();
  list_->invalidate();
  return *this;
}

const char* Dropdown::option(int i) const {
  if (i < 0 || i >= int(opts_.size())) return "";
  return opts_[size_t(i)].c_str();
}

Dropdown& Dropdown::shown_text(const char* s) {
  bool has = s != nullptr;
  // An empty string still replaces the option's text; only nullptr returns to it.
  if (has == has_shown_ && (!has || shown_ == s)) return *this;
  try {
    shown_ = has ? s : "";
  } catch (...) {
    disp_->note_oom();
    shown_.clear();
  }
  has_shown_ = has;
  invalidate();
  return *this;
}

const char* Dropdown::shown() const { return has_shown_ ? shown_.c_str() : option(sel_); }

Dropdown& Dropdown::arrow(const char* symbol, const Font* f, Color c) {
  try {
    arrow_ = symbol ? symbol : "";
  } catch (...) {
    arrow_.clear();
  }
  // Only the pointer is kept, so the font must outlive its use here. A null font or empty symbol
  // draws no arrow.
  arrow_font_ = f;
  arrow_color_ = c & 0xFFFFFF;
  invalidate();
  return *this;
}

Dropdown& Dropdown::open_up(bool up) {
  up_ = up;
  return *this;
}
Dropdown& Dropdown::list_width(int32_t w) {
  list_w_ = std::max<int32_t>(0, w);
  return *this;
}
Dropdown& Dropdown::list_max_height(int32_t h) {
  list_max_h_ = std::max<int32_t>(0, h);
  return *this;
}

Dropdown& Dropdown::entry_pad(int32_t v) {
  entry_pad_ = std::max<int32_t>(0, v);
  list_->layout_changed();
  return *this;
}

Dropdown& Dropdown::selected_entry(Color bg, Color text) {
  sel_bg_ = bg & 0xFFFFFF;
  sel_text_ = text & 0xFFFFFF;
  sel_set_ = true;
  list_->invalidate();
  return *this;
}

Dropdown& Dropdown::pressed_entry(Color bg, Color text) {
  pr_bg_ = bg & 0xFFFFFF;
  pr_text_ = text & 0xFFFFFF;
  pr_set_ = true;
  list_->invalidate();
  return *this;
}

bool Dropdown::is_open() const { return list_ && !list_->is_hidden() && list_->parent(); }

void Dropdown::open() {
  if (!list_->parent() || is_open()) return;
  Area a = coords();
  int32_t lw = list_w_ ? list_w_ : a.w();
  int32_t bw = list_->resolved_border_width();
  int32_t frame = 2 * bw + list_->pad_t_ + list_->pad_b_;
  int32_t want = option_count() * list_->entry_height() + frame;
  int32_t room = up_ ? a.y1 : disp_->height() - a.y2;
  // Takes the smallest of content, maximum and free room, but at least one entry plus frame, even
  // if that passes the screen edge. Ten 32-pixel entries with a frame of 10 want 330; with 200
  // free, lh is 200.
  int32_t lh = std::max<int32_t>(std::min({want, list_max_h_, room}), std::min(want, frame + list_->entry_height()));
  int32_t y = up_ ? a.y1 - lh : a.y2;
  list_->pos(a.x1, y).size(lw, lh);
  list_->pressed_ = -1;
  list_->to_front();
  list_->hidden(false);
  // Bring the selected entry into view.
  int32_t eh = list_->entry_height();
  int32_t vis = lh - frame;
  int32_t top = sel_ * eh;
  // Centres the selected entry where possible: with vis 190, eh 32 and entry 6, top is 192 and the
  // scroll 192 - 79 = 113.
  list_->set_scroll(std::max<int32_t>(0, top - std::max<int32_t>(0, vis - eh) / 2));
  disp_->set_open_list(list_, this);
  invalidate();
}

void Dropdown::close() {
  if (!is_open()) return;
  // Hidden before the display is told, so a nested close() finds the list already closed and
  // returns.
  list_->hidden(true);
  disp_->set_open_list(nullptr, nullptr);
  invalidate();
}

void Dropdown::choose(int i) {
  int old = sel_;
  selected(i);
  // Closed before the event goes out, so a handler sees the new index and a closed list. Choosing
  // the current entry just closes it.
  close();
  if (sel_ != old) send(Ev::ValueChanged);
}

void Dropdown::on_click(Point) {
  if (is_open())
    close();
  else
    open();
}

void Dropdown::content_size(int32_t, int32_t& w, int32_t& h) {
  const Font* f = font();
  Size s = text_size(f, shown());
  w = s.w + kFieldArrowRoom;
  h = f ? f->line_height : 0;
}

void Dropdown::draw(Canvas& cv, Opa opa) {
  draw_box(cv, coords_, opa);
  Area ca = content_area();
  Area saved = cv.clip;
  if (const Font* f = font()) {
    // Text too long for the content area is cut there instead of running under the arrow.
    cv.clip = intersect(saved, ca);
    if (!cv.clip.empty()) {
      const char* s = shown();
      int32_t y = ca.y1 + (ca.h() - f->line_height) / 2;
      draw_text_line(cv, *f, s, std::strlen(s), ca.x1, y, resolved_text(), opa);
    }
    cv.clip = saved;
  }
  if (arrow_font_ && !arrow_.empty()) {
    // The arrow sits in the middle of the right padding.
    int32_t bw = resolved_border_width();
    Area ra{ca.x2, coords_.y1 + bw, coords_.x2 - bw, coords_.y2 - bw};
    Size s = text_size(arrow_font_, arrow_.c_str());
    int32_t x = ra.x1 + (ra.w() - s.w) / 2;
    int32_t y = ra.y1 + (ra.h() - arrow_font_->line_height) / 2;
    // The arrow lies outside the content area, so it is clipped to the whole field.
    cv.clip = intersect(saved, coords_);
    if (!cv.clip.empty()) draw_text_line(cv, *arrow_font_, arrow_.data(), arrow_.size(), x, y, arrow_color_, opa);
    cv.clip = saved;
  }
}

}  // namespace kit
