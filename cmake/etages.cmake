# The program's rooms as library targets, and the check that a room calls
# nothing of the rooms above it.

# premiers_piece(NAME DIR [FICHIERS FILE...] [SAUF FILE...]): the room NAME
# from the sources of DIR (the files named, or all of them but those after
# SAUF), its private headers beside them.
function(premiers_piece nom dossier)
  cmake_parse_arguments(PARSE_ARGV 2 P "" "" "FICHIERS;SAUF")
  set(sources)
  if(P_FICHIERS)
    foreach(f ${P_FICHIERS})
      list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${dossier}/${f})
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dossier}/*.cpp)
    foreach(f ${P_SAUF})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${dossier}/${f})
    endforeach()
  endif()
  add_library(${nom} STATIC ${sources})
  target_include_directories(${nom} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${dossier})
  set_property(GLOBAL APPEND PROPERTY PREMIERS_ETAGES ${nom})
endfunction()

function(premiers_etage nom)
  set_property(GLOBAL APPEND PROPERTY PREMIERS_ETAGES ${nom})
endfunction()

# Once every room is linked: after each room is built, every symbol of the
# program it leaves undefined must be defined by itself or by a room it links.
# A call that runs back up (a routine etat.h declares, called from below its
# room) fails the build there.
function(premiers_verifier_etages)
  get_property(etages GLOBAL PROPERTY PREMIERS_ETAGES)
  foreach(nom ${etages})
    get_target_property(liens ${nom} LINK_LIBRARIES)
    set(dessous)
    foreach(l ${liens})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(l IN_LIST etages)
        list(APPEND dessous "$<TARGET_FILE:${l}>")
      endif()
    endforeach()
    add_custom_command(TARGET ${nom} POST_BUILD
      COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/cmake/verifier_etage.sh ${CMAKE_NM} $<TARGET_FILE:${nom}> ${dessous}
      VERBATIM)
  endforeach()
endfunction()
