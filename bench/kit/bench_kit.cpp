// Speed of the render pass on a screen like the Bar tune view: a full
// redraw, and the per-pass redraw of a moving level meter. The memory the
// object tree takes is reported as the counter tree_bytes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "ui/makers.h"

namespace {
// Running total of the bytes asked for through operator new. Delete does not subtract, so the
// difference between two reads is everything requested in between, including blocks already freed,
// and not the memory still held. It is atomic because operator new can be called from more than
// one thread.
std::atomic<size_t> allocated{0};
}

// Counts what the tree allocates; the pair below must match malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
  // Added before the allocation is tried, so the figure is the requested size, without malloc's
  // own overhead or rounding.
  allocated += n;
  // A request for zero bytes must still yield a non-null pointer. malloc(0) may return null, which
  // would then be taken for a failure and throw, so one byte is asked for instead.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// The compiler may call the plain or the sized form of delete, so both are replaced. Either one
// must hand the block back to free, as it came from malloc.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

// One screen of fixed texts and values, built and drawn once by the constructor, with no engine
// behind it. The member order matters: members are destroyed in reverse, so the display goes
// before the pixel buffer whose address it was given.
struct BarScreen {
  std::vector<uint32_t> fb;
  std::unique_ptr<kit::Display> disp;
  // The moving part of the level meter, set by build(). It points into the display's tree and owns
  // nothing, so it must not be used once disp is gone.
  kit::Obj* bar = nullptr;
  size_t objects = 0;
  size_t tree_bytes = 0;

  // scale 2: the screen drawn at 2x, into a 2048 x 1268 buffer.
  explicit BarScreen(int scale = 1) : fb(size_t(1024 * scale) * size_t(634 * scale)) {
    // The total is read here, after fb was allocated in the initialiser list, so the pixel buffer
    // stays out of tree_bytes. For the same reason fb must not be allocated or resized further
    // down in the constructor.
    size_t before = allocated;
    disp = kit::Display::create(fb.data(), 1024, 634);
    // create() gets the plain 1024 x 634 size whatever the scale, and the scale comes with this
    // call. fb already has room for it: at scale 2 that is 2048 x 1268 pixels, four times as many.
    // build() uses the same coordinates at both scales.
    disp->set_scale(fb.data(), scale);
    build();
    // The first drawing belongs to the setup, so the timed loops start from a screen that has been
    // drawn once. It comes before the difference is taken, so whatever this render allocates is in
    // tree_bytes too.
    disp->render();
    tree_bytes = allocated - before;
  }

  kit::Label& cap(kit::Obj& p, const char* t, int x, int y) {
    return kit::label(p, t).font(&rg_font_label).color(RG_COL_CAPTION).letter_space(2).pos(x, y);
  }

  // Builds the tree from the top bar down to the hidden views. Positions are relative to the
  // parent given to each maker, so moving a panel moves its contents. An object that another is
  // aligned to, or measured from, has to be made first.
  void build() {
    kit::Obj& scr = disp->screen();
    scr.bg(RG_COL_SCREEN);
    // top bar
    kit::Obj& top = ui_panel(scr, 0, 0, 1024, 68, RG_COL_TOP, 0);
    kit::image(top, &rg_img_logo).pos(14, 21);
    kit::label(top, "Veldane Percussive Ringora").font(&rg_font_button).color(RG_COL_TOP_TEXT).pos(70, 9);
    kit::label(top, "veldane.example").font(&rg_font_text).color(RG_COL_LINK).underline(true).pos(70, 37);
    kit::Dropdown& view = kit::dropdown(top);
    view.pos(380, 14).size(228, 40).bg(0xFFFFFF).border(1, RG_COL_TOP_BORDER).radius(8).pad(8, 8, 14, 30);
    view.font(&rg_font_button).text_color(RG_COL_TOP_TEXT).arrow(RG_SYMBOL_DOWN, &rg_font_symbol, RG_COL_TOP_TEXT);
    view.options(
        "Bar tune\nResonator tune\nTimpani tune\nTubular bells\nChurch bells\nCrotales\n"
        "Steel/Hand Pan\nMetal (plates and other)\nSustained tune\nDrum head tune\nReference tones");
    kit::Obj& sw = ui_panel(top, 622, 16, 238, 36, RG_COL_LIST_PRESSED, 18);
    // The halves are 116 wide and start at 3 and 119, so the second ends at 235 and leaves the
    // same margin of 3 in the 238 wide switch. The dark fill applies to the checked state only, so
    // the first half needs white text and the second dark.
    for (int i = 0; i < 2; ++i) {
      kit::Button& b = kit::button(sw, i ? "Multi-tone" : "Single tone");
      b.pos(3 + 116 * i, 3).size(116, 30).radius(15).bg(RG_COL_TOP_TEXT, kit::ST_CHECKED).checked(i == 0);
      b.label().font(&rg_font_text).color(i ? RG_COL_TOP_TEXT : 0xFFFFFF);
    }
    kit::Button& set = kit::button(top);
    set.pos(876, 14).size(132, 40).radius(8).bg(0xFFFFFF).border(1, RG_COL_TOP_BORDER);
    kit::label(set, RG_SYMBOL_SETTINGS).font(&rg_font_symbol).color(RG_COL_TOP_TEXT).align(kit::Align::LeftMid, 18);
    kit::label(set, "Settings").font(&rg_font_button).color(RG_COL_TOP_TEXT).align(kit::Align::LeftMid, 42);
    // selector row
    cap(scr, "INPUT", 16, 84);
    kit::Dropdown& dev = kit::dropdown(scr);
    dev.pos(72, 73).size(256, 36).bg(RG_COL_FIELD).border(1, RG_COL_RULE).radius(7).pad(8, 8, 12, 30);
    dev.font(&rg_font_text).text_color(RG_COL_TEXT).options("System default input\nUSB interface");
    dev.arrow(RG_SYMBOL_DOWN, &rg_font_symbol, RG_COL_TEXT2);
    // Two equal groups, each 316 wide from caption to plus button: 352 to 668 and 692 to 1008. The
    // second ends 16 short of the screen's right edge, the same margin as on the left.
    for (int x : {352, 692}) {
      kit::label(scr, "MAIN\nTUNING STANDARD")
          .font(&rg_font_label)
          .color(RG_COL_CAPTION)
          .letter_space(1)
          .line_space(1)
          .pos(x, 76);
      ui_button(scr, x + 148, 73, 36, 36, "\xE2\x88\x92");
      kit::label(scr, "440.0 Hz")
          .font(&rg_font_button)
          .color(RG_COL_TEXT)
          .width(92)
          .text_align(kit::TextAlign::Center)
          .pos(x + 186, 80);
      ui_button(scr, x + 280, 73, 36, 36, "+");
    }
    // level panel
    kit::Obj& lv = ui_panel(scr, 16, 118, 128, 504, RG_COL_PANEL, 10);
    lv.border(1, RG_COL_RULE).clickable(true);
    cap(lv, "LEVEL", 14, 14);
    kit::Obj& clip = ui_panel(lv, 76, 10, 40, 18, RG_COL_FIELD, 9);
    kit::label(clip, "CLIP").font(&rg_font_label).color(RG_COL_CAPTION).letter_space(1).align(kit::Align::Center);
    kit::Obj& well = ui_panel(lv, 67, 44, 26, 330, RG_COL_SCREEN, 4);
    well.border(1, RG_COL_RULE).clip_corner(true);
    // The position is relative to the well. Top 200 and height 130 add up to 330, the height of
    // the well, so the bar stands on its bottom; BM_kit_meter_update keeps that sum.
    bar = &ui_panel(well, 0, 200, 26, 130, RG_COL_LEVEL, 0);
    ui_panel(well, 0, 180, 26, 2, RG_COL_TEXT, 0);
    for (int d = 0; d <= 80; d += 10) {
      // Spreads 0 to 80 over the 330 pixels of the well, which starts at 44. Adding 40, half the
      // divisor, rounds to the nearest pixel: 20 gives 82.5, rounded to 83, so y is 127, and 80
      // gives 374, the bottom of the well.
      int y = 44 + (330 * d + 40) / 80;
      ui_panel(lv, 95, y, (d % 20 == 0) ? 7 : 4, 1, RG_COL_CAPTION, 0);
      if (d % 20 == 0) {
        char t[16];
        std::snprintf(t, sizeof t, d ? "\xE2\x88\x92%d" : "%d", d);
        kit::label(lv, t).font(&rg_font_label).color(RG_COL_CAPTION).pos(103, y - 8);
      }
    }
    ui_panel(lv, 61, 150, 38, 2, RG_COL_ORANGE, 1);
    ui_panel(lv, 57, 145, 6, 12, RG_COL_ORANGE, 2);
    kit::Obj& tag = kit::obj(lv).pos(5, 130).size(50, 32).overflow(true);
    kit::label(tag, "THRESH")
        .font(&rg_font_tiny)
        .color(RG_COL_CAPTION)
        .letter_space(1)
        .align(kit::Align::TopRight, 0, 2);
    // The literal is split because a hex escape takes in every hex digit that follows it. Written
    // in one piece, \x92 would run on into the 40. The other split literals below are split for
    // the same reason.
    kit::label(tag,
               "\xE2\x88\x92"
               "40.0")
        .font(&rg_font_label)
        .color(RG_COL_ORANGE)
        .align(kit::Align::TopRight, 0, 15);
    kit::Button& clr = ui_button(lv, 10, 390, 108, 24, "CLEAR PEAK");
    clr.label().font(&rg_font_label).letter_space(1).color(RG_COL_TEXT2);
    ui_panel(lv, 10, 426, 108, 1, RG_COL_RULE, 0);
    cap(lv, "INPUT LEVEL", 14, 438);
    kit::label(lv, "62")
        .font(&rg_font_text)
        .color(RG_COL_TEXT)
        .width(36)
        .text_align(kit::TextAlign::Right)
        .pos(84, 460);
    kit::Slider& gain = kit::slider(lv);
    gain.pos(20, 469).size(56, 6).range(0, 100).value(62).bg(RG_COL_SCREEN).radius(3).border(1, RG_COL_RULE);
    gain.indicator(RG_COL_LEVEL, 3).knob(RG_COL_TEXT, kit::kRadiusCircle, 6).ext_click(12);
    kit::label(lv, "set on the device").font(&rg_font_label).color(RG_COL_CAPTION).width(108).pos(14, 484);
    // reading panel
    kit::Obj& rp = ui_panel(scr, 156, 118, 616, 360, RG_COL_PANEL, 10);
    rp.border(1, RG_COL_RULE);
    cap(rp, "READING  3 OF 3", 24, 18);
    for (int i = 0; i < 5; ++i) ui_panel(rp, 160 + 15 * i, 19, 9, 9, i < 3 ? RG_COL_TEXT : RG_COL_RULE, 5);
    // This header row is built from right to left: the mode text is fixed to the panel's right
    // side, and each of the next two labels is placed 14 to the left of the one made before it.
    kit::Label& mode = kit::label(rp, "AUTO \xC2\xB7 RINGING")
                           .font(&rg_font_label)
                           .color(RG_COL_CAPTION)
                           .letter_space(1)
                           .align(kit::Align::TopRight, -24, 17);
    kit::Label& lng = kit::label(rp, "LONG MODE OFF")
                          .font(&rg_font_label)
                          .color(RG_COL_CAPTION)
                          .letter_space(1)
                          .align_to(mode, kit::Align::OutLeftMid, -14, 0);
    kit::label(rp, "STRETCH ON")
        .font(&rg_font_label)
        .color(RG_COL_GREEN)
        .letter_space(1)
        .align_to(lng, kit::Align::OutLeftMid, -14, 0);
    // 614 x 358 is the panel's 616 x 360 less its border of 1 on each side. The Multi-tone holder
    // and the hidden views below have the same size.
    kit::Obj& single = kit::obj(rp).size(614, 358);
    kit::Label& note = kit::label(single, "F").font(&rg_font_note).color(RG_COL_TEXT).pos(28, 34);
    // The width is read after the text and font are set, since it depends on both. It is a plain
    // number from then on: the accidental and the octave do not follow if the note's text changes
    // later.
    int w = note.w();
    kit::label(single, "\xE2\x99\xAF").font(&rg_font_acc).color(RG_COL_TEXT).pos(w + 30, 50);
    kit::label(single, "4").font(&rg_font_oct).color(RG_COL_TEXT2).pos(w + 34, 152);
    kit::label(single, "+3.2")
        .font(&rg_font_cents)
        .color(RG_COL_GREEN)
        .width(330)
        .text_align(kit::TextAlign::Right)
        .pos(256, 84);
    kit::label(single, "cents")
        .font(&rg_font_text)
        .color(RG_COL_CAPTION)
        .width(120)
        .text_align(kit::TextAlign::Right)
        .pos(462, 200);
    kit::label(single, "")
        .font(&rg_font_value)
        .color(RG_COL_CAPTION)
        .width(560)
        .text_align(kit::TextAlign::Center)
        .pos(28, 128);
    ui_panel(single, 36, 246, 544, 10, RG_COL_SCREEN, 5).border(1, RG_COL_RULE);
    ui_panel(single, 302, 244, 12, 14, RG_COL_GREEN_FILL, 3);
    for (int c = -50; c <= 50; c += 5) {
      // The bar is 544 wide and has 20 steps of 5 cents, hence 27.2 pixels a step. -50 falls at
      // 36, 0 at 308 and 50 at 580, the two ends and the middle of the bar.
      int x = 36 + int(27.2 * (c + 50) / 5);
      ui_panel(single, x, 260, 1, c % 50 == 0 ? 9 : (c % 10 == 0 ? 5 : 3), RG_COL_CAPTION, 0);
      if (c % 10 == 0) {
        char t[16];
        // The minus sign is part of the format and the value is passed as a magnitude, because %d
        // would print a plain hyphen for a negative number. Zero gets no sign.
        std::snprintf(t, sizeof t, c < 0 ? "\xE2\x88\x92%d" : (c > 0 ? "+%d" : "%d"), c < 0 ? -c : c);
        kit::label(single, t)
            .font(&rg_font_label)
            .color(RG_COL_CAPTION)
            .width(36)
            .text_align(kit::TextAlign::Center)
            .pos(x - 18, 272);
      }
    }
    // The needle is 6 wide, so its middle is at 326, 18 right of the zero at 308. At 5.44 pixels a
    // cent that is about 3.3 cents, in keeping with the +3.2 shown above.
    ui_panel(single, 33 + 290, 235, 6, 32, RG_COL_TEXT, 3);
    ui_panel(single, 28, 296, 560, 1, RG_COL_RULE, 0);
    kit::label(single, "SECONDARY\nTUNING\nSTANDARD")
        .font(&rg_font_label)
        .color(RG_COL_CAPTION)
        .letter_space(1)
        .line_space(1)
        .pos(30, 305);
    kit::label(single,
               "F\xE2\x99\xAF"
               "4  +1.3")
        .font(&rg_font_value)
        .color(RG_COL_GREEN)
        .pos(136, 308);
    // side panel
    kit::Obj& sp = ui_panel(scr, 784, 118, 224, 360, RG_COL_PANEL, 10);
    sp.border(1, RG_COL_RULE);
    cap(sp, "THIS READING", 18, 18);
    ui_button(sp, 146, 11, 62, 28, "Clear");
    // This holder starts 44 down the side panel, so its contents stand 44 lower on the panel than
    // their own y says. The value at 208 stands at 252, below the caption placed at 206 directly
    // on the panel.
    kit::Obj& sc = kit::obj(sp).pos(0, 44).size(222, 314);
    for (int i = 0; i < 5; ++i) {
      int y = 8 + 28 * i;
      char n[4];
      std::snprintf(n, sizeof n, "%d", i + 1);
      kit::label(sc, n).font(&rg_font_text).color(RG_COL_CAPTION).pos(18, y);
      kit::label(sc,
                 "F\xE2\x99\xAF"
                 "4")
          .font(&rg_font_button)
          .color(RG_COL_TEXT)
          .pos(48, y - 2);
      kit::label(sc, "+3.1")
          .font(&rg_font_button)
          .color(RG_COL_GREEN)
          .width(96)
          .text_align(kit::TextAlign::Right)
          .pos(110, y - 2);
    }
    ui_panel(sp, 18, 196, 188, 1, RG_COL_RULE, 0);
    cap(sp, "AVERAGE OF 3 TAPS", 18, 206);
    kit::label(sc, "370.02 Hz").font(&rg_font_button).color(RG_COL_TEXT).pos(18, 208);
    kit::label(sc,
               "spread \xC2\xB1"
               "0.40 cents")
        .font(&rg_font_text)
        .color(RG_COL_TEXT2)
        .pos(18, 234);
    kit::Button& mk = ui_button(sc, 18, 266, 188, 32, "Make this note 0 cents");
    mk.label().font(&rg_font_text);
    // bottom strip
    kit::Obj& bs = ui_panel(scr, 156, 490, 852, 132, RG_COL_PANEL, 10);
    bs.border(1, RG_COL_RULE);
    cap(bs, "LAST TAP", 24, 14);
    kit::label(bs, "370.02 Hz   decay 812 ms   fit 0.993   SNR 41 dB")
        .font(&rg_font_text)
        .color(RG_COL_TEXT2)
        .width(560)
        .height(22)
        .long_mode(kit::LongMode::Dots)
        .pos(112, 11);
    kit::label(bs, "Single tone")
        .font(&rg_font_text)
        .color(RG_COL_ORANGE)
        .width(804)
        .height(22)
        .long_mode(kit::LongMode::Dots)
        .pos(24, 36);
    ui_panel(bs, 24, 62, 804, 1, RG_COL_RULE, 0);
    cap(bs, "TAPS PER READING", 24, 72);
    ui_button(bs, 24, 90, 36, 32, "\xE2\x88\x92");
    kit::label(bs, "3")
        .font(&rg_font_button)
        .color(RG_COL_TEXT)
        .width(40)
        .text_align(kit::TextAlign::Center)
        .pos(62, 95);
    ui_button(bs, 104, 90, 36, 32, "+");
    cap(bs, "NOTE DETECTION", 196, 72);
    ui_button(bs, 196, 90, 80, 32, "Ringing").checked(true);
    ui_button(bs, 280, 90, 96, 32, "Strongest");
    ui_button(bs, 380, 90, 58, 32, "Lock");
    cap(bs, "LOCKED NOTE", 474, 72);
    ui_button(bs, 474, 90, 36, 32, "\xE2\x88\x92").disabled(true);
    kit::label(bs, "\xE2\x80\x93")
        .font(&rg_font_button)
        .color(RG_COL_CAPTION)
        .width(68)
        .text_align(kit::TextAlign::Center)
        .pos(512, 95);
    ui_button(bs, 582, 90, 36, 32, "+").disabled(true);
    cap(bs, "STRETCH", 646, 72);
    kit::label(bs, "Ringora stretch.csv")
        .font(&rg_font_label)
        .color(RG_COL_TEXT2)
        .width(100)
        .height(15)
        .long_mode(kit::LongMode::Dots)
        .pos(728, 72);
    ui_off_on_pair oo = ui_off_on(bs, 646, 90, 50);
    oo.on->checked(true);
    ui_button(bs, 758, 90, 70, 32, "Edit");
    // the spectrum-like curve and a dashed floor line, as the metal view has
    std::vector<kit::Point> pts;
    // A fixed zigzag that is the same in every run. The remainder takes each value from 0 to 10
    // once in 11 points, and integer division turns it into 0 to 18, so y stays within 30 to 48;
    // the second point has remainder 4 and y 37.
    for (int i = 0; i < 120; ++i) pts.push_back({i * 4, 30 + int(20 * ((i * 37) % 11) / 11)});
    kit::line(rp)
        .pos(40, 200)
        .points(pts.data(), pts.size())
        .line_width(2)
        .line_color(RG_COL_LEVEL)
        .round_ends(true)
        .hidden(true);
    const kit::Point fl[] = {{1, 8}, {574, 8}};
    kit::line(single).pos(20, 220).points(fl, 2).line_color(RG_COL_RED).dash(6, 4);
    // the Multi-tone columns over the same panel
    kit::Obj& multi = kit::obj(rp).size(614, 358);
    for (int k = 0; k < 3; ++k) {
      int L = 189 * k + 40;
      kit::label(multi, "C").font(&rg_font_mnote).color(RG_COL_TEXT).pos(L + 24, 62);
      kit::label(multi, "\xE2\x99\xAF").font(&rg_font_macc).color(RG_COL_TEXT).pos(L + 56, 68);
      kit::label(multi, "5").font(&rg_font_value).color(RG_COL_TEXT2).pos(L + 70, 98);
      kit::label(multi, "")
          .font(&rg_font_text)
          .color(RG_COL_CAPTION)
          .width(189)
          .text_align(kit::TextAlign::Center)
          .pos(24 + 189 * k, 110);
      kit::label(multi,
                 "\xE2\x88\x92"
                 "12.4")
          .font(&rg_font_mcents)
          .color(RG_COL_ORANGE)
          .width(189)
          .text_align(kit::TextAlign::Center)
          .pos(24 + 189 * k, 150);
      kit::label(multi, "+3 RAW  \xC2\xB7  STRETCH +2")
          .font(&rg_font_tiny)
          .color(RG_COL_TEXT2)
          .letter_space(1)
          .width(189)
          .text_align(kit::TextAlign::Center)
          .pos(24 + 189 * k, 214);
      kit::label(multi,
                 "CLOSE TONE +12 c  \xC2\xB7  \xE2\x88\x92"
                 "9 dB")
          .font(&rg_font_tiny)
          .color(RG_COL_BLUE)
          .letter_space(1)
          .width(189)
          .text_align(kit::TextAlign::Center)
          .pos(24 + 189 * k, 229);
      ui_panel(multi, 189 * k + 43, 252, 150, 8, RG_COL_SCREEN, 4).border(1, RG_COL_RULE);
      ui_panel(multi, 189 * k + 114, 250, 8, 12, RG_COL_GREEN_FILL, 2);
      // Eleven ticks 15 apart, the first, middle and last longer. In the first column those are at
      // 28, 103 and 178, and the three numbers below, 75 apart in boxes 30 wide, are centred on
      // them.
      for (int j = 0; j <= 10; ++j)
        ui_panel(multi, 28 + 189 * k + 15 * j, 263, 1, j % 5 == 0 ? 6 : 3, RG_COL_CAPTION, 0);
      for (int j = 0; j < 3; ++j)
        kit::label(multi, j == 0 ? "\xE2\x88\x92"
                                   "50"
                                 : (j == 1 ? "0" : "+50"))
            .font(&rg_font_tiny)
            .color(RG_COL_CAPTION)
            .width(30)
            .text_align(kit::TextAlign::Center)
            .pos(28 + 189 * k + 75 * j - 15, 272);
      ui_panel(multi, 41 + 189 * k + 60, 245, 4, 22, RG_COL_TEXT, 2);
    }
    // hidden views, as the real screen holds them
    for (int v = 0; v < 4; ++v) {
      // Four holders with ten labels each. They weigh on the object count and on tree_bytes
      // although they are hidden.
      kit::Obj& hidden = kit::obj(rp).size(614, 358).hidden(true);
      for (int i = 0; i < 10; ++i) kit::label(hidden, "hidden readout").font(&rg_font_text).pos(20, 20 + 30 * i);
    }
    // Counted last, when the tree is complete. An object added after this line would be missing
    // from the counter.
    objects = count(scr);
  }

  // Counts an object and everything beneath it by recursion, one for itself plus the count of each
  // child. Hidden objects are included, and a childless one gives 1.
  static size_t count(kit::Obj& o) {
    size_t n = 1;
    for (size_t i = 0; i < o.child_count(); ++i) n += count(o.child(i));
    return n;
  }
};

// Times the redraw of the whole screen. The screen is built before the loop, so its cost is not in
// the time, and both counters were fixed by then and do not depend on the number of iterations.
void BM_kit_full_render(benchmark::State& state) {
  BarScreen s;
  for (auto _ : state) {
    // Marks the whole screen as changed. Nothing in the tree changes between passes, so without
    // this the render would have no full redraw to do.
    s.disp->invalidate_all();
    s.disp->render();
    benchmark::DoNotOptimize(s.fb.data());
  }
  state.counters["objects"] = double(s.objects);
  state.counters["tree_bytes"] = double(s.tree_bytes);
}
BENCHMARK(BM_kit_full_render)->Unit(benchmark::kMillisecond);

// The same screen drawn at 2x (four times the pixels, the fonts' large cuts).
void BM_kit_full_render_2x(benchmark::State& state) {
  BarScreen s(2);
  for (auto _ : state) {
    s.disp->invalidate_all();
    s.disp->render();
    benchmark::DoNotOptimize(s.fb.data());
  }
}
BENCHMARK(BM_kit_full_render_2x)->Unit(benchmark::kMillisecond);

// Times what one step of the level meter costs. The whole screen is never invalidated here, so the
// work is that caused by moving and resizing the bar alone.
void BM_kit_meter_update(benchmark::State& state) {
  BarScreen s;
  int i = 0;
  for (auto _ : state) {
    // Runs over 40 to 289 in steps of 37, wrapping at 250: 40, 77 and so on to 262, then 49. Two
    // passes in a row never get the same top, so each has a real change to draw.
    int top = 40 + (i * 37) % 250;
    // Position and height change together before the render, so the bar's lower end stays at 330,
    // the bottom of the well: top 77 goes with height 253.
    s.bar->pos(0, top).height(330 - top);
    s.disp->render();
    benchmark::DoNotOptimize(s.fb.data());
    ++i;
  }
  state.counters["objects"] = double(s.objects);
}
BENCHMARK(BM_kit_meter_update)->Unit(benchmark::kMicrosecond);

}  // namespace
