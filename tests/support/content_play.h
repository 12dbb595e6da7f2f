// Playing loaded game data, for the fuzz targets and the tests that feed damaged numbers into
// the blocks: the menu and its screens, a new game steered and firing for some ticks, and every
// content type made to act (weapons fire, enemies of every type fly, fire and are shot, bosses
// come on and are shot at, bonuses are released, picked up and shot, each level's waves are
// triggered). What these reach is every use of a value a block holds.
#pragma once

#include "core/ptrlist.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/game.h"
#include "game/level.h"
#include "game/weapon.h"
#include "tests/support/pool_accounting.h"

// The menu drawn once, then a new game played for `ticks` ticks with the ship steered, firing
// and pointed around; the back key leaves play at tick back_at (none when it is negative).
inline void play_new_game(game &g, int ticks, int back_at) {
    g.transition.start(mode_menu);
    g.transition.fade_state = fade_steady;
    g.render_frame();
    g.update_frame();
    g.transition.switch_to(request_new_game);
    for (int tick = 0; tick < ticks; ++tick) {
        if (g.transition.mode() == mode_playing) {
            if (tick & 1) g.on_fire();
            if (tick & 2) g.on_left();
            if (tick & 4) g.on_up();
            g.on_pointer(tick, 2 * tick, tick & 8);
            if (tick == back_at) g.on_back_key();
        }
        g.render_frame();
        g.update_frame();
    }
}

// The hud's other screens, each drawn in its mode: the intro logos, the menu with the pointer
// moved over it and clicked, the key bindings screen, the code entry box, the end screen and
// the top scores.
inline void draw_hud_screens(game &g) {
    hud &h = g.hud;
    h.intro_phase = 1;
    g.transition.start(mode_intro);
    h.draw(g);
    g.transition.start(mode_menu);
    for (int k = 0; k < 4; ++k) {
        h.menu_mouse(g, 100 * k + 7, 80 * k + 3, k & 1);
        h.draw(g);
        h.draw_pointer(g);
    }
    h.selected_item = 0;
    h.bindings_shown = 1;
    h.draw(g);
    h.bindings_shown = 0;
    h.open_code_entry(g);
    h.cheat_text_input(g, 'A');
    h.draw(g);
    h.code_length = -1;
    g.transition.start(mode_end_screen);
    for (int lives : {0, 1}) {
        g.player.lives = lives;
        h.draw(g);
    }
    g.transition.start(mode_top_scores);
    h.draw(g);
}

// The ship's part of a playing tick: it is kept in play, fires, counts its animation down and
// meets the shots, enemies, bosses and bonuses of the world.
inline void ship_tick(game &g) {
    if (g.player.lives < 1) g.player.lives = 3;
    if (!g.player.dying()) g.player.fire(g);
    g.player.update_animation(g);
    g.collision_step();
}

// A shot of the ship's first weapon type (sprite 1) at (x, y), for the hit tests.
inline projectile ship_shot_at(int x, int y) {
    projectile shot;
    shot.type = 0;
    shot.sprite = 1;
    shot.owner = projectile_owner_player;
    shot.x = x;
    shot.y = y;
    return shot;
}

// The ship flown onto (x, y), no longer invulnerable, so that a contact there counts.
inline void ship_onto(game &g, int x, int y) {
    g.player.x = x;
    g.player.y = y;
    g.player.invulnerable = 0;
}

// Every content type acting, in the world of a loaded game (scroll far from 0, the ship in play),
// placed by the screen's size (the places named are those of an 800 x 600 screen). The world is
// cleared at the end, so every pool element taken comes back.
inline void exercise_content(game &g) {
    const int W = g.screen_width(), H = g.screen_height();
    g.scroll_position = 2000 << 8;
    g.player.lives = 3;
    g.player.y = g.scroll_position - ((5 * H / 6) << 8); // row 500
    g.player.x = (W / 2) << 8;                           // column 400
    // Every weapon type fired by the ship from the middle of the screen and by an enemy from
    // the ship's own place, so that its shots strike the ship.
    for (int t = 0; g.weapon_types[t]; ++t) {
        weapon w;
        w.type = t;
        for (int k = 0; k < 40; ++k) {
            if (k & 1)
                w.fire(g, (W / 2) << 8, g.scroll_position - ((H / 2) << 8), projectile_owner_player);
            else
                w.fire(g, g.player.x, g.player.y, projectile_owner_enemy);
            g.player.invulnerable = 0;
            g.collision_step();
            update_effects(g);
            ship_tick(g);
        }
    }
    // Enemies of every type as a wave makes them, spread over and around the screen, of wave
    // type 0 when one loaded (else they stand still).
    for (int t = 0; g.enemy_types[t]; ++t)
        for (int k = 0; k < 4; ++k) {
            enemy *e = new enemy;
            if (!e) break;
            e->type = t;
            e->player.start(g.enemy_types[t]->animations, enemy_animation_count, 0);
            e->init_weapons(g);
            e->health = int((int64_t(g.enemy_types[t]->strength) * g.options.multiplier()) >> 8);
            e->x = (k * 3 * W / 8 - W / 8) * 256;                      // columns -100, 200, 500, 800
            e->y = g.scroll_position - (k * 5 * H / 12 - H / 6) * 256; // rows -100, 150, 400, 650
            g.add_enemy(e);
        }
    for (int k = 0; k < 60; ++k) {
        for (enemy *e : g.enemies.slots)
            if (e) {
                projectile shot = ship_shot_at(e->x, e->y);
                e->hit_by_shot(g, shot);
                ship_onto(g, e->x, e->y);
                g.player.touch_enemy(g, *e);
                e->draw_shadow(g, g.scroll_position);
                e->draw(g, g.scroll_position);
                e->update(g);
            }
        if (k == 30) g.kill_all_enemies();
        g.scroll_position += 8 << 8;
        update_effects(g);
        ship_tick(g);
    }
    for (int b = 0; g.bigboss_types[b]; ++b) {
        bigboss *boss = bigboss::create(g, b, (W / 2) << 8, g.scroll_position + ((H / 6) << 8));
        if (!boss) continue; // a type that could not be seen or beaten brings no boss
        g.add_bigboss(boss);
        for (int k = 0; k < 400 && g.bosses.find(boss) >= 0; ++k) {
            projectile shot = ship_shot_at(boss->x, boss->y);
            for (int i = boss->part_count - 1; i >= 0; --i)
                if (boss->parts[i].state == 0) {
                    boss->parts[i].position(*boss, shot.x, shot.y);
                    break;
                }
            boss->hit_by_shot(g, shot);
            if (k % 50 == 0) {
                ship_onto(g, boss->x, boss->y);
                g.player.touch_bigboss(g, *boss);
            }
            boss->draw_shadow(g, g.scroll_position);
            boss->draw(g, g.scroll_position);
            boss->update(g);
            update_effects(g);
            ship_tick(g);
        }
    }
    for (int b = 0; g.bonus_types[b]; ++b) {
        bonus_generator gen;
        gen.type = b;
        gen.reset(g);
        gen.update(g);
        gen.spawn(g);
        for (bonus *live : g.bonuses.slots)
            if (live) {
                projectile shot = ship_shot_at(live->x, live->y);
                live->hit_by_shot(g, shot);
                live->update(g);
                live->draw(g, g.scroll_position);
                live->pickup(g);
            }
        if (g.player.lives < 1) g.player.lives = 3;
        g.bonus_types[b]->apply(g);
    }
    for (int k = 0; k < 100; ++k) update_effects(g);
    g.clear_world();
    // Each level's waves as the scroll passes them, with what they release.
    for (int l = 0; g.levels[l]; ++l) {
        g.begin_level(l);
        for (int k = 0; k < 300; ++k) {
            g.scroll_position += 4 << 8;
            g.levels[l]->update_waves(g);
            g.levels[l]->update_bonus_generators(g);
            for (enemy *e : g.enemies.slots)
                if (e) e->update(g);
            for (bigboss *b : g.bosses.slots)
                if (b) b->update(g);
            update_effects(g);
            ship_tick(g);
        }
        g.clear_world();
    }
}

// The free elements of the six pools the world draws from, to compare before and after play.
struct pool_counts {
    int counts[6];
    pool_counts()
        : counts{free_elements(projectile_pool), free_elements(particle_pool), free_elements(explosion_pool),
                 free_elements(debris_pool),     free_elements(bonus_pool),    free_elements(enemy_pool)} {}
    bool operator==(const pool_counts &o) const {
        for (int k = 0; k < 6; ++k)
            if (counts[k] != o.counts[k]) return false;
        return true;
    }
};
