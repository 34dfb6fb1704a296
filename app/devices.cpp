/*
 * Turns the sound library's device array into fixed-size texts for a list, and joins a built list
 * into one string. Device entries are filled first and entry 0 last, because its text may quote a
 * finished device entry. Every entry text goes through the same cutting copy, so it fits its array
 * and ends in a NUL.
 */
#include "engine/glyphs.h"
#include "app/devices.h"

#include <cstdio>
#include <cstring>

void rg_copy_cut(char* dst, int size, const char* src) {
  if (!dst || size <= 0) return;
  int n = src ? static_cast<int>(std::strlen(src)) : 0;
  if (n > size - 1) {
    // src[n] is the first byte dropped: with size 4, "aaé" (4 bytes) steps from 3 back to 2,
    // leaving "aa".
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80) --n;
  }
  if (n) std::memcpy(dst, src, n);
  dst[n] = '\0';
}

void rg_device_list_build(rg_device_list* list, const char* zero_text, const ma_device_info* info, int n) {
  std::memset(list, 0, sizeof *list);
  if (!info || n < 0) n = 0;
  if (n > RG_MAX_DEVICES) n = RG_MAX_DEVICES;
  // 0 means none flagged, as devices start at entry 1.
  int default_at = 0;
  for (int i = 0; i < n; ++i) {
    rg_device_entry& e = list->entry[i + 1];
    char name[sizeof info[i].name];
    std::memcpy(name, info[i].name, sizeof name);
    name[sizeof name - 1] = '\0';
    int earlier = 0;
    for (int j = 0; j < i; ++j)
      if (std::strncmp(info[j].name, name, sizeof name - 1) == 0) ++earlier;
    if (earlier > 0) {
      char with[RG_DEVICE_TEXT + 16];
      // Cut the name so that the suffix always survives.
      char cut[RG_DEVICE_TEXT];
      // At most 111 bytes remain, and the longest suffix, " (32)", adds 5, within the 119
      // available.
      rg_copy_cut(cut, RG_DEVICE_TEXT - 8, name);
      std::snprintf(with, sizeof with, "%s (%d)", cut, earlier + 1);
      rg_copy_cut(e.text, RG_DEVICE_TEXT, with);
    } else {
      rg_copy_cut(e.text, RG_DEVICE_TEXT, name);
    }
    e.id = info[i].id;
    e.is_default = info[i].isDefault ? 1 : 0;
    if (e.is_default && !default_at) default_at = i + 1;
  }
  list->count = n + 1;
  rg_device_entry& zero = list->entry[0];
  zero.is_default = 1;
  if (default_at) {
    char both[RG_DEVICE_TEXT * 2];
    std::snprintf(both, sizeof both, "%s " RG_EN_DASH " %s", zero_text, list->entry[default_at].text);
    rg_copy_cut(zero.text, RG_DEVICE_TEXT, both);
  } else {
    rg_copy_cut(zero.text, RG_DEVICE_TEXT, zero_text);
  }
}

void rg_device_change_text(const rg_device_list* list, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  int len = 0;
  for (int i = 0; i < list->count; ++i) {
    int add = static_cast<int>(std::strlen(list->entry[i].text)) + 1;
    // Only whole entries go in, with one byte kept for the NUL.
    if (len + add > size - 1) break;
    std::memcpy(out + len, list->entry[i].text, add - 1);
    out[len + add - 1] = '|';
    len += add;
    out[len] = '\0';
  }
}
