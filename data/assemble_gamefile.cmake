# Writes gamefile.txt from its fragments: every *.txt file of the fragment folders, in the order
# of the file names (folders mixed), between start_game_data and end_game_data. Two fragments of
# one name are an error, so a generated fragment can never hide a written one.
# Files whose names begin with '.' are no fragments.
# A fragment line "#include-tiles NAME" becomes the tile block drawn from the map NAME.map of
# the pack's maps/ folder (MAPS, named in the message when it is missing), found as NAME.txt in
# the TILES folder; to the game it is a comment, so a fragment read without this step still loads.
# An include is "#include-tiles" where the game's token reader would read it as a word (below):
# one inside a comment ("# #include-tiles level1 (the old terrain)") is a comment too.
# When MAP_NAMES is given ("a|b"), only those maps are there: a block left in TILES by a map
# taken away is not.
#   cmake -DOUT=gamefile.txt -DFOLDERS="dir1|dir2" -DTILES=dir [-DMAPS=dir] [-DMAP_NAMES=a|b]
#         -P assemble_gamefile.cmake
cmake_policy(VERSION 3.16)
string(REPLACE "|" ";" folders "${FOLDERS}")
if(NOT DEFINED MAPS)
  set(MAPS maps)
endif()
if(DEFINED MAP_NAMES)
  string(REPLACE "|" ";" map_names "${MAP_NAMES}")
endif()

# The blanks of the game's token reader within a line (core/pack_istream.cpp): space, tab,
# vertical tab, form feed and carriage return.
string(ASCII 11 12 vertical_blanks)
set(blank "[ \t\r${vertical_blanks}]")
set(no_blank "[^ \t\r${vertical_blanks}]")

# The includes of a fragment, read as the game's token reader (read_token) reads the text: word
# after word, where a word that begins with '#' is a comment word and the reader skips the rest of
# its line, up to 1022 bytes from just after the word's delimiter (what is longer is read as words
# again from there); a comment word that ends its line, its delimiter the line end, skips the next
# line instead. An include is the word "#include-tiles" where the reader reads a word, followed on
# its line by the map's name, after which the reader goes on as the expanded text reads. Sets in
# the caller's scope FRAGMENT_INCLUDES, the list of "START:END:NAME:LINE" (byte offsets of the
# include's text in BODY), and stops with "FRAGMENT:LINE: ..." at an include it can not take.
function(find_includes fragment body)
  set(includes "")
  # The lines as a list, the characters a list gives a meaning replaced by one that has none for
  # the reader (the places stay those of the body).
  string(REGEX REPLACE "[][;\\\\]" "x" lines "${body}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(offset 0)      # of the line in the body
  set(line_number 0)
  set(swallowed OFF) # the line is the skip of a comment word that ended the line before
  foreach(line IN LISTS lines)
    math(EXPR line_number "${line_number} + 1")
    string(LENGTH "${line}" length)
    set(from 0)
    if(swallowed)
      set(swallowed OFF)
      string(REGEX MATCH "^${blank}*#include-tiles(${blank}|$)" lost "${line}")
      if(lost)
        math(EXPR before "${line_number} - 1")
        message(FATAL_ERROR " ${fragment}:${line_number}: the game reads this #include-tiles as a part of "
          "the comment that ends line ${before} (a comment word that ends its line skips the next one): "
          "give that comment a blank and text after its '#'")
      endif()
      set(from ${length})
      if(length GREATER 1022)
        set(from 1022)
      endif()
    endif()
    # Words from `from` on, while a '#' may begin one.
    while(from LESS length)
      string(SUBSTRING "${line}" ${from} -1 rest)
      string(FIND "${rest}" "#" hash)
      if(hash EQUAL -1 OR NOT rest MATCHES "^(${blank}*)(${no_blank}+)")
        break()
      endif()
      string(LENGTH "${CMAKE_MATCH_1}" blanks)
      set(word "${CMAKE_MATCH_2}")
      string(LENGTH "${word}" word_length)
      math(EXPR word_at "${from} + ${blanks}")
      math(EXPR from "${word_at} + ${word_length}")
      if(NOT word MATCHES "^#")
        continue()
      endif()
      if(word STREQUAL "#include-tiles")
        string(SUBSTRING "${line}" ${from} -1 rest)
        if(NOT rest MATCHES "^(${blank}+)(${no_blank}+)")
          message(FATAL_ERROR " ${fragment}:${line_number}: #include-tiles names no map: the line is "
            "\"#include-tiles NAME\", NAME a map of maps/")
        endif()
        set(map "${CMAKE_MATCH_2}")
        string(LENGTH "${CMAKE_MATCH_0}" after)
        math(EXPR from "${from} + ${after}")
        string(LENGTH "${map}" map_length)
        if(NOT map MATCHES "^[A-Za-z0-9_-][A-Za-z0-9_.-]*$" OR map_length GREATER 63)
          message(FATAL_ERROR " ${fragment}:${line_number}: #include-tiles ${map}: a map's name is a plain "
            "name (1 to 63 letters, digits, '_', '-' and '.', not beginning with '.')")
        endif()
        math(EXPR start "${offset} + ${word_at}")
        math(EXPR end "${offset} + ${from}")
        list(APPEND includes "${start}:${end}:${map}:${line_number}")
        continue()
      endif()
      # A comment word: its skip.
      if(from EQUAL length)
        set(swallowed ON)
        break()
      endif()
      math(EXPR from "${from} + 1 + 1022")
    endwhile()
    math(EXPR offset "${offset} + ${length} + 1")
  endforeach()
  set(FRAGMENT_INCLUDES "${includes}" PARENT_SCOPE)
endfunction()

set(by_name "")
foreach(folder IN LISTS folders)
  file(GLOB files LIST_DIRECTORIES false "${folder}/*.txt")
  foreach(file IN LISTS files)
    get_filename_component(name "${file}" NAME)
    if(name MATCHES "^\\.")
      continue()
    endif()
    if(DEFINED fragment_${name})
      message(FATAL_ERROR " two gamefile fragments named ${name}: ${fragment_${name}} and ${file}")
    endif()
    set(fragment_${name} "${file}")
    list(APPEND by_name "${name}")
  endforeach()
endforeach()
list(SORT by_name)

set(text "# Assembled by the build from the fragments of gamefile.d; edit those.\nstart_game_data\n")
foreach(name IN LISTS by_name)
  set(fragment "${fragment_${name}}")
  file(READ "${fragment}" body)
  # The text as the regular expressions read it ends at a NUL byte, as the game's reader would.
  string(REGEX MATCH "^.*" readable "${body}")
  string(LENGTH "${readable}" readable_length)
  string(LENGTH "${body}" body_length)
  if(readable_length LESS body_length)
    string(REGEX REPLACE "[^\n]" "" line_ends "${readable}")
    string(LENGTH "${line_ends}" nul_line)
    math(EXPR nul_line "${nul_line} + 1")
    message(FATAL_ERROR " ${fragment}:${nul_line}: holds a NUL byte")
  endif()
  string(REGEX REPLACE "#[^\n]*" "" words "${body}")
  if(words MATCHES "(^|[ \t\r\n])(start|end)_game_data([ \t\r\n]|$)")
    message(FATAL_ERROR " ${fragment}: a fragment holds blocks only; the build adds start_game_data and end_game_data")
  endif()
  # Each include in turn replaced by its map's tile block.
  set(includes "")
  string(FIND "${body}" "#include-tiles" any)
  if(any GREATER -1)
    find_includes("${fragment}" "${body}")
    set(includes "${FRAGMENT_INCLUDES}")
  endif()
  set(expanded "")
  set(done 0)
  foreach(include IN LISTS includes)
    string(REPLACE ":" ";" include "${include}")
    list(GET include 0 start)
    list(GET include 1 end)
    list(GET include 2 map)
    list(GET include 3 line_number)
    if(NOT EXISTS "${TILES}/${map}.txt" OR (DEFINED MAP_NAMES AND NOT map IN_LIST map_names))
      message(FATAL_ERROR " ${fragment}:${line_number}: no map ${map} (${MAPS}/${map}.map)")
    endif()
    file(READ "${TILES}/${map}.txt" block)
    math(EXPR before "${start} - ${done}")
    string(SUBSTRING "${body}" ${done} ${before} part)
    string(APPEND expanded "${part}${block}")
    set(done ${end})
  endforeach()
  string(SUBSTRING "${body}" ${done} -1 part)
  string(APPEND expanded "${part}")
  string(APPEND text "\n# ---- ${name}\n${expanded}")
  if(NOT expanded MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
string(APPEND text "\nend_game_data\n")
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
