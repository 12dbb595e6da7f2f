# The build rules of a game pack, shared by the demo (data/CMakeLists.txt) and by the packs an
# author makes with scripts/make-pack.sh (data/pack/CMakeLists.txt). A pack's source folder is
# laid out as data/demo is:
#   art/sprites.txt, art/*.svg    the sprites: one line "name source.svg phases" each
#   sound/effects.txt             the sound effects' patches (optional)
#   music/*.txt                   the songs, and music/instruments.txt their instruments (optional)
#   maps/*.map                    corner maps of the levels' tiles (optional)
#   gamefile.d/*.txt              the written gamefile fragments
# Everything is made with fixed seeds, so the same sources always give the same pack bytes:
#   - each SVG sheet rendered by rsvg-convert and cut into one PNG per phase by contentgen; pak
#     turns PNG files into packed image members;
#   - the charset set in DejaVu Sans by contentgen and rendered the same way;
#   - the sound effects synthesized by sfxgen;
#   - the songs written as XM modules by xmwriter, their instruments synthesized;
#   - gamefile.txt assembled from the written fragments and the generated ones (the sprite, sound
#     and music blocks), in the order of their file names.
# The tools are the targets contentgen, sfxgen, xmwriter and pak (built here, or imported from a
# built tree).

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(quvane_game_pack_dir ${CMAKE_CURRENT_LIST_DIR})

# The charset every pack carries (OUT, a PNG), set by contentgen and rendered by rsvg-convert.
function(quvane_charset out)
  get_filename_component(dir ${out} DIRECTORY)
  get_filename_component(stem ${out} NAME_WE)
  add_custom_command(OUTPUT ${out}
    COMMAND contentgen charset-svg ${dir}/${stem}.svg
    COMMAND ${RSVG_CONVERT} ${dir}/${stem}.svg -o ${dir}/${stem}-rendered.png
    COMMAND contentgen charset-align ${dir}/${stem}-rendered.png ${out}
    DEPENDS contentgen
    COMMENT "Setting the charset"
    VERBATIM)
endfunction()

# quvane_game_pack(SOURCE dir OUTPUT file.pak TITLE text SEED n WORK dir CHARSET file.png
#                  TARGET name)
# The pack OUTPUT from the folder SOURCE, with description.txt carrying the game id QUVANE and
# TITLE, packed with the seed SEED; its intermediate files go to WORK. The target TARGET builds
# it with the normal build. Sets in the caller's scope: pack_manifest (the sprite manifest),
# pack_sprite_pngs (every phase's PNG), pack_art_dir (where they are), pack_songs (the song
# sources) and pack_song_modules (their XM modules).
function(quvane_game_pack)
  cmake_parse_arguments(PACK "" "SOURCE;OUTPUT;TITLE;SEED;WORK;CHARSET;TARGET" "" ${ARGN})
  foreach(required SOURCE OUTPUT TITLE SEED WORK CHARSET TARGET)
    if(NOT DEFINED PACK_${required})
      message(FATAL_ERROR "quvane_game_pack: ${required} is missing")
    endif()
  endforeach()
  set(src ${PACK_SOURCE})
  set(content ${PACK_WORK})
  set(art ${content}/art)
  set(generated_fragments ${content}/gamefile.d)
  file(MAKE_DIRECTORY ${content} ${art} ${generated_fragments})
  if(NOT IS_DIRECTORY ${src}/gamefile.d)
    message(FATAL_ERROR "${src}: a pack's folder holds its gamefile fragments in gamefile.d/")
  endif()

  # Sprites: one line "name source.svg phases" each in art/sprites.txt; the sheet's width holds
  # the phases side by side. Each sprite gets its block in the generated fragment 10-sprites.txt,
  # in the manifest's order (the first sprite is sprite 0).
  set(manifest ${src}/art/sprites.txt)
  if(NOT EXISTS ${manifest})
    message(FATAL_ERROR "${manifest}: a pack's folder lists its sprites in art/sprites.txt")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
  file(STRINGS ${manifest} manifest_lines)
  set(sprite_blocks "# Generated from art/sprites.txt: one block per sprite, one image member per phase.\n")
  set(sprite_members "")
  set(sprite_pngs "")
  foreach(line IN LISTS manifest_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields field_count)
    if(NOT field_count EQUAL 3)
      message(FATAL_ERROR "art/sprites.txt: expected 'name source phases': ${line}")
    endif()
    list(GET fields 0 name)
    list(GET fields 1 source)
    list(GET fields 2 phases)
    if(NOT phases MATCHES "^[0-9]+$" OR phases LESS 1 OR phases GREATER 4096)
      message(FATAL_ERROR "${manifest}: ${line}: the phase count '${phases}' is not a whole number from 1 to 4096")
    endif()
    set(outputs "")
    string(APPEND sprite_blocks "start_sprite\n  name ${name}\n  size ${phases}\n  start_phases\n")
    math(EXPR last "${phases} - 1")
    foreach(k RANGE ${last})
      list(APPEND outputs ${art}/${name}_${k}.png)
      list(APPEND sprite_members ${name}_${k}.png=${art}/${name}_${k}.png)
      string(APPEND sprite_blocks "    phase ${name}_${k}.png\n")
    endforeach()
    string(APPEND sprite_blocks "  end_phases\nend_sprite\n")
    # A sheet may show other sheets of this folder (<image href="other.svg">): they are inputs too.
    set(source_path ${src}/art/${source})
    if(NOT EXISTS ${source_path})
      message(FATAL_ERROR "${manifest}: ${line}: no ${source_path}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source_path})
    file(STRINGS ${source_path} shown REGEX "href=\"[A-Za-z0-9_.-]+\\.svg\"")
    set(inputs ${source_path})
    foreach(reference IN LISTS shown)
      string(REGEX MATCHALL "href=\"[A-Za-z0-9_.-]+\\.svg\"" hrefs "${reference}")
      foreach(href IN LISTS hrefs)
        string(REGEX REPLACE "href=\"(.*)\"" "\\1" shown_file "${href}")
        list(APPEND inputs ${src}/art/${shown_file})
      endforeach()
    endforeach()
    list(REMOVE_DUPLICATES inputs)
    if(source MATCHES "\\.tiles\\.svg$")
      # A terrain style: contentgen draws its tile set as the sheet to render.
      set(sheet_svg ${art}/${name}.sheet.svg)
      set(make_sheet COMMAND contentgen tileset ${source_path} ${phases} ${sheet_svg})
    else()
      set(sheet_svg ${source_path})
      set(make_sheet "")
    endif()
    add_custom_command(OUTPUT ${outputs}
      ${make_sheet}
      COMMAND ${RSVG_CONVERT} ${sheet_svg} -o ${art}/${name}.sheet.png
      COMMAND contentgen slice ${art}/${name}.sheet.png ${phases} ${art}/${name}
      DEPENDS ${inputs} contentgen
      COMMENT "Rendering sprite ${name}"
      VERBATIM)
    list(APPEND sprite_pngs ${outputs})
  endforeach()
  file(CONFIGURE OUTPUT ${generated_fragments}/10-sprites.txt CONTENT "${sprite_blocks}" @ONLY)
  set(generated ${generated_fragments}/10-sprites.txt)

  # Sound effects: every patch of sound/effects.txt synthesized by sfxgen into NAME.wav, with its
  # start_sound block in the generated fragment 20-sounds.txt.
  set(effects_source ${src}/sound/effects.txt)
  set(sound_wavs "")
  set(sound_members "")
  if(EXISTS ${effects_source})
    set(sounds ${content}/sounds)
    file(MAKE_DIRECTORY ${sounds})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${effects_source})
    file(STRINGS ${effects_source} patch_lines REGEX "^patch[ \t]+[A-Za-z0-9_]+")
    foreach(patch_line IN LISTS patch_lines)
      string(REGEX REPLACE "^patch[ \t]+([A-Za-z0-9_]+).*" "\\1" sound_name "${patch_line}")
      list(APPEND sound_wavs ${sounds}/${sound_name}.wav)
      list(APPEND sound_members ${sound_name}.wav=${sounds}/${sound_name}.wav)
    endforeach()
    add_custom_command(OUTPUT ${sound_wavs} ${generated_fragments}/20-sounds.txt
      COMMAND sfxgen ${effects_source} ${sounds} ${generated_fragments}/20-sounds.txt
      DEPENDS ${effects_source} sfxgen
      COMMENT "Synthesizing the sound effects"
      VERBATIM)
    list(APPEND generated ${generated_fragments}/20-sounds.txt)
  else()
    file(REMOVE ${generated_fragments}/20-sounds.txt)
  endif()

  # Music: every song of music/ (all but the instruments' patches) written by xmwriter as
  # NAME.xm, with its start_music block in the generated fragment 30-music.txt; the songs named
  # title, victory and defeat play on the menu, the victory screen and the lose screen.
  file(GLOB song_sources CONFIGURE_DEPENDS ${src}/music/*.txt)
  list(REMOVE_ITEM song_sources ${src}/music/instruments.txt)
  set(song_modules "")
  set(song_members "")
  if(song_sources)
    set(music ${content}/music)
    file(MAKE_DIRECTORY ${music})
    set(instruments "")
    if(EXISTS ${src}/music/instruments.txt)
      set(instruments ${src}/music/instruments.txt)
    endif()
    set(music_blocks "# Generated from music/: one block per song, then the music of the menu and the end screens.\n")
    set(song_names "")
    foreach(song IN LISTS song_sources)
      get_filename_component(song_name ${song} NAME_WE)
      add_custom_command(OUTPUT ${music}/${song_name}.xm
        COMMAND xmwriter ${song} ${music}/${song_name}.xm
        DEPENDS ${song} ${instruments} xmwriter
        COMMENT "Writing the song ${song_name}"
        VERBATIM)
      list(APPEND song_modules ${music}/${song_name}.xm)
      list(APPEND song_members ${song_name}.xm=${music}/${song_name}.xm)
      list(APPEND song_names ${song_name})
      string(APPEND music_blocks "start_music\n  name ${song_name}\n  file ${song_name}.xm\nend_music\n")
    endforeach()
    foreach(role main_title:title victory:victory lose:defeat)
      string(REPLACE ":" ";" role "${role}")
      list(GET role 0 role_word)
      list(GET role 1 role_song)
      if(role_song IN_LIST song_names)
        string(APPEND music_blocks "music ${role_word} ${role_song}\n")
      endif()
    endforeach()
    file(CONFIGURE OUTPUT ${generated_fragments}/30-music.txt CONTENT "${music_blocks}" @ONLY)
    list(APPEND generated ${generated_fragments}/30-music.txt)
  else()
    file(REMOVE ${generated_fragments}/30-music.txt)
  endif()

  # Tile blocks of the levels, drawn from the corner maps of maps/; a fragment takes one in with
  # the line "#include-tiles NAME". A map's line "sprite NAME" names its tile set, whose style
  # art/NAME.tiles.svg gives the landmarks.
  set(tile_blocks_dir ${content}/tiles)
  file(MAKE_DIRECTORY ${tile_blocks_dir})
  file(GLOB maps CONFIGURE_DEPENDS ${src}/maps/*.map)
  set(tile_blocks "")
  foreach(map IN LISTS maps)
    get_filename_component(map_name ${map} NAME_WE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${map})
    file(STRINGS ${map} map_sprite REGEX "^sprite [A-Za-z0-9_]+$" LIMIT_COUNT 1)
    if(NOT map_sprite)
      message(FATAL_ERROR "${map}: the first line must be: sprite NAME")
    endif()
    string(REGEX REPLACE "^sprite " "" map_sprite "${map_sprite}")
    set(map_style ${src}/art/${map_sprite}.tiles.svg)
    add_custom_command(OUTPUT ${tile_blocks_dir}/${map_name}.txt
      COMMAND contentgen tiles ${map} ${map_style} ${tile_blocks_dir}/${map_name}.txt
      DEPENDS ${map} ${map_style} contentgen
      COMMENT "Laying the tiles of ${map_name}"
      VERBATIM)
    list(APPEND tile_blocks ${tile_blocks_dir}/${map_name}.txt)
  endforeach()

  # gamefile.txt from the written and the generated fragments.
  file(GLOB written_fragments CONFIGURE_DEPENDS ${src}/gamefile.d/*.txt)
  # The fragments' names, written again (by the configure step that the glob reruns when a
  # fragment comes or goes) only when they change: a fragment taken away assembles gamefile.txt
  # anew too.
  string(REPLACE ";" "\n" fragment_names "${written_fragments}")
  file(CONFIGURE OUTPUT ${content}/fragments.list CONTENT "${fragment_names}\n")
  add_custom_command(OUTPUT ${content}/gamefile.txt
    COMMAND ${CMAKE_COMMAND} -DOUT=${content}/gamefile.txt
      "-DFOLDERS=${src}/gamefile.d|${generated_fragments}"
      -DTILES=${tile_blocks_dir} -DMAPS=${src}/maps
      -P ${quvane_game_pack_dir}/assemble_gamefile.cmake
    DEPENDS ${written_fragments} ${content}/fragments.list ${generated} ${tile_blocks}
      ${quvane_game_pack_dir}/assemble_gamefile.cmake
    COMMENT "Assembling gamefile.txt"
    VERBATIM)

  add_custom_command(OUTPUT ${content}/description.txt
    COMMAND contentgen description ${content}/description.txt QUVANE "${PACK_TITLE}"
    DEPENDS contentgen
    COMMENT "Writing description.txt"
    VERBATIM)

  get_filename_component(pack_name ${PACK_OUTPUT} NAME)
  add_custom_command(OUTPUT ${PACK_OUTPUT}
    COMMAND pak create ${PACK_OUTPUT} --seed ${PACK_SEED}
      description.txt=${content}/description.txt
      gamefile.txt=${content}/gamefile.txt
      charset.png=${PACK_CHARSET}
      ${sprite_members} ${sound_members} ${song_members}
    DEPENDS pak ${content}/gamefile.txt ${content}/description.txt ${PACK_CHARSET} ${sprite_pngs}
      ${sound_wavs} ${song_modules}
    COMMENT "Packing ${pack_name}"
    VERBATIM)
  add_custom_target(${PACK_TARGET} ALL DEPENDS ${PACK_OUTPUT})

  set(pack_manifest ${manifest} PARENT_SCOPE)
  set(pack_sprite_pngs ${sprite_pngs} PARENT_SCOPE)
  set(pack_art_dir ${art} PARENT_SCOPE)
  set(pack_songs ${song_sources} PARENT_SCOPE)
  set(pack_song_modules ${song_modules} PARENT_SCOPE)
endfunction()
