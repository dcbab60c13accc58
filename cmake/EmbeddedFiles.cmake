# What the program carries inside it: the built-in pages, with the service's address written in and
# compressed, and the application icon. Included by cmake/Targets.cmake for every system, after
# it has set GENERATED_DIR and made the embed_files target.
set(APP_URL "https://${ORVANE_APP_HOST}/app")
set(PAGES index.html offline.html certificate.html stopped.html)
set(PAGE_ARGS)
set(PAGE_FILES)
foreach(page IN LISTS PAGES)
  configure_file(assets/${page} ${GENERATED_DIR}/assets/${page} @ONLY)
  list(APPEND PAGE_ARGS /${page}=${GENERATED_DIR}/assets/${page})
  list(APPEND PAGE_FILES ${GENERATED_DIR}/assets/${page})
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
