// `pak create` on a 4096 x 4096 PNG of all-different colours (the largest image the game loads,
// 2^24 colours, every one a palette entry), beside ImageMagick's `convert` decoding the same file
// to raw RGBA: wall time and peak resident memory of each, and the peak against the image's
// 64 MiB of pixel words.
//   PakCreate/all_colours_4096    the pak tool, PNG to packed image member in an archive
//   Peer/convert_to_rgba          ImageMagick, PNG to raw RGBA bytes
// Run: build/bin/png_bench (it writes its image and outputs to a folder of its own under /tmp).
#include "tests/support/test_files.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <chrono>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int side = 4096;

const std::string &folder() {
    static scratch_folder scratch("quvane-png-bench");
    return scratch.path;
}

// Every 24-bit colour once, in a scattered order (an odd multiplier is a permutation of 2^24).
const std::string &image_path() {
    static std::string path;
    if (!path.empty()) return path;
    std::vector<unsigned char> rgb(size_t(side) * side * 3);
    for (uint32_t k = 0; k < uint32_t(side) * side; ++k) {
        const uint32_t c = (k * 2654435761u) & 0xFFFFFF;
        rgb[k * 3] = static_cast<unsigned char>(c >> 16);
        rgb[k * 3 + 1] = static_cast<unsigned char>(c >> 8);
        rgb[k * 3 + 2] = static_cast<unsigned char>(c);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = side;
    image.height = side;
    image.format = PNG_FORMAT_RGB;
    const std::string made = folder() + "/all-colours.png";
    if (png_image_write_to_file(&image, made.c_str(), 0, rgb.data(), 0, nullptr)) path = made;
    return path;
}

struct child_cost {
    bool ok = false;
    double seconds = 0;
    double peak_mib = 0;
};

child_cost run(const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    std::vector<std::string> copy = arguments;
    for (std::string &a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage;
    std::memset(&usage, 0, sizeof usage);
    child_cost cost;
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return cost;
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cost.peak_mib = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    cost.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

void measure(benchmark::State &state, const std::vector<std::string> &arguments) {
    if (image_path().empty()) return state.SkipWithError("could not write the image");
    child_cost cost;
    for (auto _ : state) {
        cost = run(arguments);
        if (!cost.ok) return state.SkipWithError(("failed: " + arguments[0]).c_str());
        state.SetIterationTime(cost.seconds);
    }
    state.counters["peak_MiB"] = cost.peak_mib;
    state.counters["peak_per_pixel_bytes"] = cost.peak_mib / (double(side) * side * 4 / (1 << 20));
}

void BM_PakCreate(benchmark::State &state) {
    measure(state, {std::string(QUVANE_BIN_DIR) + "/pak", "create", folder() + "/out.pak", "--seed", "1",
                    "image.png=" + image_path()});
}
BENCHMARK(BM_PakCreate)
    ->Name("PakCreate/all_colours_4096")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_Convert(benchmark::State &state) {
    measure(state, {"convert", image_path(), folder() + "/out.rgba"});
}
BENCHMARK(BM_Convert)->Name("Peer/convert_to_rgba")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
