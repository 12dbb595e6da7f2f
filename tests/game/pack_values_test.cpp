// Absurd numbers in gamefile.txt: one table of every number a block holds, each made the largest
// and the smallest 32-bit value, -1 and 0 in turn (reals: +-1e300, inf, nan, 0; colours: the
// extreme words; pictures: a 16777215 x 1 image), while every other number keeps its ordinary
// value. Each variant is loaded by the master loader at two scales and, when it loads, played: a
// new game steered and firing, the hud's screens, and every content type made to act. Whatever a block
// holds, the arithmetic on it stays defined (the sanitizer build halts on the first undefined
// operation) and every pool element comes back.
#include "core/error_text.h"
#include "render/software_screen.h"
#include "tests/fuzz/gamefile_members.h"
#include "tests/fuzz/image_members.h"
#include "tests/support/content_play.h"
#include "tools/pak/pack_writer.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The content: every block the loader reads, each number written {key:value}. The value's form
// gives the kind of number: a "." marks a real, "0x" a colour word, ".img" a picture member.
const char content_template[] = R"(start_game_data
start_charset run {charset.first:65} {charset.last:90} bitmap f.img end_charset
start_sprite name ship size {sprite.size:5} start_phases phase {sprite.ship_image:s.img} phase s.img
  phase s.img phase a.img phase a.img end_phases end_sprite
start_sprite name shot size 2 start_phases phase {sprite.shot_image:a.img} phase a.img end_phases end_sprite
start_sprite name puff size 3 start_phases phase {sprite.puff_image:a.img} phase a.img phase f.img end_phases
  end_sprite
start_sprite name bolt size 1 start_phases phase a.img end_phases end_sprite
start_sprite name tile size 2 start_phases phase {sprite.tile_image:t.img} phase t.img end_phases end_sprite
start_sound name beep volume {sound.volume:40} file beep.raw end_sound
start_music name tune file tune.xm end_music
music main_title tune
music victory tune
music lose tune
start_particle_type name spark start_animation sprite puff length {animation.length:3}
  seq 0 1 2 seq {particle.phase:2} {particle.phase:2} {particle.duration:2} end_animation end_particle_type
start_particle_type name ring start_animation sprite bolt length 1 seq 0 0 3 end_animation end_particle_type
start_debris_type name chunk particle spark {debris_type.trail_period:2}
  start_animation sprite bolt length 2 seq 0 0 4 seq 0 0 {debris.duration:4} end_animation end_debris_type
start_weapon_type name gun sprite {weapon_type.sprite_x:0} {weapon_type.sprite_y:4} shot {weapon_type.sprite_phase:1}
  hud_sprite shot {weapon_type.hud_sprite_phase:0} sound {weapon_type.sound:0} beep sound 1 beep replacement cannon
  recharge_period {weapon_type.recharge_period:3} max_charge {weapon_type.max_charge:20}
  hit_points {weapon_type.hit_points:30} flags aiming speed {weapon_type.speed:2.5} max_age {weapon_type.max_age:9}
  start_projectiles
    projectile {projectile.x:0} {projectile.y:8} {projectile.dx:0} {projectile.dy:2048} shot
    particle {trail.x:0} {trail.y:-4} {trail.dx:0} {trail.dy:0} spark {trail.period:2}
    blur {blur.count:2} {blur.spacing:128} {blur.fade:200}
  end_projectiles
end_weapon_type
start_weapon_type name seeker flags homing speed {seeker.speed:2.0} max_age {seeker.max_age:30} replacement cannon
  hit_points {seeker.hit_points:20} start_projectiles projectile 0 -10 0 -512 bolt
  particle {seeker_trail.x:0} {seeker_trail.y:4} {seeker_trail.dx:0} {seeker_trail.dy:0} ring 1 end_projectiles
end_weapon_type
start_weapon_type name beam flags directional speed {beam.speed:3.0} max_charge 5
  start_projectiles projectile 0 10 {beam.dx:300} {beam.dy:1024} puff particle 0 -4 0 0 spark 2
    blur {beam_blur.count:3} {beam_blur.spacing:256} {beam_blur.fade:160} end_projectiles
end_weapon_type
start_enemy_type name fighter layer {enemy_type.layer:1} strength {enemy_type.strength:90}
  points {enemy_type.points:150} flags air+directional delta_x {enemy_type.delta_x:2} delta_y {enemy_type.delta_y:-3}
  sound {enemy_type.sound:1} beep weapon_type gun weapon_type beam hit_particle spark
  smoking spark {smoke.dx:0} {smoke.dy:1} {smoke.count:3} {smoke.period:2}
  explosion spark {explosion.interval:1} {explosion.duration:6} chunk {explosion.debris_count:2} ring
    {explosion.shockwave_count:8}
  start_animation {enemy_type.animation_slot:0} sprite shot length 1 seq 0 0 {enemy.entering_duration:2} end_animation
  start_animation 1 sprite puff length 2 seq 0 1 {enemy.flying_duration:3} end_animation
  start_animation 2 sprite puff length 1 seq 1 1 {enemy.leaving_duration:2} end_animation
  start_animation 3 sprite puff length 1 seq {enemy.dying_phase:2} {enemy.dying_phase:2} {enemy.dying_duration:4}
    end_animation
end_enemy_type
start_enemy_type name tank strength {tank.strength:200} points 40 flags ground,targeting
  base_sprite puff {tank.base_sprite_phase:2} delta_x {tank.delta_x:1} delta_y {tank.delta_y:1} weapon_type seeker
  start_animation 0 sprite bolt length 1 seq 0 0 1 end_animation
  start_animation 1 sprite shot length 1 seq 0 0 {tank.flying_duration:1} end_animation
  start_animation 2 sprite bolt length 1 seq 0 0 1 end_animation
  start_animation 3 sprite puff length 1 seq 2 2 3 end_animation
end_enemy_type
start_enemy_type name pal flags air,npc strength 0
  start_animation 0 sprite puff length 1 seq 0 0 1 end_animation
  start_animation 1 sprite puff length 1 seq 0 0 1 end_animation
  start_animation 2 sprite puff length 1 seq 0 0 1 end_animation
  start_animation 3 sprite puff length 1 seq 0 0 1 end_animation
end_enemy_type
start_bigboss_part_type name plate strength {part.strength:80} points {part.points:300}
  dying_length {part.dying_length:6} sound {part.sound:0} beep weapon_type beam hit_particle spark
  smoking spark 0 1 3 {part_smoke.period:0}
  explosion spark {part_explosion.interval:0} {part_explosion.duration:4} chunk 2 spark 6
  start_animation 0 sprite puff length 2 seq 0 1 {part.duration:2} end_animation
  start_animation 1 sprite puff length 1 seq 2 2 {part.destroyed_duration:3} end_animation
end_bigboss_part_type
start_bigboss_type name lord strength {boss.strength:200} points {boss.points:5000} sound {boss.sound:0} beep
  sound 1 beep part_type plate {boss.part_x:10} {boss.part_y:-20} part_type plate -30 40 weapon_type gun
  hit_particle spark smoking spark {boss_smoke.dx:1} {boss_smoke.dy:1} {boss_smoke.count:2} 4
  explosion spark 4 {boss_explosion.duration:12} chunk {boss_explosion.debris_count:3} spark 12
  start_animation 0 sprite puff length 1 seq 2 2 {boss.duration:5} end_animation
  start_animation 1 sprite puff length 2 seq 0 1 {boss.dying_duration:3} end_animation
end_bigboss_type
start_bonus_type name pts type additional_points points {bonus_points.points:50} sound {bonus.sound:0} beep
  sound 1 beep sound 2 beep start_animation sprite puff length 3 seq 0 2 {bonus.duration:2} end_animation
end_bonus_type
start_bonus_type name wp type additional_weapon weapon_type beam
  start_animation sprite bolt length 1 seq 0 0 1 end_animation end_bonus_type
start_bonus_type name charge type weapon_charger weapon_type gun points {bonus_charge.points:3}
  start_animation sprite bolt length 1 seq 0 0 1 end_animation end_bonus_type
start_bonus_type name life type extra_life extra_modulo {bonus_life.extra_modulo:10}
  start_animation sprite puff length 1 seq 1 1 1 end_animation end_bonus_type
start_bonus_type name bomb type all_enemy_kill
  start_animation sprite puff length 1 seq 1 1 1 end_animation end_bonus_type
start_bonus_type name body type body_charger points {bonus_body.points:9}
  start_animation sprite puff length 1 seq 1 1 1 end_animation end_bonus_type
start_bonus_type name shield type shield_charger points {bonus_shield.points:9}
  start_animation sprite puff length 1 seq 1 1 1 end_animation end_bonus_type
start_bonus_type name mine type death start_animation sprite puff length 1 seq 1 1 1 end_animation end_bonus_type
start_wave_type name curve enemy_type fighter enemy_size {wave_type.enemy_size:4}
  startup_frequency {wave_type.startup_frequency:3} shutdown_age {wave_type.shutdown_age:40}
  start_path bezier {path.x0:0.0} {path.y0:0.0} {path.x1:100.0} -50 -100 -150 0 {path.y3:-300.0}
    bezier 0 -300 50 -350 100 -400 200 -400 end_path
end_wave_type
start_wave_type name wall enemy_type fighter speed {wave_type.speed:-128} shutdown_age 30
  start_formation size {formation.size:3} position {formation.x:-40} {formation.y:0} position 0 20 position 40 0
  end_formation
end_wave_type
start_wave_type name ground enemy_type tank enemy_size 2 startup_frequency 5 shutdown_age 20
  start_path bezier 0 0 0 -10 0 -20 0 -30 end_path
end_wave_type
start_wave_type name guard bigboss_type lord end_wave_type
start_level length {level.length:600} sound beep music tune background tile
  start_tiles tile {tile.x:0} {tile.y:0} tile {tile.frame:0} tile 1 0 tile 1 tile 2 1 tile 0 tile 0 2 bolt 0
  end_tiles
  start_attack_wave type curve start_x {attack_wave.start_x:200} start_y {attack_wave.start_y:400}
    trigger_pos {attack_wave.trigger_pos:0} end_attack_wave
  start_attack_wave type wall start_x 200 start_y 350 trigger_pos 20 end_attack_wave
  start_attack_wave type ground start_x 100 start_y 300 trigger_pos 10 end_attack_wave
  start_attack_wave type guard start_x {boss_wave.start_x:200} start_y {boss_wave.start_y:500}
    trigger_pos {boss_wave.trigger_pos:120} end_attack_wave
  start_bonus_generator type pts trigger_pos {bonus_generator.trigger_pos:30} end_bonus_generator
  start_bonus_generator type shield trigger_pos 40 end_bonus_generator
  start_bonus_generator type life end_bonus_generator
end_level
start_level length 40 end_level
start_player lives {player.lives:3} body {player.body:2000} shield {player.shield:500}
  invulnerable {player.invulnerable:20}
  start_animation {player.animation_slot:0} sprite ship length 2 seq 0 1 {player.flying_duration:3} end_animation
  start_animation 3 sprite ship length 2 seq {player.dying_phase:3} {player.dying_phase:3}
    {player.dying_duration:4} seq 4 4 2 end_animation
  hit_particle spark shield_hit_particle ring
  smoking spark {player_smoke.dx:0} {player_smoke.dy:1} {player_smoke.count:3} {player_smoke.period:2}
  explosion spark {player_explosion.interval:1} {player_explosion.duration:6} chunk 2 ring
    {player_explosion.shockwave_count:8}
  shield_sprite puff {player.shield_phase:0} sound {player.sound:0} beep sound 1 beep sound 2 beep
  start_weapons type gun type seeker type beam end_weapons
end_player
start_hud
  menu puff {hud.menu_frame:0} menuact puff 1 check puff 2 uncheck puff 0 slider bolt {hud.slider_frame:0}
  mouse bolt 0 length puff 1 cheat puff 2
  control_short puff 0 control_long puff 1 control_short_act puff 2 control_long_act puff 0
  developer_logo puff 0 publisher_logo puff {hud.publisher_logo_frame:1}
  menu_xmin {hud.menu_xmin:2} menu_xmax {hud.menu_xmax:40} menu_ymin {hud.menu_ymin:1} menu_ymax {hud.menu_ymax:20}
  menu_wallpaper {hud.menu_wallpaper:0} victory_wallpaper {hud.victory_wallpaper:1}
  lose_wallpaper {hud.lose_wallpaper:0}
  control_xmin {hud.control_xmin:2} control_ymin {hud.control_ymin:0} control_ymax {hud.control_ymax:10}
  logo puff {hud.logo_frame:0} {hud.logo_x:100} {hud.logo_y:50}
  wallpaper tile {hud.wallpaper_frame:0} wallpaper puff 1
  background top_left tile {hud.background_frame:0} background bottom_right puff 0
  background left_top shot 0 background right_bottom bolt 0
  lives {hud.lives_x:0} {hud.lives_y:0} {hud.lives_background:0} ship 0 horizontal
  weapons {hud.weapons_x:0} {hud.weapons_y:0} {hud.weapons_background:1} vertical_show_charge
  body {hud.body_x:0} {hud.body_y:0} 0 puff {hud.body_frame:0}
  shield {hud.shield_x:0} {hud.shield_y:0} 0 puff 1
  highscore_cursor {hud.highscore_cursor:0x80404040}
  draw_menu_area
end_hud
end_game_data
)";

// Every {key:value} of the template, keys in their first order.
struct marker {
    // For {sprite.size:5} the key is "sprite.size" and the value "5". Both stay text: the value's
    // form decides which absurd values replace it, and the key becomes part of the test's name.
    std::string key, value;
};

// Goes from brace to brace and splits at the first colon. The set drops repeats, so a key written
// at several places, such as particle.phase, yields one marker with its first value. Repeats have
// to go because GoogleTest requires unique parameter names within a suite.
std::vector<marker> markers() {
    std::vector<marker> found;
    std::set<std::string> seen;
    const std::string text = content_template;
    // Braces do not nest, so resuming one past the last opening brace is enough. Each opening
    // brace needs its colon and closing brace, as neither position is checked.
    for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
        const size_t colon = text.find(':', at), end = text.find('}', at);
        const marker m{text.substr(at + 1, colon - at - 1), text.substr(colon + 1, end - colon - 1)};
        if (seen.insert(m.key).second) found.push_back(m);
    }
    return found;
}

// The template with key's numbers replaced by value (no key: every number as written).
std::string content_with(const std::string &key, const std::string &value) {
    // Copies the template piece by piece: the plain text up to a brace, then the new or the
    // ordinary value, without the braces and the key. content_with("sprite.size", "-1") turns
    // "size {sprite.size:5}" into "size -1" and leaves every other marker at its ordinary value.
    const std::string text = content_template;
    std::string out;
    size_t from = 0;
    for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', from)) {
        const size_t colon = text.find(':', at), end = text.find('}', at);
        out += text.substr(from, at - from);
        // Places with the same key change together: particle.phase stands twice in one seq, so
        // both numbers of that seq take the absurd value. An empty key matches no marker, which
        // gives the ordinary content.
        out += text.substr(at + 1, colon - at - 1) == key ? value : text.substr(colon + 1, end - colon - 1);
        from = end + 1;
    }
    return out + text.substr(from);
}

// Picks the replacements by how the ordinary value is written. "2.0" for seeker.speed is a real
// and gets six values, while "-128" for wave_type.speed is an integer and gets four. A new marker
// has to be written in the form of its kind: a real given as "2" would not be tried with inf or
// nan.
std::vector<std::string> absurd_values(const std::string &ordinary) {
    // The picture test has to come before the search for a dot, or "s.img" would be taken for a
    // real. The size check keeps size() - 4 from wrapping on short values such as "5".
    if (ordinary.size() > 4 && ordinary.compare(ordinary.size() - 4, 4, ".img") == 0) return {"wide.img"};
    // These are hexadecimal digits without the 0x of the ordinary value; the last carries a minus
    // sign, so a signed word is tried as well.
    if (ordinary.compare(0, 2, "0x") == 0) return {"7fffffff", "80000000", "ffffffff", "-80000000"};
    if (ordinary.find('.') != std::string::npos) return {"1e300", "-1e300", "inf", "-inf", "nan", "0"};
    // The first two are the ends of the signed 32-bit range, where sums and products overflow
    // soonest, and the smallest has no positive counterpart to negate into. 0 matters wherever a
    // number is used as a divisor, period or length.
    return {"2147483647", "-2147483648", "-1", "0"};
}

// Owns the pack file on disk and keeps the message of the last load. The path depends on the
// process id alone, so parallel test processes do not collide, but two objects alive at once in
// one process would write and remove the same file.
class content_run {
  public:
    content_run() { pools_sized_once(); }
    ~content_run() { std::remove(path_.c_str()); }

    // Loads the text at the scale given, in the fuzz targets' pack with the widest image there
    // is beside it (a transparent 16777215 x 1, 229 KB); 1 when it loaded.
    int load(game &g, const std::string &text, double scale = 1.0) {
        // Static, so the picture is built at the first load and shared by the many that follow; (1
        // << 24) - 1 is the 16777215 of its width.
        static const std::vector<unsigned char> wide = fuzz_transparent_member((1 << 24) - 1, 1);
        std::vector<pack_member> members = gamefile_fuzz_members();
        members.push_back({"wide.img", wide});
        members.push_back({"gamefile.txt", pack_bytes(text)});
        std::string werr;
        if (!write_pack(path_, members, 5, werr)) {
            // To the caller a pack that could not be written would look like a refused variant,
            // which is a valid outcome, so the failure is recorded here before 0 is returned.
            ADD_FAILURE() << werr;
            return 0;
        }
        // The scale, the tile size and the screen are in place before load_game_file runs, because
        // the loaded content depends on the scale. The cast truncates, so the tile size is the
        // whole part of the product.
        g.scale = scale;
        g.tile_size = int(design_tile_size * scale);
        g.delete_screen();
        software_screen *target = new software_screen;
        target->init(160, 120);
        g.current_screen = target;
        // Comes after the new screen and the tile size are set, since it takes both.
        g.scroll.init(*target, g.tile_size, g.scale);
        g.options.detail_flags = 31;
        char *error = nullptr;
        const int loaded = g.load_game_file(path_.c_str(), &error);
        // The message is copied before free_error releases it. A load without one stores an empty
        // string, so no text from an earlier load remains.
        error_ = error ? error : "";
        free_error(&error);
        return loaded;
    }
    const std::string &error() const { return error_; }

  private:
    std::string path_ = "/tmp/quvane-pack-values-" + std::to_string(getpid()) + ".pak";
    std::string error_;
};

// Loads the variant at the scale given and plays whatever loaded; the pools end as full as they
// began.
void play_variant(const std::string &key, const std::string &value, double scale) {
    // Adds the key, the value and the scale to the failures reported below, which is needed
    // because the variants of one key share a single test.
    SCOPED_TRACE(key + " " + value + " at scale " + std::to_string(scale));
    // The pools must have their size before the first count is taken; otherwise the sizing done by
    // content_run would fall between the two counts and they could differ with nothing lost.
    pools_sized_once();
    const pool_counts full;
    {
        // The inner block ends before the pools are counted again, so whatever the game still
        // holds goes back first. Being declared after run, g is destroyed before it, and the pack
        // file is removed once the game is gone.
        content_run run;
        game g;
        // A refused variant is a valid result and skips the play. The pools are still compared,
        // which covers elements taken by a load that gave up halfway.
        if (run.load(g, content_with(key, value), scale)) {
            play_new_game(g, 60, -1);
            draw_hud_screens(g);
            exercise_content(g);
        }
    }
    EXPECT_TRUE(pool_counts() == full);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// marker. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const marker &m, std::ostream *out) {
    *out << m.key << " (ordinarily " << m.value << ")";
}

class AbsurdPackValue : public ::testing::TestWithParam<marker> {};

// The result of the load is not asserted. A variant fails through the pool comparison, a failure
// recorded in a helper, or the sanitizer stopping the program. An integer marker gives 4 values at
// 2 scales, so 8 variants in one test; a real gives 12 and a picture 2.
TEST_P(AbsurdPackValue, LoadsOrIsRefusedAndPlaysDefined) {
    // At full size, and at 0.64 (512 x 384), where every number a block gives in pixels is scaled
    // and every sprite resampled.
    for (double scale : {1.0, 0.64})
        for (const std::string &value : absurd_values(GetParam().value))
            play_variant(GetParam().key, value, scale);
}

// The tests are generated from the template itself, so a new {key:value} there gets its own test
// with no change here.
INSTANTIATE_TEST_SUITE_P(EveryNumber, AbsurdPackValue, ::testing::ValuesIn(markers()),
                         [](const ::testing::TestParamInfo<marker> &info) {
                             // GoogleTest takes letters, digits and underscores in a parameter
                             // name, so "sprite.size" becomes "sprite_size". Two keys that differ
                             // merely in a dot against an underscore would collide and have to be
                             // avoided.
                             std::string name = info.param.key;
                             for (char &c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// The template as written loads, with every kind of content, so each variant above changes one
// number of game data that is played.
TEST(AbsurdPackValues, TheOrdinaryContentLoadsWhole) {
    // If the ordinary content were refused at one of the scales, the variants there could be
    // refused for the same reason, and their tests would pass without playing anything.
    for (double scale : {1.0, 0.64}) {
        content_run run;
        game g;
        // The ASSERT prints the loader's message and keeps the counts from being read off a game
        // that did not load.
        ASSERT_EQ(run.load(g, content_with("", ""), scale), 1) << run.error();
        // These are ship, shot, puff, bolt and tile. The counts below follow the template in the
        // same way, so a block added to it needs its number changed here.
        EXPECT_EQ(ptrlist_length(g.sprites), 5);
        EXPECT_EQ(ptrlist_length(g.weapon_types), 3);
        EXPECT_EQ(ptrlist_length(g.enemy_types), 3);
        EXPECT_EQ(ptrlist_length(g.bigboss_types), 1);
        EXPECT_EQ(ptrlist_length(g.bonus_types), 8);
        EXPECT_EQ(ptrlist_length(g.wave_types), 4);
        EXPECT_EQ(ptrlist_length(g.levels), 2);
        // One for each background line of the hud block: top_left, bottom_right, left_top and
        // right_bottom.
        EXPECT_EQ(g.hud.background_count(), 4);
    }
}

} // namespace
