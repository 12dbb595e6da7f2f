// Blocks that leave out what their use needs load, and their use is safe: a particle or debris
// type without a sequence, a bonus type without one, a boss type without its animations, enemy
// animations without pairs, weapon pictures past their sprites, a wave type with neither path,
// formation nor boss, and a formation short of positions. Each case is one such block in a small
// pack: with nothing referring to it the pack loads; with content and a level that use it, the
// pack loads and 2,000 ticks of scripted play (fire held, the ship weaving) run without a fault,
// nothing that could not be shown ever enters the world, and the use is seen to happen.
#include "core/error_text.h"
#include "core/ptrlist.h"
#include "game/attack_wave.h"
#include "game/bigboss.h"
#include "game/bonus.h"
#include "game/enemy.h"
#include "game/level.h"
#include "game/particle.h"
#include "game/weapon.h"
#include "tests/game/pack_fixtures.h"
#include "tests/support/scripted_play.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace {

constexpr int play_ticks = 2000;

// The content every case stands on: four sprites, a sound, a particle and a debris type, the
// ship's gun and a plain enemy type.
const std::string four_slots = " start_animation 0 sprite puff length 1 seq 0 0 4 end_animation"
                               " start_animation 1 sprite puff length 2 seq 0 1 4 end_animation"
                               " start_animation 2 sprite puff length 1 seq 1 1 4 end_animation"
                               " start_animation 3 sprite puff length 3 seq 0 2 3 end_animation ";
const std::string base =
    "start_game_data\n"
    "start_sprite name ship size 1 start_phases phase ship.img end_phases end_sprite\n"
    "start_sprite name shot size 1 start_phases phase shot.img end_phases end_sprite\n"
    "start_sprite name puff size 3 start_phases phase puff.img phase puff.img phase puff.img end_phases "
    "end_sprite\n"
    "start_sprite name hull size 2 start_phases phase hull.img phase hull.img end_phases end_sprite\n"
    "start_sound name beep file beep.raw end_sound\n"
    "start_particle_type name spark start_animation sprite puff length 3 seq 0 2 2 end_animation "
    "end_particle_type\n"
    "start_debris_type name chunk particle spark 2 start_animation sprite puff length 1 seq 1 1 12 "
    "end_animation end_debris_type\n"
    "start_weapon_type name gun sprite 0 8 shot 0 hud_sprite shot 0 recharge_period 5 hit_points 30\n"
    "start_projectiles projectile 0 16 0 2048 shot end_projectiles end_weapon_type\n"
    "start_enemy_type name drone strength 20 flags air sound 1 beep explosion spark 1 8 chunk 2 spark 4" +
    four_slots + "end_enemy_type\n";

// A path straight down the screen (with the scroll, four pixels a frame on it).
const std::string down_path = " start_path bezier 0 0 0 -300 0 -600 0 -900 end_path ";

// Waves of one type entering across the top of the screen at several scroll positions.
std::string waves_of(const std::string &type) {
    std::string text;
    const int columns[] = {400, 480, 320, 560, 240};
    for (int k = 0; k < 5; ++k) {
        const int trigger = 30 + 350 * k;
        text += "start_attack_wave type " + type + " start_x " + std::to_string(columns[k]) + " start_y " +
                std::to_string(trigger + 60) + " trigger_pos " + std::to_string(trigger) +
                " end_attack_wave\n";
    }
    return text;
}

std::string pack_text(const std::string &blocks, const std::string &weapon, const std::string &ship_extra,
                      const std::string &level) {
    return base + blocks +
           "start_player start_animation 0 sprite ship length 1 seq 0 0 4 end_animation\n"
           "start_animation 3 sprite ship length 1 seq 0 0 30 end_animation " +
           ship_extra + " start_weapons type " + weapon +
           " end_weapons end_player\n"
           "start_hud background top_left ship 0 lives 0 0 0 ship 0 h weapons 0 40 0 v body 0 0 0 ship 0 "
           "shield 0 0 0 ship 0 end_hud\n"
           "start_level length 5000\n" +
           level + "end_level\nend_game_data\n";
}

template <class T> int index_named(T *const *list, const char *name) {
    for (int i = 0; list && list[i]; ++i)
        if (std::strcmp(list[i]->name, name) == 0) return i;
    return -1;
}

using observation = std::function<bool(const game &)>;

struct partial_case {
    const char *name;
    std::string block;      // the block under test (with any record it needs in front of it)
    std::string users;      // content that refers to it
    std::string weapon;     // the ship's weapon in the pack that uses it
    std::string ship_extra; // player keywords that refer to it
    std::string level;      // the level's waves and generators
    observation seen;       // holds after some tick of the play: the use happened
};

// True when the record of that index exists and the animation `pick` takes from it has a pair.
template <class T, class Pick> bool showable(T *const *list, int index, Pick pick) {
    const T *t = ptrlist_at(list, index);
    return t && has_sequence(pick(*t));
}

// Particles, debris and bonuses of types without a sequence, and bosses of types without an
// alive sequence, never enter the world.
std::string unshowable_in_world(const game &g) {
    auto own = [](const auto &t) { return t.anim; };
    for (const particle *p : g.particles.slots)
        if (p && !showable(g.particle_types, p->type, own)) return "a particle";
    for (const debris *d : g.debris_pieces.slots)
        if (d && !showable(g.debris_types, d->type, own)) return "a debris piece";
    for (const bonus *b : g.bonuses.slots)
        if (b && !showable(g.bonus_types, b->type, own)) return "a bonus";
    for (const bigboss *b : g.bosses.slots)
        if (b && !showable(g.bigboss_types, b->type, [](const bigboss_type &t) { return t.animations[0]; }))
            return "a boss";
    return "";
}

bool explosion_live(const game &g) {
    return g.explosions.used() > 0;
}

bool enemy_of_type(const game &g, const char *type, int state = -1) {
    const int t = index_named(g.enemy_types, type);
    for (const enemy *e : g.enemies.slots)
        if (e && e->type == t && (state < 0 || e->player.slot == state)) return true;
    return false;
}

int enemies_of_wave(const game &g, const char *wave) {
    const int w = index_named(g.wave_types, wave);
    int n = 0;
    for (const enemy *e : g.enemies.slots) n += e && e->wave_type == w;
    return n;
}

// Users of a particle type "ghost": a debris type's trail, the trail of the ship's projectiles, an
// enemy type's hit particle, smoke and explosion (bursts, rings, and debris trailing it), and the
// ship's own particles, smoke and explosion.
const std::string ghost_users =
    "start_debris_type name ash particle ghost 1 start_animation sprite puff length 1 seq 2 2 10 "
    "end_animation end_debris_type\n"
    "start_weapon_type name wisp sprite 0 8 shot 0 recharge_period 5 hit_points 30\n"
    "start_projectiles projectile 0 16 0 2048 shot particle 0 -4 0 0 ghost 1 end_projectiles "
    "end_weapon_type\n"
    "start_enemy_type name haunt strength 20 flags air weapon_type gun hit_particle ghost smoking ghost 0 1 "
    "2 3\n"
    "explosion ghost 1 8 ash 3 ghost 6" +
    four_slots + "end_enemy_type\n" +
    "start_wave_type name stream enemy_type haunt enemy_size 6 startup_frequency 25 " + "shutdown_age 300" +
    down_path + "end_wave_type\n";
const std::string ghost_ship = "hit_particle ghost shield_hit_particle ghost smoking ghost 0 1 2 3 "
                               "explosion ghost 1 8 ash 3 ghost 6";

// Bonus generators of a type "blank" (the first points type, so also what a shot gem turns into)
// and of a gem with its picture.
const std::string gem_type = "start_bonus_type name gem type shield_charger points 10 "
                             "start_animation sprite puff length 3 seq 0 2 3 end_animation end_bonus_type\n";
std::string bonus_level() {
    std::string text;
    for (int k = 0; k < 8; ++k)
        text += std::string("start_bonus_generator type ") + (k % 2 ? "gem" : "blank") + " trigger_pos " +
                std::to_string(10 + 200 * k) + " end_bonus_generator\n";
    return text;
}
bool converted_bonus(const game &g) {
    for (const bonus *b : g.bonuses.slots)
        if (b && b->converted) return true;
    return false;
}

const std::string turret =
    "start_bigboss_part_type name turret strength 40"
    " start_animation 0 sprite puff length 1 seq 0 0 3 end_animation"
    " start_animation 1 sprite puff length 1 seq 2 2 3 end_animation end_bigboss_part_type\n";

const std::string empty_enemy_slots = " start_animation 0 sprite puff length 0 end_animation"
                                      " start_animation 1 sprite puff end_animation"
                                      " start_animation 2 length 0 end_animation"
                                      " start_animation 3 sprite puff length 0 end_animation ";
const std::string hollow_ends = " start_animation 0 sprite puff length 0 end_animation"
                                " start_animation 1 sprite hull length 1 seq 0 0 4 end_animation"
                                " start_animation 2 sprite hull length 1 seq 1 1 4 end_animation"
                                " start_animation 3 length 0 end_animation ";
std::string shade_wave() {
    return "start_wave_type name stream enemy_type shade enemy_size 6 startup_frequency 25 shutdown_age 300" +
           down_path + "end_wave_type\n";
}

const partial_case cases[] = {
    {"particle_type_without_animation", "start_particle_type name ghost end_particle_type\n", ghost_users,
     "wisp", ghost_ship, waves_of("stream"), explosion_live},
    {"particle_type_of_length_0",
     "start_particle_type name ghost start_animation sprite puff length 0 end_animation end_particle_type\n",
     ghost_users, "wisp", ghost_ship, waves_of("stream"), explosion_live},
    {"debris_type_without_animation", "start_debris_type name ash particle spark 2 end_debris_type\n",
     "start_enemy_type name crumble strength 20 flags air explosion spark 1 8 ash 4 spark 6" + four_slots +
         "end_enemy_type\n"
         "start_wave_type name stream enemy_type crumble enemy_size 6 startup_frequency 25 shutdown_age 300" +
         down_path + "end_wave_type\n",
     "gun", "explosion spark 1 8 ash 4 spark 6", waves_of("stream"), explosion_live},
    {"bonus_type_without_animation",
     "start_bonus_type name blank type additional_points points 50 sound 0 beep sound 1 beep "
     "end_bonus_type\n",
     gem_type, "gun", "", bonus_level(), converted_bonus},
    {"bonus_type_of_length_0",
     "start_bonus_type name blank type additional_points points 50 "
     "start_animation sprite puff length 0 end_animation end_bonus_type\n",
     gem_type, "gun", "", bonus_level(), converted_bonus},
    {"boss_type_without_animations",
     turret + "start_bigboss_type name phantom strength 50 part_type turret 0 0 weapon_type gun "
              "end_bigboss_type\n",
     "start_wave_type name haunting bigboss_type phantom end_wave_type\n", "gun", "",
     "start_attack_wave type haunting start_x 400 start_y 150 trigger_pos 50 end_attack_wave\n",
     [](const game &g) {
         return g.current_level == 0 && (g.levels[0]->attack_waves[0]->state & wave_done) && !g.boss_present;
     }},
    {"boss_type_without_dying_animation",
     "start_bigboss_type name mortal strength 30 points 500 sound 0 beep"
     " start_animation 0 sprite hull length 1 seq 0 0 5 end_animation end_bigboss_type\n",
     "start_wave_type name guard bigboss_type mortal end_wave_type\n", "gun", "",
     "start_attack_wave type guard start_x 400 start_y 150 trigger_pos 50 end_attack_wave\n",
     [](const game &g) { return g.bosses.used() > 0; }},
    {"enemy_type_with_empty_animations",
     "start_enemy_type name shade strength 20 flags air weapon_type gun" + empty_enemy_slots +
         "end_enemy_type\n",
     shade_wave(), "gun", "", waves_of("stream"), [](const game &g) { return enemy_of_type(g, "shade"); }},
    {"enemy_type_with_empty_entering_and_dying",
     "start_enemy_type name shade strength 20 flags air explosion spark 1 8 chunk 2 spark 4" + hollow_ends +
         "end_enemy_type\n",
     shade_wave(), "gun", "", waves_of("stream"),
     [](const game &g) { return enemy_of_type(g, "shade", enemy_state_dying); }},
    {"weapon_phases_past_their_sprites",
     "start_weapon_type name odd sprite 0 8 shot 5 hud_sprite shot -1 recharge_period 5 hit_points 30\n"
     "start_projectiles projectile 0 16 0 2048 shot end_projectiles end_weapon_type\n",
     "start_enemy_type name gunner strength 20 flags air weapon_type odd" + four_slots + "end_enemy_type\n" +
         "start_wave_type name stream enemy_type gunner enemy_size 4 startup_frequency 30 shutdown_age 300" +
         down_path + "end_wave_type\n",
     "odd", "", waves_of("stream"),
     [](const game &g) {
         const int odd = index_named(g.weapon_types, "odd");
         for (const projectile *p : g.projectiles.slots)
             if (p && p->type == odd && p->owner == projectile_owner_player) return true;
         return false;
     }},
    {"wave_type_without_path_formation_or_boss",
     "start_wave_type name drift enemy_type drone enemy_size 5 startup_frequency 30 speed -256 shutdown_age "
     "200 "
     "end_wave_type\n",
     "", "gun", "", waves_of("drift"), [](const game &g) { return enemies_of_wave(g, "drift") > 0; }},
    {"formation_short_of_positions",
     "start_wave_type name gap enemy_type drone speed -256 shutdown_age 250 start_formation size 5\n"
     "position -60 0 position 60 0 end_formation end_wave_type\n",
     "", "gun", "", waves_of("gap"), [](const game &g) { return enemies_of_wave(g, "gap") == 5; }},
};

void PrintTo(const partial_case &c, std::ostream *out) {
    *out << c.name;
}

class PartialBlocks : public testing::TestWithParam<partial_case> {
  protected:
    // The pack written with the images and the sound the texts name; its path.
    static std::string write(const std::string &name, const std::string &gamefile) {
        const std::string path = temp_path(name + ".pak");
        const std::vector<unsigned char> sound = {5, 0, 0, 0, 0x40, 0x1F, 0, 0, 4, 0, 0, 0, 1, 2, 3, 4};
        EXPECT_TRUE(make_pack(
            path, {member("gamefile.txt", gamefile), member("ship.img", solid_image(24, 24, 0x00AA3300)),
                   member("shot.img", solid_image(4, 10, 0x00FFEE00)),
                   member("puff.img", solid_image(6, 6, 0x00808080)),
                   member("hull.img", solid_image(80, 40, 0x00335577)), member("beep.raw", sound)}));
        return path;
    }
};

} // namespace

TEST_P(PartialBlocks, LoadWithOrWithoutUseAndPlaySafely) {
    const partial_case &c = GetParam();
    // Nothing refers to the block: the pack loads.
    {
        game g;
        setup_pools();
        char *error = nullptr;
        const std::string path = write(std::string(c.name) + "-unused", pack_text(c.block, "gun", "", ""));
        EXPECT_EQ(g.load_game_file(path.c_str(), &error), 1) << (error ? error : "");
        free_error(&error);
    }
    // Content and a level use it: the pack loads and plays.
    scripted_play d(
        write(std::string(c.name) + "-used", pack_text(c.block + c.users, c.weapon, c.ship_extra, c.level)));
    ASSERT_EQ(d.failure, "");
    bool seen = false;
    for (int t = 0; t < play_ticks; ++t) {
        d.tick(t);
        ASSERT_EQ(d.failure, "") << "tick " << t;
        const std::string wrong = unshowable_in_world(*d.g);
        ASSERT_EQ(wrong, "") << "in the world at tick " << t;
        if (!seen && c.seen(*d.g)) seen = true;
    }
    EXPECT_TRUE(seen) << "the block's use was never seen";
    EXPECT_GE(d.ticks_played, play_ticks / 2);
}

INSTANTIATE_TEST_SUITE_P(Blocks, PartialBlocks, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<partial_case> &info) {
                             return std::string(info.param.name);
                         });
