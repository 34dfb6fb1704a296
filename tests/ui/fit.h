// Checks that a readout's texts stay whole where they are laid out: a
// one-line value or caption (not a sentence, which may wrap) neither breaks onto a second line nor loses its end to a
// "…", stays inside the label's width and inside its parent, and keeps clear
// of the texts beside it.
#pragma once

#include <cstring>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kit/kit.h"

namespace ui_test {

inline void each_label(kit::Obj& o, const std::function<void(kit::Label&)>& f) {
  if (o.is_hidden()) return;
  if (auto* l = dynamic_cast<kit::Label*>(&o)) f(*l);
  for (size_t i = 0; i < o.child_count(); ++i) each_label(o.child(i), f);
}

// What is wrong with a label's one-line text where it stands; "" when it fits.
inline std::string fit_fault(kit::Label& l) {
  const char* t = l.text();
  if (!t[0] || std::strchr(t, '\n')) return "";
  // A sentence (guidance, a status) is laid out to wrap: values, captions
  // and short labels are of a few words at most.
  if (std::count(t, t + std::strlen(t), ' ') > 4) return "";
  const std::string who = std::string("\"") + t + "\"";
  if (l.lines().size() != 1) return who + " breaks onto " + std::to_string(l.lines().size()) + " lines";
  if (l.shown() != t) return who + " is cut to \"" + l.shown() + "\"";
  const kit::Area box = l.text_box(), own = l.coords();
  if (!own.contains(box))
    return who + " (" + std::to_string(box.w()) + " px) runs out of its " + std::to_string(own.w()) + " px label";
  if (kit::Obj* p = l.parent(); p && !p->coords().contains(box)) return who + " runs out of its container";
  return "";
}

// Every shown one-line text under root that does not fit, one per line.
inline std::string fit_faults(kit::Obj& root) {
  std::string out;
  each_label(root, [&](kit::Label& l) {
    std::string f = fit_fault(l);
    if (!f.empty()) out += f + "\n";
  });
  return out;
}

// A letter, an accidental or an octave alone: the parts of a note, set
// close together as one word.
inline bool note_part(const char* t) {
  const std::string s = t;
  if (s.size() == 1 && s[0] >= 'A' && s[0] <= 'G') return true;
  if (s == "\xE2\x99\xAF" || s == "\xE2\x99\xAD" || s == "\xE2\x99\xAE") return true;
  return !s.empty() && s.size() <= 2 && s.find_first_not_of("0123456789") == std::string::npos;
}

// Shown texts under root that stand in one row (their lines overlap by half
// the shorter line or more) and come closer than `gap` pixels side by side,
// one pair per line.
inline std::string crowded(kit::Obj& root, int gap) {
  std::vector<kit::Label*> ls;
  each_label(root, [&](kit::Label& l) {
    if (l.text()[0]) ls.push_back(&l);
  });
  std::string out;
  for (size_t i = 0; i < ls.size(); ++i)
    for (size_t j = i + 1; j < ls.size(); ++j) {
      const kit::Area a = ls[i]->text_box(), b = ls[j]->text_box();
      if (a.empty() || b.empty() || (note_part(ls[i]->text()) && note_part(ls[j]->text()))) continue;
      const int32_t rows = std::min(a.y2, b.y2) - std::max(a.y1, b.y1);
      if (2 * rows < std::min(a.h(), b.h())) continue;
      const int32_t apart = std::max(a.x1, b.x1) - std::min(a.x2, b.x2);
      if (apart < gap) out += std::string("\"") + ls[i]->text() + "\" and \"" + ls[j]->text() + "\"\n";
    }
  return out;
}

}  // namespace ui_test
