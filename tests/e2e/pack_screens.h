// What the tests of both programs' pack screens share: the description.txt of a game pack, a
// second small game pack, the packs in the order a program lists them, and the frames the
// software renderer draws for the loading screen and the pack choice at every fade step.
#pragma once

#include <gtest/gtest.h>

#include "game/game.h"
#include "render/screen.h"
#include "tests/e2e/program_run.h"
#include "tools/pak/pack_writer.h"

#include <cstring>
#include <dirent.h>
#include <sstream>
#include <string>
#include <vector>

// An 80-byte description.txt: id in bytes 0-15, title in 16-79, zero-padded.
inline std::vector<unsigned char> description(const std::string &id, const std::string &title) {
    std::vector<unsigned char> bytes(80, 0);
    memcpy(bytes.data(), id.data(), id.size());
    memcpy(bytes.data() + 16, title.data(), title.size());
    return bytes;
}

inline std::vector<unsigned char> second_game_pack() {
    std::vector<unsigned char> out;
    std::string error;
    const bool built = build_pack({{"description.txt", description("QUVANE", "Second Sector")},
                                   {"gamefile.txt", pack_bytes("start_game_data\nend_game_data\n")}},
                                  7, out, error);
    EXPECT_TRUE(built) << error;
    return out;
}

// The frames the software renderer draws for the pack screens, at every fade step of a mode:
// fading in (counter 0..31), steady, fading out (counter 0..31).
struct reference_frames {
    struct state {
        int fade_state, counter;
        int level;
        std::vector<uint32_t> empty_bar, full_bar; // 0xRRGGBB
    };
    std::vector<state> states;
    std::vector<bool> bar_mask; // pixels that the progress bar's light part can cover
    int width = 0, height = 0;

    // steady_only: just the frame after the fade-in, for screens that stay.
    bool build(game &g, const std::string &folder, const std::vector<std::string> &packs, int mode,
               int selected = 0, bool steady_only = false) {
        char *error = nullptr;
        if (!g.pack_set.load_base_pack(g, (folder + "/base.pak").c_str(), &error)) {
            ADD_FAILURE() << (error ? error : "base pack");
            return false;
        }
        std::vector<std::string> paths;
        std::vector<char *> list;
        for (const std::string &p : packs) paths.push_back(folder + "/" + p);
        for (std::string &p : paths) list.push_back(&p[0]);
        list.push_back(nullptr);
        if (!g.pack_set.scan_packs(list.data(), "QUVANE", &error)) {
            ADD_FAILURE() << (error ? error : "scan");
            return false;
        }
        g.pack_set.selected = selected;
        if (mode == mode_loading) g.pack_set.open_game_pack(); // the bar's total, as the choice sets it
        g.delete_screen();
        if (!g.create_screen(nullptr)) return false;
        width = g.current_screen->frame.width;
        height = g.current_screen->frame.height;
        const int64_t total = g.pack_set.total_bytes;
        for (int fade_state : {fading_in, fade_steady, fading_out})
            for (int counter = 0; counter < (fade_state == fade_steady ? 1 : fade_duration); ++counter) {
                if (steady_only && fade_state != fade_steady) continue;
                state s;
                s.fade_state = fade_state;
                s.counter = counter;
                g.transition.start(mode);
                g.transition.fade_state = fade_state;
                g.transition.counter = counter;
                s.level = g.transition.fade_level();
                g.pack_set.loaded_bytes = 0;
                s.empty_bar = render(g);
                g.pack_set.loaded_bytes = int(total);
                s.full_bar = render(g);
                states.push_back(std::move(s));
            }
        bar_mask.assign(size_t(width) * height, false);
        for (const state &s : states)
            for (size_t i = 0; i < bar_mask.size(); ++i)
                if (s.empty_bar[i] != s.full_bar[i]) bar_mask[i] = true;
        return true;
    }

    static std::vector<uint32_t> render(game &g) {
        g.render_frame();
        const bitmap &frame = g.current_screen->frame;
        std::vector<uint32_t> out(size_t(frame.width) * frame.height);
        for (size_t i = 0; i < out.size(); ++i) out[i] = frame.pixels[i] & 0xFFFFFF;
        return out;
    }

    // Reduces a 0xRRGGBB value to what a 16-bit window holds, whatever way the 5 and 6 bits were
    // widened to 8 again by the screenshot tools.
    static uint32_t as_565(uint32_t rgb, bool from_screen) {
        const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
        if (!from_screen) return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
        return ((r * 31 + 127) / 255) << 11 | ((g * 63 + 127) / 255) << 5 | ((b * 31 + 127) / 255);
    }

    // The state whose frame the screenshot shows, or -1. Inside the bar mask a pixel may show
    // either the empty or the full bar.
    int match(const screenshot &shot, bool depth16) const {
        if (shot.width != width || shot.height != height) return -1;
        for (size_t k = 0; k < states.size(); ++k) {
            const state &s = states[k];
            bool same = true;
            // Start in the middle, where the frames of different fade steps differ first.
            const size_t n = shot.rgb.size();
            for (size_t j = 0; j < n && same; ++j) {
                const size_t i = (j + n / 2) % n;
                uint32_t got = shot.rgb[i], empty = s.empty_bar[i], full = s.full_bar[i];
                if (depth16) {
                    got = as_565(got, true);
                    empty = as_565(empty, false);
                    full = as_565(full, false);
                }
                same = got == empty || (bar_mask[i] && got == full);
            }
            if (same) return int(k);
        }
        return -1;
    }

    // For a failure message: how far the screenshot is from the steady frame.
    std::string difference(const screenshot &shot) const {
        if (shot.width != width || shot.height != height)
            return "screenshot " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
        for (const state &s : states) {
            if (s.fade_state != fade_steady) continue;
            int count = 0, first = -1;
            for (size_t i = 0; i < shot.rgb.size(); ++i)
                if (shot.rgb[i] != s.empty_bar[i] && !(bar_mask[i] && shot.rgb[i] == s.full_bar[i])) {
                    if (first < 0) first = int(i);
                    ++count;
                }
            std::ostringstream text;
            text << count << " pixels differ from the steady frame";
            if (first >= 0)
                text << ", first at " << first % width << "," << first / width << ": " << std::hex
                     << shot.rgb[size_t(first)] << " instead of " << s.empty_bar[size_t(first)];
            return text.str();
        }
        return "";
    }
};

// The game packs as the program lists them: the folder's .pak files in directory order, with
// base.pak taken out by moving the last entry into its place.
inline std::vector<std::string> packs_in_program_order(const std::string &folder) {
    std::vector<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name[0] != '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".pak") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == "base.pak") {
            names[i] = names.back();
            names.pop_back();
            break;
        }
    return names;
}

// The frame after the fade-in (the first state when there is none).
inline const std::vector<uint32_t> &steady_frame(const reference_frames &r) {
    for (const reference_frames::state &s : r.states)
        if (s.fade_state == fade_steady) return s.empty_bar;
    return r.states.front().empty_bar;
}
