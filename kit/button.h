// kit::Button: a clickable object, usually holding a centred label.
// A click never checks it; the screen code sets `checked` itself.
#pragma once

#include "kit/label.h"
#include "kit/obj.h"

namespace kit {

class Button : public Obj {
 public:
  static constexpr int kKind = 2;
  Button(Display& d, Obj* parent, const char* text = nullptr);
  KIT_SETTERS(Button)

  Button& text(const char* s);  // the centred label's text (made on first use)
  Label& label();               // the centred label

 private:
  Label* label_ = nullptr;
};

// A button; with a text it holds a centred label.
Button& button(Obj& parent, const char* text = nullptr);

}  // namespace kit
