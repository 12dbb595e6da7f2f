// The game object: screens for every scale, content lists, the screenshot file, the pack load,
// positional sound, messages, the input actions and what the update pass feeds the device.
#include "game/game.h"

#include "core/error_text.h"
#include "core/fps_stats.h"
#include "core/object_pool.h"
#include "core/ptrlist.h"
#include "game/charset.h"
#include "game/game_sound.h"
#include "game/sprite.h"
#include "render/software_screen.h"
#include "sound/sound_engine.h"
#include "tests/game/pack_fixtures.h"
#include "tests/support/memory_sound_device.h"
#include "tests/support/platform_stub.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owns the message that the loading calls write through &text and hands it to free_error at the
// end of the scope. It is passed by reference because a copy would give free_error the same
// pointer twice.
struct error_text {
    char *text = nullptr;
    ~error_text() { free_error(&text); }
    // A null text means no error was reported. It reads as an empty string here, because building
    // a std::string from null is undefined.
    std::string str() const { return text ? text : ""; }
};

TEST(GameObject, Construction) {
    game g;
    ASSERT_NE(g.current_screen, nullptr); // an empty software screen until start-up makes one
    EXPECT_EQ(g.current_screen->frame.pixels, nullptr);
    EXPECT_EQ(g.scale, 1.0);
    EXPECT_EQ(g.tile_size, 128);
    EXPECT_EQ(g.program_folder, nullptr);
    EXPECT_EQ(g.transition.mode(), mode_menu);
    EXPECT_EQ(g.transition.fade_state, fading_in);
    EXPECT_EQ(g.transition.duration, 32);
    EXPECT_EQ(g.hud.owner, &g.player);
    EXPECT_EQ(g.hud.code_length, -1);
    EXPECT_EQ(g.high_scores.scores[0], 100000);
    for (int r = 0; r < music_role_count; ++r) EXPECT_EQ(g.music_roles[r], -1);
}

TEST(GameObject, ScreenSizeAndTileSizeByScale) {
    // Sizes that don't come out whole are cut, not rounded: 128 * 0.64 = 81.92 gives a tile of 81,
    // and 256 * 0.8 = 204.8 gives a scroll speed of 204.
    const struct {
        double scale;
        int w, h, tile, scroll_speed;
    } cases[] = {{1.0, 800, 600, 128, 256},
                 {0.8, 640, 480, 102, 204},
                 {0.64, 512, 384, 81, 163},
                 {0.5, 400, 300, 64, 128}};
    for (const auto &c : cases) {
        game g;
        // The scale has to be in place before create_screen, which takes the frame size from it:
        // 800 * 0.64 = 512 wide and 600 * 0.64 = 384 high.
        g.scale = c.scale;
        g.delete_screen();
        ASSERT_EQ(g.create_screen(nullptr), 1);
        EXPECT_EQ(g.current_screen->frame.width, c.w);
        EXPECT_EQ(g.current_screen->frame.height, c.h);
        EXPECT_EQ(g.tile_size, c.tile);
        EXPECT_EQ(g.current_screen->frame.external, 0);
        // The scroll speed is checked after a fresh free and init pair, run with the new scale
        // already set. The game itself was constructed at scale 1.0.
        g.free_game_data();
        g.init_game_data();
        EXPECT_EQ(g.scroll_speed, c.scroll_speed);

        // Lent pixels: the screen draws into them and never frees them (the sanitizer build
        // would report a free of this vector's memory).
        std::vector<uint32_t> lent(size_t(c.w) * c.h, 0x11223344);
        g.delete_screen();
        ASSERT_EQ(g.create_screen(lent.data()), 1);
        EXPECT_EQ(g.current_screen->frame.pixels, lent.data());
        EXPECT_EQ(g.current_screen->frame.external, 1);
        g.current_screen->fill_rect(0, 0, 1, 1, 0x00ABCDEF);
        EXPECT_EQ(lent[0], 0x00ABCDEFu);
        g.delete_screen();
        EXPECT_EQ(g.current_screen, nullptr);
        // The second pixel still holds the fill pattern, so neither creating nor deleting the
        // screen cleared the lent buffer, and the 1 by 1 rectangle stayed within its single pixel.
        EXPECT_EQ(lent[1], 0x11223344u);
    }
}

TEST(GameObject, FreeThenInitLeavesEverythingEmpty) {
    game g;
    for (int i = 0; i < 3; ++i) {
        // The length is read before the append, so n is the index of the slot that the append
        // adds. The list takes over the sprite: nothing here deletes it, and free_game_data has to
        // release it together with its two phases.
        const int n = ptrlist_length(g.sprites);
        ptrlist_append(g.sprites);
        g.sprites[n] = new sprite;
        g.sprites[n]->allocate_phases(2);
    }
    const int m = ptrlist_length(g.sounds);
    ptrlist_append(g.sounds);
    g.sounds[m] = new game_sound;
    // These values differ from the ones expected after init_game_data, so a field that the reset
    // skipped would fail its check below.
    g.music_roles[1] = 0;
    g.current_level = 3;
    g.scroll_position = 9999;
    g.boss_present = 1;
    g.free_game_data();
    g.init_game_data();
    EXPECT_EQ(ptrlist_length(g.sprites), 0);
    EXPECT_EQ(ptrlist_length(g.sounds), 0);
    EXPECT_EQ(ptrlist_length(g.music), 0);
    EXPECT_EQ(g.level_count(), 0);
    for (int r = 0; r < music_role_count; ++r) EXPECT_EQ(g.music_roles[r], -1);
    EXPECT_EQ(g.current_level, 0);
    EXPECT_EQ(g.scroll_position, 0);
    EXPECT_EQ(g.boss_present, 0);
    EXPECT_EQ(g.title_music_pending, 1);
}

TEST(GameObject, ScreenshotFile) {
    game g;
    g.delete_screen();
    ASSERT_EQ(g.create_screen(nullptr), 1);
    bitmap &f = g.current_screen->frame;
    // Each pixel encodes its own position. The row number is shifted up by 8, so its low byte
    // lands in green and its overflow in red: row 599 is 0x257, giving green 0x57 and red 2. Blue
    // holds the low byte of x.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            f.pixels[y * 800 + x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x & 0xFF);
    const std::string path = temp_path("shot.bmp");
    ASSERT_EQ(g.save_screenshot(path.c_str()), 1);
    const std::string bytes = read_file(path);
    // A row is 800 * 3 = 2400 bytes, already a multiple of 4, so the format needs no row padding.
    // The total is 2400 * 600 = 1440000 bytes of pixels plus 54 bytes of headers.
    ASSERT_EQ(bytes.size(), 1440054u);
    // Reads a little-endian 32-bit value. The cast to uint8_t comes first because char may be
    // signed, and a byte of 0x80 or more would otherwise smear ones over the higher bits.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_EQ(u32(2), 1440054u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 800u);
    // A positive height in a BMP header means that rows are stored bottom-up, which the pixel
    // checks below rely on.
    EXPECT_EQ(u32(22), 600u);
    EXPECT_EQ(uint8_t(bytes[26]), 1);
    EXPECT_EQ(uint8_t(bytes[28]), 24);
    // The remaining header fields may all be zero for an uncompressed 24-bit image, including the
    // compression type and the image size.
    for (size_t at = 30; at < 54; ++at) EXPECT_EQ(bytes[at], 0) << at;
    // The first row written is the bottom row (599): blue = x, then green and red hold the row.
    EXPECT_EQ(uint8_t(bytes[54]), 0);
    EXPECT_EQ(uint8_t(bytes[55]), 599 & 0xFF);
    EXPECT_EQ(uint8_t(bytes[56]), 599 >> 8);
    // Three bytes per pixel, so this is the blue byte of the eighth pixel in the bottom row, where
    // x is 7.
    EXPECT_EQ(uint8_t(bytes[54 + 3 * 7]), 7);
    EXPECT_EQ(uint8_t(bytes[54 + 2400 * 599 + 1]), 0); // the top row last

    // Success only when the whole file could be written and closed.
    EXPECT_EQ(g.save_screenshot("/dev/full"), 0);
    // Here the open itself fails because the folder does not exist. /dev/full does open, but
    // refuses the data with a no-space error, which buffered output may not report until it is
    // flushed or closed.
    EXPECT_EQ(g.save_screenshot((temp_path("no-folder") + "/shot.bmp").c_str()), 0);
    game empty; // no frame yet: nothing to write
    EXPECT_EQ(empty.save_screenshot(temp_path("empty.bmp").c_str()), 0);
}

// A pack whose gamefile.txt is text, loaded through load_game_file.
int load_text(game &g, const std::string &name, const std::string &gamefile, error_text &error,
              std::vector<pack_member> extra = {}) {
    const std::string path = temp_path(name);
    extra.push_back(member("gamefile.txt", gamefile));
    // A fatal ASSERT can't be used in a function that returns a value, so a failed pack write is
    // recorded and the load still runs.
    EXPECT_TRUE(make_pack(path, extra));
    return g.load_game_file(path.c_str(), &error.text);
}

TEST(GameLoad, MinimalAndFailingGameFiles) {
    // Words before start_game_data are skipped, and a # hides the rest of its line, so the
    // end_game_data behind it does not end the data. The same music words pass inside a wave type
    // but fail inside a level.
    const struct {
        const char *gamefile;
        int result;
        const char *message;
    } cases[] = {
        {"start_game_data end_game_data", 1, ""},
        {"any words start_game_data # end_game_data\nend_game_data", 1, ""},
        {"no start here", 0, "No start_game_data token found.\n"},
        {"", 0, "No start_game_data token found.\n"},
        {"start_game_data\nstart_sprite name a", 0, "Sprite load failed.\n"},
        {"start_game_data", 0, "gamefile.txt ends before end_game_data.\n"},
        {"start_game_data music title tune end_game_data", 0, "Invalid music type: title.\n"},
        {"start_game_data music victory tune end_game_data", 0, "Unknown music name: tune\n"},
        {"start_game_data start_wave_type music lose nothing start_formation size 0 end_formation "
         "end_wave_type "
         "end_game_data",
         1, ""},
        {"start_game_data start_level music lose nothing end_level end_game_data", 0,
         "Unknown music name: lose\nLevel load failed.\n"},
        {"start_game_data start_enemy_type name x", 0,
         "gamefile.txt ends inside start_enemy_type.\nEnemy type load failed.\n"},
    };
    for (const auto &c : cases) {
        game g;
        error_text error;
        EXPECT_EQ(load_text(g, "load.pak", c.gamefile, error), c.result) << c.gamefile;
        const std::string message = error.str();
        // Compares the end of the message, since a failure deep in a block may put more detail in
        // front. The size test keeps the unsigned subtraction from wrapping: a message shorter
        // than expected is compared whole and fails normally instead of making substr throw.
        EXPECT_EQ(message.substr(
                      message.size() >= std::strlen(c.message) ? message.size() - std::strlen(c.message) : 0),
                  c.message)
            << c.gamefile << " gave " << message;
        // An empty expected text matches the end of any message, so the successful cases need this
        // separate check that nothing was reported.
        if (!c.message[0]) {
            EXPECT_EQ(message, "");
        }
        // The pack has to be closed after a failed load as well as after a successful one.
        EXPECT_FALSE(g.game_pack.is_open());
    }
    game g;
    error_text error;
    // A pack that can't be found gives the same message as one whose gamefile.txt has no start
    // token.
    EXPECT_EQ(g.load_game_file(temp_path("no-such.pak").c_str(), &error.text), 0);
    EXPECT_EQ(error.str(), "No start_game_data token found.\n");
}

TEST(GameLoad, SpritesCharsetAndProgress) {
    game g;
    error_text error;
    // The platform record is shared by the tests, so it is cleared here for present_now to count
    // this load alone.
    reset_platform_record();
    const std::vector<unsigned char> image = solid_image(8, 4, 0x00FF8800);
    g.pack_set.loaded_bytes = 0;
    const std::string gamefile =
        std::string("start_game_data\n") + charset_block() +
        "start_sprite name ship size 1 start_phases phase ship.img end_phases end_sprite\n"
        "start_sprite name shot size 1 start_phases phase ship.img end_phases end_sprite\n"
        "end_game_data\n";
    ASSERT_EQ(load_text(g, "sprites.pak", gamefile, error,
                        {member("font.img", capitals_sheet()), member("ship.img", image)}),
              1)
        << error.str();
    EXPECT_EQ(ptrlist_length(g.sprites), 2);
    EXPECT_EQ(g.find_sprite("shot", &error.text), 1);
    EXPECT_EQ(g.font->height(), glyph_h);
    EXPECT_EQ(platform_record.present_now, 2); // after each sprite block
    // Both sprites name ship.img, and each load of it counts although the file is the same. The
    // expected total has no share for font.img.
    EXPECT_EQ(g.pack_set.loaded_bytes, 2 * int(image.size() + 20));
    // Loading again leaves one copy of everything.
    ASSERT_EQ(load_text(g, "sprites.pak", gamefile, error,
                        {member("font.img", capitals_sheet()), member("ship.img", image)}),
              1);
    // The load has to drop the earlier content first; otherwise there would be four sprites here
    // and the indexes would no longer follow the game file.
    EXPECT_EQ(ptrlist_length(g.sprites), 2);
    EXPECT_EQ(g.find_sprite("missing", &error.text), -1);
    EXPECT_EQ(error.str(), "Unknown sprite name: missing\n");
}

// A game with a memory sound device and one sound of the given volume.
struct sound_game {
    game g;
    memory_sound_device device;
    explicit sound_game(int volume = 64) {
        // The device has to be attached before setup_sound, which opens it.
        g.sound->set_device(&device);
        g.setup_sound();
        g.delete_screen();
        g.create_screen(nullptr);
        ptrlist_append(g.sounds);
        g.sounds[0] = new game_sound;
        g.sounds[0]->volume = volume;
        g.sounds[0]->allocate(100, sample_mono | sample_16bit);
        g.sounds[0]->frequency = 22050;
    }
    // The first positional sound of a fresh game lands on voice 1. Tests that read this voice
    // build a new sound_game for each sound they play.
    const sound_channel &voice() const { return g.sound->mixer.voices[1]; }
};

TEST(GameSound, SetupFromTheOptions) {
    sound_game s;
    EXPECT_EQ(s.device.opens, 1);
    EXPECT_EQ(s.g.sound->mixer.voice_count, 16);
    EXPECT_EQ(s.g.sound->mixer.format, uint32_t(sample_stereo | sample_16bit));
    s.g.options.stereo = 0;
    s.g.options.mix_quality = 0;
    s.g.options.mix_freq = 22050;
    s.g.options.swap_stereo = 1;
    // Changed options reach the mixer when setup_sound runs again: no stereo and quality 0 turn
    // 16-bit stereo into 8-bit mono.
    s.g.setup_sound();
    EXPECT_EQ(s.g.sound->mixer.format, uint32_t(sample_mono | sample_8bit));
    EXPECT_EQ(s.g.sound->swap_stereo, 1);
    EXPECT_EQ(s.g.title_music_pending, 1);
}

TEST(GameSound, PanningByPosition) {
    // Both sides are full in the middle, and the far side falls linearly to zero at the edge. At
    // 51 percent x is 408 of 800 pixels, so the left gets 64 * (800 - 408) / 400 = 62.72, cut to
    // 62, while the right keeps 64. The extreme volumes must end at the voice limit with their
    // sign kept, not wrap round.
    const struct {
        int volume, percent_x, left, right;
    } cases[] = {{64, 50, 64, 64},
                 {64, 0, 64, 0},
                 {64, 100, 0, 64},
                 {64, 51, 62, 64},
                 {32, 50, 32, 32},
                 {64, 75, 32, 64},
                 // sources off the screen: full on their side, silent (never negative) on the other
                 {64, -20, 64, 0},
                 {64, 130, 0, 64},
                 // a louder sound is not clamped by the pan; the voice holds it to 64 times unity
                 {128, 50, 128, 128},
                 {INT32_MAX, 50, max_voice_volume, max_voice_volume},
                 {INT32_MIN, 0, -max_voice_volume, 0}};
    for (const auto &c : cases) {
        sound_game s(c.volume);
        // Positions are in 1/256 pixel. Multiplying before dividing keeps the percentage exact: 51
        // * 800 / 100 is 408, whereas 51 / 100 would already be 0 in integers.
        const int x = c.percent_x * 800 / 100 * 256;
        s.g.play_sound_at(0, x);
        EXPECT_EQ(s.voice().sample, s.g.sounds[0]) << c.percent_x;
        EXPECT_EQ(s.voice().left_volume, c.left) << c.percent_x;
        EXPECT_EQ(s.voice().right_volume, c.right) << c.percent_x;
    }
    sound_game s;
    s.g.play_sound_at(-1, 0);
    s.g.play_sound_at(1, 0); // no such sound
    EXPECT_EQ(s.voice().sample, nullptr);
}

TEST(GameFrame, SoundIsFedOutsideThePackScreensOnly) {
    sound_game s;
    // The silent modes run before the menu because the device record accumulates. A counter of 1
    // in both rounds also shows that start resets the fade.
    for (int mode : {mode_pack_choice, mode_loading}) {
        s.g.transition.start(mode);
        s.g.update_frame();
        EXPECT_TRUE(s.device.taken.empty()) << mode;
        EXPECT_EQ(s.g.transition.counter, 1); // the fade still steps
    }
    s.g.transition.start(mode_menu);
    s.g.update_frame();
    EXPECT_FALSE(s.device.taken.empty());
    EXPECT_EQ(s.g.sound->mixer.voices[0].left_volume, 32);
}

TEST(GameFrame, RenderPerModeAndFade) {
    game g;
    g.delete_screen();
    g.create_screen(nullptr);
    bitmap &f = g.current_screen->frame;
    // Fills the frame with white so that any pixel the renderer leaves undrawn stands out.
    for (int i = 0; i < 800 * 600; ++i) f.pixels[i] = 0x00FFFFFF;
    g.transition.start(mode_menu);
    // With a fade-in running, the first frame would be black whatever lay beneath, and stale
    // pixels would go unnoticed.
    g.transition.fade_state = fade_steady;
    g.render_frame();
    EXPECT_EQ(f.pixels[0] & 0xFFFFFF, 0u); // stale content never shows
    fps_frame_counter = 0;
    g.transition.start(mode_playing);
    g.render_frame();
    EXPECT_EQ(fps_frame_counter, 1);
    g.render_frame();
    EXPECT_EQ(fps_frame_counter, 2);

    // The fade darkens everything drawn before it, the message included: black at the start
    // of a fade-in, the message's own colour once steady.
    const int centre = 300 * 800 + 400;
    g.transition.start(mode_menu);
    // An empty message still draws its box, so the centre pixel shows the box colour with no glyph
    // over it.
    g.show_message("");
    g.render_frame();
    EXPECT_EQ(f.pixels[centre] & 0xFFFFFF, 0u);
    g.transition.fade_state = fade_steady;
    g.render_frame();
    EXPECT_EQ(f.pixels[centre] & 0xFFFFFF, 0x384F60u);
    // Paused play is drawn half dark, under the message.
    g.transition.start(mode_playing);
    g.transition.fade_state = fade_steady;
    g.paused = 1;
    g.render_frame();
    // This is the third frame of the message, well within its solid period. Had the dimming come
    // after the message, the pixel would be half as bright, 0x1C2730.
    EXPECT_EQ(f.pixels[centre] & 0xFFFFFF, 0x384F60u);
}

TEST(GameFrame, MessageTimer) {
    game g;
    g.delete_screen();
    g.create_screen(nullptr);
    g.transition.start(mode_menu);
    g.transition.fade_state = fade_steady;
    g.show_message(std::string(300, 'X').c_str());
    // A long text is cut to 127 characters, leaving room for the terminator.
    EXPECT_EQ(std::strlen(g.message), 127u);
    EXPECT_EQ(g.message_timer, 100);
    g.show_message("FULL SCREEN MODE CAN NOT BE INITIALIZED");
    const bitmap &f = g.current_screen->frame;
    // The box around the (here empty) text is solid for 51 frames, then fades over 49.
    const int centre = 300 * 800 + 400;
    // The timer starts at 100 and loses one per rendered frame. Frames 0 to 50 are drawn with it
    // at 100 down to 50 and are solid; frames 51 to 99 see 49 down to 1 and fade.
    for (int drawn = 0; drawn < 100; ++drawn) {
        g.render_frame();
        const uint32_t pixel = f.pixels[centre] & 0xFFFFFF;
        if (drawn < 51) {
            EXPECT_EQ(pixel, 0x384F60u) << drawn;
        } else {
            EXPECT_NE(pixel, 0x384F60u) << drawn;
        }
    }
    EXPECT_EQ(g.message_timer, 0);
    g.render_frame();
    EXPECT_EQ(f.pixels[centre] & 0xFFFFFF, 0u);
}

TEST(GameInput, PackChoiceAndScreens) {
    game g;
    char *error = nullptr;
    const std::string a = temp_path("in1.pak"), b = temp_path("in2.pak");
    ASSERT_TRUE(make_pack(a, {member("description.txt", description("QUVANE", "One"))}));
    ASSERT_TRUE(make_pack(b, {member("description.txt", description("QUVANE", "Two"))}));
    // The list ends with a null pointer because scan_packs is given no count. It borrows the
    // characters of a and b, so both strings must outlive it.
    std::vector<char *> list = {const_cast<char *>(a.c_str()), const_cast<char *>(b.c_str()), nullptr};
    ASSERT_EQ(g.pack_set.scan_packs(list.data(), "QUVANE", &error), 1);
    g.transition.start(mode_pack_choice);
    g.transition.fade_state = fade_steady;
    g.on_up();
    EXPECT_EQ(g.pack_set.selected, 0);
    // The selection stops at the ends and does not wrap: up from 0 stays at 0, and two steps down
    // in a list of two end at 1.
    g.on_down();
    g.on_down();
    EXPECT_EQ(g.pack_set.selected, 1);
    g.on_left();
    g.on_right();
    EXPECT_EQ(g.player.x, 0); // left and right are not special there, and no ship moves
    g.on_fire();
    EXPECT_EQ(g.transition.fade_state, fading_out);
    EXPECT_EQ(g.transition.next_mode(), mode_pack_choice);

    g.transition.start(mode_end_screen);
    g.transition.fade_state = fade_steady;
    g.on_back_key();
    EXPECT_EQ(g.transition.next_mode(), mode_pack_choice);
    EXPECT_EQ(g.transition.fade_state, fading_out);
}

TEST(GameInput, ShipInPlay) {
    reset_platform_record();
    game g;
    g.delete_screen();
    g.create_screen(nullptr);
    g.transition.start(mode_playing);
    // World y grows upwards while screen rows grow downwards. With no scrolling yet, screen row
    // 300 is therefore -(300 << 8).
    g.player.x = 400 << 8;
    g.player.y = -(300 << 8);
    // A key step is 5120 / 256 = 20 pixels at full scale. The pointer is moved along to column
    // 380; left behind, it would pull the ship back on the next pointer event.
    g.on_left();
    EXPECT_EQ(g.player.x, (400 << 8) - 5120);
    EXPECT_EQ(platform_record.warp_x, 380);
    EXPECT_EQ(platform_record.warp_y, 300);
    g.on_up();
    EXPECT_EQ(g.player.y, -(300 << 8) + 5120);
    g.scale = 0.64;
    // The step shrinks with the scale and is cut: 5120 * 0.64 = 3276.8 gives 3276.
    g.on_right();
    EXPECT_EQ(g.player.x, (400 << 8) - 5120 + 3276);

    // The pointer steers by at most one step per axis.
    g.scale = 1.0;
    g.player.x = 100 << 8;
    g.player.y = -(100 << 8);
    // Column 103 is 3 pixels away, less than one step, so the ship lands exactly on it. Row 500 is
    // 400 pixels away, so the ship moves down by just the 20 pixel limit.
    g.on_pointer(103, 500, 0);
    EXPECT_EQ(g.player.x, 103 << 8);
    EXPECT_EQ(g.player.y, -(100 << 8) - 5120);

    // Paused: the pointer is held on the ship and a click ends the pause.
    g.paused = 1;
    // The key moves above have already warped the pointer, so the check compares against the count
    // so far.
    const int warps = platform_record.warp_pointer;
    g.on_pointer(700, 10, 0);
    EXPECT_EQ(g.player.x, 103 << 8);
    EXPECT_EQ(platform_record.warp_pointer, warps + 1);
    // The click ends the pause first and then steers within the same call, so the ship already
    // moves one full step towards column 700.
    g.on_pointer(700, 10, 1);
    EXPECT_EQ(g.paused, 0);
    EXPECT_EQ(g.player.x, (103 << 8) + 5120);

    // A dying ship neither moves nor follows the pointer.
    g.player.anim.slot = player_slot_dying;
    const int x = g.player.x;
    g.on_left();
    g.on_pointer(0, 0, 0);
    EXPECT_EQ(g.player.x, x);

    // The back key abandons the game.
    g.player.lives = 3;
    g.paused = 1;
    g.on_back_key();
    EXPECT_EQ(g.player.lives, -1);
    EXPECT_EQ(g.paused, 0);
    EXPECT_EQ(g.transition.next_mode(), mode_menu);
}

TEST(GameInput, PauseHudLevelAndKeyDelay) {
    game g;
    g.transition.start(mode_menu);
    g.set_paused(1);
    EXPECT_EQ(g.is_paused(), 0); // only in play
    g.transition.start(mode_playing);
    g.set_paused(1);
    EXPECT_EQ(g.is_paused(), 1);
    // While paused, fire resumes the game.
    g.on_fire();
    EXPECT_EQ(g.is_paused(), 0);

    // Held, the hud key steps the level once every 10 ticks, first at once.
    g.clear_key_delay();
    int steps = 0, level = g.hud.hud_level;
    // The held key calls cycle_hud_mode on each tick and the delay inside it drops the repeats.
    // Over 25 ticks it steps at ticks 0, 10 and 20, which makes three.
    for (int tick = 0; tick < 25; ++tick) {
        g.cycle_hud_mode();
        if (g.hud.hud_level != level) ++steps, level = g.hud.hud_level;
        if (tick == 0) {
            EXPECT_EQ(steps, 1);
        }
    }
    EXPECT_EQ(steps, 3);
    for (int i = 0; i < 100; ++i) {
        // Clearing the delay lets every call step, so the level has to come round to stay below
        // hud_level_count.
        g.clear_key_delay();
        g.cycle_hud_mode();
        EXPECT_GE(g.hud.hud_level, 0);
        EXPECT_LT(g.hud.hud_level, hud_level_count);
    }
}

TEST(GameFrame, ScrollCarriesTheShipWhilePlaying) {
    game g;
    // update_frame feeds the sound while playing, so the mixer is set up first.
    g.setup_sound();
    g.transition.start(mode_playing);
    g.transition.fade_state = fade_steady;
    g.player.y = 0;
    g.update_frame();
    EXPECT_EQ(g.scroll_position, 256);
    // The ship rises by the same 256 units, one pixel, as the scroll, which keeps it at the same
    // place on the screen.
    EXPECT_EQ(g.player.y, 256);
    g.paused = 1;
    g.update_frame();
    EXPECT_EQ(g.scroll_position, 256);
    // The pause is lifted before the boss is set, so the boss alone accounts for the scroll
    // standing still.
    g.paused = 0;
    g.boss_present = 1;
    g.update_frame();
    EXPECT_EQ(g.scroll_position, 256);
}

} // namespace
