// The page asks for ore deposits by the library's ore-feature numbers: every number in the
// page's ore-kind table must name a feature of that kind, and every overworld feature that
// places a kind's ore must be asked for by that kind.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "zadidiva/ore_features.h"

namespace {

std::map<std::string, std::set<int>> page_ore_kinds() {
    std::ifstream in(std::string(QM_SOURCE_DIR) + "/ui/src/map/overlay-paint.ts");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    std::map<std::string, std::set<int>> kinds;
    const std::regex row(R"re(id: "(\w+)",[^}]*oreTypes: \[([0-9, ]*)\])re");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), row); it != std::sregex_iterator(); ++it) {
        std::stringstream numbers((*it)[2].str());
        std::string n;
        while (std::getline(numbers, n, ',')) kinds[(*it)[1].str()].insert(std::stoi(n));
    }
    return kinds;
}

// The feature-name stem of each kind of the page.
std::string stem(const std::string& kind) { return kind == "ancient_debris" ? "ore_debris" : "ore_" + kind; }

TEST(PageOreKinds, EveryNumberNamesAFeatureOfItsKind) {
    const auto kinds = page_ore_kinds();
    ASSERT_EQ(kinds.size(), 9u);
    for (const auto& [kind, types] : kinds)
        for (int t : types) {
            ASSERT_GE(t, 0);
            ASSERT_LT(t, kOreFeatureTypes);
            const std::string name = oreFeatureName(t);
            EXPECT_EQ(name.rfind(stem(kind), 0), 0u) << kind << " asks for " << t << " (" << name << ")";
        }
}

TEST(PageOreKinds, EveryFeatureOfAKindIsAskedForExceptTheNetherGold) {
    const auto kinds = page_ore_kinds();
    for (const auto& [kind, types] : kinds)
        for (int t = 0; t < kOreFeatureTypes; t++) {
            const std::string name = oreFeatureName(t);
            if (name.rfind(stem(kind), 0) != 0) continue;
            // The nether's gold and the deltas' gold are nether features; the page's gold kind
            // is an overworld layer.
            if (name == "ore_gold_nether" || name == "ore_gold_deltas") continue;
            EXPECT_TRUE(types.count(t)) << kind << " does not ask for " << name;
        }
}

}  // namespace
