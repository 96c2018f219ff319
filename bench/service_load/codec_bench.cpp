// Per-request protocol work of the service: descramble and split the parameters, scramble the
// answer. Measured beside the wrk figure of load.sh to show where a request's time goes.
#include <benchmark/benchmark.h>

#include "protocol/params.hpp"
#include "protocol/scrambler.hpp"

namespace {

void BM_DecodeAndParseLoginParams(benchmark::State& state) {
    std::string hex = ab::protocol::Encode(
        "a=6&b=demo@annebaba.test&c=Demo1234&e=3f2a9c&f=Pixel 8&g=Android 14&h=1&i=1210&n=3f2a9c");
    for (auto _ : state) {
        auto text = ab::protocol::Decode(hex);
        auto params = ab::protocol::Params::Parse(*text);
        benchmark::DoNotOptimize(params);
    }
}
BENCHMARK(BM_DecodeAndParseLoginParams);

void BM_EncodeAnswer(benchmark::State& state) {
    std::string body(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(ab::protocol::Encode(body));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EncodeAnswer)->Arg(64)->Arg(4096)->Arg(65536);

}  // namespace
