// What the BOM-save report costs: PQ3_bom_save on a generated classified
// structure of N lines, against its floor, a bare pre-order walk of the
// same structure through the substitute (each line's revision and its
// children, nothing else), at 10k and 100k lines.
//
// The structure: a top drawing FD000000 with N/100 sub-assemblies of 99
// lines each, drawn from N/10 parts, so that parts recur as on a real
// bracket family. The top is classified C100, the sub-assemblies C200 and
// four of five parts C300, each with three attributes; the site's sort
// mapping names C200 and C300 below C100, so every classified line is
// reported. Both runs open the window anew (its lines are made on the
// walk) and close it; the report writes its lines to /dev/null. The rounds
// alternate (alternating_rounds.hpp):
//
//   build/bin/bench_bom_save [--rounds=15]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <bom/bom.h>
#include <tc/tc.h>
#include <tccore/aom.h>
#include <tccore/method.h>
#include <tcserver/host.hpp>

#include "alternating_rounds.hpp"
#include "dn_extensions.h"
#include "quiet_console.hpp"

namespace {

const int LINES_PER_ASSEMBLY = 99;

tag_t revision_of(tag_t item) {
    return tcs::revisions_of(item)[0];
}

tag_t make(const std::string &type, const std::string &id) {
    tag_t item = tcs::create_item(type, id, id);
    tcs::create_revision(item, type + "Revision", "A", id);
    return item;
}

void add_structure(tag_t item, const std::vector<tag_t> &children) {
    std::string id = tcs::reference_of(item);
    tag_t view = tcs::create_bom_view(item, "PSBOMView", id + "-view");
    tag_t bvr = tcs::create_bom_view_revision(view, revision_of(item), "PSBOMViewRevision", id + "/A-bom");
    int sequence = 0;
    for (tag_t child : children) tcs::add_bom_line(bvr, {child, "1", std::to_string(sequence += 10), ""});
}

void classify(tag_t item, const char *class_id) {
    tcs::classify(revision_of(item), class_id, {{"material", "Q235"}, {"length", "40"}, {"finish", "zinc"}});
}

// The site for N lines, made once per N; the top drawing's revision.
tag_t site_of(int lines) {
    static int built = 0;
    static tag_t top_revision = NULLTAG;
    if (built == lines) return top_revision;
    tcs::reset();
    for (const char *type : {"PQ3_ZPT", "PQ3_LJT"}) {
        tcs::define_type(type, "Item", "");
        tcs::define_type(std::string(type) + "Revision", "ItemRevision", "");
    }
    tcs::define_preference("PQsortmapping", tcs::Scope::site, {"FD&Bracket&C100/a:Weldment:C200:b|c:Part:C300:d"});
    tcs::define_classification_class("C100", "Bracket");
    tcs::define_classification_class("C200", "Weldment");
    tcs::define_classification_class("C300", "Part");
    METHOD_id_t method{0};
    METHOD_find_method("BOMWindow", "BOMWindow_save", &method);
    METHOD_add_action(method, METHOD_post_action_type, PQ3_bom_save, nullptr);

    const int assemblies = lines / (LINES_PER_ASSEMBLY + 1), parts = lines / 10;
    std::vector<tag_t> part_items;
    for (int p = 0; p < parts; ++p) {
        part_items.push_back(make("PQ3_LJT", "P" + std::to_string(1000000 + p)));
        if (p % 5) classify(part_items.back(), "C300");
    }
    std::vector<tag_t> assembly_items;
    for (int a = 0; a < assemblies; ++a) {
        tag_t assembly = make("PQ3_LJT", "S" + std::to_string(1000000 + a));
        std::vector<tag_t> children;
        for (int k = 0; k < LINES_PER_ASSEMBLY; ++k)
            children.push_back(part_items[static_cast<std::size_t>((a * LINES_PER_ASSEMBLY + k) % parts)]);
        add_structure(assembly, children);
        classify(assembly, "C200");
        assembly_items.push_back(assembly);
    }
    tag_t top = make("PQ3_ZPT", "FD000000");
    add_structure(top, assembly_items);
    classify(top, "C100");
    built = lines;
    top_revision = revision_of(top);
    return top_revision;
}

// The floor: every line's revision and children, in pre-order.
std::size_t bare_walk(tag_t revision) {
    tag_t window = NULLTAG, top = NULLTAG;
    BOM_create_window(&window);
    BOM_set_window_top_line_bvr(window, tcs::bom_view_revisions_of(revision)[0], &top);
    std::size_t walked = 0;
    std::vector<tag_t> pending = {top};
    while (!pending.empty()) {
        tag_t line = pending.back();
        pending.pop_back();
        tag_t object = NULLTAG;
        AOM_ask_value_tag(line, "bl_line_object", &object);
        walked += object != NULLTAG;
        int count = 0;
        tag_t *children = nullptr;
        BOM_line_ask_all_child_lines(line, &count, &children);
        for (int i = count - 1; i >= 0; --i) pending.push_back(children[i]);
        MEM_free(children);
    }
    BOM_close_window(window);
    return walked;
}

void BM_bare_walk(benchmark::State &state, int lines) {
    tag_t revision = site_of(lines);
    std::size_t walked = 0;
    for (auto _ : state) benchmark::DoNotOptimize(walked = bare_walk(revision));
    state.counters["lines"] = static_cast<double>(walked);
}

void BM_bom_save(benchmark::State &state, int lines) {
    tag_t revision = site_of(lines);
    QuietConsole quiet;
    for (auto _ : state) benchmark::DoNotOptimize(tcs::save_bom_window_as_client(revision));
    if (tcs::memory_outstanding().blocks != 0) state.SkipWithError("platform memory left outstanding");
}

}  // namespace

// Each size's rounds alternate, floor and report, on the same site
// (--rounds=N turns, 15 unless told).
int main(int argc, char **argv) {
    const int rounds = alternating::take_option(&argc, argv, "--rounds", 15);
    std::vector<alternating::Turn> turns;
    for (int lines : {10000, 100000}) {
        const std::string size = std::to_string(lines);
        alternating::Round floor{"bare_walk/" + size, [lines](benchmark::State &st) { BM_bare_walk(st, lines); }};
        alternating::Round report{"bom_save/" + size, [lines](benchmark::State &st) { BM_bom_save(st, lines); }};
        alternating::register_turns(rounds, floor, {report});
        turns.push_back({floor.name, {report.name}});
    }
    return alternating::run(argc, argv, turns);
}
