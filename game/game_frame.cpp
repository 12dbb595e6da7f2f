// One frame: the draw pass of the current mode, then the update pass that advances the game by
// one tick, steps the fades and feeds the sound device; the collision pass of a playing tick,
// pause, the centred on-screen message, the back key and the in-play display level key.
#include "game/game.h"

#include "core/fps_stats.h"
#include "core/numeric.h"
#include "core/pair_sorter.h"
#include "core/ptrlist.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/charset.h"
#include "game/collision.h"
#include "game/enemy.h"
#include "game/explosion.h"
#include "game/level.h"
#include "game/particle.h"
#include "game/sprite.h"
#include "game/weapon.h"
#include "render/screen.h"
#include "sound/sound_engine.h"

#include <cstring>

namespace {

constexpr uint32_t message_colour = 0x384F60;
constexpr int message_solid_ticks = 50;
constexpr int pause_fade_level = 128;
const char *const paused_text = "GAME PAUSED";

// Calls visit for every used slot from slot 0 up, reading each slot as it comes, so an object
// may leave its table during its own call.
template <class T, int N, class F> void each(const slot_table<T, N> &table, F visit) {
    for (int i = 0; i < N; ++i)
        if (T *object = table.slots[i]) visit(*object);
}

int enemy_flags(const game &g, const enemy &e) {
    return e.type >= 0 && e.type < ptrlist_length(g.enemy_types) ? g.enemy_types[e.type]->flags : 0;
}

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
    // A pack without an end screen wallpaper (or any other screen's) shows black, never the
    // frame before.
    current_screen->fill_rect(0, 0, screen_width(), screen_height(), 0);
    hud.draw(*this);
}

void game::draw_enemies_sorted(int mask) {
    sort_pair pairs[enemy_slots];
    int count = 0;
    for (enemy *e : enemies.slots)
        if (e && count < enemy_slots && (enemy_flags(*this, *e) & mask)) pairs[count++] = {e, e->draw_key};
    if (count == 0) return;
    pair_sorter::sort(pairs, count);
    for (int i = 0; i < count; ++i) static_cast<enemy *>(pairs[i].item)->draw(*this, scroll_position);
}

void game::draw_play() {
    screen &target = *current_screen;
    const int view = scroll_position;
    target.begin_frame();
    scroll.draw(target, options.smooth_scroll);
    draw_enemies_sorted(enemy_flag_ground);
    each(enemies, [&](enemy &e) { e.draw_shadow(*this, view); });
    each(bosses, [&](bigboss &b) { b.draw_shadow(*this, view); });
    if (player.lives > 0) player.draw_shadow(*this, view);
    draw_enemies_sorted(enemy_flag_air);
    each(bosses, [&](bigboss &b) { b.draw(*this, view); });
    each(projectiles, [&](projectile &p) { p.draw(*this, view); });
    each(bonuses, [&](bonus &b) { b.draw(*this, view); });
    each(debris_pieces, [&](debris &d) { d.draw(*this, view); });
    player.draw(*this, view);
    each(particles, [&](particle &p) { p.draw(*this, view); });
    hud.draw(*this);
    if (paused) {
        target.fade(pause_fade_level);
        font->draw_text(paused_text, target, (screen_width() - font->text_width(paused_text)) >> 1,
                        screen_height() >> 1, 0);
    }
}

void game::show_message(const char *text) {
    if (!text) text = "";
    const size_t n = strnlen(text, message_size - 1);
    std::memcpy(message, text, n);
    message[n] = 0;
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
        transition.switch_to(request_menu);
        break;
    case mode_end_screen:
        transition.switch_to(request_continue);
        break;
    case mode_menu:
    case mode_top_scores:
        // The menu, the key bindings screen or the name entry, as hud::menu_key routes them.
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

// One playing tick that is not paused.
static void advance_play(game &g) {
    if (!g.boss_present) {
        // The view carries the ship along (saturated: a ship kept on the screen by a phase of any
        // size may stand near the end of the range).
        g.player.y = clamp_int32(int64_t(g.player.y) + g.scroll_speed);
        g.scroll_position += g.scroll_speed;
        g.scroll.advance(*g.current_screen, g.background_tiles());
    } else {
        // The first tick that finds no boss only clears the flag; the next one scrolls.
        g.set_bigboss_flag(g.bigboss_present());
    }
    g.player.update_animation(g);
    level *current = g.level_at(g.current_level);
    if (current) {
        current->update_waves(g);
        current->update_bonus_generators(g);
    }
    each(g.bonuses, [&](bonus &b) { b.update(g); });
    each(g.enemies, [&](enemy &e) { e.update(g); });
    each(g.bosses, [&](bigboss &b) { b.update(g); });
    each(g.projectiles, [&](projectile &p) { p.update(g); });
    each(g.explosions, [&](particle_explosion &e) { e.update(g); });
    each(g.debris_pieces, [&](debris &d) { d.update(g); });
    each(g.particles, [&](particle &p) { p.update(g); });
    g.collision_step();
    // A level whose end is reached during a fade ends once the fade is over.
    current = g.level_at(g.current_level);
    if (current && !g.transition.is_fading() && (g.scroll_position >> 8) >= current->length)
        g.transition.switch_to(request_continue);
}

void game::update_frame() {
    const int mode = transition.mode();
    if (mode == mode_pack_choice || mode == mode_loading) {
        // No sound is fed on the pack screens.
        transition.step(*this);
        return;
    }
    if (mode == mode_playing && !paused && current_screen) advance_play(*this);
    if (title_music_pending) {
        play_music_role(music_main_title);
        title_music_pending = 0;
    }
    sound->set_music_volume(transition.music_volume());
    sound->update();
    transition.step(*this);
}

void game::collision_step() {
    // One projectile hits at most one thing per tick: the player's shots the bosses first, then
    // the bonuses, then the enemies; every other shot only the player.
    for (int i = 0; i < projectile_slots; ++i) {
        projectile *shot = projectiles.slots[i];
        if (!shot) continue;
        int hit = 0;
        if (shot->owner == projectile_owner_enemy) {
            hit = player.hit_by_shot(*this, *shot);
        } else {
            for (int k = 0; !hit && k < bigboss_slots; ++k)
                if (bigboss *b = bosses.slots[k]) hit = b->hit_by_shot(*this, *shot);
            for (int k = 0; !hit && k < bonus_slots; ++k)
                if (bonus *b = bonuses.slots[k]) hit = b->hit_by_shot(*this, *shot);
            for (int k = 0; !hit && k < enemy_slots; ++k)
                if (enemy *e = enemies.slots[k]) hit = e->hit_by_shot(*this, *shot);
        }
        if (hit) remove_projectile(shot);
    }
    // The dying test comes before each step, not inside its loop: once a contact kills the
    // ship, the rest of that step is still tested.
    if (!player_dying()) each(enemies, [&](enemy &e) { player.touch_enemy(*this, e); });
    if (!player_dying()) each(bosses, [&](bigboss &b) { player.touch_bigboss(*this, b); });
    if (player_dying()) return;
    for (int k = 0; k < bonus_slots; ++k) {
        bonus *b = bonuses.slots[k];
        if (b && b->pickup(*this)) remove_bonus(b);
    }
}
