// The Linux program's sound on a real sound server, as on a current desktop without /dev/dsp: a
// PulseAudio server of the test's own (scripts/pulse-test-server.sh: a null sink on a real-time
// clock), the program from the dist folder on the frame clock (not -benchmark) with -fps, started
// through scripts/sound-wrapper.sh, the very choice of OSS emulation that run-demo.sh makes, and
// the sink's monitor recorded (raw signed 16-bit little-endian stereo at 44100 Hz, the rate the
// game mixes at). The recording starts once level 1 shows, after the level and its music have
// begun: the sound must run from the recording's first sample to its last, loud for most of it,
// with no silent stretch of 50 ms or more anywhere, at the start and the end included (the
// level's song has none by itself: played offline by modrender its longest stretch under the
// threshold is below 1 ms), and the frame clock must have run at 40 ticks a second
// (fps_stats.txt, written by -fps when the game goes back to the menu).
//
// The sanitizer build's program needs several times the processor time a tick, and a busy
// machine then holds it back from its ticks for longer than the device's buffer lasts: there the
// test checks that the music reaches the server from the recording's first two seconds to its
// last two, and prints the gaps and the frame rate without judging them.
//
// QUVANE_SOUND_WRAPPER=none runs the program without the emulation, to see the test fail.
#include <gtest/gtest.h>

#include "tests/e2e/demo_looks.h"
#include "tests/e2e/demo_play.h"
#include "tests/support/test_files.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string scripts_dir = std::string(QUVANE_SOURCE_DIR) + "/scripts";

// How long level 1 is recorded, in real time.
constexpr double play_seconds = 24;

#ifdef QUVANE_SANITIZED_PROGRAM
constexpr bool on_time = false;
#else
constexpr bool on_time = true;
#endif

struct command_result {
    int status = -1;
    std::string out;
};

// Runs a shell command and returns its standard output and exit status.
command_result run_command(const std::string &command) {
    command_result r;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A private PulseAudio server in a scratch folder, through scripts/pulse-test-server.sh. It is
// stopped with the object, and by the script's watch on this process should the test be killed.
class pulse_server {
  public:
    pulse_server() : scratch("quvane-pulse"), dir(scratch.path + "/server") {}
    ~pulse_server() { run_command(script("stop " + dir)); }
    pulse_server(const pulse_server &) = delete;
    pulse_server &operator=(const pulse_server &) = delete;

    // Starts it and sets the clients' settings it prints (PULSE_SERVER and the rest) in this
    // process's environment, which the program inherits. Empty, or what went wrong.
    std::string start() {
        if (scratch.path.empty()) return "no scratch folder";
        const command_result r = run_command(script("start " + dir + " --watch " + std::to_string(getpid())));
        if (r.status != 0) return "the server did not start (status " + std::to_string(r.status) + ")";
        size_t begin = 0;
        while (begin < r.out.size()) {
            size_t end = r.out.find('\n', begin);
            if (end == std::string::npos) end = r.out.size();
            const std::string line = r.out.substr(begin, end - begin);
            const size_t equals = line.find('=');
            if (equals != std::string::npos)
                setenv(line.substr(0, equals).c_str(), line.substr(equals + 1).c_str(), 1);
            begin = end + 1;
        }
        return getenv("PULSE_SERVER") ? "" : "the server's address was not printed";
    }
    bool record(const std::string &file) {
        return run_command(script("record " + dir + " " + file)).status == 0;
    }
    void stop_recording() { run_command(script("stop-record " + dir)); }
    std::string folder() const { return scratch.path; }

  private:
    static std::string script(const std::string &arguments) {
        return "bash " + scripts_dir + "/pulse-test-server.sh " + arguments;
    }
    scratch_folder scratch;
    std::string dir;
};

// The first line of pcm_gaps (through the script's analyse) on a recording.
struct recording_figures {
    bool read = false;
    std::string text;
    double recorded = 0, first = 0, last = 0, loud = 0, blocks = 0, longest_gap_ms = 0, longest_at = 0;
    long gap_ms = 0;
    unsigned gaps = 0;
};

recording_figures analyse(const std::string &file) {
    recording_figures f;
    const command_result r = run_command("QUVANE_BIN_DIR=" + std::string(QUVANE_BIN_DIR) + " bash " +
                                         scripts_dir + "/pulse-test-server.sh analyse " + file);
    f.text = r.out;
    f.read =
        r.status == 0 &&
        sscanf(r.out.c_str(),
               "recorded %lf s; sound from %lf s to %lf s; loud %lf s of %lf s; longest gap %lf ms at %lf s; "
               "gaps of %ld ms or more: %u",
               &f.recorded, &f.first, &f.last, &f.loud, &f.blocks, &f.longest_gap_ms, &f.longest_at,
               &f.gap_ms, &f.gaps) == 9;
    return f;
}

// The last line of fps_stats.txt: "... N secs, M frames ~ F fps".
struct fps_figures {
    bool read = false;
    std::string line;
    int secs = 0, frames = 0;
};

fps_figures read_fps_stats(const std::string &text) {
    fps_figures f;
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos) return f;
    size_t begin = text.rfind('\n', end);
    f.line = text.substr(begin == std::string::npos ? 0 : begin + 1,
                         end + 1 - (begin == std::string::npos ? 0 : begin + 1));
    const size_t at = f.line.find(" secs, ");
    if (at == std::string::npos) return f;
    size_t number = f.line.rfind(' ', at - 1);
    number = number == std::string::npos ? 0 : number + 1;
    int fps = 0;
    f.read = sscanf(f.line.c_str() + number, "%d secs, %d frames ~ %d fps", &f.secs, &f.frames, &fps) == 3;
    return f;
}

class SoundServer : public demo_play_test {
  protected:
    bool glx() const override { return false; }
    void SetUp() override {
        demo_play_test::SetUp();
        // The game mixes 16-bit stereo at the sink's rate.
        folder.write_file("config.txt", std::string(play_config) +
                                            "mix_freq 44100\nmix_quality 16bit\nstereo yes\nvolume 256\n");
        ASSERT_EQ(pulse.start(), "");
        // Under AddressSanitizer the preloaded emulation comes before the sanitizer's runtime,
        // and the sound server's client library keeps allocations until the process ends.
        const char *asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS",
               (std::string(asan ? asan : "") + ":verify_asan_link_order=0:detect_leaks=0").c_str(), 1);
    }
    pulse_server pulse;
};

TEST_F(SoundServer, LevelOneMusicReachesTheServerWithoutGapsOnTheFrameClock) {
    const demo_looks &d = looks();
    ASSERT_TRUE(d.failure.empty()) << d.failure;
    const command_result choice = run_command("bash " + scripts_dir + "/sound-wrapper.sh");
    std::printf("sound wrapper: %s", choice.out.c_str());

    process.reset(new program_process);
    ASSERT_TRUE(process->start(folder.program(), {"-fps"}, server.display(),
                               {"bash", scripts_dir + "/sound-wrapper.sh"}));
    // A desktop runs the game in the foreground, with its sound server at a raised priority; on a
    // machine busy with builds and other tests the game and its X server get the same head start
    // (as root; elsewhere they run as they are), so that what is judged is the sound path and not
    // the share of processor time left to it.
    setpriority(PRIO_PROCESS, id_t(process->pid()), -10);
    setpriority(PRIO_PROCESS, id_t(server.pid()), -10);
    window = find_game_window(display, patience_seconds);
    ASSERT_NE(window, 0ul) << process->wait(1).err;

    // The ship takes no damage (the SNOWDRIFT code): level 1 goes on for the whole recording.
    ASSERT_EQ(enter_code("snowdrift"), "");
    ASSERT_TRUE(new_game_to_level_one()) << "level 1 did not start";

    const std::string recording = pulse.folder() + "/level1.raw";
    ASSERT_TRUE(pulse.record(recording)) << "the recording did not start";
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(play_seconds);
    while (std::chrono::steady_clock::now() < until && process->running())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    pulse.stop_recording();
    ASSERT_TRUE(process->running()) << process->wait(1).err;

    // Back to the menu, which writes the game's frame count to fps_stats.txt, then the boss key.
    bool menu = false;
    hold_key_until(
        server.display(), "Escape",
        [&] {
            last = grab_window(display, window);
            return menu = d.menu(last);
        },
        patience_seconds);
    ASSERT_TRUE(menu) << "Escape did not lead back to the menu";
    EXPECT_EQ(quit(), 0);

    const recording_figures sound = analyse(recording);
    ASSERT_TRUE(sound.read) << sound.text;
    std::printf("%s", sound.text.c_str());
    // Level 1 began, and its music with it, before the level showed and so before the recording
    // started: the sound runs from the recording's first sample to its last, and never falls
    // silent (every sample within 64 of 0) for 50 ms, neither between two sounds nor before the
    // first or after the last. It is loud (blocks of 100 ms at 1% of full scale or more) for
    // most of the recording.
    EXPECT_GE(sound.recorded, play_seconds - 4) << sound.text;
    EXPECT_GE(sound.loud, 15.0) << "too little sound reached the server:\n" << sound.text;
    const double silent_before_ms = 1000 * sound.first,
                 silent_after_ms = 1000 * (sound.recorded - sound.last);
    // The sanitizer build's program may be held back for longer than the device's buffer lasts,
    // and its sound then starts late or falls silent at the end: there the music must have
    // reached the server in the first and in the last seconds.
    const double most_silent_ms = on_time ? 50 : 2000;
    EXPECT_GT(sound.last, sound.first) << "no sound:\n" << sound.text;
    EXPECT_LT(silent_before_ms, most_silent_ms) << "the sound starts late in level 1:\n" << sound.text;
    EXPECT_LT(silent_after_ms, most_silent_ms) << "the sound stops before the recording's end:\n"
                                               << sound.text;
    if (on_time) {
        EXPECT_LT(sound.longest_gap_ms, 50.0) << sound.text;
        EXPECT_EQ(sound.gaps, 0u) << sound.text;
    }

    const fps_figures fps = read_fps_stats(read_file(folder.path() + "/fps_stats.txt"));
    ASSERT_TRUE(fps.read) << "no statistics line in fps_stats.txt: " << fps.line;
    std::printf("fps_stats.txt: %s\n", fps.line.c_str());
    // The seconds are whole seconds of the wall clock, so the game ran between secs - 1 and
    // secs + 1 seconds: 40 ticks a second must fit in that span, with 5% of the ticks allowed to
    // be lost to a busy machine (the frame timer does not catch up on a late tick).
    ASSERT_GE(fps.secs, int(play_seconds)) << fps.line;
    EXPECT_LE(fps.frames, 40 * (fps.secs + 1)) << "faster than 40 ticks a second: " << fps.line;
    if (on_time) {
        EXPECT_GE(fps.frames, 38 * (fps.secs - 1)) << "slower than 40 ticks a second: " << fps.line;
    }
}

} // namespace
