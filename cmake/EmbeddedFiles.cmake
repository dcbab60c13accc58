# What the program carries inside it: the built-in pages (the stand-in pages made from their one
# template), compressed, and the application icon. Included by cmake/Targets.cmake for every
# system, after it has set GENERATED_DIR and made the embed_files target.
include(${CMAKE_CURRENT_SOURCE_DIR}/assets/stand_in_pages.cmake)
set(PAGE_ARGS /index.html=${CMAKE_CURRENT_SOURCE_DIR}/assets/index.html)
set(PAGE_FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/index.html)
foreach(page IN LISTS STAND_IN_PAGES)
  set(PAGE_HEADING "${${page}_HEADING}")
  set(PAGE_TEXT "${${page}_TEXT}")
  set(PAGE_BUTTON "${${page}_BUTTON}")
  configure_file(assets/stand_in.html.in ${GENERATED_DIR}/assets/${page}.html @ONLY)
  list(APPEND PAGE_ARGS /${page}.html=${GENERATED_DIR}/assets/${page}.html)
  list(APPEND PAGE_FILES ${GENERATED_DIR}/assets/${page}.html)
endforeach()
add_custom_command(
  OUTPUT ${GENERATED_DIR}/embedded_pages.cpp
  COMMAND embed_files ${GENERATED_DIR}/embedded_pages.cpp pages --brotli ${PAGE_ARGS}
  DEPENDS embed_files ${PAGE_FILES}
  COMMENT "Compressing the built-in pages")
set(ICON_SIZES 16 24 32 48 64 128 256)
set(ICON_ARGS)
set(ICON_FILES)
foreach(size IN LISTS ICON_SIZES)
  list(APPEND ICON_ARGS ${size}=${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/${size}x${size}.png)
  list(APPEND ICON_FILES ${CMAKE_CURRENT_SOURCE_DIR}/resources/icons/${size}x${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${GENERATED_DIR}/embedded_icons.cpp
  COMMAND embed_files ${GENERATED_DIR}/embedded_icons.cpp icons ${ICON_ARGS}
  DEPENDS embed_files ${ICON_FILES}
  COMMENT "Embedding the application icon")
