// kit::Label: a UTF-8 text in a font and colour.
//
// Without a width the label is as wide as its text; with a width it wraps at
// words and grows downwards (long mode Wrap), or, given a height too, cuts
// the last line it has room for with a trailing "…" (Dots) or just clips
// (Clip). Every line is aligned left, centred or right in the width.
// Labels take no clicks, so a click on a button's label reaches the button.
#pragma once

#include <string>
#include <vector>

#include "kit/obj.h"
#include "kit/text.h"

namespace kit {

enum class LongMode : uint8_t { Wrap, Dots, Clip };
enum class TextAlign : uint8_t { Left, Center, Right };

class Label : public Obj {
 public:
  static constexpr int kKind = 1;
  Label(Display& d, Obj* parent, const char* text = "");
  KIT_SETTERS(Label)

  Label& text(const char* s);
  const char* text() const { return text_.c_str(); }
  Label& color(Color c, State s = ST_DEFAULT) {
    text_color(c, s);
    return *this;
  }
  Label& letter_space(int32_t v);
  Label& line_space(int32_t v);
  Label& text_align(TextAlign a);
  Label& long_mode(LongMode m);
  Label& underline(bool v);

  // What is drawn, after the "…" cut, and its lines (layout brought up to date).
  const std::string& shown();
  const std::vector<TextLine>& lines();
  // Where its lines are drawn on the screen, as the advances lay them out
  // (empty for an empty text): what a readout checks its neighbours against.
  Area text_box();

 protected:
  void draw(Canvas& cv, Opa opa) override;
  void content_size(int32_t avail_w, int32_t& w, int32_t& h) override;

 private:
  void relayout(int32_t wrap_w, int32_t max_h);
  std::string text_, shown_;
  std::vector<TextLine> lines_;
  int16_t letter_space_ = 0, line_space_ = 0;
  TextAlign talign_ = TextAlign::Left;
  LongMode mode_ = LongMode::Wrap;
  bool underline_ = false;
  // what the lines were made for
  bool stale_ = true;
  const Font* made_font_ = nullptr;
  int32_t made_w_ = -2, made_h_ = -2;
};

Label& label(Obj& parent, const char* text = "");

}  // namespace kit
