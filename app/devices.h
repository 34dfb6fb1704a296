// The sound-device lists shown in the input and output drop-downs.
//
// Entry 0 stands for the system default ("System default input", or with
// the default device's name after " – " when the library flags one);
// entries 1 … n are the library's devices in its order, a repeated name
// getting " (2)", " (3)", … so every entry reads differently.
#pragma once

#include "miniaudio.h"

constexpr int RG_DEVICE_TEXT = 120;
constexpr int RG_MAX_DEVICES = 32;
constexpr int RG_DEVICE_LIST = RG_MAX_DEVICES + 1;
constexpr int RG_CHANGE_TEXT = 4096;

struct rg_device_entry {
  char text[RG_DEVICE_TEXT];
  ma_device_id id;
  int is_default;
};

struct rg_device_list {
  rg_device_entry entry[RG_DEVICE_LIST];
  int count;  // at least 1: entry 0 always exists
};

// Build a list from the library's device information. `zero_text` is
// "System default input" or "System default output".
void rg_device_list_build(rg_device_list* list, const char* zero_text, const ma_device_info* info, int n);

// Every entry's text followed by "|", while the result stays within 4095
// characters: a change of it means devices came or went.
void rg_device_change_text(const rg_device_list* list, char* out, int size);

// Copy at most size − 1 bytes, cutting at a UTF-8 character boundary.
void rg_copy_cut(char* dst, int size, const char* src);
