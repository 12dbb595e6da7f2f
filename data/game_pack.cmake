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
#
# Everything of the folder is read as data, never as CMake code: the text files line by line with
# the characters that CMake's lists give a meaning stood in for, every name the build makes a file
# or a member of a plain name (below), each error one line "FILE:LINE: what is wrong". The sound
# effects' names are read by sfxgen alone (sfxgen --list), when the pack is put together. Files
# whose names begin with '.' are no sources (the game, too, skips such names). CMake's Makefiles
# make a rule's outputs again when its command changes; what a command takes from a list rather
# than its own words (the pack's members, gamefile.txt's fragments) is a file the rule depends on,
# written again only when the list changes.

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
if(CMAKE_VERSION VERSION_LESS 3.20)
  message(FATAL_ERROR "the pack rules need CMake 3.20 or later (a sprite's rule reads the make rule contentgen writes of the pictures it names)")
endif()
set(quvane_game_pack_dir ${CMAKE_CURRENT_LIST_DIR})

# A plain name: what a pack member's name is made of and the game reads as one word (it keeps 63
# bytes of a name); tools/source_number/member_name.h is the tools' copy of the rule.
set(quvane_plain_name "^[A-Za-z0-9_-][A-Za-z0-9_.-]*$")
set(quvane_plain_name_rule "1 to 63 letters, digits, '_', '-' and '.', not beginning with '.'")
# Stand-ins for the characters of a line that a CMake list would take as its own: control bytes,
# which no accepted word holds.
string(ASCII 1 quvane_stand_in_backslash)
string(ASCII 2 quvane_stand_in_semicolon)
string(ASCII 3 quvane_stand_in_open)
string(ASCII 4 quvane_stand_in_close)
string(ASCII 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 127
  quvane_control_bytes)
string(ASCII 11 12 quvane_vertical_blanks)

# Stops the configure with one line (a message that begins with a blank is printed unwrapped).
function(quvane_source_error text)
  message(FATAL_ERROR " ${text}")
endfunction()

# OUT: text as a message may show it, the stand-ins put back and every other control byte a '?'.
function(quvane_shown out text)
  string(REPLACE "${quvane_stand_in_backslash}" "\\" text "${text}")
  string(REPLACE "${quvane_stand_in_semicolon}" ";" text "${text}")
  string(REPLACE "${quvane_stand_in_open}" "[" text "${text}")
  string(REPLACE "${quvane_stand_in_close}" "]" text "${text}")
  string(REGEX REPLACE "[${quvane_control_bytes}]" "?" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# OUT: the lines of the file PATH as a list, one element a line, the empty ones too, with the
# stand-ins in place of '\', ';', '[' and ']'.
function(quvane_read_lines path out)
  file(READ "${path}" text)
  string(REPLACE "\\" "${quvane_stand_in_backslash}" text "${text}")
  string(REPLACE ";" "${quvane_stand_in_semicolon}" text "${text}")
  string(REPLACE "[" "${quvane_stand_in_open}" text "${text}")
  string(REPLACE "]" "${quvane_stand_in_close}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Stops the configure unless NAME is a plain name: "WHERE: WHAT 'NAME' is not a plain name (...)".
function(quvane_check_name name what where)
  string(LENGTH "${name}" length)
  if(NOT name MATCHES "${quvane_plain_name}" OR length GREATER 63)
    quvane_shown(shown "${name}")
    quvane_source_error("${where}: ${what} '${shown}' is not a plain name (${quvane_plain_name_rule})")
  endif()
endfunction()

# OUT: the files of FOLDER whose names end in SUFFIX, sorted, but those whose names begin with
# '.'; each file's name without SUFFIX must be a plain name (WHAT names it in the message).
function(quvane_source_files folder suffix what out)
  file(GLOB found LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/*${suffix}")
  # A name with ';' comes apart in the list, one with a bracket or a backslash holds others
  # together: none of them is a plain name.
  string(FIND "${found}" "[" open)
  string(FIND "${found}" "]" close)
  string(FIND "${found}" "\\" backslash)
  if(open GREATER -1 OR close GREATER -1 OR backslash GREATER -1)
    quvane_source_error("${folder}: a file's name holds '[', ']' or '\\': ${what} is a plain name (${quvane_plain_name_rule})")
  endif()
  string(LENGTH "${suffix}" suffix_length)
  set(files "")
  foreach(path IN LISTS found)
    get_filename_component(file_name "${path}" NAME)
    if(file_name MATCHES "^\\.")
      continue()
    endif()
    string(LENGTH "${file_name}" length)
    math(EXPR length "${length} - ${suffix_length}")
    set(stem "")
    set(ending "")
    if(length GREATER 0)
      string(SUBSTRING "${file_name}" ${length} -1 ending)
      string(SUBSTRING "${file_name}" 0 ${length} stem)
    endif()
    string(FIND "${path}" "${folder}/" at)
    if(NOT ending STREQUAL suffix OR NOT at EQUAL 0 OR NOT EXISTS "${path}")
      quvane_source_error("${folder}: a file's name holds ';': ${what} is a plain name (${quvane_plain_name_rule})")
    endif()
    quvane_check_name("${stem}" "${what}" "${path}")
    list(APPEND files "${path}")
  endforeach()
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()

# A file holding TEXT, written again only when TEXT changes: a rule that depends on it runs again
# when the list it holds changes.
function(quvane_command_file path text)
  file(CONFIGURE OUTPUT "${path}" CONTENT "${text}\n" @ONLY)
endfunction()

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

# quvane_game_pack(SOURCE dir OUTPUT file.pak TITLE text | DESCRIPTION file SEED n WORK dir
#                  CHARSET file.png TARGET name)
# The pack OUTPUT from the folder SOURCE, with description.txt carrying the game id QUVANE and
# TITLE (or the description.txt record DESCRIPTION, made already), packed with the seed SEED; its
# intermediate files go to WORK. The target TARGET builds it with the normal build. Sets in the
# caller's scope: pack_manifest (the sprite manifest), pack_sprite_pngs (every phase's PNG),
# pack_art_dir (where they are), pack_songs (the song sources) and pack_song_modules (their XM
# modules).
function(quvane_game_pack)
  cmake_parse_arguments(PACK "" "SOURCE;OUTPUT;TITLE;DESCRIPTION;SEED;WORK;CHARSET;TARGET" "" ${ARGN})
  foreach(required SOURCE OUTPUT SEED WORK CHARSET TARGET)
    if(NOT DEFINED PACK_${required})
      message(FATAL_ERROR "quvane_game_pack: ${required} is missing")
    endif()
  endforeach()
  if(NOT DEFINED PACK_TITLE AND NOT DEFINED PACK_DESCRIPTION)
    message(FATAL_ERROR "quvane_game_pack: TITLE or DESCRIPTION is missing")
  endif()
  set(src ${PACK_SOURCE})
  set(content ${PACK_WORK})
  set(art ${content}/art)
  set(generated_fragments ${content}/gamefile.d)
  file(MAKE_DIRECTORY ${content} ${art} ${generated_fragments})
  if(NOT IS_DIRECTORY ${src}/gamefile.d)
    quvane_source_error("${src}: a pack's folder holds its gamefile fragments in gamefile.d/")
  endif()

  # Sprites: one line "name source.svg phases" each in art/sprites.txt ('#' starts a comment); the
  # sheet's width holds the phases side by side. Each sprite gets its block in the generated
  # fragment 10-sprites.txt, in the manifest's order (the first sprite is sprite 0).
  set(manifest ${src}/art/sprites.txt)
  if(NOT EXISTS ${manifest} OR IS_DIRECTORY ${manifest})
    quvane_source_error("${manifest}: a pack's folder lists its sprites in art/sprites.txt")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${manifest})
  quvane_read_lines(${manifest} manifest_lines)
  set(sprite_blocks "# Generated from art/sprites.txt: one block per sprite, one image member per phase.\n")
  set(sprite_members "")
  set(sprite_pngs "")
  set(sprite_names "")
  set(line_number 0)
  foreach(line IN LISTS manifest_lines)
    math(EXPR line_number "${line_number} + 1")
    set(where "${manifest}:${line_number}")
    string(FIND "${line}" "#" comment)
    if(comment GREATER -1)
      string(SUBSTRING "${line}" 0 ${comment} line)
    endif()
    # The words between blanks, as contentgen and the other tools read them.
    string(REGEX REPLACE "[ \t\r${quvane_vertical_blanks}]+" " " line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    string(REPLACE " " ";" fields "${line}")
    list(LENGTH fields field_count)
    if(NOT field_count EQUAL 3)
      quvane_shown(shown "${line}")
      quvane_source_error("${where}: expected 'name source phases': ${shown}")
    endif()
    list(GET fields 0 name)
    list(GET fields 1 source)
    list(GET fields 2 phases)
    quvane_check_name("${name}" "the sprite name" "${where}")
    quvane_check_name("${source}" "the sprite's source" "${where}")
    if(NOT phases MATCHES "^[0-9]+$" OR phases LESS 1 OR phases GREATER 4096)
      quvane_shown(shown "${phases}")
      quvane_source_error("${where}: the phase count '${shown}' is not a whole number from 1 to 4096")
    endif()
    if(name IN_LIST sprite_names)
      quvane_source_error("${where}: a second sprite named ${name}")
    endif()
    list(APPEND sprite_names ${name})
    set(source_path ${src}/art/${source})
    if(NOT EXISTS ${source_path} OR IS_DIRECTORY ${source_path})
      quvane_source_error("${where}: no file art/${source}")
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
    # contentgen checks the drawing before rsvg-convert renders it (its markup, the size it
    # declares, the pictures it names: tools/contentgen/drawing.h) and writes the make rule of its
    # phases on the drawing and every file it names, read as rsvg-convert reads them: a changed
    # picture of art/ renders the sprite again, however the drawing names it.
    list(GET outputs 0 first_output)
    set(depfile ${art}/${name}.d)
    if(source MATCHES "\\.tiles\\.svg$")
      # A terrain style: contentgen draws its tile set as the sheet to render, in a folder of its
      # own beside copies of the pictures the style names, where rsvg-convert finds them.
      set(drawing ${art}/${name}.drawing)
      set(sheet_svg ${drawing}/.sheet.svg)
      set(check_drawing COMMAND ${CMAKE_COMMAND} -E make_directory ${drawing}
        COMMAND contentgen tileset ${source_path} ${phases} ${sheet_svg} ${depfile} ${first_output})
    else()
      set(sheet_svg ${source_path})
      set(check_drawing COMMAND contentgen drawing ${source_path} ${phases} ${depfile} ${first_output}
        ${manifest} ${name})
    endif()
    add_custom_command(OUTPUT ${outputs}
      ${check_drawing}
      COMMAND ${RSVG_CONVERT} ${sheet_svg} -o ${art}/${name}.sheet.png
      COMMAND contentgen slice ${art}/${name}.sheet.png ${phases} ${art}/${name} ${manifest} ${name}
      DEPENDS ${source_path} contentgen
      DEPFILE ${depfile}
      COMMENT "Rendering sprite ${name}"
      VERBATIM)
    list(APPEND sprite_pngs ${outputs})
  endforeach()
  file(CONFIGURE OUTPUT ${generated_fragments}/10-sprites.txt CONTENT "${sprite_blocks}" @ONLY)
  set(generated ${generated_fragments}/10-sprites.txt)

  # Sound effects: every patch of sound/effects.txt synthesized by sfxgen into NAME.wav, with its
  # start_sound block in the generated fragment 20-sounds.txt. The WAV files are packed by the
  # names sfxgen --list gives. The file is there when the folder lists it, whatever it is (CMake's
  # EXISTS is false for a file its user can not read): sfxgen reads it, or names what keeps it
  # from being read.
  set(effects_source ${src}/sound/effects.txt)
  set(sound_pack_arguments "")
  file(GLOB effects_listed LIST_DIRECTORIES true CONFIGURE_DEPENDS ${effects_source})
  if(effects_listed)
    set(sounds ${content}/sounds)
    file(MAKE_DIRECTORY ${sounds})
    add_custom_command(OUTPUT ${generated_fragments}/20-sounds.txt
      COMMAND sfxgen ${effects_source} ${sounds} ${generated_fragments}/20-sounds.txt
      DEPENDS ${effects_source} sfxgen
      COMMENT "Synthesizing the sound effects"
      VERBATIM)
    list(APPEND generated ${generated_fragments}/20-sounds.txt)
    set(sound_pack_arguments -DSFXGEN=$<TARGET_FILE:sfxgen> -DEFFECTS=${effects_source} -DSOUNDS=${sounds})
  else()
    file(REMOVE ${generated_fragments}/20-sounds.txt)
  endif()

  # Music: every song of music/ (all but the instruments' patches) written by xmwriter as
  # NAME.xm (NAME: the file's name without .txt), with its start_music block in the generated
  # fragment 30-music.txt; the songs named title, victory and defeat play on the menu, the victory
  # screen and the lose screen. The files a song was read from, the patches' file its
  # instruments line names whatever it is called, are the ones xmwriter names in its depfile:
  # the module is made again when one of them changes, or when the line names another.
  quvane_source_files(${src}/music .txt "the song name" song_sources)
  list(REMOVE_ITEM song_sources ${src}/music/instruments.txt)
  set(song_modules "")
  set(song_members "")
  if(song_sources)
    set(music ${content}/music)
    file(MAKE_DIRECTORY ${music})
    set(music_blocks "# Generated from music/: one block per song, then the music of the menu and the end screens.\n")
    set(song_names "")
    foreach(song IN LISTS song_sources)
      get_filename_component(song_name ${song} NAME_WLE)
      add_custom_command(OUTPUT ${music}/${song_name}.xm
        COMMAND xmwriter ${song} ${music}/${song_name}.xm --depfile ${music}/${song_name}.xm.d
        DEPENDS ${song} xmwriter
        DEPFILE ${music}/${song_name}.xm.d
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
  # art/NAME.tiles.svg gives the landmarks; it is read here as contentgen tiles reads it: the
  # first line that is no comment and no landmark line, and it comes before the corner rows.
  set(tile_blocks_dir ${content}/tiles)
  file(MAKE_DIRECTORY ${tile_blocks_dir})
  quvane_source_files(${src}/maps .map "the map name" maps)
  set(tile_blocks "")
  set(map_names "")
  foreach(map IN LISTS maps)
    get_filename_component(map_name ${map} NAME_WLE)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${map})
    quvane_read_lines(${map} map_lines)
    set(map_sprite "")
    set(line_number 0)
    foreach(line IN LISTS map_lines)
      math(EXPR line_number "${line_number} + 1")
      string(REGEX REPLACE "\r$" "" line "${line}")
      if(line STREQUAL "" OR line MATCHES "^#" OR line MATCHES "^landmark ")
        continue()
      endif()
      if(line MATCHES "^sprite ")
        string(SUBSTRING "${line}" 7 -1 map_sprite)
        quvane_check_name("${map_sprite}" "the map's sprite" "${map}:${line_number}")
        if(NOT EXISTS ${src}/art/${map_sprite}.tiles.svg)
          quvane_source_error("${map}:${line_number}: no file art/${map_sprite}.tiles.svg, the style of the tile set ${map_sprite}")
        endif()
      endif()
      break()
    endforeach()
    if(map_sprite STREQUAL "")
      quvane_source_error("${map}:1: the first line must be: sprite NAME")
    endif()
    set(map_style ${src}/art/${map_sprite}.tiles.svg)
    add_custom_command(OUTPUT ${tile_blocks_dir}/${map_name}.txt
      COMMAND contentgen tiles ${map} ${map_style} ${tile_blocks_dir}/${map_name}.txt
      DEPENDS ${map} ${map_style} contentgen
      COMMENT "Laying the tiles of ${map_name}"
      VERBATIM)
    list(APPEND tile_blocks ${tile_blocks_dir}/${map_name}.txt)
    list(APPEND map_names ${map_name})
  endforeach()

  # gamefile.txt from the written and the generated fragments, with the tile blocks of the maps
  # there are now (a block of a map taken away is never used). Its inputs' names are written
  # again (by the configure step that the globs rerun when a fragment or a map comes or goes)
  # only when they change: one taken away assembles gamefile.txt anew too.
  quvane_source_files(${src}/gamefile.d .txt "the fragment name" written_fragments)
  string(REPLACE ";" "|" map_list "${map_names}")
  string(REPLACE ";" "\n" fragment_names "${written_fragments}")
  quvane_command_file(${content}/fragments.list "${fragment_names}")
  add_custom_command(OUTPUT ${content}/gamefile.txt
    COMMAND ${CMAKE_COMMAND} -DOUT=${content}/gamefile.txt
      "-DFOLDERS=${src}/gamefile.d|${generated_fragments}"
      -DTILES=${tile_blocks_dir} -DMAPS=${src}/maps "-DMAP_NAMES=${map_list}"
      -P ${quvane_game_pack_dir}/assemble_gamefile.cmake
    DEPENDS ${written_fragments} ${content}/fragments.list ${generated} ${tile_blocks}
      ${quvane_game_pack_dir}/assemble_gamefile.cmake
    COMMENT "Assembling gamefile.txt"
    VERBATIM)

  if(DEFINED PACK_DESCRIPTION)
    set(description ${PACK_DESCRIPTION})
  else()
    set(description ${content}/description.txt)
    add_custom_command(OUTPUT ${description}
      COMMAND contentgen description ${description} QUVANE "${PACK_TITLE}"
      DEPENDS contentgen
      COMMENT "Writing description.txt"
      VERBATIM)
  endif()

  # The members in the pack's order, the sound effects after the sprites, and the seed: the pack
  # is made again when the list changes.
  set(members "seed ${PACK_SEED}" description.txt=${description} gamefile.txt=${content}/gamefile.txt
    charset.png=${PACK_CHARSET} ${sprite_members} sounds ${song_members})
  string(REPLACE ";" "\n" members "${members}")
  quvane_command_file(${content}/members.txt "${members}")
  get_filename_component(pack_name ${PACK_OUTPUT} NAME)
  add_custom_command(OUTPUT ${PACK_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DPAK=$<TARGET_FILE:pak> -DOUT=${PACK_OUTPUT} -DMEMBERS=${content}/members.txt
      ${sound_pack_arguments} -P ${quvane_game_pack_dir}/write_pack.cmake
    DEPENDS pak ${content}/members.txt ${content}/gamefile.txt ${description} ${PACK_CHARSET} ${sprite_pngs}
      ${generated} ${song_modules} ${quvane_game_pack_dir}/write_pack.cmake
    COMMENT "Packing ${pack_name}"
    VERBATIM)
  add_custom_target(${PACK_TARGET} ALL DEPENDS ${PACK_OUTPUT})

  set(pack_manifest ${manifest} PARENT_SCOPE)
  set(pack_sprite_pngs ${sprite_pngs} PARENT_SCOPE)
  set(pack_art_dir ${art} PARENT_SCOPE)
  set(pack_songs ${song_sources} PARENT_SCOPE)
  set(pack_song_modules ${song_modules} PARENT_SCOPE)
endfunction()
