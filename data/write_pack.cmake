# Writes a game pack with pak from the list of its members that the build made (MEMBERS, one a
# line: "seed N" first, then NAME=FILE, and the line "sounds" where the sound effects go). The
# sound effects are the WAV files of the patches that sfxgen --list names: the names are read
# by the tool that made the files, never by the build.
#   cmake -DPAK=pak -DOUT=file.pak -DMEMBERS=members.txt
#         [-DSFXGEN=sfxgen -DEFFECTS=effects.txt -DSOUNDS=dir] -P write_pack.cmake
cmake_policy(VERSION 3.16)
file(STRINGS "${MEMBERS}" lines)
set(arguments "")
foreach(line IN LISTS lines)
  if(line MATCHES "^seed ([0-9]+)$")
    list(APPEND arguments --seed ${CMAKE_MATCH_1})
  elseif(line STREQUAL "sounds")
    if(DEFINED EFFECTS)
      execute_process(COMMAND ${SFXGEN} --list ${EFFECTS} OUTPUT_VARIABLE names RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR "sfxgen --list ${EFFECTS} failed")
      endif()
      string(REGEX REPLACE "\n$" "" names "${names}")
      string(REPLACE "\n" ";" names "${names}")
      foreach(name IN LISTS names)
        list(APPEND arguments ${name}.wav=${SOUNDS}/${name}.wav)
      endforeach()
    endif()
  else()
    list(APPEND arguments ${line})
  endif()
endforeach()
execute_process(COMMAND ${PAK} create ${OUT} ${arguments} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "pak create ${OUT} failed")
endif()
