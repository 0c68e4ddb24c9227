// Cost of rolling one chest from a compiled-in loot table (the table is built
// once, before timing; each roll reseeds and rolls into a stack record).
#include <benchmark/benchmark.h>

#include "zadidiva/loot/loot_tables.h"

namespace {

void runRolls(benchmark::State& state, const char* table, int32_t version) {
    const LootTable* t = nullptr;
    if (init_loot_table_name(&t, table, version) != 1 || t == nullptr) {
        state.SkipWithError("no table");
        return;
    }
    LootRoll roll;
    uint64_t seed = 0x5DEECE66DULL;
    for (auto _ : state) {
        set_loot_seed(*t, &roll, seed);
        generate_loot(*t, &roll);
        benchmark::DoNotOptimize(roll.stackCount);
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    }
}

void BM_Roll_EndCity_v32(benchmark::State& s) { runRolls(s, "chests/end_city_treasure", 32); }
void BM_Roll_BuriedTreasure_v32(benchmark::State& s) { runRolls(s, "chests/buried_treasure", 32); }
void BM_Roll_TrialReward_v26(benchmark::State& s) { runRolls(s, "chests/trial_chambers/reward", 26); }
void BM_Roll_ShipwreckSupply_v25(benchmark::State& s) { runRolls(s, "chests/shipwreck_supply", 25); }

BENCHMARK(BM_Roll_EndCity_v32);
BENCHMARK(BM_Roll_BuriedTreasure_v32);
BENCHMARK(BM_Roll_TrialReward_v26);
BENCHMARK(BM_Roll_ShipwreckSupply_v25);

}  // namespace
