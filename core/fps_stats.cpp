// Frame-rate statistics: one line per game appended to fps_stats.txt with -fps or -benchmark.
#include "core/fps_stats.h"

#include <cstdio>

int fps_statistics = 0;
int benchmark_mode = 0;
int fps_frame_counter = 0;
time_t fps_start_time = 0;

namespace {

const char *const resolution_labels[4] = {"400X300", "512X384", "640X480", "800X600"};

// Counts from local midnight, so 01:01:01 gives 3661; a time that cannot be converted gives 0.
int second_of_day(time_t when) {
    const tm *local = localtime(&when);
    if (!local) return 0;
    return local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec;
}

} // namespace

// Must run before fps_stats_write, which measures from the time stored here.
void fps_stats_start() {
    if (!fps_statistics && !benchmark_mode) return;
    fps_start_time = time(nullptr);
    fps_frame_counter = 0;
}

void fps_stats_write(const char *program_folder, int resolution, int smooth_scrolling, int hardware_render) {
    if (!fps_statistics && !benchmark_mode) return;
    const time_t now = time(nullptr);
    char path[4096];
    const int length = snprintf(path, sizeof path, "%s/fps_stats.txt", program_folder ? program_folder : ".");
    // A path cut short by the buffer would name a different file, so nothing is written.
    if (length < 0 || length >= int(sizeof path)) return;
    const int secs = second_of_day(now) - second_of_day(fps_start_time);
    // Keeps the division below from meeting zero when start and end fall in the same second.
    if (secs <= 0) return;
    FILE *file = fopen(path, "a+b");
    if (!file) return;
    if (resolution < 0 || resolution > 3) resolution = 3;
    // Integer division drops the fraction: 1000 frames in 30 secs print as 33 fps.
    fprintf(file, "%s %s %s %d secs, %d frames ~ %d fps\r\n", resolution_labels[resolution],
            smooth_scrolling ? "FINE SCROLL" : "ROUGH SCROLL",
            hardware_render ? "OPENGL RENDER" : "SOFTWARE RENDER", secs, fps_frame_counter,
            fps_frame_counter / secs);
    fclose(file);
}
