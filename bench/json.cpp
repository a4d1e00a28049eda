/*
 * Measures writing a JSON tree as sorted compact text and parsing text back into a tree, both on
 * the same generated list of notes, built before timing starts.
 */
#include "core/base/Json.h"

#include <benchmark/benchmark.h>

namespace {

tonemoor::JsonNode document(int notes) {
    tonemoor::JsonNode list = tonemoor::JsonNode::array();
    for (int i = 0; i < notes; ++i) {
        tonemoor::JsonNode note = tonemoor::JsonNode::object();
        // Values cycle or grow with the index: note 38 gets pitch 49 and start beat 19.
        note.set("id", std::string("n").append(std::to_string(i))).set("pitch", 48 + i % 37).set("startBeat", i * 0.5).set("durationBeats", 0.5);
        list.append(std::move(note));
    }
    tonemoor::JsonNode root = tonemoor::JsonNode::object();
    root.setNode("notes", std::move(list));
    return root;
}

void writeSortedCompact(benchmark::State& state) {
    const auto root = document(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(tonemoor::serializeJson(root, tonemoor::JsonStyle::sortedCompact));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(writeSortedCompact)->Arg(1000)->Arg(10000);

void parse(benchmark::State& state) {
    const auto text = tonemoor::serializeJson(document(static_cast<int>(state.range(0))));
    // The parsed tree is a temporary, so freeing it is part of the measured time.
    for (auto _ : state)
        benchmark::DoNotOptimize(tonemoor::parseJson(text));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(parse)->Arg(1000)->Arg(10000);

} // namespace
