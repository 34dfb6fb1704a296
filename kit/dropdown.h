// kit::Dropdown: a field showing one of several options, opening a list.
//
// Options are joined by "\n". A click opens the list (below the field, or
// above it when set to open upwards) on the display's top layer, over
// everything; a click on an entry selects it and closes the list, a press
// anywhere else closes it. A selection that changes the index sends
// ValueChanged to the drop-down. The shown text may differ from the selected
// option. The list scrolls when its entries are taller than its maximum
// height (drag it).
#pragma once

#include <string>
#include <vector>

#include "kit/obj.h"

namespace kit {

class Dropdown;

// The open list of a drop-down; styled through Dropdown::list().
class DropList : public Obj {
 public:
  static constexpr int kKind = 7;
  DropList(Display& d, Obj* parent, Dropdown* owner);
  int32_t entry_height() const;
  int entry_at(Point p);  // -1 when none
  int pressed_entry() const { return pressed_; }

 protected:
  void draw(Canvas& cv, Opa opa) override;
  void content_size(int32_t avail_w, int32_t& w, int32_t& h) override;
  void on_press(Point p) override;
  void on_pressing(Point p) override;
  void on_release(Point p) override;
  void on_press_lost() override { pressed_ = -1; }

 private:
  friend class Dropdown;
  Dropdown* owner_;
  int pressed_ = -1;
  int32_t press_y_ = 0, press_scroll_ = 0;
  bool dragged_ = false;
};

class Dropdown : public Obj {
 public:
  static constexpr int kKind = 3;
  Dropdown(Display& d, Obj* parent);
  KIT_SETTERS(Dropdown)

  Dropdown& options(const char* joined);
  Dropdown& selected(int i);  // no event
  int selected() const { return sel_; }
  int option_count() const { return int(opts_.size()); }
  const char* option(int i) const;  // "" when out of range
  // Text shown in the field instead of the selected option (nullptr: the option).
  Dropdown& shown_text(const char* s);
  const char* shown() const;
  Dropdown& arrow(const char* symbol, const Font* f, Color c);
  Dropdown& open_up(bool up);
  Dropdown& list_width(int32_t w);  // 0: the field's width
  Dropdown& list_max_height(int32_t h);
  Dropdown& entry_pad(int32_t v);  // above and below each entry's text
  Dropdown& selected_entry(Color bg, Color text);
  Dropdown& pressed_entry(Color bg, Color text);
  Obj& list() { return *list_; }  // background, border, radius, font, text colour, padding

  void open();
  void close();
  bool is_open() const;

 protected:
  void draw(Canvas& cv, Opa opa) override;
  void content_size(int32_t avail_w, int32_t& w, int32_t& h) override;
  void on_click(Point p) override;
  void on_popup_close() override { close(); }

 private:
  friend class DropList;
  void choose(int i);
  std::vector<std::string> opts_;
  int sel_ = 0;
  std::string shown_;
  bool has_shown_ = false;
  std::string arrow_;
  const Font* arrow_font_ = nullptr;
  Color arrow_color_ = 0;
  bool up_ = false;
  int32_t list_w_ = 0, list_max_h_ = 400, entry_pad_ = 8;
  Color sel_bg_ = 0x2c3137, sel_text_ = 0xFFFFFF, pr_bg_ = 0x2c3137, pr_text_ = 0xFFFFFF;
  bool sel_set_ = false, pr_set_ = false;
  DropList* list_ = nullptr;
};

Dropdown& dropdown(Obj& parent);

}  // namespace kit
