// libFuzzer target: the input is the combat part of a gamefile.txt (particle, debris, weapon,
// enemy, boss part, boss, wave type, bonus type and level blocks, in any order and damage), read by
// the master loader after a fixed head of sprites and a sound, in a pack with two small images.
// What loads is then played: weapons fire and their shots fly, enemies of every type fly, fire,
// smoke, are shot at and killed, every boss comes on and is shot at
// until it dies or time runs out, explosions run, bonuses are released, picked up and shot, every
// level's attack waves are triggered and release their enemies and bosses, and the world is
// cleared with every pool full again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/error_text.h"
#include "core/object_pool.h"
#include "core/ptrlist.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/level.h"
#include "game/game.h"
#include "game/weapon.h"
#include "tests/fuzz/image_members.h"
#include "tests/support/pool_accounting.h"
#include "tools/pak/pack_writer.h"

namespace {

struct scratch_pack {
    std::string path = "/tmp/quvane_combat_fuzz_" + std::to_string(getpid()) + ".pak";
    ~scratch_pack() { std::remove(path.c_str()); }
};

const char head[] =
    "start_game_data\n"
    "start_sprite name puff size 3 start_phases phase a.img phase a.img phase f.img end_phases "
    "end_sprite\n"
    "start_sprite name bolt size 1 start_phases phase a.img end_phases end_sprite\n"
    "start_sound name beep file beep.raw end_sound\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const scratch_pack scratch;
    static const int pools_ready = setup_pools();
    if (!pools_ready) return 0;
    std::string text = head;
    text.append(reinterpret_cast<const char *>(data), size);
    text += "\nend_game_data\n";
    const std::vector<unsigned char> sound = {5, 0, 0, 0, 0x40, 0x1F, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
    std::string werr;
    if (!write_pack(scratch.path,
                    {{"gamefile.txt", pack_bytes(text)},
                     {"a.img", fuzz_solid_member(6, 4)},
                     {"f.img", fuzz_grid_member(30, 20)},
                     {"beep.raw", sound}},
                    1, werr))
        return 0;
    const int full[] = {free_elements(projectile_pool), free_elements(particle_pool),
                        free_elements(explosion_pool),  free_elements(debris_pool),
                        free_elements(bonus_pool),      free_elements(enemy_pool)};
    {
        game g;
        g.options.detail_flags = 31;
        char *error = nullptr;
        const int loaded = g.load_game_file(scratch.path.c_str(), &error);
        free_error(&error);
        if (loaded) {
            g.scroll_position = 2000 << 8;
            g.player.lives = 3;
            g.player.y = g.scroll_position - (500 << 8);
            g.player.x = 400 << 8;
            for (int t = 0; g.weapon_types[t]; ++t) {
                weapon w;
                w.type = t;
                for (int k = 0; k < 40; ++k) {
                    w.fire(g, 400 << 8, g.scroll_position - (300 << 8), k & 1);
                    update_effects(g);
                }
            }
            // Enemies of every type as a wave makes them, spread over and around the screen, of
            // wave type 0 when one loaded (else they stand still).
            for (int t = 0; g.enemy_types[t]; ++t)
                for (int k = 0; k < 4; ++k) {
                    enemy *e = new enemy;
                    if (!e) break;
                    e->type = t;
                    e->player.start(g.enemy_types[t]->animations, enemy_animation_count, 0);
                    e->init_weapons(g);
                    e->health = int((int64_t(g.enemy_types[t]->strength) * g.options.multiplier()) >> 8);
                    e->x = (k * 300 - 100) * 256;
                    e->y = g.scroll_position - (k * 250 - 100) * 256;
                    g.add_enemy(e);
                }
            for (int k = 0; k < 60; ++k) {
                for (enemy *e : g.enemies.slots)
                    if (e) {
                        projectile shot;
                        shot.type = 0;
                        shot.sprite = 1;
                        shot.owner = projectile_owner_player;
                        shot.x = e->x;
                        shot.y = e->y;
                        e->hit_by_shot(g, shot);
                        e->draw_shadow(g, g.scroll_position);
                        e->draw(g, g.scroll_position);
                        e->update(g);
                    }
                if (k == 30) g.kill_all_enemies();
                g.scroll_position += 8 << 8;
                update_effects(g);
            }
            for (int b = 0; g.bigboss_types[b]; ++b) {
                bigboss *boss = bigboss::create(g, b, 400 << 8, g.scroll_position + (100 << 8));
                if (!boss) continue; // a type without an alive animation brings no boss
                g.add_bigboss(boss);
                for (int k = 0; k < 400 && g.bosses.find(boss) >= 0; ++k) {
                    projectile shot;
                    shot.type = 0;
                    shot.sprite = 1;
                    shot.owner = projectile_owner_player;
                    shot.x = boss->x;
                    shot.y = boss->y;
                    for (int i = boss->part_count - 1; i >= 0; --i)
                        if (boss->parts[i].state == 0) {
                            boss->parts[i].position(*boss, shot.x, shot.y);
                            break;
                        }
                    boss->hit_by_shot(g, shot);
                    boss->draw_shadow(g, g.scroll_position);
                    boss->draw(g, g.scroll_position);
                    boss->update(g);
                    update_effects(g);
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
                        projectile shot;
                        shot.sprite = 1;
                        shot.x = live->x;
                        shot.y = live->y;
                        live->hit_by_shot(g, shot);
                        live->update(g);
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
                    for (enemy *e : g.enemies.slots)
                        if (e) e->update(g);
                    for (bigboss *b : g.bosses.slots)
                        if (b) b->update(g);
                    update_effects(g);
                }
                g.clear_world();
            }
        }
    }
    const int after[] = {free_elements(projectile_pool), free_elements(particle_pool),
                         free_elements(explosion_pool),  free_elements(debris_pool),
                         free_elements(bonus_pool),      free_elements(enemy_pool)};
    for (int k = 0; k < 6; ++k)
        if (after[k] != full[k]) std::abort(); // a pool element was lost
    return 0;
}
