// Metal patterns: which measured mode plays which role in a struck-metal
// instrument.
//
// Tubular bells, church bells, crotales and pans (with handbells) are tuned
// by partials that lie at fixed intervals around one reference partial: mode
// 4 of a tube, the nominal of a bell, the (2,0) mode of a crotale, the note of
// a pan. A pattern is eight slots, each an interval in cents from the
// reference (slot 4) with a tolerance. Every mode is tried as the reference;
// each slot takes the nearby mode with the largest weight, falling linearly to
// half at the tolerance's edge and doubling for every 10 dB of level. The
// family's acceptance rule (which slots must be filled) drops unlikely
// references, and the accepted one with the highest summed weight wins.
//
//   rg_pattern p;
//   rg_bell_find(freq, level_db, count, &p);
//   if (p.found) nominal_hz = freq[p.slots[4]];
#pragma once

constexpr int RG_PATTERN_SLOTS = 8;
constexpr int RG_PATTERN_REFERENCE = 4;  // the slot of the reference partial

// The instrument families of rg_pattern_find.
enum rg_pattern_family : int {
  RG_FAMILY_TUBE = 0,
  RG_FAMILY_BELL = 1,
  RG_FAMILY_CROTALE = 2,
  RG_FAMILY_PAN = 3,
};

struct rg_pattern {
  int found;                    // 1 when some reference satisfied the family's rule
  int slots[RG_PATTERN_SLOTS];  // input index of the mode in each role, -1 when none
  double score;                 // score of the chosen reference (0 when not found)
};

// The common matcher: interval[j] and tolerance[j] in cents from the
// reference (a tolerance of 0 marks a slot without a role; slot 4 is the
// reference itself). Modes with a frequency of 0 or less, or a frequency or
// level that is not a finite number, are ignored. Weights are taken relative
// to the strongest mode, so the score is 1 for that mode alone.
void rg_pattern_find(const double freq[], const float level_db[], int count, const double interval[RG_PATTERN_SLOTS],
                     const double tolerance[RG_PATTERN_SLOTS], int family, rg_pattern* out);

// The four families with their own slot tables.
void rg_tube_find(const double freq[], const float level_db[], int count, rg_pattern* out);
void rg_bell_find(const double freq[], const float level_db[], int count, rg_pattern* out);
void rg_crotale_find(const double freq[], const float level_db[], int count, rg_pattern* out);
void rg_pan_find(const double freq[], const float level_db[], int count, rg_pattern* out);

// The slot table of a family: each slot's interval in cents from the
// reference and its tolerance (0: a slot without a role). 0 for a family
// without a table.
int rg_pattern_table(int family, double interval[RG_PATTERN_SLOTS], double tolerance[RG_PATTERN_SLOTS]);
