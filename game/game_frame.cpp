// One frame: the draw pass of the current mode, then the update pass that advances the game by
// one tick, steps the fades and feeds the sound device.
#include "game/game.h"

#include "core/fps_stats.h"
#include "game/charset.h"
#include "render/screen.h"
#include "sound/sound_engine.h"

#include <cstdio>

namespace {
constexpr uint32_t message_colour = 0x384F60;
constexpr int message_solid_ticks = 50;
constexpr int pause_fade_level = 128;
} // namespace

void game::render_frame() {
    if (!current_screen) return;
    switch (transition.mode()) {
    case mode_pack_choice:
    case mode_loading:
        pack_set.draw(*this);
        break;
    case mode_playing:
        draw_play();
        ++fps_frame_counter;
        break;
    default:
        draw_menu_frame();
        break;
    }
    draw_message();
    if (transition.is_fading()) current_screen->fade(transition.fade_level());
}

void game::draw_menu_frame() {
    current_screen->begin_frame();
    // The intro logos, menus, end screen and top scores are drawn by the hud over this ground.
    current_screen->fill_rect(0, 0, screen_width(), screen_height(), 0);
    hud.draw(*this);
}

void game::draw_play() {
    current_screen->begin_frame();
    // The background, the world's objects and the in-play display are drawn over this ground
    // by the scroll layer and the content records.
    current_screen->fill_rect(0, 0, screen_width(), screen_height(), 0);
    hud.draw(*this);
    if (paused) {
        current_screen->fade(pause_fade_level);
        const char *text = "GAME PAUSED";
        font->draw_text(text, *current_screen, (screen_width() - font->text_width(text)) >> 1,
                        screen_height() >> 1, 0);
    }
}

void game::show_message(const char *text) {
    std::snprintf(message, sizeof message, "%s", text ? text : "");
    message_timer = message_ticks;
}

void game::draw_message() {
    if (message_timer <= 0 || !current_screen) return;
    const int w = font->text_width(message), h = font->height();
    const int alpha =
        message_timer > message_solid_ticks ? 0 : 255 - message_timer * 255 / message_solid_ticks;
    const uint32_t colour = message_colour | uint32_t(alpha) << 24;
    const int cx = screen_width() >> 1, cy = screen_height() >> 1;
    current_screen->fill_rect(cx - (w >> 1) - 2, cy - (h >> 1) - 2, w + 4, h + 4, colour);
    font->draw_text(message, *current_screen, cx - (w >> 1), cy - (h >> 1), alpha);
    --message_timer;
}

void game::set_paused(int value) {
    if (transition.mode() == mode_playing) paused = value;
}

void game::on_back_key() {
    switch (transition.mode()) {
    case mode_playing:
        paused = 0;
        player.lives = -1;
        transition.switch_to(mode_menu);
        break;
    case mode_end_screen:
        transition.switch_to(mode_pack_choice);
        break;
    case mode_menu:
    case mode_top_scores:
        // The menu, the key bindings screen and the name entry take the back key in the hud.
        hud.menu_key(*this, menu_back);
        break;
    default:
        break;
    }
}

void game::cycle_hud_mode() {
    if (--hud.key_delay < 1) {
        hud.key_delay = key_repeat_ticks;
        hud.next_hud_level();
    }
}

void game::update_frame() {
    const int mode = transition.mode();
    if (mode == mode_pack_choice || mode == mode_loading) {
        // No sound is fed on the pack screens.
        transition.step(*this);
        return;
    }
    if (mode == mode_playing && !paused) {
        // The view carries the ship along; the world's objects, the level's waves and the
        // level-end test come with their records.
        if (!boss_present) {
            player.y += scroll_speed;
            scroll_position += scroll_speed;
        }
    }
    if (title_music_pending) {
        play_music_role(music_main_title);
        title_music_pending = 0;
    }
    sound->set_music_volume(transition.music_volume());
    sound->update();
    transition.step(*this);
}
