// Developer printers that write precomputed enchanting tables as C array
// declarations on standard output, for pasting into sources: the maximum
// levels of the newest enchantment list, the extra-skip flags (1 where an
// enchantment has more than one level, so enchanting draws a level) and, per
// modified enchanting level 0..77, how many enchantments a pair of leggings
// can carry at most. Nothing in the program calls them.
// Thread-safety: each call builds its own tables; calls only share stdout.
#pragma once

// One line "NAME (max level N)" per id of the newest list: 40 lines.
void print_enchantment_max_levels();
// "const bool extra_skip[40] = { 1, 0, ... };"
void print_extra_skip_table();
// "const int max_enchants[78] = { 0, 1, ... };"
void print_max_enchants_table();
