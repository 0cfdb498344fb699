// Main of the GPU benchmarks: every benchmark runs in one hidden window with a GL 4.3 core context.
#include "hidden_window.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto window = testsupport::openHiddenGLWindow();
    if (!window) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    testsupport::closeHiddenGLWindow(window);
    return 0;
}
