# serialdesk_embed_version(target)
# Stamps ${PROJECT_NAME} and ${PROJECT_VERSION} into the target as an ELF ".note.package" note
# (owner "FDO", type 0xcafe1a7e, JSON payload), which GetFileVersionText() reads back.
function(serialdesk_embed_version target)
  set(SD_NOTE_NAME ${PROJECT_NAME})
  set(SD_NOTE_VERSION ${PROJECT_VERSION})
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_package_note.cpp)
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/PackageNote.cpp.in ${generated} @ONLY)
  # Added to the executable itself: an unreferenced object inside a static library would not be linked in.
  target_sources(${target} PRIVATE ${generated})
endfunction()
