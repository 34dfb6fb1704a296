/*
 * Makes clickable objects sized by their content, whose text goes through a label child created
 * when first needed.
 */
#include "kit/button.h"

#include "kit/display.h"

namespace kit {

Button& button(Obj& parent, const char* text) { return parent.add<Button>(text); }

Button::Button(Display& d, Obj* parent, const char* t) : Obj(d, parent) {
  flags_ |= F_CLICKABLE | F_W_CONTENT | F_H_CONTENT;
  if (t) text(t);
}

Label& Button::label() {
  if (!label_) {
    Label& l = add<Label>("");
    l.align(Align::Center);
    // Remembered so that later calls reuse this label instead of adding another.
    label_ = &l;
  }
  return *label_;
}

Button& Button::text(const char* s) {
  label().text(s);
  return *this;
}

}  // namespace kit
