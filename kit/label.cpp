/*
 * Breaks a label's text into lines and draws them. Setters that affect the lines mark them stale
 * and ask the display for a layout; content_size() has relayout() fill lines_, whose offsets point
 * into shown_, the text after any cut. draw() uses the lines as they stand, so a layout has to
 * come before it, while shown(), lines() and text_box() bring the layout up to date themselves.
 */
#include "kit/label.h"

#include <cstring>

#include "kit/display.h"

namespace kit {

Label& label(Obj& parent, const char* text) { return parent.add<Label>(text); }

Label::Label(Display& d, Obj* parent, const char* t) : Obj(d, parent) {
  flags_ |= F_W_CONTENT | F_H_CONTENT;
  // An empty text returns early from text(), but stale_ starts out true, so the first relayout()
  // still makes the lines.
  text(t);
}

Label& Label::text(const char* s) {
  if (!s) s = "";
  if (text_ == s) return *this;
  // coords_ still holds the old place here, so the area of the old text is redrawn even if the
  // label shrinks.
  invalidate();
  try {
    text_ = s;
  } catch (...) {
    disp_->note_oom();
    text_.clear();
  }
  stale_ = true;
  layout_changed();
  return *this;
}

Label& Label::letter_space(int32_t v) {
  if (letter_space_ == v) return *this;
  invalidate();
  letter_space_ = int16_t(v);
  stale_ = true;
  layout_changed();
  return *this;
}

Label& Label::line_space(int32_t v) {
  if (line_space_ == v) return *this;
  invalidate();
  line_space_ = int16_t(v);
  stale_ = true;
  layout_changed();
  return *this;
}

Label& Label::text_align(TextAlign a) {
  // Alignment shifts lines only when they are placed; breaks and widths stay valid, so a redraw is
  // enough.
  if (talign_ != a) {
    talign_ = a;
    invalidate();
  }
  return *this;
}

Label& Label::long_mode(LongMode m) {
  if (mode_ == m) return *this;
  invalidate();
  mode_ = m;
  stale_ = true;
  layout_changed();
  return *this;
}

Label& Label::underline(bool v) {
  if (underline_ != v) {
    underline_ = v;
    invalidate();
  }
  return *this;
}

const std::string& Label::shown() {
  disp_->update_layout();
  return shown_;
}

const std::vector<TextLine>& Label::lines() {
  disp_->update_layout();
  return lines_;
}

void Label::relayout(int32_t wrap_w, int32_t max_h) {
  const Font* f = font();
  // The font is compared here because it can be inherited, and a new font on a parent does not set
  // this label's stale_.
  if (!stale_ && f == made_font_ && wrap_w == made_w_ && max_h == made_h_) return;
  stale_ = false;
  made_font_ = f;
  made_w_ = wrap_w;
  made_h_ = max_h;
  lines_.clear();
  try {
    shown_ = text_;
    if (!f) return;
    break_lines(*f, shown_.data(), shown_.size(), letter_space_, wrap_w, lines_);
    if (mode_ == LongMode::Dots && max_h >= 0 && wrap_w >= 0) {
      int32_t step = f->line_height + line_space_;
      // n lines need n heights but only n - 1 gaps, so one gap is added before dividing: with line
      // height 20, gap 4 and max_h 68, (68 + 4) / 24 gives 3 lines. One line is kept even when
      // none fits.
      auto room = size_t(std::max<int32_t>(1, (max_h + line_space_) / std::max<int32_t>(1, step)));
      if (lines_.size() > room) {
        // The last line with room takes the rest of the text, cut to end in "…".
        TextLine last = lines_[room - 1];
        size_t cut = dots_cut(*f, shown_.data() + last.start, shown_.size() - last.start, letter_space_, wrap_w);
        shown_.resize(last.start + cut);
        shown_ += kEllipsis;
        lines_.resize(room - 1);
        // The cut line has a new length and width, so it is built again from shown_; draw() aligns
        // it by this w.
        TextLine tail;
        tail.start = last.start;
        tail.len = uint32_t(shown_.size() - last.start);
        tail.w = text_width(*f, shown_.data() + tail.start, tail.len, letter_space_);
        lines_.push_back(tail);
      }
    }
  } catch (...) {
    disp_->note_oom();
    lines_.clear();
  }
}

void Label::content_size(int32_t avail_w, int32_t& w, int32_t& h) {
  bool fixed_w = !(flags_ & F_W_CONTENT);
  bool fixed_h = !(flags_ & F_H_CONTENT);
  // -1 means no wrapping, for a label as wide as its text; -1 as max_h below turns the cut off.
  int32_t wrap = fixed_w ? std::max<int32_t>(0, avail_w) : -1;
  if (mode_ == LongMode::Wrap || mode_ == LongMode::Clip || !fixed_h) {
    relayout(wrap, -1);
  } else {
    int32_t bw = resolved_border_width();
    relayout(wrap, std::max<int32_t>(0, h_ - 2 * bw - pad_t_ - pad_b_));
  }
  const Font* f = font();
  w = 0;
  for (const auto& l : lines_) w = std::max(w, l.w);
  int32_t n = int32_t(lines_.size());
  h = f ? n * f->line_height + std::max(0, n - 1) * line_space_ : 0;
}

Area Label::text_box() {
  const std::vector<TextLine>& ls = lines();
  const Font* f = font();
  coords();
  Area ca = content_area();
  Area box{};
  if (!f) return box;
  int32_t y = ca.y1;
  for (const auto& l : ls) {
    int32_t x = ca.x1;
    if (talign_ == TextAlign::Center)
      x += (ca.w() - l.w) / 2;
    else if (talign_ == TextAlign::Right)
      x += ca.w() - l.w;
    if (l.w > 0) box = join(box, Area{x, y, x + l.w, y + f->line_height});
    y += f->line_height + line_space_;
  }
  return box;
}

void Label::draw(Canvas& cv, Opa opa) {
  draw_box(cv, coords_, opa);
  const Font* f = font();
  if (!f || lines_.empty()) return;
  Area ca = content_area();
  Area saved = cv.clip;
  // Clips to the whole object, padding included. The caller's clip has to be put back on both ways
  // out from here.
  cv.clip = intersect(cv.clip, coords_);
  if (cv.clip.empty()) {
    cv.clip = saved;
    return;
  }
  Color c = resolved_text();
  int32_t cw = ca.w();
  int32_t y = ca.y1;
  const char* s = shown_.data();
  for (const auto& l : lines_) {
    if (y >= cv.clip.y2) break;
    if (y + f->line_height > cv.clip.y1) {
      int32_t x = ca.x1;
      if (talign_ == TextAlign::Center)
        x += (cw - l.w) / 2;
      else if (talign_ == TextAlign::Right)
        x += cw - l.w;
      draw_text_line(cv, *f, s + l.start, l.len, x, y, c, opa, letter_space_);
      if (underline_ && l.w > 0)
        fill_rect(cv, Area{x, y + f->underline_y, x + l.w, y + f->underline_y + f->underline_h}, c, opa);
    }
    y += f->line_height + line_space_;
  }
  cv.clip = saved;
}

}  // namespace kit
