/*
 * Checks how rg_device_list_build() turns the devices an audio backend reports into the list a
 * user picks from: the wording, the ids and default marks, the limit on the count and the cutting
 * of long names. infos() makes synthetic device records from pairs of name and default flag, and
 * texts() reads the built entries back for comparison. No audio context or sound card is involved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/devices.h"

namespace {

std::vector<ma_device_info> infos(std::vector<std::pair<std::string, bool>> names) {
  std::vector<ma_device_info> out(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    std::memset(&out[i], 0, sizeof out[i]);
    std::snprintf(out[i].name, sizeof out[i].name, "%s", names[i].first.c_str());
    out[i].isDefault = names[i].second;
    // Device i gets the id i + 1, which is also its index in the built list, as entry 0 stands for
    // the system default.
    out[i].id.custom.i = static_cast<int>(i + 1);
  }
  return out;
}

std::vector<std::string> texts(const rg_device_list& l) {
  std::vector<std::string> out;
  for (int i = 0; i < l.count; ++i) out.push_back(l.entry[i].text);
  return out;
}

TEST(DeviceList, NamesEntriesAsTheUserSeesThem) {
  struct Case {
    std::vector<std::pair<std::string, bool>> devices;
    std::vector<std::string> expect;
  };
  // Entry 0 names a device only when one is marked as default. Repeated names are numbered from
  // the second on, and entry 0 uses the numbered form: in the last case the default is the second
  // Mic, hence "Mic (2)".
  const Case cases[] = {
      {{}, {"System default input"}},
      {{{"USB Mic", false}, {"Built-in", false}}, {"System default input", "USB Mic", "Built-in"}},
      {{{"USB Mic", false}, {"Built-in", true}}, {"System default input \xE2\x80\x93 Built-in", "USB Mic", "Built-in"}},
      {{{"Mic", false}, {"Mic", true}, {"Line", false}, {"Mic", false}},
       {"System default input \xE2\x80\x93 Mic (2)", "Mic", "Mic (2)", "Line", "Mic (3)"}},
  };
  for (const Case& c : cases) {
    auto info = infos(c.devices);
    rg_device_list l;
    rg_device_list_build(&l, "System default input", info.data(), static_cast<int>(info.size()));
    EXPECT_EQ(texts(l), c.expect);
    EXPECT_EQ(l.entry[0].is_default, 1);
  }
}

TEST(DeviceList, KeepsIdsDefaultsAndAtMost32Devices) {
  std::vector<std::pair<std::string, bool>> many;
  for (int i = 0; i < 40; ++i) many.push_back({"Dev " + std::to_string(i), i == 3});
  auto info = infos(many);
  rg_device_list l;
  rg_device_list_build(&l, "System default output", info.data(), 40);
  // 32 of the 40 devices, plus the system default entry.
  EXPECT_EQ(l.count, 33);
  EXPECT_EQ(l.entry[4].id.custom.i, 4);
  EXPECT_EQ(l.entry[4].is_default, 1);
  EXPECT_EQ(l.entry[5].is_default, 0);
  EXPECT_STREQ(l.entry[0].text, "System default output \xE2\x80\x93 Dev 3");
}

TEST(DeviceList, LongNamesAreCutAtACharacterKeepingTheSuffix) {
  std::string name;
  for (int i = 0; i < 60; ++i) name += "\xC3\xA9";  // 120 bytes of "é"
  auto info = infos({{name, false}, {name, false}});
  rg_device_list l;
  rg_device_list_build(&l, "System default input", info.data(), 2);
  std::string first = l.entry[1].text, second = l.entry[2].text;
  // A cut at 119 bytes would split the sixtieth two-byte character, so 59 * 2 = 118 bytes remain.
  EXPECT_EQ(first.size(), 118u);  // 59 whole characters
  EXPECT_EQ(second.substr(second.size() - 4), " (2)");
  EXPECT_LE(second.size(), 119u);
}

TEST(DeviceList, ChangeTextJoinsEntriesWithinItsLimit) {
  auto info = infos({{"A", false}, {"B", true}});
  rg_device_list l;
  rg_device_list_build(&l, "System default input", info.data(), 2);
  char out[RG_CHANGE_TEXT];
  rg_device_change_text(&l, out, sizeof out);
  EXPECT_STREQ(out, "System default input \xE2\x80\x93 B|A|B|");
  char small[10];
  rg_device_change_text(&l, small, sizeof small);
  EXPECT_STREQ(small, "");  // the first entry alone does not fit
}

}  // namespace
