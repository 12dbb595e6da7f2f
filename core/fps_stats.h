// Frame-rate statistics for -fps and -benchmark: one line per game in fps_stats.txt.
#pragma once

#include <ctime>

extern int fps_statistics;    // set by -fps
extern int benchmark_mode;    // set by -benchmark
extern int fps_frame_counter; // frames drawn in play since fps_stats_start
extern time_t fps_start_time;

void fps_stats_start();
// resolution: index 0..3; smooth_scrolling and hardware_render: 0 or 1.
void fps_stats_write(const char *program_folder, int resolution, int smooth_scrolling, int hardware_render);
