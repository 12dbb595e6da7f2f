# Writes gamefile.txt from its fragments: every *.txt file of the fragment folders, in the order
# of the file names (folders mixed), between start_game_data and end_game_data. Two fragments of
# one name are an error, so a generated fragment can never hide a written one.
# Files whose names begin with '.' are no fragments.
# A fragment line "#include-tiles NAME" becomes the tile block drawn from the map NAME.map of
# the pack's maps/ folder (MAPS, named in the message when it is missing), found as NAME.txt in
# the TILES folder; to the game it is a comment, so a fragment read without this step still loads.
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
  file(READ "${fragment_${name}}" body)
  string(REGEX REPLACE "#[^\n]*" "" words "${body}")
  if(words MATCHES "(^|[ \t\r\n])(start|end)_game_data([ \t\r\n]|$)")
    message(FATAL_ERROR " ${fragment_${name}}: a fragment holds blocks only; the build adds start_game_data and end_game_data")
  endif()
  # Each include in turn, the name read whole (a map level1 is no part of level10).
  set(rest "${body}")
  set(body "")
  while(rest MATCHES "#include-tiles[ \t]+[A-Za-z0-9_.-]+")
    set(include "${CMAKE_MATCH_0}")
    string(FIND "${rest}" "${include}" at)
    string(SUBSTRING "${rest}" 0 ${at} before)
    string(LENGTH "${include}" length)
    math(EXPR after "${at} + ${length}")
    string(SUBSTRING "${rest}" ${after} -1 rest)
    string(REGEX REPLACE "#include-tiles[ \t]+" "" map "${include}")
    if(NOT EXISTS "${TILES}/${map}.txt" OR (DEFINED MAP_NAMES AND NOT map IN_LIST map_names))
      message(FATAL_ERROR " ${fragment_${name}}: no map ${map} (${MAPS}/${map}.map)")
    endif()
    file(READ "${TILES}/${map}.txt" block)
    string(APPEND body "${before}${block}")
  endwhile()
  string(APPEND body "${rest}")
  string(APPEND text "\n# ---- ${name}\n${body}")
  if(NOT body MATCHES "\n$")
    string(APPEND text "\n")
  endif()
endforeach()
string(APPEND text "\nend_game_data\n")
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
