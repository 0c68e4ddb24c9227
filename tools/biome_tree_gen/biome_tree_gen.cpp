// Builds the search trees of the climate biome lookup from the game's
// overworld biome parameter lists and writes them as a C++ source file.
//
//   biome_tree_gen <parameter-list folder> <output .cpp>
//
// The folder holds one sub-folder per band with an overworld.json (one entry
// per line, in the game's order). The tree is the game's own R-tree build
// (best split dimension by bucket cost, buckets of order^k entries, small
// groups sorted by their distance from the centre), laid out in pre-order so
// that the children of a node lie one full subtree apart. The output is
// deterministic: running the program again on the same lists gives the same
// bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zadidiva/biomes.h"

namespace {

constexpr int kDims = 6;
const char* const kParamNames[kDims] = {"temperature", "humidity", "continentalness", "erosion", "depth", "weirdness"};

struct Band {
    const char* folder;
    int firstVersion;  // lowest version index served (0 = everything below the next band)
    int order;
};

const Band kBands[] = {
    {"1.18.2", 22, 10}, {"1.19.2", 23, 10}, {"1.19.4", 24, 6}, {"1.20.6", 25, 6},
    {"1.21.4", 28, 6},  {"1.21.5", 29, 6},  {"26.2", 34, 6},   {"26.3-snapshot-9", 35, 6},
};

struct Range {
    int64_t lo, hi;
    bool operator<(const Range& o) const { return lo != o.lo ? lo < o.lo : hi < o.hi; }
    bool operator==(const Range& o) const { return lo == o.lo && hi == o.hi; }
};

struct Node {
    Range box[kDims];
    int biome = -1;  // leaves only
    std::vector<std::unique_ptr<Node>> children;
};
using NodeList = std::vector<std::unique_ptr<Node>>;

// The game keeps each parameter as the float value times 10000, truncated.
int64_t quantize(double v) { return int64_t(float(v) * 10000.0f); }

int biomeIdFor(int version, const std::string& name) {
    std::string bare = name.rfind("minecraft:", 0) == 0 ? name.substr(10) : name;
    for (int id = 0; id < 256; id++) {
        const char* n = biomeNameForVersion(version, id);
        if (n && bare == n) return id;
    }
    return -1;
}

void envelope(Node& n) {
    for (int d = 0; d < kDims; d++) {
        n.box[d] = n.children.front()->box[d];
        for (const auto& c : n.children) {
            n.box[d].lo = std::min(n.box[d].lo, c->box[d].lo);
            n.box[d].hi = std::max(n.box[d].hi, c->box[d].hi);
        }
    }
}

std::unique_ptr<Node> groupOf(NodeList list) {
    auto n = std::make_unique<Node>();
    n->children = std::move(list);
    envelope(*n);
    return n;
}

int64_t centre(const Node& n, int d) { return (n.box[d].lo + n.box[d].hi) / 2; }

void sortBy(NodeList& list, int dim, bool absolute) {
    std::stable_sort(list.begin(), list.end(), [&](const auto& a, const auto& b) {
        for (int i = 0; i < kDims; i++) {
            int d = (dim + i) % kDims;
            int64_t ka = centre(*a, d), kb = centre(*b, d);
            if (absolute) ka = std::llabs(ka), kb = std::llabs(kb);
            if (ka != kb) return ka < kb;
        }
        return false;
    });
}

int64_t bucketSize(size_t n, int order) {
    return int64_t(std::pow(double(order), std::floor(std::log(double(n) - 0.01) / std::log(double(order)))));
}

// Splits a sorted list into consecutive buckets; returns the buckets' members.
std::vector<NodeList> bucketize(NodeList& list, int order) {
    const int64_t size = bucketSize(list.size(), order);
    std::vector<NodeList> buckets;
    NodeList cur;
    for (auto& n : list) {
        cur.push_back(std::move(n));
        if (int64_t(cur.size()) >= size) buckets.push_back(std::move(cur)), cur.clear();
    }
    if (!cur.empty()) buckets.push_back(std::move(cur));
    return buckets;
}

int64_t cost(const Range box[kDims]) {
    float f = 0.0f;
    for (int d = 0; d < kDims; d++) f += float(std::llabs(box[d].hi - box[d].lo));
    return int64_t(f);
}

std::unique_ptr<Node> build(NodeList list, int order) {
    if (list.size() == 1) return std::move(list.front());
    if (list.size() <= size_t(order)) {
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            int64_t ka = 0, kb = 0;
            for (int d = 0; d < kDims; d++) ka += std::llabs(centre(*a, d)), kb += std::llabs(centre(*b, d));
            return ka < kb;
        });
        return groupOf(std::move(list));
    }
    // Choose the dimension whose buckets have the smallest summed extent. The
    // list is sorted in place for one dimension after the other (equal keys
    // keep the order the previous sort left); the winner's order is kept.
    int64_t best = INT64_MAX;
    int bestDim = -1;
    std::vector<Node*> bestOrder;
    const size_t size = size_t(bucketSize(list.size(), order));
    for (int dim = 0; dim < kDims; dim++) {
        sortBy(list, dim, false);
        int64_t total = 0;
        for (size_t s = 0; s < list.size(); s += size) {
            Range box[kDims];
            for (int d = 0; d < kDims; d++) box[d] = list[s]->box[d];
            for (size_t k = s; k < std::min(list.size(), s + size); k++)
                for (int d = 0; d < kDims; d++) {
                    box[d].lo = std::min(box[d].lo, list[k]->box[d].lo);
                    box[d].hi = std::max(box[d].hi, list[k]->box[d].hi);
                }
            total += cost(box);
        }
        if (best > total) {
            best = total, bestDim = dim;
            bestOrder.clear();
            for (auto& n : list) bestOrder.push_back(n.get());
        }
    }
    {
        std::map<Node*, size_t> rank;
        for (size_t i = 0; i < bestOrder.size(); i++) rank[bestOrder[i]] = i;
        std::sort(list.begin(), list.end(), [&](const auto& a, const auto& b) { return rank[a.get()] < rank[b.get()]; });
    }
    std::vector<NodeList> buckets = bucketize(list, order);
    NodeList groups;
    for (auto& b : buckets) groups.push_back(groupOf(std::move(b)));
    sortBy(groups, bestDim, true);
    NodeList built;
    for (auto& g : groups) built.push_back(build(std::move(g->children), order));
    return groupOf(std::move(built));
}

struct Flat {
    std::vector<const Node*> nodes;  // pre-order
    std::vector<size_t> firstChild;
};

void flatten(const Node& n, Flat& f) {
    size_t me = f.nodes.size();
    f.nodes.push_back(&n);
    f.firstChild.push_back(0);
    if (!n.children.empty()) f.firstChild[me] = f.nodes.size();
    for (const auto& c : n.children) flatten(*c, f);
}

struct Table {
    std::vector<Range> ranges;
    std::vector<uint64_t> nodes;
    std::vector<uint32_t> steps;
    int order = 0;
    size_t leaves = 0;
};

bool fail(const std::string& msg) {
    std::fprintf(stderr, "biome_tree_gen: %s\n", msg.c_str());
    return false;
}

bool makeTable(const std::string& path, const Band& band, Table& t) {
    std::ifstream in(path);
    if (!in) return fail("cannot read " + path);
    nlohmann::json list;
    try {
        list = nlohmann::json::parse(in);
    } catch (const std::exception& e) {
        return fail(path + ": " + e.what());
    }
    if (!list.is_array() || list.empty()) return fail(path + ": not a non-empty array");
    NodeList leaves;
    for (const auto& e : list) {
        auto n = std::make_unique<Node>();
        n->biome = biomeIdFor(band.firstVersion, e.at("biome").get<std::string>());
        if (n->biome < 0 || n->biome > 254) return fail(path + ": unknown biome " + e.at("biome").dump());
        for (int d = 0; d < kDims; d++) {
            const auto& r = e.at(kParamNames[d]);
            n->box[d] = {quantize(r.at(0).get<double>()), quantize(r.at(1).get<double>())};
        }
        if (e.value("offset", 0.0) != 0.0) return fail(path + ": non-zero offset is not supported");
        leaves.push_back(std::move(n));
    }
    t.leaves = leaves.size();
    t.order = band.order;
    std::unique_ptr<Node> root = build(std::move(leaves), band.order);

    // Steps: the size of a full subtree one level below each depth.
    int depth = 0;
    for (double n = double(t.leaves); n > 1; n /= band.order) depth++;
    std::vector<uint64_t> full(depth + 1, 1);
    for (int d = depth - 1; d >= 0; d--) full[d] = 1 + uint64_t(band.order) * full[d + 1];
    for (int d = 1; d <= depth; d++) t.steps.push_back(uint32_t(full[d]));

    Flat f;
    flatten(*root, f);
    if (f.nodes.size() > 65535) return fail(path + ": too many nodes");
    t.ranges.push_back({0, 0});
    for (const Node* n : f.nodes)
        if (n != root.get())
            for (int d = 0; d < kDims; d++) t.ranges.push_back(n->box[d]);
    std::sort(t.ranges.begin(), t.ranges.end());
    t.ranges.erase(std::unique(t.ranges.begin(), t.ranges.end()), t.ranges.end());
    if (t.ranges.size() > 255) return fail(path + ": too many distinct ranges");
    for (size_t i = 0; i < f.nodes.size(); i++) {
        const Node* n = f.nodes[i];
        uint64_t v = 0;
        for (int d = 0; d < kDims; d++) {
            Range r = n == root.get() ? Range{0, 0} : n->box[d];
            auto it = std::lower_bound(t.ranges.begin(), t.ranges.end(), r);
            v |= uint64_t(it - t.ranges.begin()) << (8 * d);
        }
        if (n->children.empty())
            v |= uint64_t(uint8_t(n->biome)) << 48 | uint64_t(0xFF) << 56;
        else
            v |= uint64_t(f.firstChild[i]) << 48;
        t.nodes.push_back(v);
    }
    return true;
}

std::string render(const std::vector<Table>& tables) {
    std::ostringstream o;
    o << "// Generated by tools/biome_tree_gen from the game's overworld biome parameter\n"
         "// lists. Do not edit: run the generator again instead.\n"
         "#include \"climate_tree.h\"\n\nnamespace {\n";
    char buf[64];
    for (size_t b = 0; b < tables.size(); b++) {
        const Table& t = tables[b];
        o << "\n// " << kBands[b].folder << ": " << t.nodes.size() << " nodes, " << t.leaves << " leaves, "
          << t.ranges.size() << " ranges\n";
        o << "const int32_t kRanges" << b << "[][2] = {\n";
        for (size_t i = 0; i < t.ranges.size(); i++) {
            std::snprintf(buf, sizeof buf, "{%lld, %lld},", (long long)t.ranges[i].lo, (long long)t.ranges[i].hi);
            o << (i % 6 == 0 ? "    " : " ") << buf << (i % 6 == 5 || i + 1 == t.ranges.size() ? "\n" : "");
        }
        o << "};\nconst uint64_t kNodes" << b << "[] = {\n";
        for (size_t i = 0; i < t.nodes.size(); i++) {
            std::snprintf(buf, sizeof buf, "0x%016llx,", (unsigned long long)t.nodes[i]);
            o << (i % 4 == 0 ? "    " : " ") << buf << (i % 4 == 3 || i + 1 == t.nodes.size() ? "\n" : "");
        }
        o << "};\n";
    }
    o << "\n}  // namespace\n\nconst ClimateTree kClimateTrees[" << tables.size() << "] = {\n";
    for (size_t b = 0; b < tables.size(); b++) {
        const Table& t = tables[b];
        o << "    {" << kBands[b].firstVersion << ", {";
        for (size_t i = 0; i < 8; i++) o << (i ? ", " : "") << (i < t.steps.size() ? t.steps[i] : 0);
        o << "}, kRanges" << b << ", kNodes" << b << ", " << t.order << ", " << t.nodes.size() << "},\n";
    }
    o << "};\n";
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: biome_tree_gen <parameter-list folder> <output .cpp>\n");
        return 2;
    }
    std::vector<Table> tables;
    for (const Band& band : kBands) {
        Table t;
        if (!makeTable(std::string(argv[1]) + "/" + band.folder + "/overworld.json", band, t)) return 1;
        std::fprintf(stderr, "%s: %zu nodes, %zu leaves, %zu ranges\n", band.folder, t.nodes.size(), t.leaves,
                     t.ranges.size());
        tables.push_back(std::move(t));
    }
    std::string text = render(tables);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "biome_tree_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
