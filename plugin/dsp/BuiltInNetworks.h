#pragma once

// The four sealed networks compiled into the program (generated at build time
// from resources/networks/*.json with the product's model key).
//   Rec: zor_ld_clean_2x24_96k (full), zor_lc_clean_2x16_blend_10k_96k (low CPU)
//   Mod: zor_lag0_mod_2x24_96k (full), zor_lc_mod_2x16_blend_10k_96k (low CPU)
// Each has a companion <name>Size with its length in bytes.

namespace zor_models
{
extern const unsigned char zor_ld_clean_2x24_96k[];
extern const int zor_ld_clean_2x24_96kSize;
extern const unsigned char zor_lc_clean_2x16_blend_10k_96k[];
extern const int zor_lc_clean_2x16_blend_10k_96kSize;
extern const unsigned char zor_lag0_mod_2x24_96k[];
extern const int zor_lag0_mod_2x24_96kSize;
extern const unsigned char zor_lc_mod_2x16_blend_10k_96k[];
extern const int zor_lc_mod_2x16_blend_10k_96kSize;
} // namespace zor_models
