// The mode machine: fades, and what entering each mode sets up (music, level, player, scores).
// Every change of mode is a fade-out of 32 ticks, game::enter_mode, then a fade-in of 32 ticks.
#include "game/game.h"

#include "core/fps_stats.h"
#include "core/ptrlist.h"
#include "game/game_sound.h"
#include "game/level.h"
#include "game/platform.h"
#include "render/screen.h"
#include "sound/sound_engine.h"

void mode_transition::start(int mode) {
    current = mode;
    counter = 0;
    fade_state = fading_in;
}

void mode_transition::switch_to(int request) {
    requested = request;
    counter = 0;
    fade_state = fading_out;
}

void mode_transition::step(game &g) {
    if (fade_state == fade_steady) return;
    ++counter;
    if (counter != duration) return;
    if (fade_state == fading_out) {
        g.enter_mode();
    } else {
        fade_state = fade_steady;
        g.on_fade_in_done();
    }
}

// The counter stays within 0..duration except after a quit request, which leaves the fade-out
// ended; the levels are kept in range for the last frames drawn then.
static int clamp(int value, int low, int high) {
    return value < low ? low : value > high ? high : value;
}

int mode_transition::fade_level() const {
    if (duration <= 0) return 255;
    switch (fade_state) {
    case fading_in:
        return clamp(counter * 255 / duration, 0, 255);
    case fading_out:
        return clamp(255 - counter * 255 / duration, 0, 255);
    default:
        return 255;
    }
}

int mode_transition::music_volume() const {
    if (current == mode_intro) return 0;
    if (fade_state == fading_out && duration > 0)
        return clamp(full_music_volume - counter * full_music_volume / duration, 0, full_music_volume);
    return full_music_volume;
}

void game::on_fade_in_done() {
    if (transition.mode() != mode_loading) return;
    pack_set.open_game_pack();
    restart_game_data();
    transition.switch_to(request_continue);
}

int game::level_count() const {
    int n = 0;
    if (levels)
        while (levels[n]) ++n;
    return n;
}

level *game::level_at(int n) const {
    return n >= 0 && n < level_count() ? levels[n] : nullptr;
}

scroll_source game::background_tiles() const {
    const level *current = level_at(current_level);
    return {current ? &current->tiles : nullptr, sprites};
}

void game::begin_level(int n) {
    current_level = n;
    scroll_position = 0;
    level *current = level_at(n);
    if (current) current->reset(*this);
    player.start_position(*this);
    if (current) play_sound_at(current->sound, screen_width() * 128);
    boss_present = 0;
    if (current_screen) scroll.redraw_all(*current_screen, background_tiles());
    if (current && current->music >= 0 && current->music < ptrlist_length(music))
        sound->play_music(&music[current->music]->module);
    if (current_screen) current_screen->flush_textures();
}

// Menu, top scores and the way out of a game all end up in the menu with the title music.
static void enter_menu(game &g) {
    g.transition.start(mode_menu);
    g.player.lives = -1;
    g.play_music_role(music_main_title);
}

// What only play uses ends with it, whatever screen follows. The pause key is read in play's
// fade-out too, after the back key has cleared the pause, and a pause left set would keep the
// direction keys from every screen after play; the in-play display key's repeat delay would hold
// up the first menu or name entry key.
static void end_play(game &g) {
    g.paused = 0;
    g.clear_key_delay();
}

void game::enter_mode() {
    if (sound) sound->stop_music();
    const int left = transition.mode();
    const int request = transition.next_mode();
    if (request == request_quit_game) {
        request_quit();
        return;
    }
    switch (transition.mode()) {
    case mode_pack_choice:
        if (request == request_continue) transition.start(mode_loading);
        break;

    case mode_loading:
        if (request != request_continue) break;
        if (hud.intro_phase == 0 && (hud.publisher_logo.sprite != -1 || hud.developer_logo.sprite != -1)) {
            hud.intro_phase = hud.publisher_logo.sprite != -1 ? 1 : 2;
            hud.intro_counter = 0;
            transition.start(mode_intro);
        } else {
            // The title music starts through the pending flag that loading set.
            transition.start(mode_menu);
            player.lives = -1;
        }
        break;

    case mode_intro:
        if (request == request_next_logo && hud.developer_logo.sprite != -1) {
            hud.intro_phase = 2;
            hud.intro_counter = 0;
            transition.start(mode_intro);
        } else if (request == request_next_logo || request == request_menu) {
            enter_menu(*this);
            hud.intro_phase = 3;
        }
        break;

    case mode_menu:
        if (request == request_new_game) {
            paused = 0;
            current_level = -1;
            const int n = next_level();
            if (n >= level_count()) {
                // Game data without a level: back to the menu, saying why.
                transition.start(mode_menu);
                play_music_role(music_main_title);
                show_message("THIS GAME PACK HAS NO LEVEL");
            } else {
                transition.start(mode_playing);
                player.reset(*this); // score 0, the start lives, the ship comes into play
                begin_level(n);
            }
            fps_stats_start();
        } else if (request == request_top_scores) {
            transition.start(mode_top_scores);
            play_music_role(music_main_title);
        } else if (request == request_reload) {
            pack_set.loaded_bytes = 0;
            transition.start(mode_loading);
        }
        break;

    case mode_playing:
        if (request == request_menu) {
            clear_world();
            transition.start(mode_menu);
            play_music_role(music_main_title);
            options.cheat_flags = 0;
            fps_stats_write(program_folder, options.resolution, options.smooth_scroll,
                            options.hardware_render);
        } else if (request == request_continue) {
            clear_world();
            const int n = next_level();
            if (n < level_count() && player.lives > 0) {
                transition.start(mode_playing);
                begin_level(n);
            } else {
                play_music_role(player.lives < 1 ? music_lose : music_victory);
                transition.start(mode_end_screen);
                high_scores.enter_score(player.score, &hud.name_cursor);
                options.cheat_flags = 0;
                fps_stats_write(program_folder, options.resolution, options.smooth_scroll,
                                options.hardware_render);
            }
        }
        break;

    case mode_end_screen:
        if (high_scores.last_inserted != -1) {
            transition.start(mode_top_scores);
            play_music_role(music_main_title);
        } else {
            enter_menu(*this);
        }
        break;

    case mode_top_scores:
        enter_menu(*this);
        break;

    default:
        break;
    }
    // A request the table does not cover for this mode fades back into the same mode rather
    // than leaving the screen dark with the fade stuck past its end.
    if (transition.fade_state == fading_out) transition.start(transition.mode());
    if (left == mode_playing && transition.mode() != mode_playing) end_play(*this);
    // What is held now was pressed on the screen that has gone; and wherever the pointer stands
    // (in play it follows the ship) is where it rests when the menus first see it.
    held.mode_changed();
    hud.pointer_seen = 0;
}
