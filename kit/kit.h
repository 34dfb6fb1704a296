// The kit: Ringora's retained widget layer, drawing into the caller's pixels.
//
//   static uint32_t fb[1024 * 634];                     // 0x00RRGGBB, row after row
//   auto disp = kit::Display::create(fb, 1024, 634);    // nullptr when memory is short
//   disp->set_flush_cb(on_flush, me);   // void on_flush(void*, const kit::Area&, bool last)
//   kit::PointerInput pointer(1024, 634);                // fed the window's button and motion events
//   disp->set_read_cb(kit::PointerInput::read_cb, &pointer);
//   kit::label(disp->screen(), "LEVEL").font(&rg_font_label).color(0x5e646b).pos(14, 14);
//   each main-loop pass:  disp->tick(SDL_GetTicks());  disp->timer_handler();
//   timer_handler reads the pointer and renders on the kit's own 33 ms timers; after a
//   flush with last == true the buffer holds a finished frame (nothing to acknowledge).
//
// Objects (kit/obj.h) form a tree under the screen; widgets are label.h, button.h,
// dropdown.h, slider.h, line.h and image.h; timers and the render pass are display.h;
// the pointer the display reads is pointer.h.
#pragma once

#include "kit/bitmap.h"
#include "kit/button.h"
#include "kit/display.h"
#include "kit/draw.h"
#include "kit/dropdown.h"
#include "kit/font.h"
#include "kit/geom.h"
#include "kit/image.h"
#include "kit/label.h"
#include "kit/line.h"
#include "kit/obj.h"
#include "kit/pointer.h"
#include "kit/slider.h"
#include "kit/text.h"
